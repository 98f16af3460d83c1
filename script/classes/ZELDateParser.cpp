/*
 * Turns a date text into a moment in three stages, all run by the parser's constructor. The
 * scanner cuts the text into a token list, the grammar walks that list once and stores what it
 * reads in the parser's optional fields, and ComputeTime combines the fields and zone offsets into
 * milliseconds since 1970. The grammar never takes back a stored field, so after a failure the
 * fields may be half filled and the error code has to be asked first. ZELParseDateText wraps the
 * three stages and narrows the result to 32-bit seconds.
 */
#include "script/classes/ZELDateParser.h"
#include "script/runtime/ZELCharUtils.h"

#include "script/classes/ZELLocalTime.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace ZEL {

// Outside the unnamed namespace: the parser's tokens (a member type) hold it.
enum class tZELDateTokenKind
{
    // Also the default kind of a token; the scanner puts it last when the text is used up, and the
    // grammar must reach it to succeed.
    End,
    Number,
    Month,
    WDay,
    AM,
    PM,
    Zone,
    Minus,
    Comma,
    Slash,
    Dot,
    Colon,
    Plus,
    Comment, // '(' ... ')', skipped unread
    Bad,     // anything that occurs nowhere in the grammar
};

namespace {

using tKind = tZELDateTokenKind;

// One vocabulary entry. Text must be lower-case ASCII, because FindWord folds the letters of the
// input but not those of the table.
struct tWord
{
    const char* Text;
    tKind Kind;
    // The month from 0, the weekday from 0 for Sunday, or the signed zone offset; 0 for AM and PM,
    // where the kind says it all.
    zel_int Value;
};

// Month and weekday names with their period forms; zone offsets as hhmm.
constexpr tWord Words[] = {
        {"jan", tKind::Month, 0},     {"jan.", tKind::Month, 0},      {"january", tKind::Month, 0},
        {"feb", tKind::Month, 1},     {"feb.", tKind::Month, 1},      {"february", tKind::Month, 1},
        {"mar", tKind::Month, 2},     {"mar.", tKind::Month, 2},      {"march", tKind::Month, 2},
        {"apr", tKind::Month, 3},     {"apr.", tKind::Month, 3},      {"april", tKind::Month, 3},
        {"may", tKind::Month, 4},     {"ju", tKind::Month, 5},        {"ju.", tKind::Month, 5},
        {"jun", tKind::Month, 5},     {"jun.", tKind::Month, 5},      {"june", tKind::Month, 5},
        {"jul", tKind::Month, 6},     {"jul.", tKind::Month, 6},      {"july", tKind::Month, 6},
        {"aug", tKind::Month, 7},     {"aug.", tKind::Month, 7},      {"august", tKind::Month, 7},
        {"sep", tKind::Month, 8},     {"sep.", tKind::Month, 8},      {"sept", tKind::Month, 8},
        {"sept.", tKind::Month, 8},   {"september", tKind::Month, 8}, {"oct", tKind::Month, 9},
        {"oct.", tKind::Month, 9},    {"october", tKind::Month, 9},   {"nov", tKind::Month, 10},
        {"nov.", tKind::Month, 10},   {"november", tKind::Month, 10}, {"dec", tKind::Month, 11},
        {"dec.", tKind::Month, 11},   {"december", tKind::Month, 11},

        {"sun", tKind::WDay, 0},      {"sun.", tKind::WDay, 0},       {"sunday", tKind::WDay, 0},
        {"mon", tKind::WDay, 1},      {"mon.", tKind::WDay, 1},       {"monday", tKind::WDay, 1},
        {"tue", tKind::WDay, 2},      {"tue.", tKind::WDay, 2},       {"tues", tKind::WDay, 2},
        {"tues.", tKind::WDay, 2},    {"tuesday", tKind::WDay, 2},    {"wed", tKind::WDay, 3},
        {"wed.", tKind::WDay, 3},     {"wednesday", tKind::WDay, 3},  {"thu", tKind::WDay, 4},
        {"thu.", tKind::WDay, 4},     {"thurs", tKind::WDay, 4},      {"thurs.", tKind::WDay, 4},
        {"thursday", tKind::WDay, 4}, {"fri", tKind::WDay, 5},        {"fri.", tKind::WDay, 5},
        {"friday", tKind::WDay, 5},   {"sat", tKind::WDay, 6},        {"sat.", tKind::WDay, 6},
        {"saturday", tKind::WDay, 6},

        {"am", tKind::AM, 0},         {"pm", tKind::PM, 0},

        {"idlw", tKind::Zone, -1200}, {"m", tKind::Zone, -1200},      {"nt", tKind::Zone, -1100},
        {"ahst", tKind::Zone, -1000}, {"cat", tKind::Zone, -1000},    {"hdt", tKind::Zone, -900},
        {"pst", tKind::Zone, -800},   {"ydt", tKind::Zone, -800},     {"mst", tKind::Zone, -700},
        {"pdt", tKind::Zone, -700},   {"cst", tKind::Zone, -600},     {"mdt", tKind::Zone, -600},
        {"cdt", tKind::Zone, -500},   {"est", tKind::Zone, -500},     {"ast", tKind::Zone, -400},
        {"edt", tKind::Zone, -400},   {"nft", tKind::Zone, -330},     {"nst", tKind::Zone, -330},
        {"adt", tKind::Zone, -300},   {"ndt", tKind::Zone, -230},     {"a", tKind::Zone, -100},
        {"wat", tKind::Zone, -100},   {"gmt", tKind::Zone, 0},        {"ut", tKind::Zone, 0},
        {"utc", tKind::Zone, 0},      {"wet", tKind::Zone, 0},        {"z", tKind::Zone, 0},
        {"bst", tKind::Zone, 100},    {"cet", tKind::Zone, 100},      {"dnt", tKind::Zone, 100},
        {"fst", tKind::Zone, 100},    {"met", tKind::Zone, 100},      {"mewt", tKind::Zone, 100},
        {"mez", tKind::Zone, 100},    {"n", tKind::Zone, 100},        {"nor", tKind::Zone, 100},
        {"set", tKind::Zone, 100},    {"swt", tKind::Zone, 100},      {"wetdst", tKind::Zone, 100},
        {"cetdst", tKind::Zone, 200}, {"eet", tKind::Zone, 200},      {"fwt", tKind::Zone, 200},
        {"ist", tKind::Zone, 200},    {"mest", tKind::Zone, 200},     {"metdst", tKind::Zone, 200},
        {"sst", tKind::Zone, 200},    {"bt", tKind::Zone, 300},       {"eetdst", tKind::Zone, 300},
        {"it", tKind::Zone, 330},     {"wast", tKind::Zone, 700},     {"jt", tKind::Zone, 730},
        {"awst", tKind::Zone, 800},   {"cct", tKind::Zone, 800},      {"wadt", tKind::Zone, 800},
        {"wst", tKind::Zone, 800},    {"mt", tKind::Zone, 830},       {"awsst", tKind::Zone, 900},
        {"jst", tKind::Zone, 900},    {"kst", tKind::Zone, 900},      {"wdt", tKind::Zone, 900},
        {"acst", tKind::Zone, 930},   {"cast", tKind::Zone, 930},     {"sast", tKind::Zone, 930},
        {"aest", tKind::Zone, 1000},  {"east", tKind::Zone, 1000},    {"gst", tKind::Zone, 1000},
        {"ligt", tKind::Zone, 1000},  {"acsst", tKind::Zone, 1030},   {"cadt", tKind::Zone, 1030},
        {"sadt", tKind::Zone, 1030},  {"aesst", tKind::Zone, 1100},   {"idle", tKind::Zone, 1200},
        {"nzst", tKind::Zone, 1200},  {"nzt", tKind::Zone, 1200},     {"y", tKind::Zone, 1200},
        {"nzdt", tKind::Zone, 1300},
};

// The largest number the grammar takes as a value, and the point past which the scanner stops
// accumulating digits.
constexpr zel_int64 MaxNumber = std::numeric_limits<zel_int32>::max();

bool IsAsciiLetter(zel_char c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// What may not follow a word.
bool IsWordLetter(zel_char c)
{
    // A digit may follow a word, so "oct26" is cut into Month 9 and Number 26. The ASCII test
    // matters after a period form, since Word() has already taken the whole run of letters before
    // it.
    return IsAsciiLetter(c) || c >= 0x100;
}

// The white space of the C locale.
const tWord* FindWord(std::u16string_view text)
{
    // A linear search for a match of the whole word, ignoring the case of ASCII letters. No two
    // entries share a text, so the order of the table does not matter.
    for (const tWord& word : Words) {
        const char* w = word.Text;
        size_t i = 0;
        for (; i < text.size() && w[i]; ++i) {
            zel_char c = text[i];
            if (c >= u'A' && c <= u'Z') c = zel_char(c + 32);
            if (c != static_cast<zel_char>(w[i])) break;
        }
        // Both ends must be reached together: "ma" stops inside "mar" and runs past the end of
        // "m", so it matches neither.
        if (i == text.size() && !w[i]) return &word;
    }
    return nullptr;
}

} // namespace

// Value has a meaning for Number, Month, WDay and Zone; the other kinds leave it 0.
struct tZELDateParser::tToken
{
    tKind Kind = tKind::End;
    zel_int64 Value = 0;
};

// Cuts the whole text into tokens first: every token but the comment means
// the same wherever it stands, and a comment anywhere but at the end fails
// the parse as the token '(' would.
class tZELDateParser::tScanner
{
public:
    // Without a NUL, find answers npos and substr keeps the whole text. The scanner only views the
    // characters, but the tokens hold none of them, so they outlive both scanner and text.
    explicit tScanner(std::u16string_view text) : Text(text.substr(0, text.find(u'\0'))) {}

