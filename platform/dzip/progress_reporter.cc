/*
 * Forwards rising percentages to a status callback, and remembers for good once the callback asks
 * to stop.
 */
#include "platform/dzip/progress_reporter.h"

#include <algorithm>

namespace dzip {

void ProgressReporter::Begin(const std::string& text) {
  text_ = text;
  last_ = -1;
}

bool ProgressReporter::Report(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (stopped_ || percent <= last_) return !stopped_;
  last_ = percent;
  if (callback_ != nullptr && callback_(text_.c_str(), percent, user_) != 0) stopped_ = true;
  return !stopped_;
}

bool ProgressReporter::ReportBytes(uint64_t done, uint64_t total) {
  if (total == 0) return Report(done == 0 ? 0 : 100);
  // Progress is clamped to total first; for example, 50 of 200 bytes reports 25.
  return Report(static_cast<int>(std::min<uint64_t>(done, total) * 100 / total));
}

}  // namespace dzip
