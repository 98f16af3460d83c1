// The engine-independent core of the script class `Date`: one moment as a
// signed 32-bit count of seconds since 1970-01-01 00:00:00 UTC, read and
// written as local calendar fields (see ZELLocalTime.h for the ranges).
//
// Every operation that can fail answers a `tZELDateError` naming the message
// the script class raises, and leaves the moment as it was: a failed setter
// does not leave -1 behind. The moment is always one that 32 bits hold;
// `now` past 2038-01-19 03:14:07 UTC and `setTime` outside 1 to 2147483647
// seconds fail instead of wrapping around. Getters of a moment without local
// fields (before 1970-01-01 00:00 local time) fail instead of reading a
// record that is not there.

#pragma once

#include "script/classes/ZELDateParser.h"
#include "script/classes/ZELLocalTime.h"

namespace ZEL {

// The calendar fields scripts read and write one at a time.
enum class tZELDateField
{
    Year,    // the full year (2010)
    Month,   // 0-11
    Date,    // day of the month
    Hours,   // 0-23
    Minutes, // 0-59
    Seconds, // 0-59
    Day,     // weekday, 0 Sunday to 6 Saturday; read only
};

class tZELDateCore
{
public:
    zel_int32 GetDateTime() const { return DateTime; }

    // The constructor's forms: now; a date text; numeric fields read as local
    // standard time (no two-digit year rule: 99 is the year 99).
    [[nodiscard]] tZELDateError SetNow();
    [[nodiscard]] tZELDateError Parse(std::u16string_view text);
    [[nodiscard]] tZELDateError SetFields(zel_int32 year, zel_int32 month = 0, zel_int32 day = 1,
                                          zel_int32 hours = 0, zel_int32 minutes = 0,
                                          zel_int32 seconds = 0);

    // `setYear` ... `setSeconds`: one local field replaced, the others kept
    // (the daylight-saving flag too); values out of range carry over.
    [[nodiscard]] tZELDateError SetField(tZELDateField field, zel_int32 value);
    // `getYear`, `getMonth`, `getDate`, `getHours`, `getMinutes`,
    // `getSeconds`, `getDay`.
    [[nodiscard]] tZELDateError GetField(tZELDateField field, zel_int32& value) const;

    // `setTime`: milliseconds, truncated toward zero to seconds.
    [[nodiscard]] tZELDateError SetTime(zel_int64 milliseconds);
    // `getTime`: milliseconds.
    zel_int64 GetTime() const { return zel_int64(DateTime) * 1000; }

    // `getTimezoneOffset`: minutes west of UTC of the local standard time
    // (-540 in Japan), the same for every moment.
    static zel_int32 GetTimezoneOffset();

private:
    zel_int32 DateTime = 0;
};

} // namespace ZEL