    // The list is never empty and its last token is End or Bad, which Peek relies on. Scanning may
    // stop at Bad because no rule of the grammar accepts it, so the parse fails there whatever
    // follows.
    std::vector<tToken> Scan()
    {
        std::vector<tToken> tokens;
        for (;;) {
            tokens.push_back(Next());
            const tKind kind = tokens.back().Kind;
            if (kind == tKind::End || kind == tKind::Bad) return tokens;
        }
    }

private:
    tToken Next()
    {
        while (Pos < Text.size() && ZELIsCSpace(Text[Pos]))
            ++Pos;
        if (Pos == Text.size()) return {tKind::End};
        const zel_char c = Text[Pos];
        if (c >= u'0' && c <= u'9') return Number();
        if (IsAsciiLetter(c)) return Word();
        // Step past the character before choosing its kind, so that the search for ')' below
        // starts inside the comment.
        ++Pos;
        switch (c) {
        case u'-': return {tKind::Minus};
        case u',': return {tKind::Comma};
        case u'/': return {tKind::Slash};
        case u'.': return {tKind::Dot};
        case u':': return {tKind::Colon};
        case u'+': return {tKind::Plus};
        case u'(': {
            // Comments do not nest: "(a (b) c)" ends at the first ')' and the "c" left over is no
            // known word, so the parse fails.
            const size_t close = Text.find(u')', Pos);
            if (close == std::u16string_view::npos) return {tKind::Bad};
            Pos = close + 1;
            return {tKind::Comment};
        }
        default: return {tKind::Bad};
        }
    }

