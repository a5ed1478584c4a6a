/*
 * Implements a property page's COM object and the modal frame that shows several pages at once.
 * OleCreatePropertyFrame creates each page by class id, asks it for its caption and template,
 * hands it the objects, then builds one in-memory dialog template from a tab control, copies of
 * every page's controls and three buttons. The frame activates each page on init, which loads the
 * controls from the objects; OK and Apply run each page's saving exchange, and closing deactivates
 * every page. Each page holds a module lock for its lifetime.
 */
#include "platform/framework/ole_property_page.h"

#include <algorithm>

#include "platform/com/class_objects.h"
#include "platform/framework/ole_control_module.h"

const IID IID_IPropertyPage = {
    0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

COlePropertyPage::COlePropertyPage(int templateId, int captionId)
    : templateId_(templateId), captionId_(captionId) {
  // Paired with the unlock in the destructor, so AfxDllCanUnloadNow counts this page as a live
  // object until its last Release.
  AfxOleLockApp();
}

COlePropertyPage::~COlePropertyPage() {
  ReleaseObjects();
  AfxOleUnlockApp();
}

HRESULT COlePropertyPage::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == IID_IPropertyPage) {
    *object = static_cast<IPropertyPage*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// refs_ starts at 1, the reference handed to whoever created the page; the Release that brings it
// to 0 deletes the page, whose destructor releases the objects and unlocks the module.
uint32_t COlePropertyPage::AddRef() { return ++refs_; }

uint32_t COlePropertyPage::Release() {
  uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

void COlePropertyPage::ReleaseObjects() {
  for (IUnknown* o : objects_) o->Release();
  objects_.clear();
}

// Drops the previous objects before taking the new ones, each with its own AddRef, so
// SetObjects(0, nullptr) just releases everything the page holds.
HRESULT COlePropertyPage::SetObjects(uint32_t count, IUnknown** objects) {
  ReleaseObjects();
  for (uint32_t i = 0; i < count; ++i) {
    objects[i]->AddRef();
    objects_.push_back(objects[i]);
  }
  return S_OK;
}

// The caption may be "" when its string is missing, but a missing template fails the call, and
// OleCreatePropertyFrame then shows no frame.
HRESULT COlePropertyPage::GetPageInfo(std::string* caption, const ui::DialogTemplate** dialog) {
  *caption = AfxLoadString(captionId_);
  *dialog = AfxFindDialog(templateId_);
  return *dialog ? S_OK : E_FAIL;
}

// Saving flag FALSE fills the frame's controls from the objects; the frame is kept so Apply can
// run the saving pass later.
HRESULT COlePropertyPage::Activate(CDialog* frame) {
  frame_ = frame;
  CDataExchange dx{frame_, FALSE};
  DoDataExchange(&dx);
  return S_OK;
}

HRESULT COlePropertyPage::Deactivate() {
  frame_ = nullptr;
  return S_OK;
}

HRESULT COlePropertyPage::Apply() {
  // Before any Activate, or after Deactivate, there are no controls to read from.
  if (frame_ == nullptr) return E_UNEXPECTED;
  CDataExchange dx{frame_, TRUE};
  DoDataExchange(&dx);
  return S_OK;
}

void COlePropertyPage::DoDataExchange(CDataExchange* pDX) { DDP_PostProcessing(pDX); }

void DDP_PostProcessing(CDataExchange*) {}

namespace {

constexpr int kMargin = 4;
constexpr int kTabHeader = 14;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 4;

// One modal dialog holding every page.
class CPropertyFrame : public CDialog {
 public:
  CPropertyFrame(const ui::DialogTemplate* dialog, ui::Window* owner,
                 std::vector<IPropertyPage*> pages)
      : CDialog(dialog, owner), pages_(std::move(pages)) {}

 protected:
  // Runs after the base initialisation, so the controls of the merged template exist when each
  // page loads its values into them.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    for (IPropertyPage* page : pages_) page->Activate(this);
    return TRUE;
  }
  // Only button clicks are handled: Apply saves and stays open, OK saves then closes, Cancel
  // closes without saving; anything else returns FALSE for the default handling.
  BOOL OnCommand(int id, int notifyCode) override {
    if (notifyCode != ui::BN_CLICKED) return FALSE;
    if (id == kPropertyFrameApplyId) {
      ApplyAll();
      return TRUE;
    }
    if (id == IDOK) {
      ApplyAll();
      Close(IDOK);
      return TRUE;
    }
    if (id == IDCANCEL) {
      Close(IDCANCEL);
      return TRUE;
    }
    return FALSE;
  }

 private:
  // Each page's Apply result is ignored, so one page failing does not stop the others.
  void ApplyAll() {
    for (IPropertyPage* page : pages_) page->Apply();
  }
  // Pages are deactivated before the dialog ends, which clears their frame pointer; an Apply
  // arriving afterwards gets E_UNEXPECTED.
  void Close(int result) {
    for (IPropertyPage* page : pages_) page->Deactivate();
    EndDialog(result);
  }
  // Borrowed: OleCreatePropertyFrame holds the references and releases them after DoModal returns.
  std::vector<IPropertyPage*> pages_;
};

}  // namespace

HRESULT OleCreatePropertyFrame(ui::Window* owner, const std::string& objectName,
                               uint32_t objectCount, IUnknown** objects, uint32_t pageCount,
                               const CLSID* pages, LCID) {
  // Holds the reference each CoCreateInstance returned; every page in it is cleared and released
  // at the end, even when creation stopped halfway.
  std::vector<IPropertyPage*> created;
  ui::DialogTemplate frame{
      0,
      objectName + " Properties",
      0,
      0,
      0,
      0,
      "MS Sans Serif",
      8,
      ui::kDialogCaption | ui::kDialogSysMenu | ui::kDialogModalFrame | ui::kDialogCentered,
      {}};
  std::string tabs;
  int pageWidth = 0;
  int pageHeight = 0;
  std::vector<const ui::DialogTemplate*> templates;
  HRESULT hr = S_OK;
  // Stops at the first page that cannot be created or has no template; hr then carries that
  // failure and no frame is shown.
  for (uint32_t i = 0; i < pageCount && SUCCEEDED(hr); ++i) {
    IPropertyPage* page = nullptr;
    hr = CoCreateInstance(pages[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                          reinterpret_cast<void**>(&page));
    if (FAILED(hr)) break;
    created.push_back(page);
    std::string caption;
    const ui::DialogTemplate* dialog = nullptr;
    hr = page->GetPageInfo(&caption, &dialog);
    if (FAILED(hr)) break;
    page->SetObjects(objectCount, objects);
    // Captions are joined with "|" in page order, e.g. "General|Colors", as the tab control's
    // text.
    tabs += (tabs.empty() ? "" : "|") + caption;
    pageWidth = std::max(pageWidth, dialog->cx);
    pageHeight = std::max(pageHeight, dialog->cy);
    templates.push_back(dialog);
  }
  if (SUCCEEDED(hr)) {
    // Worked sizes: a largest page of 200 x 100 gives a tab 208 wide and 118 high, leaving a
    // margin at each side and room for the header above.
    int tabWidth = pageWidth + 2 * kMargin;
    int tabHeight = pageHeight + kTabHeader + kMargin;
    frame.controls.push_back({kPropertyFrameTabId, ui::ControlKind::kTab, kMargin, kMargin,
                              tabWidth, tabHeight, tabs, ui::kStyleTabStop});
    for (const ui::DialogTemplate* dialog : templates) {
      // Copied by value, so the offsets move the frame's copy and never the page's own template;
      // every page's controls share the area inside the tab, 4 in from its left edge and just
      // below its header.
      for (ui::ControlTemplate c : dialog->controls) {
        c.x += 2 * kMargin;
        c.y += kMargin + kTabHeader;
        frame.controls.push_back(c);
      }
    }
    int buttonsY = kMargin + tabHeight + kMargin;
    int right = kMargin + tabWidth;
    struct Button {
      int id;
      const char* text;
      uint32_t style;
    };
    const Button buttons[] = {{IDOK, "OK", ui::kStyleDefault | ui::kStyleTabStop},
                              {IDCANCEL, "Cancel", ui::kStyleTabStop},
                              {kPropertyFrameApplyId, "&Apply", ui::kStyleTabStop}};
    // The buttons end flush with the tab's right edge: with right = 212, x starts at 212 - 150 - 8
    // = 54, giving 54, 108 and 162.
    int x = right - 3 * kButtonWidth - 2 * kButtonGap;
    for (const Button& b : buttons) {
      frame.controls.push_back({b.id, ui::ControlKind::kPushButton, x, buttonsY, kButtonWidth,
                                kButtonHeight, b.text, b.style});
      x += kButtonWidth + kButtonGap;
    }
    // With the numbers above, the frame is 216 wide and 126 + 14 + 4 = 144 high.
    frame.cx = right + kMargin;
    frame.cy = buttonsY + kButtonHeight + kMargin;
    // DoModal blocks until OK or Cancel ends the dialog.
    CPropertyFrame dialog(&frame, owner, created);
    dialog.DoModal();
  }
  // Each page lets go of the objects before its own reference is dropped.
  for (IPropertyPage* page : created) {
    page->SetObjects(0, nullptr);
    page->Release();
  }
  return hr;
}
