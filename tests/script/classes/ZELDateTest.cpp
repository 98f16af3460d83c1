// Date texts, the Date core and the local-time wrapper under fixed zones.
// Each test sets the zone itself (the TZ setting, which both the C library
// and the Windows run time read), so the results are the same natively and
// under Wine whatever zone the machine is in.

#include "script/classes/ZELDateCore.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>

using namespace ZEL;

namespace {

// Seconds since 1970-01-01 00:00 UTC of a UTC calendar time (month 1-12),
// computed by the standard library's calendar, independently of the code
// under test.
zel_int64 Utc(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0)
{
    using namespace std::chrono;
    // The date must exist in the calendar, because this conversion carries no month 13 over into
    // the next year. The time of day is added as plain seconds, so Utc(1970, 1, 1, 0, 0, 1) is 1.
    const sys_days day{year{y} / month{m} / std::chrono::day{d}};
    return duration_cast<seconds>(day.time_since_epoch()).count() + h * 3600 + mi * 60 + s;
}

struct tZone
{
    // The text counts hours west of UTC as positive, so "JST-9" is nine hours ahead of UTC. West
    // has the same sign, and the two must be changed together or the expected moments no longer
    // fit the zone in force.
    const char* TZ;
    zel_int32 West; // standard offset, seconds west of UTC
};

constexpr tZone Japan{"JST-9", -32400};
constexpr tZone NewYorkStandard{"EST5", 18000};
constexpr tZone Greenwich{"UTC0", 0};
// A zone with a half hour: 5 * 3600 + 30 * 60 = 19800 seconds east. It would expose code that
// keeps offsets in whole hours.
constexpr tZone India{"IST-5:30", -19800};

// Local standard time in a zone (month 1-12).
zel_int64 Local(const tZone& zone, int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0)
{
    // Adding the western offset turns a local reading into UTC: 17:25:59 in Japan is 17:25:59 -
    // 32400 s = 08:25:59 UTC. Daylight saving is not considered, so the result is standard time
    // even for a zone that has it.
    return Utc(y, m, d, h, mi, s) + zone.West;
}

class ZELDate : public testing::Test
{
protected:
    // Runs before each test, so a zone left behind by an earlier test's Use cannot reach the next
    // one. A test that says nothing about its zone is in Japan.
    void SetUp() override { Use(Japan); }
    static void Use(const tZone& zone) { ZELSetLocalTimeZone(zone.TZ); }
};

std::string Narrow(std::u16string_view text)
{
    std::string s;
    // Characters outside ASCII become '?', which is enough for a trace message but loses text. The
    // result must not be fed back to the parser.
    for (zel_char c : text)
        s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

// A date text and what it gives: a moment fixed in UTC, a moment of local
// standard time (the same fields in every zone), or an error.
struct tTextCase
{
    // A view, not a copy: the table rows pass string literals, which outlive them. A row built
    // from a temporary string would dangle.
    std::u16string_view Text;
    enum
    {
        AtUtc,
        AtLocal,
        Fails
    } Kind;
    int Y = 0;
    unsigned M = 0, D = 0;
    int H = 0, Mi = 0, S = 0;
    // Read for Fails rows alone; the other kinds are required to return None.
    tZELDateError Error = tZELDateError::None;
};

// The expected fields are already in UTC, with the text's offset taken off: 17:25:59 +0900 is
// entered as 8:25:59.
tTextCase U(std::u16string_view t, int y, unsigned m, unsigned d, int h, int mi, int s)
{
    return {t, tTextCase::AtUtc, y, m, d, h, mi, s};
}
tTextCase L(std::u16string_view t, int y, unsigned m, unsigned d, int h, int mi, int s)
{
    return {t, tTextCase::AtLocal, y, m, d, h, mi, s};
}
// The fields stay 0 because a failing row has no moment to compare. Most such rows are texts
// outside the language, hence the default error.
tTextCase F(std::u16string_view t, tZELDateError e = tZELDateError::CannotParseDate)
{
    return {t, tTextCase::Fails, 0, 0, 0, 0, 0, 0, e};
}

// A new row is tried in four zones without further work, but its kind must be right: a text that
// names a zone or offset belongs in U, and one without belongs in L. An L text marked as U would
// agree in Greenwich and fail in the other three.
TEST_F(ZELDate, TextTableUnderFixedZones)
{
    // For texts that follow the grammar but name a year out of reach. "Jan 5 50" means 2050 and
    // "Jan 5 51" means 1951, both outside the accepted years, while "Jan 5 100" is the year 100
    // itself.
    const tZELDateError Range = tZELDateError::InvalidValueForTimestamp;
    // Numeric dates are read as year, month, day and then carried over. "10/26/2010" is year 2010,
    // month 26, day 2010: month 26 is February 2012, and 2009 days after its first day is 2 August
    // 2017. PM adds 12 hours whatever the hour, so 17:25 PM is 29:25, or 5:25 the next day, and
    // 12:00 PM is the next midnight. A named zone and an offset add up: jst-0100 is 9 - 1 = 8
    // hours ahead. The weekday is not compared with the date. The wrap rows hold 4294967296 plus
    // 2010, 2 and 0.
    const tTextCase cases[] = {
            U(u"Tue, 26 Oct 2010 17:25:59 +0900", 2010, 10, 26, 8, 25, 59),
            U(u"Tue Oct 26 2010 17:25:59 GMT+0900 (JST)", 2010, 10, 26, 8, 25, 59),
            L(u"Tue Oct 26 17:25:59 2010", 2010, 10, 26, 17, 25, 59),
            L(u"2010/10/26 17:25:59", 2010, 10, 26, 17, 25, 59),
            L(u"26-Oct-2010 5:25 PM", 2010, 10, 26, 17, 25, 0),
            U(u"Oct-26-99 PM 5:25:01.5 EST", 1999, 10, 26, 22, 25, 1),
            L(u"1/2/3 4:5:6", 2001, 2, 3, 4, 5, 6),
            L(u"10/26/2010 17:25", 2017, 8, 2, 17, 25, 0),
            U(u"Mon,26 Oct 2010 1:02 jst-0100", 2010, 10, 25, 17, 2, 0),
            L(u"2010/10/26 17:25 PM", 2010, 10, 27, 5, 25, 0),
            L(u"Oct 26 2010 12:00 PM", 2010, 10, 27, 0, 0, 0),
            L(u"Oct 26 2010 12:00 AM", 2010, 10, 26, 12, 0, 0),
            L(u"Oct 26 2010 am 9:00", 2010, 10, 26, 9, 0, 0),
            // All eleven orders.
            L(u"26 Oct 2010 1:02", 2010, 10, 26, 1, 2, 0),
            L(u"26-Oct 2010 1:02", 2010, 10, 26, 1, 2, 0),
            L(u"26-Oct-2010 1:02", 2010, 10, 26, 1, 2, 0),
            L(u"Oct 26 2010 1:02", 2010, 10, 26, 1, 2, 0),
            L(u"Oct-26 2010 1:02", 2010, 10, 26, 1, 2, 0),
            L(u"Oct-26-2010 1:02", 2010, 10, 26, 1, 2, 0),
            L(u"26 Oct 1:02 2010", 2010, 10, 26, 1, 2, 0),
            L(u"26-Oct 1:02 pm 2010", 2010, 10, 26, 13, 2, 0),
            L(u"Oct 26 1:02 2010", 2010, 10, 26, 1, 2, 0),
            L(u"Oct-26 PM 1:02 2010", 2010, 10, 26, 13, 2, 0),
            L(u"2010-10/26 1:02", 2010, 10, 26, 1, 2, 0),
            // Words: case, period forms, "ju", the weekday and its comma.
            L(u"THURS., 3 jun. 2010 1:00", 2010, 6, 3, 1, 0, 0),
            L(u"Ju 3 2010 1:00", 2010, 6, 3, 1, 0, 0),
            L(u"jan.5 2010 1:00", 2010, 1, 5, 1, 0, 0),
            L(u"Jan5 2010 1:00", 2010, 1, 5, 1, 0, 0),
            L(u"sept 5 2010 1:00", 2010, 9, 5, 1, 0, 0),
            L(u"\t26\nOct\r2010  1:02 ", 2010, 10, 26, 1, 2, 0),
            // Zones and offsets: hhmm, one-letter zones, '+9' is nine minutes.
            U(u"Jan 5 2010 1:00 z", 2010, 1, 5, 1, 0, 0),
            U(u"Jan 5 2010 1:00 Y", 2010, 1, 4, 13, 0, 0),
            U(u"Jan 5 2010 1:00 m", 2010, 1, 5, 13, 0, 0),
            U(u"Jan 5 2010 1:00 nst", 2010, 1, 5, 4, 30, 0),
            U(u"Jan 5 2010 1:00 acst", 2010, 1, 4, 15, 30, 0),
            U(u"Jan 5 2010 10:00 +9", 2010, 1, 5, 9, 51, 0),
            U(u"Jan 5 2010 10:00 -0130 (a (comment)", 2010, 1, 5, 11, 30, 0),
            U(u"Oct 26 2010 17:25:59.12345678901234 GMT", 2010, 10, 26, 17, 25, 59),
            // Two-digit years: 0-50 are 2000-2050, 51-99 1951-1999.
            L(u"Jan 5 37 1:00", 2037, 1, 5, 1, 0, 0),
            L(u"Jan 5 0 1:00", 2000, 1, 5, 1, 0, 0),
            L(u"Jan 5 70 1:00", 1970, 1, 5, 1, 0, 0),
            F(u"Jan 5 50 1:00", Range),
            F(u"Jan 5 51 1:00", Range),
            F(u"Jan 5 100 1:00", Range),
            F(u"Jan 5 2039 1:00", Range),
            // Outside the language.
            F(u""),
            F(u"   "),
            F(u"2010"),
            F(u"2010-10-26"),
            F(u"Oct 26, 2010 17:25"),
            F(u"12:00 PM Oct 26 2010"),
            F(u"2010-10-26T17:25:59Z"),
            F(u"mayday 12:00"),
            F(u"jan.x 5 2010 1:00"),
            F(u"Janあ 5 2010 1:00"),
            F(u"Oct 26 2010 17:25 (comment"),
            F(u"Oct 26 2010 17:25 (c) x"),
            F(u"Oct 26 2010 17:25:59."),
            F(u"Oct 26 2010 17:25."),
            F(u"Oct 26 2010 17:25 +"),
            F(u"Oct 26 2010 17:25 GMT JST"),
            F(u"Oct 26 2010 17:25 +0100 -0100"),
            F(u"Oct - 26 - 2010 - 17:25"),
            F(u"26 Oct-2010 1:02"),
            F(u"Oct 26-2010 1:02"),
            F(u"Oct 26 2010 17"),
            F(u"Oct 26 2010 17:25 PM AM"),
            F(u"Tue Tue Oct 26 2010 17:25"),
            F(u"Oct 26 2010 17:25 ; "),
            F(u"Jan 5 2010 10:00 (a) (b)"),
            // No number wraps around: past 2147483647 a field fails.
            F(u"26 Oct 4294969306 1:00"),
            F(u"26 Oct 2010 1:4294967298"),
            F(u"26 Oct 2010 1:00 +4294967296"),
    };
    // U rows must give one and the same moment in all four zones, while L rows must move with the
    // zone's offset. Running both kinds everywhere shows whether the parser mixes up local time
    // and UTC.
    for (const tZone& zone : {Japan, NewYorkStandard, Greenwich, India}) {
        // Must come before the parsing below, since a text without a zone is read in the zone in
        // force at that time.
        Use(zone);
        for (const tTextCase& c : cases) {
            SCOPED_TRACE(testing::Message() << zone.TZ << ": " << Narrow(c.Text));
            // An arbitrary mark. A failing parse has to leave the output as it was, so the mark
            // must still be there afterwards.
            zel_int32 seconds = 12345;
            const tZELDateError error = ZELParseDateText(c.Text, seconds);
            if (c.Kind == tTextCase::Fails) {
                EXPECT_EQ(error, c.Error);
                EXPECT_EQ(seconds, 12345);
                continue;
            }
            // Stops the whole test at the first text that wrongly fails, because seconds would
            // then hold the mark and the comparisons below would say nothing.
            ASSERT_EQ(error, tZELDateError::None);
            const zel_int64 expected = c.Kind == tTextCase::AtUtc
                                               ? Utc(c.Y, c.M, c.D, c.H, c.Mi, c.S)
                                               : Local(zone, c.Y, c.M, c.D, c.H, c.Mi, c.S);
            EXPECT_EQ(seconds, expected);
            // The parser object takes the same text through its constructor and must agree with
            // the function, in milliseconds instead of seconds. It is compared for the successful
            // rows alone.
            const tZELDateParser parser(c.Text);
            EXPECT_EQ(parser.GetTime(), expected * 1000);
        }
    }
}

// The check sees the fields as if they were local time, before the zone written in the text is
// applied. The same text can therefore pass in one zone and fail in another.
TEST_F(ZELDate, TextRangeIsCheckedOnLocalFields)
{
    zel_int32 seconds = 0;
    // Local 1970-01-01 00:00 in Japan is before the first moment.
    EXPECT_EQ(ZELParseDateText(u"1970/1/1 0:00 GMT", seconds),
              tZELDateError::InvalidValueForTimestamp);
    // Exactly moment 0 when read locally in Japan, and 0 is already out of range. One second later
    // is the first accepted text.
    EXPECT_EQ(ZELParseDateText(u"1970/1/1 9:00 +0900", seconds),
              tZELDateError::InvalidValueForTimestamp);
    ASSERT_EQ(ZELParseDateText(u"1970/1/1 9:00:01 +0900", seconds), tZELDateError::None);
    EXPECT_EQ(seconds, 1);
    // The zone is subtracted after the check, so the moment may be negative.
    ASSERT_EQ(ZELParseDateText(u"1970/1/1 9:00:01 +1300", seconds), tZELDateError::None);
    // 9:00:01 read locally is moment 1 and passes. Going from +0900 to +1300 then takes off four
    // more hours, which gives 1 - 14400 = -14399.
    EXPECT_EQ(seconds, 1 - 4 * 3600);
    // West of UTC the same text is in range.
    Use(NewYorkStandard);
    // Read as New York time, midnight is moment 18000, which passes. Applying GMT then brings it
    // to 0, a value the check itself would have refused.
    ASSERT_EQ(ZELParseDateText(u"1970/1/1 0:00 GMT", seconds), tZELDateError::None);
    EXPECT_EQ(seconds, 0);
    // The last moment, and a zone that pushes a moment past 32 bits.
    Use(Greenwich);
    ASSERT_EQ(ZELParseDateText(u"2038/1/19 3:14:07", seconds), tZELDateError::None);
    EXPECT_EQ(seconds, 2147483647);
    EXPECT_EQ(ZELParseDateText(u"2038/1/19 3:14:08", seconds),
              tZELDateError::InvalidValueForTimestamp);
    // The fields alone are the last accepted moment. The offset of -0100 adds 3600 seconds, so the
    // sum needs a second range check after the zone is applied.
    EXPECT_EQ(ZELParseDateText(u"2038/1/19 3:14:07 -0100", seconds),
              tZELDateError::InvalidValueForTimestamp);
}

TEST_F(ZELDate, NumericFieldsAreLocalStandardTime)
{
    tZELDateCore date;
    // Months count from 0 here, unlike in the date texts and in Local. A day left out is the
    // first, and hours, minutes and seconds left out are 0.
    ASSERT_EQ(date.SetFields(2010, 0), tZELDateError::None);
    EXPECT_EQ(date.GetDateTime(), Local(Japan, 2010, 1, 1));
    ASSERT_EQ(date.SetFields(2010), tZELDateError::None);
    EXPECT_EQ(date.GetDateTime(), Local(Japan, 2010, 1, 1));
    ASSERT_EQ(date.SetFields(2010, 9, 26, 17, 25, 59), tZELDateError::None);
    EXPECT_EQ(date.GetDateTime(), Utc(2010, 10, 26, 8, 25, 59));
    EXPECT_EQ(date.GetTime(), Utc(2010, 10, 26, 8, 25, 59) * 1000);

    const zel_int32 kept = date.GetDateTime();
    // The year 99 is taken literally and fails, whereas the text parser reads 99 as 1999. The two
    // extreme values would overflow a plain 32-bit subtraction or addition on the year. The
    // smallest is written as a difference because 2147483648 does not fit an int.
    for (const auto& f : {std::array<zel_int32, 3>{1969, 11, 31},
                          {2039, 0, 1},
                          {99, 0, 1},
                          {-2147483647 - 1, 0, 1},
                          {2147483647, 0, 1}}) {
        EXPECT_EQ(date.SetFields(f[0], f[1], f[2]), tZELDateError::InvalidValueForTimestamp)
                << f[0];
        EXPECT_EQ(date.GetDateTime(), kept) << "a failure keeps the moment";
    }
    // The year is checked before the month carries over.
    EXPECT_EQ(date.SetFields(1969, 12, 1), tZELDateError::InvalidValueForTimestamp);
    // The counterpart that passes: 2037 is an accepted year, and month 12 then carries into
    // January 2038, still before the last moment. In the line above, carrying would also have led
    // to a valid date, January 1970, but the year 1969 is refused first.
    ASSERT_EQ(date.SetFields(2037, 12, 1), tZELDateError::None);
    EXPECT_EQ(date.GetDateTime(), Local(Japan, 2038, 1, 1));
}

TEST_F(ZELDate, SettersCarryOver)
{
    struct tCase
    {
        std::array<int, 3> From; // year, month 1-12, day at noon
        tZELDateField Field;
        // Handed to SetField as it stands, so a month here counts from 0 although From and To
        // count from 1. Month 12 is January of the next year and -1 is December of the year
        // before.
        zel_int32 Value;
        std::array<int, 4> To; // year, month 1-12, day, hour
    };
    // Day 0 is the last day of the month before, 28 or 29 February depending on the year. Day 31
    // in April runs on to 1 May, and 29 February moved to 2013 becomes 1 March. Noon as the
    // starting hour makes lost or added hours visible: 25 hours gives 1:00 the next day, -1 gives
    // 23:00 the day before.
    const tCase cases[] = {
            {{2010, 3, 15}, tZELDateField::Month, 12, {2011, 1, 15, 12}},
            {{2010, 3, 15}, tZELDateField::Month, -1, {2009, 12, 15, 12}},
            {{2010, 3, 15}, tZELDateField::Date, 0, {2010, 2, 28, 12}},
            {{2010, 4, 15}, tZELDateField::Date, 31, {2010, 5, 1, 12}},
            {{2012, 3, 15}, tZELDateField::Date, 0, {2012, 2, 29, 12}},
            {{2010, 3, 15}, tZELDateField::Hours, 25, {2010, 3, 16, 1}},
            {{2010, 3, 15}, tZELDateField::Hours, -1, {2010, 3, 14, 23}},
            {{2010, 3, 15}, tZELDateField::Minutes, 60, {2010, 3, 15, 13}},
            {{2010, 3, 15}, tZELDateField::Seconds, 86400, {2010, 3, 16, 12}},
            {{2010, 3, 15}, tZELDateField::Year, 2012, {2012, 3, 15, 12}},
            {{2012, 2, 29}, tZELDateField::Year, 2013, {2013, 3, 1, 12}},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.From[0] << "-" << c.From[1] << "-" << c.From[2] << " field "
                     << static_cast<int>(c.Field) << " = " << c.Value);
        tZELDateCore date;
        ASSERT_EQ(date.SetFields(c.From[0], c.From[1] - 1, c.From[2], 12), tZELDateError::None);
        ASSERT_EQ(date.SetField(c.Field, c.Value), tZELDateError::None);
        // Moments are compared, not single fields, so minutes and seconds must have come out as 0
        // too.
        EXPECT_EQ(date.GetDateTime(), Local(Japan, c.To[0], static_cast<unsigned>(c.To[1]),
                                            static_cast<unsigned>(c.To[2]), c.To[3]));
    }
}

TEST_F(ZELDate, FailedSettersKeepTheMoment)
{
    tZELDateCore date;
    ASSERT_EQ(date.SetFields(2010, 2, 15), tZELDateError::None);
    const zel_int32 kept = date.GetDateTime();
    // The Year rows fail on the year itself. The others start from a valid year and fail after
    // carrying: 360 months lead from March 2010 to January 2040, and 2147483647 seconds on top of
    // a 2010 date pass the 32-bit limit.
    const std::pair<tZELDateField, zel_int32> failing[] = {
            {tZELDateField::Year, 2039},
            {tZELDateField::Year, 1969},
            {tZELDateField::Year, -2147483647 - 1},
            {tZELDateField::Month, 12 * 30},
            {tZELDateField::Date, 2147483647},
            {tZELDateField::Hours, -2147483647 - 1},
            {tZELDateField::Seconds, 2147483647},
    };
    for (const auto& [field, value] : failing) {
        EXPECT_EQ(date.SetField(field, value), tZELDateError::InvalidValueForTimestamp) << value;
        EXPECT_EQ(date.GetDateTime(), kept);
    }
}

TEST_F(ZELDate, Getters)
{
    tZELDateCore date;
    ASSERT_EQ(date.Parse(u"Tue, 26 Oct 2010 17:25:59 +0900"), tZELDateError::None);
    struct tCase
    {
        tZELDateField Field;
        zel_int32 Value;
    };
    // Month counts from 0, so 9 is October, and Day is the weekday with Sunday as 0, so 2 is
    // Tuesday.
    const tCase cases[] = {
            {tZELDateField::Year, 2010}, {tZELDateField::Month, 9},    {tZELDateField::Date, 26},
            {tZELDateField::Hours, 17},  {tZELDateField::Minutes, 25}, {tZELDateField::Seconds, 59},
            {tZELDateField::Day, 2},
    };
    for (const tCase& c : cases) {
        zel_int32 value = -1;
        ASSERT_EQ(date.GetField(c.Field, value), tZELDateError::None);
        EXPECT_EQ(value, c.Value) << static_cast<int>(c.Field);
    }
    // The object holds the moment, not the fields, and works the fields out in the zone in force
    // at the time of the call. The same 08:25:59 UTC that read as 17 in Japan is 3 in New York.
    Use(NewYorkStandard);
    zel_int32 hours = -1;
    ASSERT_EQ(date.GetField(tZELDateField::Hours, hours), tZELDateError::None);
    EXPECT_EQ(hours, 3);
}

TEST_F(ZELDate, MomentsWithoutLocalFieldsFailCleanly)
{
    tZELDateCore date;
    // A moment before local 1970-01-01 00:00, reached through a date text.
    ASSERT_EQ(date.Parse(u"1970/1/1 9:00:01 +1300"), tZELDateError::None);
    // Makes sure the moment, 1 - 14400 = -14399, really is negative, without which the failures
    // below would prove nothing.
    ASSERT_LT(date.GetDateTime(), 0);
    zel_int32 value = 123;
    for (tZELDateField field : {tZELDateField::Year, tZELDateField::Day, tZELDateField::Hours}) {
        EXPECT_EQ(date.GetField(field, value), tZELDateError::InvalidValueForTimestamp);
    }
    EXPECT_EQ(value, 123);
    const zel_int32 kept = date.GetDateTime();
    // Hour 12 is a valid value. The setter fails because it needs the other fields of the present
    // moment to build the new one, and this moment has none.
    EXPECT_EQ(date.SetField(tZELDateField::Hours, 12), tZELDateError::InvalidValueForTimestamp);
    EXPECT_EQ(date.GetDateTime(), kept);

    Use(NewYorkStandard);
    ASSERT_EQ(date.Parse(u"1970/1/1 0:00 GMT"), tZELDateError::None);
    // Parsing can leave moment 0, which is 19:00 on 31 December 1969 in New York. The moment is
    // valid to hold, yet its local year is out of range.
    EXPECT_EQ(date.GetDateTime(), 0);
    EXPECT_EQ(date.GetField(tZELDateField::Year, value), tZELDateError::InvalidValueForTimestamp);
}

TEST_F(ZELDate, SetTimeIsRangeChecked)
{
    tZELDateCore date;
    ASSERT_EQ(date.SetTime(1500), tZELDateError::None);
    // Milliseconds are dropped, not rounded: 1500 becomes 1 second. By the same division
    // 2147483647999 is still the last second.
    EXPECT_EQ(date.GetTime(), 1000);
    ASSERT_EQ(date.SetTime(2147483647999), tZELDateError::None);
    EXPECT_EQ(date.GetDateTime(), 2147483647);
    // 999 comes down to second 0, which is refused like 0 itself, although Parse can produce that
    // moment. 4294967296000 + 5000 would turn into 5 if the seconds were cut to 32 bits before the
    // check.
    for (zel_int64 ms : {zel_int64(-1500), zel_int64(999), zel_int64(0), zel_int64(2147483648000),
                         zel_int64(4294967296000 + 5000), INT64_MIN, INT64_MAX}) {
        EXPECT_EQ(date.SetTime(ms), tZELDateError::InvalidValueForTimestamp) << ms;
        EXPECT_EQ(date.GetDateTime(), 2147483647);
    }
}

TEST_F(ZELDate, ParseKeepsTheMomentOnFailure)
{
    tZELDateCore date;
    ASSERT_EQ(date.SetFields(2010), tZELDateError::None);
    const zel_int32 kept = date.GetDateTime();
    EXPECT_EQ(date.Parse(u""), tZELDateError::CannotParseDate);
    EXPECT_EQ(date.Parse(u"2010"), tZELDateError::CannotParseDate);
    EXPECT_EQ(date.Parse(u"Jan 1 2039 0:00"), tZELDateError::InvalidValueForTimestamp);
    EXPECT_EQ(date.GetDateTime(), kept);
}

TEST_F(ZELDate, NowIsInRange)
{
    tZELDateCore date;
    ASSERT_EQ(date.SetNow(), tZELDateError::None);
    // Needs a machine clock set later than the start of 2020.
    EXPECT_GT(date.GetDateTime(), Utc(2020, 1, 1));
}

TEST_F(ZELDate, TimezoneOffsetIsTheStandardOffset)
{
    // The offset is in minutes and positive west of UTC, so India's -19800 seconds give -330.
    // EST5EDT must give 300 at any time of year, not 240 in summer.
    const std::pair<tZone, zel_int32> cases[] = {
            {Japan, -540}, {NewYorkStandard, 300},    {Greenwich, 0},
            {India, -330}, {{"EST5EDT", 18000}, 300},
    };
    for (const auto& [zone, minutes] : cases) {
        Use(zone);
        EXPECT_EQ(tZELDateCore::GetTimezoneOffset(), minutes) << zone.TZ;
        EXPECT_EQ(ZELGetTimezone(), zone.West) << zone.TZ;
    }
}

TEST_F(ZELDate, DaylightSavingFlagIsKeptBySetters)
{
    Use({"EST5EDT", 18000});
    tZELDateCore date;
    // Numeric fields are standard time: noon EST is 13:00 EDT in July.
    ASSERT_EQ(date.SetFields(2010, 6, 1, 12), tZELDateError::None);
    // 12:00 EST is 17:00 UTC. Had the fields been taken as daylight time, the moment would be
    // 16:00 UTC.
    EXPECT_EQ(date.GetDateTime(), Utc(2010, 7, 1, 17));
    zel_int32 hours = 0;
    ASSERT_EQ(date.GetField(tZELDateField::Hours, hours), tZELDateError::None);
    EXPECT_EQ(hours, 13);
    // A setter keeps the daylight-saving reading of the other fields.
    ASSERT_EQ(date.SetField(tZELDateField::Minutes, 30), tZELDateError::None);
    // The setter starts from the reading 13:00 EDT and makes it 13:30 EDT, which is 17:30 UTC.
    // Without the daylight-saving flag it would be taken as 13:30 EST, an hour too late.
    EXPECT_EQ(date.GetDateTime(), Utc(2010, 7, 1, 17, 30));
    // Winter has no daylight saving.
    ASSERT_EQ(date.SetFields(2010, 0, 15, 12), tZELDateError::None);
    EXPECT_EQ(date.GetDateTime(), Utc(2010, 1, 15, 17));
}

TEST_F(ZELDate, LocalTimeWrapperRanges)
{
    tZELDateFields fields;
    EXPECT_FALSE(ZELLocalTime(-1, fields));
    ASSERT_TRUE(ZELLocalTime(0, fields));
    // Years count from 1900, and YDay from 0. Moment 0 is 9:00 on Thursday, 1 January 1970 in
    // Japan.
    EXPECT_EQ(fields.Year, 70);
    EXPECT_EQ(fields.MDay, 1);
    EXPECT_EQ(fields.Hour, 9);
    EXPECT_EQ(fields.WDay, 4);
    EXPECT_EQ(fields.YDay, 0);
    ASSERT_TRUE(ZELLocalTime(2147483647, fields));
    EXPECT_EQ(fields.Year, 138);
    EXPECT_EQ(fields.Hour, 12);

    Use(NewYorkStandard);
    EXPECT_FALSE(ZELLocalTime(0, fields)) << "1969 locally";
    // 17999 is 23:59:59 on 31 December 1969 in New York; 18000 is the first second of 1970 there.
    EXPECT_FALSE(ZELLocalTime(17999, fields));
    ASSERT_TRUE(ZELLocalTime(18000, fields));
    EXPECT_EQ(fields.Year, 70);
    EXPECT_EQ(fields.Hour, 0);

    // The year is checked before carrying, the moment after: 1970-01-00
    // 20:00 is 1969-12-31 20:00 EST, an hour after the epoch.
    tZELDateFields carried;
    carried.Year = 70;
    carried.MDay = 0;
    carried.Hour = 20;
    zel_int64 moment = 0;
    ASSERT_TRUE(ZELMakeTime(carried, moment));
    EXPECT_EQ(moment, 3600);
    // ZELMakeTime writes the carried date back into its argument, the weekday included, so the
    // fields now say 31 December 1969, a Wednesday. That year would be refused if the same fields
    // were passed in again.
    EXPECT_EQ(carried.Year, 69);
    EXPECT_EQ(carried.Mon, 11);
    EXPECT_EQ(carried.MDay, 31);
    EXPECT_EQ(carried.WDay, 3);
    // Clears what the call above wrote back, so that the next case starts from the default fields.
    carried = {};
    carried.Year = 69;
    carried.Mon = 12;
    carried.MDay = 2;
    // Month 12 and day 2 of 1969 would carry to 2 January 1970, a good moment, but year 69 is
    // refused before any carrying.
    EXPECT_FALSE(ZELMakeTime(carried, moment));

    Use(Greenwich);
    tZELDateFields last;
    last.Year = 138;
    last.MDay = 19;
    last.Hour = 3;
    last.Min = 14;
    last.Sec = 7;
    ASSERT_TRUE(ZELMakeTime(last, moment));
    EXPECT_EQ(moment, 2147483647);
    last.Sec = 8;
    EXPECT_FALSE(ZELMakeTime(last, moment));
    // The default fields are 1970-01-01 00:00:00, which is moment 0 in Greenwich and refused;
    // adding one second gives the first accepted moment.
    tZELDateFields first;
    EXPECT_FALSE(ZELMakeTime(first, moment)) << "moment 0";
    first.Sec = 1;
    ASSERT_TRUE(ZELMakeTime(first, moment));
    EXPECT_EQ(moment, 1);
}

} // namespace