    // The value saturates above the 32-bit range; the grammar refuses such
    // a number wherever its value is used.
    tToken Number()
    {
        zel_int64 value = 0;
        while (Pos < Text.size() && Text[Pos] >= u'0' && Text[Pos] <= u'9') {
            // Once the value exceeds the limit, further digits are skipped but still consumed.
            // Eleven nines stop at 9999999999; the value can never pass 21474836479, far inside 64
            // bits. Leading zeros vanish, so "0900" is 900.
            if (value <= MaxNumber) value = value * 10 + (Text[Pos] - u'0');
            ++Pos;
        }
        return {tKind::Number, value};
    }

    // A word of the vocabulary, followed by no letter. A period form that is
    // begun must be finished: "jan.x" is no word at all, not "jan" and ".".
    tToken Word()
    {
        size_t end = Pos;
        while (end < Text.size() && IsAsciiLetter(Text[end]))
            ++end;
        const tWord* word = nullptr;
        // The form with the period is tried first, since otherwise the '.' of "jan." would be left
        // behind as a Dot that no rule accepts after a month. For "may.", which the table lacks,
        // the search falls back to "may" and the Dot then fails the parse.
        if (end < Text.size() && Text[end] == u'.') {
            word = FindWord(Text.substr(Pos, end + 1 - Pos));
            if (word) ++end;
        }
        if (!word) word = FindWord(Text.substr(Pos, end - Pos));
        if (!word || (end < Text.size() && IsWordLetter(Text[end]))) return {tKind::Bad};
        Pos = end;
        return {word->Kind, word->Value};
    }

