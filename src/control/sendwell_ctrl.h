// CSendwellCtrl: the control a page of the document service embeds.
//
// The page sets the fifteen properties, calls the methods and listens for
// SendFilesComplete, all through the dispatch map below; other parts of the
// system read and write the members directly. Properties hold whatever the
// page last wrote; none is saved with the control's state. Created by its
// class factory with one reference; lives on the UI thread. The workspace
// folder is created by the constructor and outlives the control.
#ifndef SENDWELL_SRC_CONTROL_SENDWELL_CTRL_H_
#define SENDWELL_SRC_CONTROL_SENDWELL_CTRL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/ole_control.h"
#include "platform/framework/ole_control_module.h"
#include "platform/ui/bitmap.h"

// The control's OLE status bits: activate when visible, set client site
// first, inside-out, can't link inside, recompose on resize.
constexpr uint32_t kSendwellMiscStatus = 0x20191;
// The version of the control's saved state, 1.0.
constexpr uint32_t kSendwellStateVersion = 0x00010000;
constexpr char kSendwellCtrlProgID[] = "SENDWELL.SendwellCtrl.2";
// The queue's size (m_queuedMB) counts each file in these units, rounded up.
constexpr uint64_t kDropUnitBytes = 1024000;

// Dispatch ids, in interface order.
enum : DISPID {
  dispidUsed = 1,
  dispidAcct,
  dispidSubAcct,
  dispidTargetSubAcct,
  dispidFileID,
  dispidDownLoadedFileName,
  dispidDomain,
  dispidFolderID,
  dispidDocTypes,
  dispidDocTypeNames,
  dispidSid,
  dispidLimit,
  dispidIsCrm,
  dispidBkgd,
  dispidIgnoreLimit,
  dispidSendFiles,
  dispidEmptyList,
  dispidRecvFile,
  dispidViewFile,
  dispidBrowse,
  dispidGetFileCount,
  dispidGetTempDir,
  dispidCreateLocalVaultry,
  dispidUploadFiles,
  dispidInstallLocalVaultry,
  dispidAddLocalFolder,
  dispidDeleteLocalFolder,
  dispidRenameLocalFolder,
};
constexpr DISPID eventidSendFilesComplete = 1;

// True while an upload of any control of the module runs: the file list
// does not open then.
bool IsSending();
// True while a download (RecvFile or ViewFile) of any control of the module
// runs: another one is refused then.
bool IsReceiving();

class CSendwellCtrl : public COleControl {
 public:
  CSendwellCtrl();

  static const DispatchMap& DispatchMapOf();
  static const EventMap& EventMapOf();

  // Methods of the automation interface. SendFiles called while any
  // control of the module uploads is run once that upload has ended,
  // before the running SendFiles returns.
  void SendFiles();
  void EmptyList();
  BOOL RecvFile();
  BOOL ViewFile();
  void Browse();
  int32_t GetFileCount() const;
  BOOL InstallLocalVaultry();

  // Opens the module's file list on this control's queue, again after each
  // drop that closed it, and sends the queue when the user asked for it.
  // Returns at once while any control of the module has it open.
  void ShowFileList();

  // Posts the archive to the service. TRUE only when every byte of it was
  // sent and the service answered with a 2xx status; internet failures are
  // shown to the user here.
  BOOL PostArchive(std::string archivePath);

  COleDropTarget m_dropTarget;
  std::vector<std::string> m_fileQueue;
  int32_t m_queuedMB = 0;
  // Counts EmptyList calls, so that an upload can tell whether the paths it
  // sent are still queued.
  uint32_t m_emptyListCount = 0;
  BOOL m_viewMode = FALSE;
  std::string m_tempDir;  // ends in '/'; "" when there is no workspace

  // The properties, as the page names them. The control gives Used, Limit
  // and IgnoreLimit no value of its own; they start at 0.
  int32_t Used = 0;
  std::string Acct;
  std::string SubAcct;
  std::string TargetSubAcct;
  std::string FileID;
  std::string DownLoadedFileName;
  std::string Domain;
  std::string FolderID;
  std::string DocTypes;
  std::string DocTypeNames;
  std::string Sid;
  int32_t Limit = 0;
  std::string isCrm;
  std::string Bkgd;
  BOOL IgnoreLimit = FALSE;

  std::string m_docType;
  ui::COLORREF m_backColor = 0xFFFFFF;

 protected:
  ~CSendwellCtrl() override;

  const DispatchMap& GetDispatchMap() const override { return DispatchMapOf(); }
  const EventMap& GetEventMap() const override { return EventMapOf(); }
  CLSID GetClassID() const override;
  HRESULT GetTypeLib(LCID lcid, ITypeLib** library) override;
  uint32_t GetOleMiscStatus() const override { return kSendwellMiscStatus; }
  int GetUserTypeNameID() const override;
  std::vector<CLSID> GetPropPageIDs() const override;
  void DoPropExchange(CPropExchange* pPX) override;

  // The window: the slot picture over the page, the hand cursor, a click
  // or a drop that opens the file list.
  int OnCreate() override;
  BOOL OnEraseBkgnd(ui::Bitmap& dc) override;
  void OnDraw(ui::Bitmap& dc, const ui::Rect& bounds, const ui::Rect& invalid) override;
  void OnLButtonUp(int x, int y) override;
  void OnMouseMove(int x, int y) override;
  void OnDropFiles(HDROP drop) override;

 private:
  // The upload itself, while no other one runs.
  void SendQueue();

  class CSendwellCtrlFactory : public COleObjectFactory {
   public:
    CSendwellCtrlFactory();
    BOOL UpdateRegistry(BOOL bRegister) override;
  };
  static CSendwellCtrlFactory factory;

  void OnPropertyChanged();
  void OnBkgdChanged();
};

#endif  // SENDWELL_SRC_CONTROL_SENDWELL_CTRL_H_
