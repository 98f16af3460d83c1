// The local-time seam on the Windows run time, in its 64-bit forms: the
// zone comes from TZ when it is set, otherwise from the system.

#include "script/classes/ZELLocalTime.h"

#include <cstdlib>
#include <ctime>

namespace ZEL {

void ZELPlatformInitTimeZone()
{
    _tzset();
}

zel_int64 ZELPlatformTime()
{
    return static_cast<zel_int64>(_time64(nullptr));
}

bool ZELPlatformLocalTime(zel_int64 moment, std::tm& fields)
{
    const __time64_t t = moment;
    return _localtime64_s(&fields, &t) == 0;
}

bool ZELPlatformMakeTime(std::tm& fields, zel_int64& moment)
{
    const __time64_t result = _mktime64(&fields);
    if (result == -1) return false;
    moment = static_cast<zel_int64>(result);
    return true;
}

zel_int32 ZELPlatformTimezone()
{
    return static_cast<zel_int32>(_timezone);
}

void ZELPlatformSetTimeZone(const char* tz)
{
    _putenv_s("TZ", tz);
    // A zone read from TZ has the usual hour of daylight saving. Some run
    // times keep the bias of the zone read before (the system's, which may
    // have none), and daylight saving would then never show.
    _dstbias = -3600;
    _tzset();
}

} // namespace ZEL