    // A view of the caller's characters, cut at the first NUL.
    std::u16string_view Text;
    size_t Pos = 0;
};

// The grammar, decided token by token with one token of look-ahead beyond
// the current one where a number may begin either a year or a time.
class tZELDateParser::tGrammar
{
public:
    // The rules write straight into the parser given here, so it must outlive the grammar. Tokens
    // must end with End or Bad, as Scan() leaves them.
    tGrammar(tZELDateParser& parser, std::vector<tToken> tokens)
        : P(parser), Tokens(std::move(tokens))
    {}

    bool DateString()
    {
        // The comma is taken only after a weekday. The weekday's value is dropped, so "Mon, 26 Oct
        // 2010 17:25:59" parses although that day is a Tuesday.
        if (Accept(tKind::WDay)) Accept(tKind::Comma);
        if (Peek() == tKind::Month) {
            if (!MonthFirst()) return false;
        } else if (Peek() == tKind::Number) {
            if (!NumberFirst()) return false;
        } else {
            return false;
        }
        // Requiring End here makes anything left over an error, such as a second AM or PM or text
        // after the comment.
        return TimeZone() && Accept(tKind::End);
    }

private:
    tKind Peek(size_t ahead = 0) const
    {
        // Looking past the end answers the last token again, so rules can look ahead without
        // testing the length.
        const size_t i = std::min(Pos + ahead, Tokens.size() - 1);
        return Tokens[i].Kind;
    }

    bool Accept(tKind kind)
    {
        if (Peek() != kind) return false;
        ++Pos;
        return true;
    }

    // A number whose value is used.
    bool Value(zel_int64& value)
    {
        // The kind test also guards the index: past the end Peek answers End or Bad, never Number.
        // A saturated number is refused here, and Pos stays where it was.
        if (Peek() != tKind::Number || Tokens[Pos].Value > MaxNumber) return false;
        value = Tokens[Pos++].Value;
        return true;
    }

    // Callers that ignore the result have already seen a Month token through Peek.
    bool Month()
    {
        if (Peek() != tKind::Month) return false;
        P.Month = Tokens[Pos++].Value;
        return true;
    }

    bool Day()
    {
        zel_int64 day;
        if (!Value(day)) return false;
        // No range check here: the day reaches ZELMakeTime as written.
        P.MDay = day;
        return true;
    }

    bool Year()
    {
        zel_int64 year;
        if (!Value(year)) return false;
        // Each order of the fields gets its year here, so the two-digit rule holds for all of
        // them.
        P.SetYear(year);
        return true;
    }

    // After the month (or day) name: "year time" or "time year".
    bool TimeFirst() const
    {
        // After "Oct 26", "17:25:59 2010" has a colon behind its first number and is read as time
        // first; "2010 17:25:59" has none and is read as year first.
        return Peek() == tKind::AM || Peek() == tKind::PM ||
               (Peek() == tKind::Number && Peek(1) == tKind::Colon);
    }

