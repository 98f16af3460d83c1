// The local-time seam on the C library: the zone comes from TZ.

#include "script/classes/ZELLocalTime.h"

#include <cstdlib>
#include <ctime>

namespace ZEL {

void ZELPlatformInitTimeZone()
{
    tzset();
}

zel_int64 ZELPlatformTime()
{
    return static_cast<zel_int64>(std::time(nullptr));
}

bool ZELPlatformLocalTime(zel_int64 moment, std::tm& fields)
{
    const std::time_t t = static_cast<std::time_t>(moment);
    return localtime_r(&t, &fields) != nullptr;
}

bool ZELPlatformMakeTime(std::tm& fields, zel_int64& moment)
{
    const std::time_t result = std::mktime(&fields);
    // On -1 moment stays as the caller left it. mktime also brings out-of-range fields into range
    // in place, so fields may have changed.
    if (result == static_cast<std::time_t>(-1)) return false;
    moment = static_cast<zel_int64>(result);
    return true;
}

zel_int32 ZELPlatformTimezone()
{
    // Seconds west of UTC: a zone nine hours east gives -32400.
    return static_cast<zel_int32>(timezone);
}

void ZELPlatformSetTimeZone(const char* tz)
{
    setenv("TZ", tz, 1);
    // Without this the C library could go on using the zone it read before.
    tzset();
}

} // namespace ZEL
