#include "script/classes/ZELLocalTime.h"

#include <mutex>
#include <utility>

namespace ZEL {

namespace {

constexpr zel_int64 DaySeconds = 86400;
// Moments and local dates before 1970-01-03 take the zone's standard offset.
constexpr zel_int64 EpochDays = 2;

std::once_flag ZoneRead;

void EnsureZone()
{
    std::call_once(ZoneRead, ZELPlatformInitTimeZone);
}

zel_int64 FloorDiv(zel_int64 a, zel_int64 b)
{
    zel_int64 q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar
// (month 1-12), and back.
zel_int64 DaysFromCivil(zel_int64 y, zel_int64 m, zel_int64 d)
{
    y -= m <= 2;
    const zel_int64 era = FloorDiv(y, 400);
    const zel_int64 yoe = y - era * 400;
    const zel_int64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const zel_int64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(zel_int64 z, zel_int64& y, zel_int64& m, zel_int64& d)
{
    z += 719468;
    const zel_int64 era = FloorDiv(z, 146097);
    const zel_int64 doe = z - era * 146097;
    const zel_int64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const zel_int64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const zel_int64 mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

// The fields of seconds since 1970-01-01 00:00 read as UTC.
void FieldsOfUtc(zel_int64 seconds, tZELDateFields& fields)
{
    const zel_int64 days = FloorDiv(seconds, DaySeconds);
    const zel_int64 rest = seconds - days * DaySeconds;
    zel_int64 y, m, d;
    CivilFromDays(days, y, m, d);
    fields.Year = static_cast<zel_int>(y - 1900);
    fields.Mon = static_cast<zel_int>(m - 1);
    fields.MDay = static_cast<zel_int>(d);
    fields.Hour = static_cast<zel_int>(rest / 3600);
    fields.Min = static_cast<zel_int>(rest / 60 % 60);
    fields.Sec = static_cast<zel_int>(rest % 60);
    fields.WDay = static_cast<zel_int>(days + 4 - FloorDiv(days + 4, 7) * 7);
    fields.YDay = static_cast<zel_int>(days - DaysFromCivil(y, 1, 1));
    fields.IsDst = 0;
}

// The fields that std::tm and tZELDateFields share, side by side (the
// daylight-saving flag is read as a yes or no).
constexpr std::pair<int std::tm::*, zel_int tZELDateFields::*> kTmFields[] = {
        {&std::tm::tm_sec, &tZELDateFields::Sec},   {&std::tm::tm_min, &tZELDateFields::Min},
        {&std::tm::tm_hour, &tZELDateFields::Hour}, {&std::tm::tm_mday, &tZELDateFields::MDay},
        {&std::tm::tm_mon, &tZELDateFields::Mon},   {&std::tm::tm_year, &tZELDateFields::Year},
        {&std::tm::tm_wday, &tZELDateFields::WDay}, {&std::tm::tm_yday, &tZELDateFields::YDay}};

std::tm ToTm(const tZELDateFields& fields)
{
    std::tm t{};
    for (const auto& [tm, field] : kTmFields)
        t.*tm = fields.*field;
    t.tm_isdst = fields.IsDst;
    return t;
}

void FromTm(const std::tm& t, tZELDateFields& fields)
{
    for (const auto& [tm, field] : kTmFields)
        fields.*field = t.*tm;
    fields.IsDst = t.tm_isdst > 0 ? 1 : 0;
}

} // namespace

zel_int64 ZELGetCurrentTime()
{
    return ZELPlatformTime();
}

zel_int32 ZELGetTimezone()
{
    EnsureZone();
    return ZELPlatformTimezone();
}

void ZELSetLocalTimeZone(const char* tz)
{
    EnsureZone();
    ZELPlatformSetTimeZone(tz);
}

bool ZELLocalTime(zel_int64 moment, tZELDateFields& fields)
{
    if (moment < 0) return false;
    EnsureZone();
    tZELDateFields local;
    if (moment < EpochDays * DaySeconds) {
        FieldsOfUtc(moment - ZELPlatformTimezone(), local);
    } else {
        std::tm t{};
        if (!ZELPlatformLocalTime(moment, t)) return false;
        FromTm(t, local);
    }
    if (local.Year < 70) return false;
    fields = local;
    return true;
}

bool ZELMakeTime(tZELDateFields& fields, zel_int64& moment)
{
    if (fields.Year < 70 || fields.Year > 138) return false;
    EnsureZone();
    // Carry every field over in 64 bits first, so that the platform sees only
    // fields within their ranges and no field can overflow.
    zel_int64 seconds = fields.Sec + zel_int64(60) * fields.Min + zel_int64(3600) * fields.Hour;
    const zel_int64 carry = FloorDiv(seconds, DaySeconds);
    seconds -= carry * DaySeconds;
    const zel_int64 years = FloorDiv(fields.Mon, 12);
    const zel_int64 month = fields.Mon - years * 12;
    const zel_int64 days =
            DaysFromCivil(1900 + fields.Year + years, month + 1, 1) + (fields.MDay - 1) + carry;
    // No zone is a day or more away from UTC, so local dates outside these
    // give no moment in range.
    if (days < -1 || days > DaysFromCivil(2038, 1, 20)) return false;
    tZELDateFields carried;
    FieldsOfUtc(days * DaySeconds + seconds, carried);
    zel_int64 result;
    if (days < EpochDays) {
        result = days * DaySeconds + seconds + ZELPlatformTimezone();
    } else {
        carried.IsDst = fields.IsDst;
        std::tm t = ToTm(carried);
        if (!ZELPlatformMakeTime(t, result)) return false;
        FromTm(t, carried);
    }
    if (result < ZELMinTimestamp || result > ZELMaxTimestamp) return false;
    fields = carried;
    moment = result;
    return true;
}

} // namespace ZEL
