// What an upload sends: the archive's name, the command file, and the
// multipart body around the archive.
//
// The service reads every byte of these, so they are fixed to the byte:
// the boundary, the single quotes around the field name, the unquoted file
// name after "filename= ", and the two bare line feeds before the closing
// delimiter.
#ifndef SENDWELL_SRC_UPLOAD_UPLOAD_REQUEST_H_
#define SENDWELL_SRC_UPLOAD_UPLOAD_REQUEST_H_

#include <cstdint>
#include <string>

constexpr char kUploadScript[] = "/ws/UploadScript1.asp";
constexpr char kUploadContentType[] =
    "Content-Type: multipart/form-data; boundary=---------------------------7d03e333900572\r\n";
constexpr char kUploadTrailer[] = "\n\n-----------------------------7d03e333900572--\r\n";
constexpr size_t kUploadTrailerLength = sizeof kUploadTrailer - 1;
static_assert(kUploadTrailerLength == 49);
constexpr char kCommandFileName[] = "CMDFILE";

// Items 1 to 5 of the body: delimiter, disposition with the archive's path
// as given, part content type and the blank line; 145 bytes plus the path.
std::string UploadPreamble(const std::string& archivePath);

// "<workspace><acct>^<seconds>^<subacct>.pcv", the values as they are.
std::string ArchiveName(const std::string& workspace, const std::string& acct, int32_t seconds,
                        const std::string& subAcct);

// The seven lines of the command file, each ended by a line feed.
std::string CommandText(const std::string& acct, const std::string& subAcct,
                        const std::string& folderId, const std::string& domain,
                        const std::string& targetSubAcct, const std::string& docType);

#endif  // SENDWELL_SRC_UPLOAD_UPLOAD_REQUEST_H_
