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

const ui::DialogTemplate& ZipStatusDialog() {
  static const ui::DialogTemplate dialog = {
      IDD_ZIP_STATUS,
      "Prepare Files Status",
      0,
      0,
      186,
      95,
      "MS Sans Serif",
      8,
      ui::kDialogCaption | ui::kDialogSysMenu | ui::kDialogModalFrame | ui::kDialogCentered,
      {
          {201, ControlKind::kStatic, 7, 7, 172, 8, "Percent Complete - All Files",
           ui::kStyleCenter},
          {212, ControlKind::kProgress, 7, 19, 172, 12, "", ui::kStyleBorder},
          {202, ControlKind::kStatic, 7, 36, 172, 8, "Percent Complete - Current File",
           ui::kStyleCenter},
          {213, ControlKind::kProgress, 7, 48, 172, 12, "", ui::kStyleBorder},
      }};
  return dialog;
}

const ui::DialogTemplate& XferStatusDialog() {
  static const ui::DialogTemplate dialog = {
      IDD_XFER_STATUS,
      "File Transfer Status",
      0,
      0,
      186,
      93,
      "MS Sans Serif",
      8,
      ui::kDialogCaption | ui::kDialogSysMenu | ui::kDialogModalFrame | ui::kDialogCentered |
          ui::kDialogVisible,
      {
          {201, ControlKind::kStatic, 7, 7, 172, 16, "File name, etc",
           ui::kStyleCenter | ui::kStyleNoPrefix},
          {203, ControlKind::kProgress, 7, 35, 172, 12, "", ui::kStyleBorder},
          {202, ControlKind::kStatic, 7, 53, 172, 8, "% complete, bytes of ....",
           ui::kStyleCenter | ui::kStyleNoPrefix},
      }};
  return dialog;
}

const ui::DialogTemplate& StandbyDialog() {
  // At the top-left corner, not centred, and without a close box.
  static const ui::DialogTemplate dialog = {
      IDD_STANDBY,
      "Please standby....",
      0,
      0,
      186,
      68,
      "MS Sans Serif",
      8,
      ui::kDialogCaption | ui::kDialogModalFrame,
      {
          {201, ControlKind::kStatic, 7, 14, 172, 19,
           "Please standby while we clean up the server.\nThis can take up to 60 seconds.",
           ui::kStyleCenter | ui::kStyleNoPrefix},
          {203, ControlKind::kProgress, 7, 39, 172, 12, "", ui::kStyleSmooth | ui::kStyleBorder},
      }};
  return dialog;
}

const ui::DialogTemplate& OverwritePromptDialog() {
  static const ui::DialogTemplate dialog = {
      IDD_OVERWRITE_PROMPT,
      "File Already Exists",
      0,
      0,
      193,
      166,
      "MS Sans Serif",
      8,
      ui::kDialogCaption | ui::kDialogModalFrame,
      {
          {218, ControlKind::kStatic, 10, 27, 172, 13, "", ui::kStyleCenter | ui::kStyleNoPrefix},
          {ui::IDC_STATIC, ControlKind::kStatic, 7, 7, 179, 10,
           "File already exists in the selected folder!", 0},
          {ui::IDC_STATIC, ControlKind::kGroupBox, 7, 46, 179, 88, "Select an option", 0},
          {220, ControlKind::kRadioButton, 14, 56, 116, 10, "Do not overwrite the existing file",
           ui::kStyleGroup | ui::kStyleTabStop},
          {221, ControlKind::kRadioButton, 14, 72, 94, 10, "Overwrite the existing file", 0},
          {224, ControlKind::kCheckBox, 26, 83, 69, 10, "Overwrite all files", ui::kStyleTabStop},
          {223, ControlKind::kRadioButton, 14, 97, 92, 10, "Specify a different name", 0},
          {217, ControlKind::kEdit, 26, 110, 147, 14, "",
           ui::kStyleBorder | ui::kStyleTabStop | ui::kStyleAutoHScroll},
          {1, ControlKind::kPushButton, 72, 145, 50, 14, "OK",
           ui::kStyleDefault | ui::kStyleTabStop | ui::kStyleGroup},
          {ui::IDC_STATIC, ControlKind::kGroupBox, 7, 19, 179, 25, "", 0},
      }};
  return dialog;
}