    // Both parts are required, so "26 Oct 2010" without a time fails.
    bool YearAndTime() { return TimeFirst() ? TimeAMPM() && Year() : Year() && TimeAMPM(); }

    // [W] M D Y T, M '-' D Y T, M '-' D '-' Y T, M D T Y, M '-' D T Y
    bool MonthFirst()
    {
        Month();
        const bool dash = Accept(tKind::Minus);
        if (!Day()) return false;
        // A second dash counts only after a first one, and it fixes the order: the year must come
        // next. "Oct 26-2010 17:25" meets the dash where a year or time is due and fails.
        if (dash && Accept(tKind::Minus)) return Year() && TimeAMPM();
        return YearAndTime();
    }

    // [W] D M Y T, D M T Y, D '-' M Y T, D '-' M '-' Y T, D '-' M T Y, and
    // Y sep N sep D T
    bool NumberFirst()
    {
        // The first number may be a day or a year, so the tokens behind it are examined before it
        // is consumed. A month name next, or after one dash, makes it a day; otherwise it is the
        // year.
        if (Peek(1) == tKind::Month) {
            if (!Day()) return false;
            Month();
            return YearAndTime();
        }
        if (Peek(1) == tKind::Minus && Peek(2) == tKind::Month) {
            if (!Day()) return false;
            Accept(tKind::Minus);
            Month();
            if (Accept(tKind::Minus)) return Year() && TimeAMPM();
            return YearAndTime();
        }
        zel_int64 month;
        // The two separators need not be equal: "2010/10-26 17:25" is accepted.
        if (!Year() || !DateSeparator() || !Value(month) || !DateSeparator() || !Day())
            return false;
        // Month numbers are written from 1 but stored from 0 like the month names, so 10 becomes
        // 9.
        P.Month = month - 1;
        return TimeAMPM();
    }

    bool DateSeparator() { return Accept(tKind::Minus) || Accept(tKind::Slash); }

    bool AMPM()
    {
        if (Peek() != tKind::AM && Peek() != tKind::PM) return false;
        P.PM = Tokens[Pos++].Kind == tKind::PM;
        return true;
    }

    bool TimeAMPM()
    {
        // A marker before the time rules out one behind it: in "PM 5:00 PM" the second PM stays
        // unread and fails the parse.
        if (AMPM()) return Time();
        if (!Time()) return false;
        AMPM();
        return true;
    }

    // h:m (second 0) or h:m:s with an optional ignored fraction.
    bool Time()
    {
        zel_int64 hour, min, sec = 0;
        if (!Value(hour) || !Accept(tKind::Colon) || !Value(min)) return false;
        P.Hour = hour;
        P.Min = min;
        P.Sec = 0;
        // Without seconds no fraction is possible: "17:25.5" leaves the Dot unread and fails.
        if (!Accept(tKind::Colon)) return true;
        if (!Value(sec)) return false;
        P.Sec = sec;
        // Accept instead of Value, because a fraction of many digits saturates and Value would
        // refuse it. Digits must follow the dot, so "17:25:59." fails.
        if (Accept(tKind::Dot)) return Accept(tKind::Number);
        return true;
    }

    // [zone name] [('+' | '-') hhmm] [comment]
    bool TimeZone()
    {
        // The name and the numeric offset are stored apart, so "GMT+0900 (JST)" gives 0 and 900,
        // and the JST in the comment plays no part.
        if (Peek() == tKind::Zone) {
            P.Timezone = Tokens[Pos++].Value;
        }
        const bool plus = Peek() == tKind::Plus;
        if (plus || Peek() == tKind::Minus) {
            ++Pos;
            zel_int64 offset;
            // A sign must be followed by a number. "+09:00" reads only the 9 and then fails on the
            // colon.
            if (!Value(offset)) return false;
            P.TimezoneOffset = plus ? offset : -offset;
        }
        Accept(tKind::Comment);
        return true;
    }

