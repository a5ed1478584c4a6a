// MS-DOS date and time as zip headers store them: local time, two-second
// steps, years 1980 to 2107.
#ifndef SENDWELL_PLATFORM_DZIP_DOS_TIME_H_
#define SENDWELL_PLATFORM_DZIP_DOS_TIME_H_

#include <cstdint>
#include <ctime>

namespace dzip {

struct DosTime {
  uint16_t time = 0;
  uint16_t date = 0;
};

// Times before 1980 (or unreadable) become 1980-01-01 00:00, after 2107
// 2107-12-31 23:59:58.
DosTime ToDosTime(time_t t);

}  // namespace dzip

#endif  // SENDWELL_PLATFORM_DZIP_DOS_TIME_H_
