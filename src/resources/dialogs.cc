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

const ui::DialogTemplate& FileListDialog() {
  // "&Cancel" comes first: it is first in the tab order, so it has the focus
  // when the dialog opens and Enter presses it.
  static const ui::DialogTemplate dialog = {
      IDD_FILE_LIST,
      "Sendwell File List",
      0,
      0,
      307,
      159,
      "MS Sans Serif",
      8,
      ui::kDialogCaption | ui::kDialogModalFrame | ui::kDialogCentered,
      {
          {1, ControlKind::kPushButton, 250, 31, 50, 14, "&Cancel", ui::kStyleTabStop},
          {210, ControlKind::kListBox, 7, 7, 234, 109, "",
           ui::kStyleTabStop | ui::kStyleVScroll | ui::kStyleHScroll | ui::kStyleBorder},
          {4, ControlKind::kPushButton, 250, 7, 50, 14, "&Browse...", ui::kStyleTabStop},
          {2, ControlKind::kPushButton, 250, 55, 50, 14, "&Remove", ui::kStyleTabStop},
          {3, ControlKind::kPushButton, 250, 79, 50, 14, "Remove &All", ui::kStyleTabStop},
          {5, ControlKind::kPushButton, 250, 102, 50, 14, "&Send", ui::kStyleTabStop},
          {231, ControlKind::kStatic, 7, 124, 52, 8, "Document Type", ui::kStyleHidden},
          {232, ControlKind::kComboBox, 66, 121, 178, 86, "",
           ui::kStyleHidden | ui::kStyleTabStop | ui::kStyleVScroll},
          {233, ControlKind::kComboBox, 201, 122, 26, 86, "",
           ui::kStyleHidden | ui::kStyleVScroll},
          {211, ControlKind::kStatic, 7, 143, 20, 8, "0", ui::kStyleRight},
          {ui::IDC_STATIC, ControlKind::kStatic, 30, 143, 28, 8, "File(s)", 0},
          {213, ControlKind::kStatic, 74, 143, 47, 8, "0", ui::kStyleRight},
          {ui::IDC_STATIC, ControlKind::kStatic, 125, 143, 16, 8, "KB", 0},
      }};
  return dialog;
}
