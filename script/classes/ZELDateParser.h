// The date-text parser of `Date`: texts such as "Tue, 26 Oct 2010 17:25:59
// +0900", "Tue Oct 26 2010 17:25:59 GMT+0900 (JST)" or "2010/10/26 17:25:59"
// to a moment.
//
// The language is fixed: an optional weekday (with an optional comma), then
// one of eleven orders of day, month (a name), year and time, or year,
// month number and day joined by '-' or '/' followed by the time; then an
// optional zone name, an optional numeric offset ("+hhmm" or "-hhmm") and an
// optional comment in parentheses. The time is h:m or h:m:s with an ignored
// fraction, with AM or PM before or after it. Words are ASCII in any case; a
// word must not run on into a letter (an ASCII letter or any character from
// 256 up). Two-digit years 0-50 are 2000-2050, 51-99 1951-1999.
//
// The fields are read as local standard time through `ZELMakeTime` (years
// 1970 to 2038 before carrying), then the zone is applied: seconds = the
// fields read as UTC, minus the zone name's offset, minus the numeric offset
// (both count when both are given); with neither the local standard offset
// applies. PM adds 12 hours (so 12:00 PM is the next day's midnight and
// 12:00 AM is noon, as scripts have always had it).
//
// A number of more than 2147483647 used as a field or an offset fails the
// parse instead of wrapping around; a fraction may be any number of digits.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <optional>
#include <string_view>

namespace ZEL {

// The failures of `Date`; each names the engine message it is raised with.
enum class tZELDateError
{
    None,
    // `ZELCannotParseDate`: a text outside the language.
    CannotParseDate,
    // `ZELInvalidValueForTimestamp`: a moment outside 1970 to 2038 or one
    // without local fields.
    InvalidValueForTimestamp,
};

class tZELDateParser
{
public:
    // Parses the text (up to its end or first NUL) and computes the moment.
    explicit tZELDateParser(std::u16string_view text);

    tZELDateError GetError() const { return Error; }
    // Milliseconds since 1970-01-01 00:00:00 UTC, when GetError() is None.
    zel_int64 GetTime() const { return Time; }

private:
    struct tToken;
    class tScanner;
    class tGrammar;

    void SetYear(zel_int64 value);
    tZELDateError ComputeTime();

    // What the text gave; a field it did not give stays empty.
    std::optional<zel_int64> Year, Month, MDay, Hour, Min, Sec;
    bool PM = false;
    std::optional<zel_int64> Timezone;       // of the zone name, as hhmm
    std::optional<zel_int64> TimezoneOffset; // the numeric offset, as hhmm

    tZELDateError Error = tZELDateError::None;
    zel_int64 Time = 0;
};

// The moment of a date text in seconds, as `Date` holds it (32-bit). A
// moment that does not fit fails with InvalidValueForTimestamp.
[[nodiscard]] tZELDateError ZELParseDateText(std::u16string_view text, zel_int32& seconds);

} // namespace ZEL
