/*
 * Wires the control into its automation host. A class factory creates controls and registers or
 * unregisters the class. A dispatch map binds each property name to a member and each method name
 * to a small lambda, and an event map declares SendFilesComplete. Property writes through the map
 * call OnPropertyChanged, which marks the control modified; Bkgd's handler also converts the
 * colour and repaints, and Used has no handler. The constructor sets up the interfaces and a
 * private workspace folder, and ViewFile runs RecvFile with m_viewMode raised for exactly that
 * call.
 */
#include "src/control/sendwell_ctrl.h"

#include "platform/com/type_library.h"
#include "platform/shell/temp_path.h"
#include "src/control/bkgd_color.h"
#include "src/control/workspace_path.h"
#include "src/resources/identities.h"
#include "src/resources/resource_ids.h"

namespace {

// Adapts a member method taking no arguments to the dispatch signature: it calls f on c, drops any
// return value and always reports S_OK.
template <typename F>
HRESULT NoResult(CSendwellCtrl& c, F f) {
  (c.*f)();
  return S_OK;
}

HRESULT Nothing(CSendwellCtrl&, VARIANT*, VARIANT*) { return S_OK; }

}  // namespace

// The class's factory object; each control it makes comes from new and is handed out as an
// IDispatch pointer.
CSendwellCtrl::CSendwellCtrlFactory CSendwellCtrl::factory;

CSendwellCtrl::CSendwellCtrlFactory::CSendwellCtrlFactory()
    : COleObjectFactory(CLSID_Sendwell, kSendwellCtrlProgID,
                        [] { return static_cast<IDispatch*>(new CSendwellCtrl()); }) {}

BOOL CSendwellCtrl::CSendwellCtrlFactory::UpdateRegistry(BOOL bRegister) {
  if (bRegister) {
    // Registration records the class id, ProgID, name and bitmap resources, the insertable and
    // apartment-threading flags, the status bits and the type library version; unregistering needs
    // only the class id and ProgID.
    return AfxOleRegisterControlClass(CLSID_Sendwell, kSendwellCtrlProgID, IDS_SENDWELL,
                                      IDB_SENDWELL, afxRegInsertable | afxRegApartmentThreading,
                                      kSendwellMiscStatus, LIBID_SENDWELLLib, kTypeLibMajor,
                                      kTypeLibMinor);
  }
  return AfxOleUnregisterClass(CLSID_Sendwell, kSendwellCtrlProgID);
}

const DispatchMap& CSendwellCtrl::DispatchMapOf() {
  using C = CSendwellCtrl;
  auto notify = &C::OnPropertyChanged;
  // Built on first use and shared by every control. Entries reach members through member pointers,
  // so each call acts on the control it is dispatched to. Each entry names its own dispid, so the
  // order here does not set the ids.
  static const DispatchMap map = {
      DispInt32Property<C>("Used", dispidUsed, VT_I4, &C::Used),
      DispStringProperty<C>("Acct", dispidAcct, &C::Acct, notify),
      DispStringProperty<C>("SubAcct", dispidSubAcct, &C::SubAcct, notify),
      DispStringProperty<C>("TargetSubAcct", dispidTargetSubAcct, &C::TargetSubAcct, notify),
      DispStringProperty<C>("FileID", dispidFileID, &C::FileID, notify),
      DispStringProperty<C>("DownLoadedFileName", dispidDownLoadedFileName, &C::DownLoadedFileName,
                            notify),
      DispStringProperty<C>("Domain", dispidDomain, &C::Domain, notify),
      DispStringProperty<C>("FolderID", dispidFolderID, &C::FolderID, notify),
      DispStringProperty<C>("DocTypes", dispidDocTypes, &C::DocTypes, notify),
      DispStringProperty<C>("DocTypeNames", dispidDocTypeNames, &C::DocTypeNames, notify),
      DispStringProperty<C>("Sid", dispidSid, &C::Sid, notify),
      DispInt32Property<C>("Limit", dispidLimit, VT_I4, &C::Limit, notify),
      DispStringProperty<C>("isCrm", dispidIsCrm, &C::isCrm, notify),
      DispStringProperty<C>("Bkgd", dispidBkgd, &C::Bkgd, &C::OnBkgdChanged),
      DispInt32Property<C>("IgnoreLimit", dispidIgnoreLimit, VT_BOOL, &C::IgnoreLimit, notify),
      DispMethod<C>("SendFiles", dispidSendFiles, VT_EMPTY, {},
                    [](C& c, VARIANT*, VARIANT*) { return NoResult(c, &C::SendFiles); }),
      DispMethod<C>("EmptyList", dispidEmptyList, VT_EMPTY, {},
                    [](C& c, VARIANT*, VARIANT*) { return NoResult(c, &C::EmptyList); }),
      DispMethod<C>("RecvFile", dispidRecvFile, VT_BOOL, {},
                    [](C& c, VARIANT*, VARIANT* r) {
                      *r = MakeBool(c.RecvFile());
                      return S_OK;
                    }),
      DispMethod<C>("ViewFile", dispidViewFile, VT_BOOL, {},
                    [](C& c, VARIANT*, VARIANT* r) {
                      *r = MakeBool(c.ViewFile());
                      return S_OK;
                    }),
      DispMethod<C>("Browse", dispidBrowse, VT_EMPTY, {},
                    [](C& c, VARIANT*, VARIANT*) { return NoResult(c, &C::Browse); }),
      DispMethod<C>("GetFileCount", dispidGetFileCount, VT_I4, {},
                    [](C& c, VARIANT*, VARIANT* r) {
                      *r = MakeI4(c.GetFileCount());
                      return S_OK;
                    }),
      DispMethod<C>("GetTempDir", dispidGetTempDir, VT_BSTR, {},
                    [](C& c, VARIANT*, VARIANT* r) {
                      *r = MakeBstr(c.m_tempDir);
                      // A null BSTR means the copy could not be allocated; this is reported as
                      // E_OUTOFMEMORY through ThrowError.
                      if (r->bstrVal == nullptr) c.ThrowError(E_OUTOFMEMORY, "Out of memory");
                      return S_OK;
                    }),
      DispMethod<C>("CreateLocalVaultry", dispidCreateLocalVaultry, VT_EMPTY, {}, Nothing),
      DispMethod<C>("UploadFiles", dispidUploadFiles, VT_EMPTY, {}, Nothing),
      DispMethod<C>("InstallLocalVaultry", dispidInstallLocalVaultry, VT_BOOL, {},
                    [](C& c, VARIANT*, VARIANT* r) {
                      *r = MakeBool(c.InstallLocalVaultry());
                      return S_OK;
                    }),
      DispMethod<C>("AddLocalFolder", dispidAddLocalFolder, VT_EMPTY,
                    {{"folderName", VT_BSTR}, {"parentUID", VT_BSTR}, {"folderUID", VT_BSTR}},
                    Nothing),
      DispMethod<C>("DeleteLocalFolder", dispidDeleteLocalFolder, VT_EMPTY,
                    {{"folderName", VT_BSTR}, {"folderUID", VT_BSTR}}, Nothing),
      DispMethod<C>("RenameLocalFolder", dispidRenameLocalFolder, VT_EMPTY,
                    {{"newFolderName", VT_BSTR}, {"folderUID", VT_BSTR}}, Nothing),
  };
  return map;
}

