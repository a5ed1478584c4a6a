// CNewZipFile: the packing wrapper, whose progress moves the two bars of the
// "Prepare Files Status" dialog given as the callbacks' context.
#ifndef SENDWELL_SRC_UPLOAD_NEW_ZIP_FILE_H_
#define SENDWELL_SRC_UPLOAD_NEW_ZIP_FILE_H_

#include "src/upload/zip_file.h"

class CNewZipFile : public CZipFile {
 public:
  using CZipFile::CZipFile;

  // The context is the CZipStatusDlg or null; both always return 0.
  int OnMajorStatus(const char* text, int32_t percent, void* context) override;
  int OnMinorStatus(const char* text, int32_t percent, void* context) override;
};

#endif  // SENDWELL_SRC_UPLOAD_NEW_ZIP_FILE_H_
