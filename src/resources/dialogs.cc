// Dialog templates of the module.
#include "src/download/overwrite_prompt.h"
#include "src/download/standby_dlg.h"
#include "src/resources/module_resources.h"
#include "src/resources/resource_ids.h"
#include "src/transport/xfer_status_dlg.h"
#include "src/upload/file_list.h"
#include "src/upload/zip_status_dlg.h"

using ui::ControlKind;

// The property page's template holds only an IDC_STATIC text, so the control-name test requires
// that it be absent from DialogControlNames.
const ui::DialogTemplate& PropPageDialog() {
  // Each template lists id, caption, x, y, width, height, font, point size and window style, then
  // its controls as id, kind, x, y, width, height, text and style. A function-local static is
  // built once on first call and lives until exit, so the pointers SendwellResources keeps stay
  // valid.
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

// The button column at x 250, 50 wide, ends at 300, keeping the same 7-unit margin as the list's
// left edge in the 307-wide dialog. The three document-type controls start hidden but carry ids,
// so the name test still requires each one in DialogControlNames. The counts are right-aligned so
// their digits end beside their labels: the file count spans 7 to 27 with "File(s)" at 30, and the
// kilobyte total spans 74 to 121 with "KB" at 125.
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
          {CFileList::kIdCancel, ControlKind::kPushButton, 250, 31, 50, 14, "&Cancel",
           ui::kStyleTabStop},
          {CFileList::kIdFiles, ControlKind::kListBox, 7, 7, 234, 109, "",
           ui::kStyleTabStop | ui::kStyleVScroll | ui::kStyleHScroll | ui::kStyleBorder},
          {CFileList::kIdBrowse, ControlKind::kPushButton, 250, 7, 50, 14, "&Browse...",
           ui::kStyleTabStop},
          {CFileList::kIdRemove, ControlKind::kPushButton, 250, 55, 50, 14, "&Remove",
           ui::kStyleTabStop},
          {CFileList::kIdRemoveAll, ControlKind::kPushButton, 250, 79, 50, 14, "Remove &All",
           ui::kStyleTabStop},
          {CFileList::kIdSend, ControlKind::kPushButton, 250, 102, 50, 14, "&Send",
           ui::kStyleTabStop},
          {CFileList::kIdDocTypeLabel, ControlKind::kStatic, 7, 124, 52, 8, "Document Type",
           ui::kStyleHidden},
          {CFileList::kIdDocTypeNames, ControlKind::kComboBox, 66, 121, 178, 86, "",
           ui::kStyleHidden | ui::kStyleTabStop | ui::kStyleVScroll},
          {CFileList::kIdDocTypes, ControlKind::kComboBox, 201, 122, 26, 86, "",
           ui::kStyleHidden | ui::kStyleVScroll},
          {CFileList::kIdFileCount, ControlKind::kStatic, 7, 143, 20, 8, "0", ui::kStyleRight},
          {ui::IDC_STATIC, ControlKind::kStatic, 30, 143, 28, 8, "File(s)", 0},
          {CFileList::kIdTotalKB, ControlKind::kStatic, 74, 143, 47, 8, "0", ui::kStyleRight},
          {ui::IDC_STATIC, ControlKind::kStatic, 125, 143, 16, 8, "KB", 0},
      }};
  return dialog;
}

// Two label-and-bar pairs share the 172-unit width, 7 units from each side of the 186-wide dialog.
// The all-files pair sits at y 7 and 19, and the current-file pair at y 36 and 48.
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
          {CZipStatusDlg::kIdLabelAll, ControlKind::kStatic, 7, 7, 172, 8,
           "Percent Complete - All Files", ui::kStyleCenter},
          {CZipStatusDlg::kIdProgressAll, ControlKind::kProgress, 7, 19, 172, 12, "",
           ui::kStyleBorder},
          {CZipStatusDlg::kIdLabelFile, ControlKind::kStatic, 7, 36, 172, 8,
           "Percent Complete - Current File", ui::kStyleCenter},
          {CZipStatusDlg::kIdProgressFile, ControlKind::kProgress, 7, 48, 172, 12, "",
           ui::kStyleBorder},
      }};
  return dialog;
}

// Of the six templates, only this one includes kDialogVisible in its style. The title text is 16
// units high, twice the 8 of the byte line below the bar.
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
          {CXferStatusDlg::kIdTitle, ControlKind::kStatic, 7, 7, 172, 16, "File name, etc",
           ui::kStyleCenter | ui::kStyleNoPrefix},
          {CXferStatusDlg::kIdProgress, ControlKind::kProgress, 7, 35, 172, 12, "",
           ui::kStyleBorder},
          {CXferStatusDlg::kIdBytes, ControlKind::kStatic, 7, 53, 172, 8,
           "% complete, bytes of ....", ui::kStyleCenter | ui::kStyleNoPrefix},
      }};
  return dialog;
}

