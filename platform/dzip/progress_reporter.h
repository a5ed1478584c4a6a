// One status callback of a command record, as the operations drive it.
//
// Reports a percentage only when it rises (so a callback sees at most 101
// calls per operation however small the reads are) and remembers when the
// callback asked to stop. A null callback accepts everything. Not copyable;
// lives for one operation on the caller's thread.
#ifndef SENDWELL_PLATFORM_DZIP_PROGRESS_REPORTER_H_
#define SENDWELL_PLATFORM_DZIP_PROGRESS_REPORTER_H_

#include <cstdint>
#include <string>

#include "platform/dzip/command_records.h"

namespace dzip {

class ProgressReporter {
 public:
  ProgressReporter(DzipStatusCallback callback, void* user) : callback_(callback), user_(user) {}
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  // Names what the following reports are about; the next report restarts at
  // 0 and always reaches the callback.
  void Begin(const std::string& text);

  // Reports `percent` (clamped to 0..100) when it is above the last value
  // reported since Begin. False once the callback returned non-zero.
  bool Report(int percent);
  bool ReportBytes(uint64_t done, uint64_t total);

  bool stopped() const { return stopped_; }

 private:
  DzipStatusCallback callback_;
  void* user_;
  std::string text_;
  int last_ = -1;
  bool stopped_ = false;
};

}  // namespace dzip

#endif  // SENDWELL_PLATFORM_DZIP_PROGRESS_REPORTER_H_
