// dunzipS: checks the extraction record and runs the listing or the
// extraction.
#include "platform/dzip/command_records.h"
#include "platform/dzip/entry_extractor.h"
#include "platform/dzip/entry_info.h"
#include "platform/dzip/entry_name.h"
#include "platform/dzip/progress_reporter.h"

// Checks only what both operations share, the size field and a non-empty archive path, before
// dispatching. Each branch then checks its own pointers and returns the result of GetEntryInfo or
// ExtractMatching unchanged.
int dunzipS(UnzipCommandRecord* record) {
  if (record == nullptr || record->record_size != kUnzipCommandRecordSize) return kDzipBadRecord;
  const char* archive = record->archive_path;
  if (archive == nullptr || archive[0] == '\0') return kDzipBadRecord;

  switch (record->operation) {
    case kUnzipOperationGetEntryInfo:
      if (record->entry_info == nullptr) return kDzipBadRecord;
      return dzip::GetEntryInfo(archive, record->entry_index, record->entry_info);

    case kUnzipOperationExtract: {
      const char* destination = record->destination;
      if (destination == nullptr || destination[0] == '\0') return kDzipBadRecord;
      // A null spec gets its own code rather than kDzipBadRecord, matching the packing side.
      if (record->item_spec == nullptr) return kDzipBadItemSpec;
      dzip::ExtractRequest request;
      request.archive_path = archive;
      request.entry_name = dzip::UnquoteItemSpec(record->item_spec);
      request.destination = destination;
      const char* password = record->password;
      // A password is passed only when decrypt is non-zero and one is given; otherwise the request
      // carries none, so an encrypted entry answers kDzipPasswordRequired.
      if (record->decrypt != 0 && password != nullptr) request.password = password;
      dzip::ProgressReporter major(record->major_status, record->major_status_user);
      dzip::ProgressReporter minor(record->minor_status, record->minor_status_user);
      return dzip::ExtractMatching(request, &major, &minor);
    }

    default:
      return kDzipUnknownOperation;
  }
}
