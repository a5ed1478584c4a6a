// CZipFile: the one way into the compression libraries.
//
// A wrapper keeps one archive path and fills the libraries' command records
// with fixed defaults; it derives each document's password from the
// document's name and turns the libraries' two progress callbacks into the
// virtual OnMajorStatus and OnMinorStatus. A wrapper lives for one
// operation: packing builds one for a whole upload (inner archives go into
// a private folder of that wrapper's own under "Vaultry/", removed when it
// is destroyed), the download a fresh one for each extraction. Encryption is
// on after construction; once SetPassword switches it off nothing switches
// it on again. Results are the libraries' (command_records.h): 0 success.
// UI thread only; the callbacks run inside the library calls.
#ifndef SENDWELL_SRC_UPLOAD_ZIP_FILE_H_
#define SENDWELL_SRC_UPLOAD_ZIP_FILE_H_

#include <memory>
#include <string>

#include "platform/com/types.h"
#include "platform/dzip/command_records.h"
#include "src/upload/derive_password.h"

class PrivateRunFolder;

class CZipFile {
 public:
  explicit CZipFile(const char* zipName);
  virtual ~CZipFile();
  CZipFile(const CZipFile&) = delete;
  CZipFile& operator=(const CZipFile&) = delete;

  // A per-entry visitor hook; nothing calls it.
  virtual int OnItem(const char* name, void* value);
  // Targets of the first and second progress callbacks; 0 lets the work
  // go on.
  virtual int OnMajorStatus(const char* text, int32_t percent, void* context);
  virtual int OnMinorStatus(const char* text, int32_t percent, void* context);

  // FALSE: items are added and extracted without a password from now on.
  void SetPassword(BOOL enable);
  // Adds one item specification (a path in double quotes) to the archive.
  int AddItem(const char* itemSpec, void* majorContext, void* minorContext);
  // Packs one file into its own inner archive "<index>.z", encrypted when
  // encryption is on, and adds that to the archive. The inner archive is
  // always started empty and deleted afterwards.
  int AddWrapped(int index, const char* itemSpec, void* majorContext, void* minorContext);
  // Extracts the entries matching `itemSpec` into `destination`. With
  // encryption on, a password failure (2, 41, 49) is retried once with the
  // built-in password.
  int Extract(const char* itemSpec, const char* destination, void* majorContext,
              void* minorContext);
  // true sets bit 0 of the extraction sub-option word; false clears the word.
  void SetExtractOption(bool set);

  void InitZipCommand(ZipCommandRecord* record);
  void InitUnzipCommand(UnzipCommandRecord* record);

  static int MajorStatusThunk(const char* text, int32_t percent, void* user);
  static int MinorStatusThunk(const char* text, int32_t percent, void* user);

  // The wrapper's private folder for inner archives, made on first use;
  // ends in '/'; "" when it cannot be made safely.
  std::string InnerFolder();

 protected:
  char* m_pszZipName;
  BOOL m_bEncrypt = TRUE;
  ZipCommandRecord m_zipCmd;
  UnzipCommandRecord m_unzipCmd;
  char m_szPassword[kDerivedPasswordLength + 1] = {};
  void* m_pMajorContext = nullptr;
  void* m_pMinorContext = nullptr;

 private:
  std::unique_ptr<PrivateRunFolder> m_innerFolder;
};

// Fills a listing record with the shared defaults: no archive, no callbacks,
// decryption on with the built-in password. Callers set the operation,
// archive, entry block and index.
void PresetUnzipCommand(UnzipCommandRecord* record);

#endif  // SENDWELL_SRC_UPLOAD_ZIP_FILE_H_