    tZELDateParser& P;
    std::vector<tToken> Tokens;
    size_t Pos = 0;
};

namespace {

// Signed hhmm to seconds: 930 is 34200, -330 is -12600, 9 is 540.
zel_int64 HhmmToSeconds(zel_int64 hhmm)
{
    const zel_int64 a = std::llabs(hhmm);
    // The last two digits are taken as minutes even above 59: 190 is 3600 + 5400 = 9000 seconds.
    const zel_int64 seconds = (a / 100) * 3600 + (a % 100) * 60;
    return hhmm < 0 ? -seconds : seconds;
}

} // namespace

tZELDateParser::tZELDateParser(std::u16string_view text)
{
    // The tokens are complete before the grammar starts, and the text is not needed after this
    // line. On a syntax error ComputeTime does not run and Time stays 0.
    tGrammar grammar(*this, tScanner(text).Scan());
    Error = grammar.DateString() ? ComputeTime() : tZELDateError::CannotParseDate;
}

void tZELDateParser::SetYear(zel_int64 value)
{
    // 50 becomes 2050 and 51 becomes 1951. The results 1951 to 1969 are then refused by
    // ComputeTime, as is a year such as 100, which is kept as written.
    Year = value < 100 ? (value > 50 ? 1900 + value : 2000 + value) : value;
}

tZELDateError tZELDateParser::ComputeTime()
{
    // Keeps the dereferences below valid. Sec is left out because it has a default of 0.
    if (!Year || !Month || !MDay || !Hour || !Min) return tZELDateError::CannotParseDate;
    const zel_int32 localOffset = ZELGetTimezone();
    zel_int64 zone = Timezone ? HhmmToSeconds(*Timezone) : 0;
    const zel_int64 offset = TimezoneOffset ? HhmmToSeconds(*TimezoneOffset) : 0;
    // With no zone in the text, this cancels the local offset subtracted at the end: for a
    // localOffset of -32400, zone is 32400 and the result is local itself.
    if (!Timezone && !TimezoneOffset) zone = -zel_int64(localOffset);
    const zel_int64 hour = *Hour + (PM ? 12 : 0);

    // Every value is below 2^31 and the year is checked first, so only an
    // hour past PM can leave the field range, and it is out of range anyway.
    if (*Year - 1900 < 70 || *Year - 1900 > 138 || hour > MaxNumber)
        return tZELDateError::InvalidValueForTimestamp;
    tZELDateFields fields;
    // Counted from 1900, so 2010 is 110. The narrowing casts here lose nothing: Value() has
    // bounded the numbers, and year and hour were checked just above.
    fields.Year = static_cast<zel_int>(*Year - 1900);
    fields.Mon = static_cast<zel_int>(*Month);
    fields.MDay = static_cast<zel_int>(*MDay);
    fields.Hour = static_cast<zel_int>(hour);
    fields.Min = static_cast<zel_int>(*Min);
    fields.Sec = static_cast<zel_int>(Sec.value_or(0));
    // Read the fields as standard time; the offset arithmetic below knows no daylight saving.
    fields.IsDst = 0;
    zel_int64 local;
    if (!ZELMakeTime(fields, local)) return tZELDateError::InvalidValueForTimestamp;
    // Subtracting localOffset turns the local reading into one as UTC, from which the offsets of
    // the text are then taken: "+0930" takes off 34200 seconds.
    Time = (local - localOffset - zone - offset) * 1000;
    return tZELDateError::None;
}

tZELDateError ZELParseDateText(std::u16string_view text, zel_int32& seconds)
{
    const tZELDateParser parser(text);
    if (parser.GetError() != tZELDateError::None) return parser.GetError();
    // Time is a whole number of seconds times 1000, so the division is exact for negative moments
    // too.
    const zel_int64 moment = parser.GetTime() / 1000;
    if (moment < std::numeric_limits<zel_int32>::min() ||
        moment > std::numeric_limits<zel_int32>::max())
        return tZELDateError::InvalidValueForTimestamp;
    // Written only on success; on either failure above the caller's value stays as it was.
    seconds = static_cast<zel_int32>(moment);
    return tZELDateError::None;
}

} // namespace ZEL
