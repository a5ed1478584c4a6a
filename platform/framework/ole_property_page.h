// Property pages and the property frame that shows them.
//
// A page is a child dialog template with a caption; the frame is one modal
// dialog holding a tab per page, the pages' controls and OK, Cancel and
// Apply. OK and Apply run each page's data exchange towards its objects;
// Cancel changes nothing. Pages are created through their class factories,
// so their classes must be registered.
#ifndef SENDWELL_PLATFORM_FRAMEWORK_OLE_PROPERTY_PAGE_H_
#define SENDWELL_PLATFORM_FRAMEWORK_OLE_PROPERTY_PAGE_H_

#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/framework/dialog.h"

extern const IID IID_IPropertyPage;

// Control ids of the property frame, as Windows numbers them.
constexpr int kPropertyFrameTabId = 0x3020;
constexpr int kPropertyFrameApplyId = 0x3021;

struct IPropertyPage : IUnknown {
  virtual HRESULT SetObjects(uint32_t count, IUnknown** objects) = 0;
  virtual HRESULT GetPageInfo(std::string* caption, const ui::DialogTemplate** dialog) = 0;
  // The page's controls live in `frame` while it is active.
  virtual HRESULT Activate(CDialog* frame) = 0;
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT Apply() = 0;
};

class COlePropertyPage : public IPropertyPage {
 public:
  COlePropertyPage(int templateId, int captionId);
  COlePropertyPage(const COlePropertyPage&) = delete;
  COlePropertyPage& operator=(const COlePropertyPage&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT SetObjects(uint32_t count, IUnknown** objects) override;
  HRESULT GetPageInfo(std::string* caption, const ui::DialogTemplate** dialog) override;
  HRESULT Activate(CDialog* frame) override;
  HRESULT Deactivate() override;
  HRESULT Apply() override;

 protected:
  virtual ~COlePropertyPage();
  // Runs with m_pDlg = the frame; saving on Apply and OK.
  virtual void DoDataExchange(CDataExchange* pDX);
  const std::vector<IUnknown*>& objects() const { return objects_; }

 private:
  void ReleaseObjects();
  uint32_t refs_ = 1;
  int templateId_;
  int captionId_;
  CDialog* frame_ = nullptr;
  std::vector<IUnknown*> objects_;
};

// The closing step of a page's data exchange: applies what the page's
// controls changed to its objects.
void DDP_PostProcessing(CDataExchange* pDX);

// Shows the pages modally for `objects`; caption "<objectName> Properties".
HRESULT OleCreatePropertyFrame(ui::Window* owner, const std::string& objectName,
                               uint32_t objectCount, IUnknown** objects, uint32_t pageCount,
                               const CLSID* pages, LCID lcid);

#endif  // SENDWELL_PLATFORM_FRAMEWORK_OLE_PROPERTY_PAGE_H_
