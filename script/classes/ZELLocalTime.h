// Local calendar time for `Date` and the date-text parser: the conversions
// between moments (seconds since 1970-01-01 00:00:00 UTC, 64-bit on every
// build) and local calendar fields, with the same ranges on every platform.
//
// Scripts have always seen 32-bit moments and a run time that converts only
// years 1970 to 2038. The platforms differ there: the Windows run time
// refuses negative moments, the Linux one converts any year, and the width of
// `time_t` differs between the builds. So the platform is asked only through
// a small seam (the process's zone rules: `localtime`, `mktime`, the standard
// offset), and the rules of the engine are applied around it here:
// - `ZELMakeTime` takes years since 1900 from 70 to 138, checked before any
//   field carries into the next unit; fields out of range carry over (month
//   12 is January of the next year, day 0 the last day of the month before,
//   hour 25 one o'clock of the next day); the moment must lie from 1 to
//   2147483647.
// - `ZELLocalTime` has no answer for a negative moment or for one before
//   1970-01-01 00:00 local time.
// - On the first two days of 1970 (UTC) the zone's standard offset holds and
//   daylight saving does not, whatever the platform would say of dates
//   before its epoch.
// Daylight-saving rules are the platform's: both the C library and the
// Windows run time read a POSIX-style TZ setting ("JST-9", "EST5EDT").

#pragma once

#include "script/runtime/ZELTypes.h"

#include <ctime>

namespace ZEL {

// Broken-down calendar fields, as the C run time's `struct tm` holds them.
struct tZELDateFields
{
    zel_int Sec = 0;
    zel_int Min = 0;
    zel_int Hour = 0;
    zel_int MDay = 1;  // 1-31
    zel_int Mon = 0;   // 0-11
    zel_int Year = 70; // years since 1900
    zel_int WDay = 0;  // 0 Sunday to 6 Saturday
    zel_int YDay = 0;  // 0-365
    zel_int IsDst = 0; // daylight saving in force (1) or not (0)
};

inline constexpr zel_int64 ZELMinTimestamp = 1;
inline constexpr zel_int64 ZELMaxTimestamp = 0x7FFFFFFF;

// The current moment.
zel_int64 ZELGetCurrentTime();
// The local fields of a moment; false when it has none.
[[nodiscard]] bool ZELLocalTime(zel_int64 moment, tZELDateFields& fields);
// The moment of local fields (IsDst 0: read as standard time, 1: as daylight
// saving time); false outside the ranges above. On success the fields are
// replaced by their carried-over form with weekday, day of year and the
// daylight-saving flag in force.
[[nodiscard]] bool ZELMakeTime(tZELDateFields& fields, zel_int64& moment);
// The local standard time's offset in seconds west of UTC (-32400 in Japan).
zel_int32 ZELGetTimezone();

// Makes the process follow the zone rules of a POSIX-style TZ text from now
// on, as if the program had been started with it (for tests and tools).
void ZELSetLocalTimeZone(const char* tz);

// ----- the platform seam (posix/ and win32/), without the engine's ranges
void ZELPlatformInitTimeZone();
zel_int64 ZELPlatformTime();
// Fields of a moment from 0 up (any year the platform gives).
[[nodiscard]] bool ZELPlatformLocalTime(zel_int64 moment, std::tm& fields);
// Moment of fields already within their ranges, years from 1970 up; the
// fields are completed as `mktime` does.
[[nodiscard]] bool ZELPlatformMakeTime(std::tm& fields, zel_int64& moment);
zel_int32 ZELPlatformTimezone();
void ZELPlatformSetTimeZone(const char* tz);

} // namespace ZEL
