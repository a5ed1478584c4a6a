#include "src/upload/zip_file.h"

#include <stdlib.h>
#include <string.h>

#include <cstdio>

#include "platform/shell/file_system.h"
#include "platform/shell/run_folder.h"
#include "platform/shell/temp_path.h"
#include "src/control/workspace_path.h"

namespace {

constexpr int32_t kHighestCompression = 9;

}  // namespace

CZipFile::CZipFile(const char* zipName) : m_pszZipName(strdup(zipName ? zipName : "")) {
  InitUnzipCommand(&m_unzipCmd);
  InitZipCommand(&m_zipCmd);
}

CZipFile::~CZipFile() { free(m_pszZipName); }

int CZipFile::OnItem(const char*, void*) { return 1; }
int CZipFile::OnMajorStatus(const char*, int32_t, void*) { return 0; }
int CZipFile::OnMinorStatus(const char*, int32_t, void*) { return 0; }

int CZipFile::MajorStatusThunk(const char* text, int32_t percent, void* user) {
  auto* zip = static_cast<CZipFile*>(user);
  return zip->OnMajorStatus(text, percent, zip->m_pMajorContext);
}

int CZipFile::MinorStatusThunk(const char* text, int32_t percent, void* user) {
  auto* zip = static_cast<CZipFile*>(user);
  return zip->OnMinorStatus(text, percent, zip->m_pMinorContext);
}

void CZipFile::InitZipCommand(ZipCommandRecord* record) {
  memset(record, 0, sizeof *record);
  record->record_size = kZipCommandRecordSize;
  record->operation = kZipOperationAdd;
  record->archive_path = m_pszZipName;
  record->major_status = &CZipFile::MajorStatusThunk;
  record->major_status_user = this;
  record->minor_status = &CZipFile::MinorStatusThunk;
  record->minor_status_user = this;
  record->compression_level = kHighestCompression;
  record->option_44 = 1;
  record->store_bare_names = 1;
  record->option_124 = 1;
}

void CZipFile::InitUnzipCommand(UnzipCommandRecord* record) {
  memset(record, 0, sizeof *record);
  record->record_size = kUnzipCommandRecordSize;
  record->operation = kUnzipOperationExtract;
  record->archive_path = m_pszZipName;
  record->entry_index = -1;
  record->option_36 = 1;
  record->option_40 = 1;
  record->option_48 = 1;
  record->option_52 = 1;
  record->option_56 = 1;
  record->minor_status = &CZipFile::MinorStatusThunk;
  record->minor_status_user = this;
  record->major_status = &CZipFile::MajorStatusThunk;
  record->major_status_user = this;
}

void PresetUnzipCommand(UnzipCommandRecord* record) {
  memset(record, 0, sizeof *record);
  record->record_size = kUnzipCommandRecordSize;
  record->entry_index = -1;
  record->option_40 = 1;
  record->option_48 = 1;
  record->option_52 = 1;
  record->option_56 = 1;
  record->decrypt = 1;
  record->password = kBuiltInPassword;
}

void CZipFile::SetPassword(BOOL enable) {
  m_bEncrypt = enable ? TRUE : FALSE;
  if (!enable) m_szPassword[0] = '\0';
}

int CZipFile::AddItem(const char* itemSpec, void* majorContext, void* minorContext) {
  m_pMajorContext = majorContext;
  m_pMinorContext = minorContext;
  m_zipCmd.operation = kZipOperationAdd;
  m_zipCmd.item_spec = itemSpec;
  if (m_bEncrypt) {
    DerivePassword(itemSpec, m_szPassword);
    m_zipCmd.encrypt = 1;
    m_zipCmd.password = m_szPassword;
  } else {
    m_zipCmd.encrypt = 0;
    m_zipCmd.password = nullptr;
  }
  return dzipS(&m_zipCmd);
}

std::string CZipFile::InnerFolder() {
  if (m_innerFolder && m_innerFolder->made()) return m_innerFolder->path();
  std::string vaultry = GetTempPath();
  if (vaultry.empty()) return "";
  vaultry += kInnerFolderName;
  if (!CreatePrivateDirectory(vaultry)) return "";
  // A folder of this wrapper's own: a leftover from a crash, or another
  // process packing at the same moment, can never meet our inner archives.
  m_innerFolder = std::make_unique<PrivateRunFolder>(vaultry + kInnerRunPrefix);
  return m_innerFolder->path();
}

int CZipFile::AddWrapped(int index, const char* itemSpec, void* majorContext, void* minorContext) {
  m_pMajorContext = majorContext;
  m_pMinorContext = minorContext;
  std::string folder = InnerFolder();
  std::string inner = folder + std::to_string(index) + ".z";
  if (folder.empty() || inner.size() >= kMaxPath) return kDzipCannotOpenArchive;
  DeleteFile(inner);

  ZipCommandRecord record;
  InitZipCommand(&record);
  record.operation = kZipOperationAdd;
  record.archive_path = inner.c_str();
  record.item_spec = itemSpec;
  if (m_bEncrypt) {
    DerivePassword(itemSpec, m_szPassword);
    record.encrypt = 1;
    record.password = m_szPassword;
  }
  int result = dzipS(&record);

  m_zipCmd.operation = kZipOperationAdd;
  m_zipCmd.item_spec = inner.c_str();
  m_zipCmd.encrypt = 0;
  m_zipCmd.password = nullptr;
  if (result == kDzipOk) result = dzipS(&m_zipCmd);
  // The record must not keep a pointer to a path that is about to go.
  m_zipCmd.item_spec = nullptr;
  DeleteFile(inner);
  return result;
}

int CZipFile::Extract(const char* itemSpec, const char* destination, void* majorContext,
                      void* minorContext) {
  m_pMajorContext = majorContext;
  m_pMinorContext = minorContext;
  m_unzipCmd.operation = kUnzipOperationExtract;
  m_unzipCmd.item_spec = itemSpec;
  m_unzipCmd.destination = destination;
  if (m_bEncrypt) {
    DerivePassword(itemSpec, m_szPassword);
    m_unzipCmd.decrypt = 1;
    m_unzipCmd.password = m_szPassword;
  } else {
    m_unzipCmd.decrypt = 0;
    m_unzipCmd.password = nullptr;
  }
  int result = dunzipS(&m_unzipCmd);
  if (DzipIsPasswordFailure(result) && m_bEncrypt) {
    m_unzipCmd.decrypt = 1;
    m_unzipCmd.password = kBuiltInPassword;
    result = dunzipS(&m_unzipCmd);
  }
  return result;
}

void CZipFile::SetExtractOption(bool set) {
  if (set) {
    m_unzipCmd.sub_options |= kUnzipSubOptionReplaceExisting;
  } else {
    m_unzipCmd.sub_options = 0;
  }
}