// The text is 19 units high for its two lines split at the newline, and the bar starts at y 39,
// leaving 6 units below 14 + 19.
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
          {CStandbyDlg::kIdText, ControlKind::kStatic, 7, 14, 172, 19,
           "Please standby while we clean up the server.\nThis can take up to 60 seconds.",
           ui::kStyleCenter | ui::kStyleNoPrefix},
          {CStandbyDlg::kIdProgress, ControlKind::kProgress, 7, 39, 172, 12, "",
           ui::kStyleSmooth | ui::kStyleBorder},
      }};
  return dialog;
}

// The OK button at x 72, 50 wide, is centred in the 193-wide dialog, since (193 - 50) / 2 is 71.5.
const ui::DialogTemplate& OverwritePromptDialog() {
  // Skip and OK are the only controls here with kStyleGroup; the other two radio buttons, the
  // check box and the edit lie between them in template order. The check box and the edit are
  // indented to x 26 under their options. The unlabelled group box at y 19, 25 high, frames the
  // path text from y 27 to 40.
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
          {COverwritePrompt::kIdPath, ControlKind::kStatic, 10, 27, 172, 13, "",
           ui::kStyleCenter | ui::kStyleNoPrefix},
          {ui::IDC_STATIC, ControlKind::kStatic, 7, 7, 179, 10,
           "File already exists in the selected folder!", 0},
          {ui::IDC_STATIC, ControlKind::kGroupBox, 7, 46, 179, 88, "Select an option", 0},
          {COverwritePrompt::kIdSkip, ControlKind::kRadioButton, 14, 56, 116, 10,
           "Do not overwrite the existing file", ui::kStyleGroup | ui::kStyleTabStop},
          {COverwritePrompt::kIdOverwrite, ControlKind::kRadioButton, 14, 72, 94, 10,
           "Overwrite the existing file", 0},
          {COverwritePrompt::kIdOverwriteAll, ControlKind::kCheckBox, 26, 83, 69, 10,
           "Overwrite all files", ui::kStyleTabStop},
          {COverwritePrompt::kIdNewNameChoice, ControlKind::kRadioButton, 14, 97, 92, 10,
           "Specify a different name", 0},
          {COverwritePrompt::kIdNewName, ControlKind::kEdit, 26, 110, 147, 14, "",
           ui::kStyleBorder | ui::kStyleTabStop | ui::kStyleAutoHScroll},
          {COverwritePrompt::kIdOk, ControlKind::kPushButton, 72, 145, 50, 14, "OK",
           ui::kStyleDefault | ui::kStyleTabStop | ui::kStyleGroup},
          {ui::IDC_STATIC, ControlKind::kGroupBox, 7, 19, 179, 25, "", 0},
      }};
  return dialog;
}

// Maps the names page scripts use to control ids, dialog by dialog. The entries need not follow
// template order, but every id other than IDC_STATIC in a named dialog must appear once. Names
// must be unique within a dialog, and dialog names must be unique across dialogs. The control-name
// test checks all of these, so adding a control to a template means adding it here too.
const std::vector<DialogControlIds>& DialogControlNames() {
  static const std::vector<DialogControlIds> names = {
      {IDD_FILE_LIST,
       "FileList",
       {
           {"Cancel", CFileList::kIdCancel},
           {"Remove", CFileList::kIdRemove},
           {"RemoveAll", CFileList::kIdRemoveAll},
           {"Browse", CFileList::kIdBrowse},
           {"Send", CFileList::kIdSend},
           {"Files", CFileList::kIdFiles},
           {"FileCount", CFileList::kIdFileCount},
           {"TotalKB", CFileList::kIdTotalKB},
           {"DocTypeLabel", CFileList::kIdDocTypeLabel},
           {"DocTypeNames", CFileList::kIdDocTypeNames},
           {"DocTypes", CFileList::kIdDocTypes},
       }},
      {IDD_ZIP_STATUS,
       "ZipStatus",
       {
           {"LabelAll", CZipStatusDlg::kIdLabelAll},
           {"LabelFile", CZipStatusDlg::kIdLabelFile},
           {"ProgressAll", CZipStatusDlg::kIdProgressAll},
           {"ProgressFile", CZipStatusDlg::kIdProgressFile},
       }},
      {IDD_XFER_STATUS,
       "XferStatus",
       {
           {"Title", CXferStatusDlg::kIdTitle},
           {"Bytes", CXferStatusDlg::kIdBytes},
           {"Progress", CXferStatusDlg::kIdProgress},
       }},
      {IDD_STANDBY,
       "Standby",
       {
           {"Text", CStandbyDlg::kIdText},
           {"Progress", CStandbyDlg::kIdProgress},
       }},
      {IDD_OVERWRITE_PROMPT,
       "OverwritePrompt",
       {
           {"OK", COverwritePrompt::kIdOk},
           {"NewName", COverwritePrompt::kIdNewName},
           {"Path", COverwritePrompt::kIdPath},
           {"Skip", COverwritePrompt::kIdSkip},
           {"Overwrite", COverwritePrompt::kIdOverwrite},
           {"NewNameChoice", COverwritePrompt::kIdNewNameChoice},
           {"OverwriteAll", COverwritePrompt::kIdOverwriteAll},
       }},
  };
  return names;
}
