/*
 * Passes packing progress to the CZipStatusDlg given as context: major status to ShowAllFiles,
 * minor to ShowCurrentFile; a null context is skipped.
 */
#include "src/upload/new_zip_file.h"

#include "src/upload/zip_status_dlg.h"

int CNewZipFile::OnMajorStatus(const char*, int32_t percent, void* context) {
  if (auto* dialog = static_cast<CZipStatusDlg*>(context)) dialog->ShowAllFiles(percent);
  return 0;
}

int CNewZipFile::OnMinorStatus(const char*, int32_t percent, void* context) {
  if (auto* dialog = static_cast<CZipStatusDlg*>(context)) dialog->ShowCurrentFile(percent);
  return 0;
}
