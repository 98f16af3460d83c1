/*
 * Keeps one moment as a 32-bit count of seconds in DateTime and converts it to and from calendar
 * fields. Every setter works on local values first and assigns DateTime as its last step, so a
 * returned error leaves the old moment in place. Nothing throws here by itself; failures go back
 * to the caller as error codes.
 */
#include "script/classes/ZELDateCore.h"

namespace ZEL {

namespace {

bool InRange(zel_int64 moment)
{
    return moment >= ZELMinTimestamp && moment <= ZELMaxTimestamp;
}

} // namespace

tZELDateError tZELDateCore::SetNow()
{
    const zel_int64 now = ZELGetCurrentTime();
    // Checked while still 64 bits wide, because the cast below would silently drop the upper bits.
    if (!InRange(now)) return tZELDateError::InvalidValueForTimestamp;
    DateTime = static_cast<zel_int32>(now);
    return tZELDateError::None;
}

tZELDateError tZELDateCore::Parse(std::u16string_view text)
{
    zel_int32 seconds = 0;
    const tZELDateError error = ZELParseDateText(text, seconds);
    if (error == tZELDateError::None) DateTime = seconds;
    return error;
}

tZELDateError tZELDateCore::SetFields(zel_int32 year, zel_int32 month, zel_int32 day,
                                      zel_int32 hours, zel_int32 minutes, zel_int32 seconds)
{
    // Widened before subtracting, so that a year near the lowest 32-bit value cannot overflow. The
    // accepted offsets 70 to 138 are the years 1970 to 2038.
    const zel_int64 years = zel_int64(year) - 1900;
    if (years < 70 || years > 138) return tZELDateError::InvalidValueForTimestamp;
    tZELDateFields fields;
    fields.Year = static_cast<zel_int>(years);
    fields.Mon = month;
    fields.MDay = day;
    fields.Hour = hours;
    fields.Min = minutes;
    fields.Sec = seconds;
    // Fixed at 0 here, whereas SetField hands back the value that ZELLocalTime filled in.
    fields.IsDst = 0;
    zel_int64 moment;
    if (!ZELMakeTime(fields, moment)) return tZELDateError::InvalidValueForTimestamp;
    DateTime = static_cast<zel_int32>(moment);
    return tZELDateError::None;
}

tZELDateError tZELDateCore::SetField(tZELDateField field, zel_int32 value)
{
    tZELDateFields fields;
    // Splits the current moment into fields, replaces one and recombines them. Only the year is
    // range-checked here; other values go to ZELMakeTime as given.
    if (!ZELLocalTime(DateTime, fields)) return tZELDateError::InvalidValueForTimestamp;
    switch (field) {
    case tZELDateField::Year: {
        const zel_int64 years = zel_int64(value) - 1900;
        if (years < 70 || years > 138) return tZELDateError::InvalidValueForTimestamp;
        fields.Year = static_cast<zel_int>(years);
        break;
    }
    case tZELDateField::Month: fields.Mon = value; break;
    case tZELDateField::Date: fields.MDay = value; break;
    case tZELDateField::Hours: fields.Hour = value; break;
    case tZELDateField::Minutes: fields.Min = value; break;
    case tZELDateField::Seconds: fields.Sec = value; break;
    // The weekday follows from the date, so it can be read but not set.
    case tZELDateField::Day: return tZELDateError::InvalidValueForTimestamp;
    }
    zel_int64 moment;
    if (!ZELMakeTime(fields, moment)) return tZELDateError::InvalidValueForTimestamp;
    DateTime = static_cast<zel_int32>(moment);
    return tZELDateError::None;
}

tZELDateError tZELDateCore::GetField(tZELDateField field, zel_int32& value) const
{
    tZELDateFields fields;
    if (!ZELLocalTime(DateTime, fields)) return tZELDateError::InvalidValueForTimestamp;
    switch (field) {
    case tZELDateField::Year: value = fields.Year + 1900; break;
    case tZELDateField::Month: value = fields.Mon; break;
    case tZELDateField::Date: value = fields.MDay; break;
    case tZELDateField::Hours: value = fields.Hour; break;
    case tZELDateField::Minutes: value = fields.Min; break;
    case tZELDateField::Seconds: value = fields.Sec; break;
    case tZELDateField::Day: value = fields.WDay; break;
    }
    return tZELDateError::None;
}

tZELDateError tZELDateCore::SetTime(zel_int64 milliseconds)
{
    // The division truncates toward zero and drops the milliseconds: 1999 gives 1, and -999 gives
    // 0. The range check applies to the seconds.
    const zel_int64 seconds = milliseconds / 1000;
    if (!InRange(seconds)) return tZELDateError::InvalidValueForTimestamp;
    DateTime = static_cast<zel_int32>(seconds);
    return tZELDateError::None;
}

zel_int32 tZELDateCore::GetTimezoneOffset()
{
    // Integer division as well: -32400 gives -540.
    return ZELGetTimezone() / 60;
}

} // namespace ZEL
