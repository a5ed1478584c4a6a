// Dialog templates of the module.
#include "src/resources/module_resources.h"
#include "src/resources/resource_ids.h"

using ui::ControlKind;

const ui::DialogTemplate& PropPageDialog() {
  static const ui::DialogTemplate dialog = {
      IDD_PROPPAGE_SENDWELL,
      "",
      0,
      0,
      250,
      62,
      "MS Sans Serif",
      8,
      ui::kDialogChild,
      {
          {ui::IDC_STATIC, ControlKind::kStatic, 7, 25, 229, 16,
           "TODO: Place controls to manipulate properties of Sendwell Control on this dialog.", 0},
      }};
  return dialog;
}
