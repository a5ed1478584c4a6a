/*
 * Converts a time_t to DOS time and date through localtime_r, clamping anything before 1980 or
 * after 2107 to the first or last encodable moment.
 */
#include "platform/dzip/dos_time.h"

namespace dzip {

DosTime ToDosTime(time_t t) {
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) {
    return {0, (1u << 5) | 1u};
  }
  if (tm.tm_year > 207) {
    return {(23u << 11) | (59u << 5) | 29u, (127u << 9) | (12u << 5) | 31u};
  }
  DosTime d;
  // Seconds are halved into five bits, so 59 seconds stores 29.
  d.time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  d.date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  return d;
}

}  // namespace dzip
