// CSendwellPropPage: the control's one property page, a placeholder that
// binds no property and changes nothing when applied. It exists so that the
// properties verb has a page to show and the module a page class to
// register.
#ifndef SENDWELL_SRC_CONTROL_SENDWELL_PROP_PAGE_H_
#define SENDWELL_SRC_CONTROL_SENDWELL_PROP_PAGE_H_

#include "platform/framework/ole_control_module.h"
#include "platform/framework/ole_property_page.h"

constexpr char kSendwellPropPageProgID[] = "SENDWELL.SendwellPropPage.1";

class CSendwellPropPage : public COlePropertyPage {
 public:
  CSendwellPropPage();
  CLSID GetClassID() const;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  class CSendwellPropPageFactory : public COleObjectFactory {
   public:
    CSendwellPropPageFactory();
    BOOL UpdateRegistry(BOOL bRegister) override;
  };
  static CSendwellPropPageFactory factory;
};

#endif  // SENDWELL_SRC_CONTROL_SENDWELL_PROP_PAGE_H_
