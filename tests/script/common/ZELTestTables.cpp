/*
 * Turns the text of test tables and golden files into records, cases, script values and expected
 * outcomes, and turns values back into text for failure messages. Table text goes through
 * ReadTableText to fields, and a field then goes through ParseOutcome or straight through
 * ParseValue. Quoted text is decoded to UTF-16 before object names in braces are expanded. Bad
 * notation noticed on the way ends in Fail, which throws. The two global test objects are shared
 * state: values written as A or B point at them, so the expected text of an object has to be built
 * at run time from its address.
 */
#include "tests/script/common/ZELTestTables.h"

#include "script/runtime/ZELDispatchIntf.h"
#include "script/runtime/ZELMessages.h"
#include "script/runtime/ZELNumberText.h"
#include "script/runtime/ZELVariantDiagnostics.h"
#include "script/runtime/ZELVariantOctet.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>

using namespace ZEL;

namespace ZELTest {

// Both objects have static storage and start with a reference count of 1. Release lowers the count
// and deletes nothing, so values that take and drop references cannot destroy them.
tTestObject ObjectA, ObjectB;

// clang-format off
zel_int tTestObject::CallMember(zel_uint32, const zel_char*, zel_uint32*, tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::CallMemberByIndex(zel_uint32, zel_int, tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
// Like the other stubs, this leaves its result argument unwritten, so a caller has to check the
// returned code before it reads the variant.
zel_int tTestObject::GetMember(zel_uint32, const zel_char*, zel_uint32*, tZELVariant*, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::GetMemberByIndex(zel_uint32, zel_int, tZELVariant*, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::SetMember(zel_uint32, const zel_char*, zel_uint32*, const tZELVariant*, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::SetMemberByIndex(zel_uint32, zel_int, const tZELVariant*, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::CountMembers(zel_int*, const zel_char*, zel_uint32*, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::CountMembersByIndex(zel_int*, zel_int, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::SetMemberByString(zel_uint32, tZELVariantString*, const tZELVariant*, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::EnumerateMembers(zel_uint32, tZELVariantClosure*, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::DeleteMember(zel_uint32, const zel_char*, zel_uint32*, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::DeleteMemberByIndex(zel_uint32, zel_int, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::Invalidate(zel_uint32, const zel_char*, zel_uint32*, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::InvalidateByIndex(zel_uint32, zel_int, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::IsValid(zel_uint32, const zel_char*, zel_uint32*, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::IsValidByIndex(zel_uint32, zel_int, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::NewInstance(zel_uint32, const zel_char*, zel_uint32*, iZELDispatch2**, zel_int, tZELVariant**, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::NewInstanceByIndex(zel_uint32, zel_int, iZELDispatch2**, zel_int, tZELVariant**, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::ReservedA() { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::IsInstanceOf(zel_uint32, const zel_char*, zel_uint32*, const zel_char*, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::IsInstanceOfByIndex(zel_uint32, zel_int, const zel_char*, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::DoOperation(zel_uint32, const zel_char*, zel_uint32*, tZELVariant*, const tZELVariant*, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::DoOperationByIndex(zel_uint32, zel_int, tZELVariant*, const tZELVariant*, iZELDispatch2*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::AccessNativeInstance(zel_int, zel_int32, iZELNativeInstance**) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::AccessInstanceInfo(zel_int, zel_uint, tZELVariant*) { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::ReservedB() { return ZEL_R_NOT_IMPLEMENTED; }
zel_int tTestObject::ReservedC() { return ZEL_R_NOT_IMPLEMENTED; }
// clang-format on

namespace {

// Being noreturn lets functions such as NamedObject end in a call to Fail without a return value.
// The exception is a std::runtime_error, so handlers for std::exception see it too.
[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error("table: " + what);
}

// Appends one code point as one UTF-16 unit, or as a surrogate pair from 0x10000 up.
void AppendUTF16(std::u16string& out, char32_t c)
{
    if (c >= 0x10000) {
        // The 20 bits left after the subtraction are split into two halves of 10. For 0x1F600 the
        // rest is 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

// The hexadecimal digits of a pointer, as the engine's "%p" writes them:
// upper case, two a byte.
std::u16string PointerText(const void* p)
{
    static const char16_t kHex[] = u"0123456789ABCDEF";
    auto value = reinterpret_cast<std::uintptr_t>(p);
    // The width is fixed, 16 digits where a pointer has 8 bytes. The loop fills the digits from
    // the last to the first, so small addresses keep their leading zeros and a null pointer is all
    // zeros.
    std::u16string s(sizeof(void*) * 2, u'0');
    for (size_t i = s.size(); i-- > 0; value >>= 4)
        s[i] = kHex[value & 0xF];
    return s;
}

// Names must match exactly. An empty name fails as well, so "A@" and "@B" are errors rather than
// objects with a missing half. The pointer is returned without adding a reference.
iZELDispatch2* NamedObject(std::string_view name)
{
    if (name == "A") return &ObjectA;
    if (name == "B") return &ObjectB;
    if (name == "null") return nullptr;
    Fail("unknown object " + std::string(name));
}

// {A}, {A@B}, {null}: the object text "(object 0x<object>:0x<context>)".
std::u16string ExpandObjects(const std::u16string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A brace with no closing brace after it is ordinary text. One that has a closing brace
        // must enclose a known object name, or NamedObject throws.
        size_t close = text.find(u'}', i);
        if (text[i] != u'{' || close == std::u16string::npos) {
            out += text[i];
            continue;
        }
        const std::string named = ToUTF8(text.substr(i + 1, close - i - 1));
        // For "A@B" the sign is at index 1, giving object A and context B. Without a sign, npos
        // makes the first substr take the whole name, and the context is null.
        const size_t at = named.find('@');
        iZELDispatch2* object = NamedObject(named.substr(0, at));
        iZELDispatch2* context =
                at == std::string::npos ? nullptr : NamedObject(named.substr(at + 1));
        out += u"(object 0x" + PointerText(object) + u":0x" + PointerText(context) + u")";
        // Leaves the index on the closing brace; the loop's own increment then steps past it.
        i = close;
    }
    return out;
}

// Decides between the integer and real notations in ParseValue. An empty text and a lone "-" are
// not integers, nor is anything with a point, an exponent or a leading "+".
bool IsIntegerText(std::string_view s)
{
    size_t i = s.starts_with('-') ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Reads the real notation, with the special words matched first. The whole text must be used up:
// "2.5x" fails, and so does a number out of range for the type.
zel_real ParseReal(std::string_view s)
{
    if (s == "NaN") return std::numeric_limits<zel_real>::quiet_NaN();
    if (s == "-NaN") return -std::numeric_limits<zel_real>::quiet_NaN();
    if (s == "+Inf") return std::numeric_limits<zel_real>::infinity();
    if (s == "-Inf") return -std::numeric_limits<zel_real>::infinity();
    // The sign is taken off first because it stands before "0x", and std::from_chars in hex format
    // accepts no such prefix. It is put back by negating at the end, which also turns "-0.0" into
    // a negative zero.
    const bool negative = s.starts_with('-');
    std::string_view body = negative ? s.substr(1) : s;
    zel_real r = 0;
    std::from_chars_result res;
    if (body.starts_with("0x"))
        res = std::from_chars(body.data() + 2, body.data() + body.size(), r,
                              std::chars_format::hex);
    else
        res = std::from_chars(body.data(), body.data() + body.size(), r);
    if (res.ec != std::errc() || res.ptr != body.data() + body.size())
        Fail("bad real " + std::string(s));
    return negative ? -r : r;
}

} // namespace

// Escapes are handled before UTF-8 sequences. The text must be well-formed UTF-8, since the lead
// byte alone sets how many bytes are read.
std::u16string Decode(std::string_view text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        if (text.substr(i).starts_with("\\u{")) {
            const size_t close = text.find('}', i);
            if (close == std::string_view::npos) Fail("unclosed \\u{");
            unsigned value = 0;
            std::from_chars(text.data() + i + 3, text.data() + close, value, 16);
            out += static_cast<char16_t>(value);
            i = close + 1;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the number of continuation bytes, each adding 6 bits. For C3 A9 one
        // byte follows: 0x03 shifted by 6 is 0xC0, and with 0x29 that makes 0xE9.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        for (int k = 1; k <= extra; ++k)
            cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        AppendUTF16(out, cp);
        i += 1 + extra;
    }
    return out;
}

std::string ToUTF8(std::u16string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a surrogate pair, and the increment consumes its second half: D83D DE00 becomes
        // 0x10000 + 0xF400 + 0x200 = 0x1F600. A high surrogate that ends the text has no partner
        // and is written as three bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The length comes from GetLen, so the copy does not stop at a zero unit inside the string.
std::u16string Units(const tZELString& s)
{
    return {s.c_str(), static_cast<size_t>(s.GetLen())};
}

std::vector<tGoldenCase> ReadGoldenCases(std::string_view text,
                                         const std::vector<std::string>& separators)
{
    std::vector<tGoldenCase> cases;
    std::istringstream in{std::string(text)};
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        // A line with this prefix starts a new case wherever it stands, even inside a section.
        // Lines before the first header are dropped.
        if (line.starts_with("=== ")) {
            tGoldenCase c;
            c.Line = lineNumber;
            std::istringstream words(line.substr(4));
            words >> c.Name;
            for (std::string word; words >> word;)
                c.Words.push_back(word);
            c.Sections.emplace_back();
            cases.push_back(std::move(c));
        } else if (!cases.empty()) {
            std::vector<std::vector<std::string>>& sections = cases.back().Sections;
            // With n sections open, separators[n - 1] is the one awaited. A separator out of order
            // is therefore an ordinary line, and so is each separator once all have been seen.
            if (sections.size() <= separators.size() && line == separators[sections.size() - 1]) {
                sections.emplace_back();
            } else {
                sections.back().push_back(line);
            }
        }
    }
    for (tGoldenCase& c : cases) {
        // Guarantees one section more than there are separators, even when a case ends early, so
        // callers can index the sections without checking. Trimming touches the last section
        // alone; empty lines at the end of earlier sections stay.
        c.Sections.resize(separators.size() + 1);
        std::vector<std::string>& last = c.Sections.back();
        while (!last.empty() && last.back().empty())
            last.pop_back();
    }
    return cases;
}

std::string JoinLines(const std::vector<std::string>& lines, bool after)
{
    std::string text;
    // LF goes either before each line but the first or after each line. The lines a and b give
    // "a", LF, "b", with a further LF at the end when after is set. An empty list gives an empty
    // text both ways.
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i && !after ? "\n" : "") + lines[i] + (after ? "\n" : "");
    return text;
}

std::vector<tRecord> ReadTableText(std::string_view data, std::string_view name)
{
    std::vector<tRecord> records;
    int lineNumber = 0;
    while (!data.empty()) {
        size_t end = data.find('\n');
        std::string_view line = data.substr(0, end);
        data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
        // Counted before blank and comment lines are dropped, so Line is the place in the table's
        // text.
        ++lineNumber;
        if (line.ends_with('\r')) line.remove_suffix(1);
        tRecord record;
        record.Line = lineNumber;
        for (size_t i = 0; i < line.size();) {
            if (line[i] == ' ' || line[i] == '\t') {
                // A "#" starts a comment just where no field precedes it; further along it is the
                // start of a field.
                ++i;
            } else if (line[i] == '#' && record.Fields.empty()) {
                break;
            } else if (line[i] == '"') {
                const size_t close = line.find('"', i + 1);
                if (close == std::string_view::npos)
                    Fail(std::string(name) + ":" + std::to_string(lineNumber) + ": open quote");
                record.Fields.push_back({std::string(line.substr(i + 1, close - i - 1)), true});
                i = close + 1;
            } else {
                size_t stop = line.find_first_of(" \t", i);
                if (stop == std::string_view::npos) stop = line.size();
                record.Fields.push_back({std::string(line.substr(i, stop - i)), false});
                i = stop;
            }
        }
        if (!record.Fields.empty()) records.push_back(std::move(record));
    }
    return records;
}

// Bare words are tried from the most specific notation to the least, so whatever matches none of
// them reaches ParseReal and fails there as a bad real. Quoting is decisive: "7" in quotes is a
// string, a bare 7 an integer.
tZELVariant ParseValue(const tField& field)
{
    const std::string& s = field.Text;
    if (field.Quoted) {
        const std::u16string text = ExpandObjects(Decode(s));
        return tZELVariant(tZELString::Adopt(ZELAllocVariantStringUnits(text.data(), text.size())));
    }
    if (s == "void") return tZELVariant();
    if (s.starts_with("oct:")) {
        std::vector<zel_uint8> bytes;
        // Two digits make a byte, starting after the prefix: "oct:01AB" gives 1 and 171. A bare
        // "oct:" gives an octet of length 0.
        for (size_t i = 4; i + 1 < s.size(); i += 2) {
            unsigned b = 0;
            std::from_chars(s.data() + i, s.data() + i + 2, b, 16);
            bytes.push_back(static_cast<zel_uint8>(b));
        }
        return tZELVariant(bytes.data(), static_cast<zel_uint>(bytes.size()));
    }
    if (s == "A" || s == "B" || s == "null" || s.find('@') != std::string::npos) {
        const size_t at = s.find('@');
        iZELDispatch2* object = NamedObject(s.substr(0, at));
        iZELDispatch2* context = at == std::string::npos ? nullptr : NamedObject(s.substr(at + 1));
        return tZELVariant(object, context);
    }
    if (IsIntegerText(s)) {
        zel_int64 n = 0;
        // The sign is parsed together with the digits, so that -9223372036854775808 is read
        // directly, although its positive counterpart would not fit.
        std::from_chars(s.data(), s.data() + s.size(), n);
        return tZELVariant(n);
    }
    return tZELVariant(ParseReal(s));
}

std::string Describe(const tZELVariant& value)
{
    switch (value.Type()) {
    case vtVoid: return "void";
    case vtInteger: return std::to_string(value.AsInteger());
    case vtReal: {
        // The bits are printed too because they tell apart reals whose text may look alike, such
        // as NaNs with different payloads.
        const zel_uint64 bits = std::bit_cast<zel_uint64>(value.AsReal());
        return "real " + ToUTF8(Units(tZELString::Adopt(ZELRealToHexString(value.AsReal())))) +
               " (bits " + std::to_string(bits) + ")";
    }
    case vtString: {
        std::string text(1, '"');
        text += ToUTF8(Units(tZELString(value.AsStringNoAddRef())));
        text += '"';
        return text;
    }
    case vtOctet:
        return "oct:" +
               ToUTF8(Units(tZELString::Adopt(ZELOctetToListString(value.AsOctetNoAddRef()))));
    case vtObject:
        return ToUTF8(Units(tZELString::Adopt(ZELObjectToString(value.AsObjectClosureNoAddRef()))));
    }
    return "?";
}

bool SameValue(const tZELVariant& a, const tZELVariant& b)
{
    // Integer 1 and real 1.0 differ here already, before any comparison that might convert.
    if (a.Type() != b.Type()) return false;
    if (a.Type() == vtReal) {
        const zel_real x = a.AsReal(), y = b.AsReal();
        // If either is a NaN, both must be. The remaining reals are compared by bits, so 0.0 and
        // -0.0 are different.
        if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
        return std::bit_cast<zel_uint64>(x) == std::bit_cast<zel_uint64>(y);
    }
    return a.DiscernCompare(b);
}

// The special words count only without quotes, so a string result "true" can still be expected.
// Everything else is a value and sets Result.
tOutcome ParseOutcome(const tField& field)
{
    tOutcome o;
    const std::string& s = field.Text;
    if (!field.Quoted && (s == "true" || s == "false")) {
        o.Kind = tOutcome::Bool;
        o.Answer = s == "true";
    } else if (!field.Quoted && s == "!div0") {
        o.Kind = tOutcome::DivideByZero;
    } else if (!field.Quoted && s.starts_with("!conv:")) {
        o.Kind = tOutcome::ConvertError;
        // The side is at index 6, a colon at 7 and the types from 8 on, so the shortest valid text
        // has 9 characters. "!conv:R:int/real" gives the right operand and "int/real".
        if (s.size() < 9 || (s[6] != 'L' && s[6] != 'R') || s[7] != ':') Fail("bad error " + s);
        o.LeftOperand = s[6] == 'L';
        o.Types = Decode(s.substr(8));
    } else {
        o.Result = ParseValue(field);
    }
    return o;
}

std::u16string ConvertMessage(const tZELVariant& value, std::u16string_view types)
{
    const std::u16string readable = Units(ZELVariantToReadableString(value, 512));
    std::u16string text = types == u"object" ? ZELVariantConvertErrorToObject.GetDefaultText()
                                             : ZELVariantConvertError.GetDefaultText();
    const size_t p1 = text.find(u"%1");
    text.replace(p1, 2, readable);
    // The search starts just after the inserted value, so a "%2" within the value's own text is
    // not taken for the placeholder. The object message has no types filled in.
    if (types != u"object") text.replace(text.find(u"%2", p1 + readable.size()), 2, types);
    return text;
}

} // namespace ZELTest
