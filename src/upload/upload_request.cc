/*
 * Builds the strings of an upload: the multipart preamble sent before the archive bytes, the
 * archive's path and the command file's text. Every input is joined in as given, unquoted and
 * unescaped.
 */
#include "src/upload/upload_request.h"

std::string UploadPreamble(const std::string& archivePath) {
  return "-----------------------------7d03e333900572\r\n"
         "Content-Disposition: form-data; name='FILE1'; filename= " +
         archivePath +
         "\r\n"
         "Content-Type: application/octet-stream\r\n\r\n";
}

std::string ArchiveName(const std::string& workspace, const std::string& acct, int32_t seconds,
                        const std::string& subAcct) {
  // For example, workspace /w/, acct My Acct, 100 and sub-account S give /w/My Acct^100^S.pcv.
  return workspace + acct + "^" + std::to_string(seconds) + "^" + subAcct + ".pcv";
}

std::string CommandText(const std::string& acct, const std::string& subAcct,
                        const std::string& folderId, const std::string& domain,
                        const std::string& targetSubAcct, const std::string& docType) {
  return "$SENDWELL:\n$ACCOUNT:" + acct + "\n$SUBACCT:" + subAcct + "\n$FOLDERID:" + folderId +
         "\n$DOMAIN:" + domain + "\n$TARGETSUBACCT:" + targetSubAcct + "\n$DOCTYPE:" + docType +
         "\n";
}
