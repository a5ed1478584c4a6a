// dzipS: checks the packing record and runs the add.
#include "platform/dzip/archive_appender.h"
#include "platform/dzip/command_records.h"
#include "platform/dzip/entry_name.h"
#include "platform/dzip/progress_reporter.h"

// Checks run in a fixed order, so a record with several faults reports the first: size, operation,
// path and level, password, then item spec.
int dzipS(ZipCommandRecord* record) {
  if (record == nullptr || record->record_size != kZipCommandRecordSize) return kDzipBadRecord;
  if (record->operation != kZipOperationAdd) return kDzipUnknownOperation;
  if (record->archive_path == nullptr || record->archive_path[0] == '\0' ||
      record->compression_level < 0 || record->compression_level > 9) {
    return kDzipBadRecord;
  }
  const bool encrypt = record->encrypt != 0;
  // An empty password counts as missing when encryption is asked.
  if (encrypt && (record->password == nullptr || record->password[0] == '\0')) {
    return kDzipBadRecord;
  }
  if (record->item_spec == nullptr) return kDzipBadItemSpec;

  dzip::AddRequest request;
  request.archive_path = record->archive_path;
  request.input_path = dzip::UnquoteItemSpec(record->item_spec);
  // A spec that unquotes to nothing is refused here, before the appender opens anything.
  if (request.input_path.empty()) return kDzipBadItemSpec;
  request.options.level = record->compression_level;
  // Without encrypt the password field is ignored even when set, so the entry is written
  // unencrypted.
  if (encrypt) request.options.password = record->password;

  dzip::ProgressReporter major(record->major_status, record->major_status_user);
  dzip::ProgressReporter minor(record->minor_status, record->minor_status_user);
  return dzip::AddFileToArchive(request, &major, &minor);
}
