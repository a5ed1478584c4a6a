/*
 * Makes the control's property page available: a static factory pairs the page's class id and
 * ProgID with a creator that returns a new page, and it registers or unregisters that class on
 * request. The page shows one dialog template with a caption, and its data exchange only runs the
 * framework's post-processing.
 */
#include "src/control/sendwell_prop_page.h"

#include "src/resources/identities.h"
#include "src/resources/resource_ids.h"

CSendwellPropPage::CSendwellPropPageFactory CSendwellPropPage::factory;

CSendwellPropPage::CSendwellPropPageFactory::CSendwellPropPageFactory()
    : COleObjectFactory(CLSID_SendwellPropPage, kSendwellPropPageProgID,
                        [] { return static_cast<IPropertyPage*>(new CSendwellPropPage()); }) {}

BOOL CSendwellPropPage::CSendwellPropPageFactory::UpdateRegistry(BOOL bRegister) {
  if (bRegister) return AfxOleRegisterPropertyPageClass(CLSID_SendwellPropPage, IDS_SENDWELL_PPG);
  return AfxOleUnregisterClass(CLSID_SendwellPropPage, "");
}

CSendwellPropPage::CSendwellPropPage()
    : COlePropertyPage(IDD_PROPPAGE_SENDWELL, IDS_SENDWELL_PPG_CAPTION) {}

CLSID CSendwellPropPage::GetClassID() const { return CLSID_SendwellPropPage; }

void CSendwellPropPage::DoDataExchange(CDataExchange* pDX) { DDP_PostProcessing(pDX); }