const EventMap& CSendwellCtrl::EventMapOf() {
  static const EventMap map = {{"SendFilesComplete", eventidSendFilesComplete, {}}};
  return map;
}

CSendwellCtrl::CSendwellCtrl() {
  InitializeIIDs(&DIID__DSendwell, &DIID__DSendwellEvents);
  // MakeWorkspacePath may return an empty path; the folder is created only when the path is not
  // empty.
  m_tempDir = MakeWorkspacePath();
  // A workspace another user could have prepared (a link, a folder of
  // theirs) is no workspace: every caller copes with an empty m_tempDir.
  if (!m_tempDir.empty() && !CreatePrivateDirectory(m_tempDir)) m_tempDir.clear();
}

CSendwellCtrl::~CSendwellCtrl() = default;

CLSID CSendwellCtrl::GetClassID() const { return CLSID_Sendwell; }

HRESULT CSendwellCtrl::GetTypeLib(LCID lcid, ITypeLib** library) {
  return LoadRegTypeLib(LIBID_SENDWELLLib, kTypeLibMajor, kTypeLibMinor, lcid, library);
}

int CSendwellCtrl::GetUserTypeNameID() const { return IDS_SENDWELL; }

std::vector<CLSID> CSendwellCtrl::GetPropPageIDs() const { return {CLSID_SendwellPropPage}; }

void CSendwellCtrl::DoPropExchange(CPropExchange* pPX) {
  // Only the state version and the base control's properties are exchanged, so the page's
  // properties are never saved or loaded.
  ExchangeVersion(pPX, kSendwellStateVersion);
  COleControl::DoPropExchange(pPX);
}

void CSendwellCtrl::OnPropertyChanged() { SetModifiedFlag(); }

void CSendwellCtrl::OnBkgdChanged() {
  // The Bkgd string becomes m_backColor here, and the invalidation redraws the background with the
  // new colour.
  m_backColor = ConvertBkgd(Bkgd);
  SetModifiedFlag();
  InvalidateControl();
}

BOOL CSendwellCtrl::ViewFile() {
  // Refused before the flag is touched: it belongs to the download running.
  if (IsReceiving()) return FALSE;
  // Raised before RecvFile, so the download it runs is a view.
  m_viewMode = TRUE;
  // Clears m_viewMode when ViewFile returns, whether RecvFile returns normally or leaves by an
  // exception.
  struct Reset {
    BOOL& flag;
    ~Reset() { flag = FALSE; }
  } reset{m_viewMode};
  return RecvFile();
}

// Same path as a click on the control: it returns at once while any control has the list open or
// an upload runs.
void CSendwellCtrl::Browse() { ShowFileList(); }

// The queue size, narrowed to the 32-bit type that the page reads.
int32_t CSendwellCtrl::GetFileCount() const { return static_cast<int32_t>(m_fileQueue.size()); }

BOOL CSendwellCtrl::InstallLocalVaultry() { return TRUE; }
