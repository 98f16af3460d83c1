/*
 * Serves script access to string and octet values: member reads, refused writes and method calls.
 * Reads and writes go through ResolveMember, which turns the member into a length request or an
 * index, or throws. A method call is looked up by name in StringMethods and receives a tStringCall
 * holding the string, its arguments and the place for the result. Failures leave as exceptions,
 * and a null result pointer means that the caller does not want the value, which lets many methods
 * skip their work.
 */
#include "script/runtime/ZELStringMembers.h"
#include "script/runtime/ZELCharUtils.h"

#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELFormat.h"
#include "script/runtime/ZELGlobalStringMap.h"
#include "script/runtime/ZELVariantOctet.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string_view>

namespace ZEL {

namespace {

// A null object is the empty string and gives an empty view. The stored length counts, so an
// embedded U+0000 does not end the text.
std::u16string_view View(const tZELVariantString* s)
{
    if (!s) return {};
    return {s->GetText(), static_cast<size_t>(s->GetLength())};
}

// Raises the failure as object operations raise theirs.
[[noreturn]] void Fail(zel_int code, const zel_char* name = nullptr)
{
    ZELThrowFromResultCode(code, name);
    ZELThrowError(ZELInternalError); // not reached: code is a failure
}

// The decimal digits at the start of a name as an index. The value saturates
// instead of wrapping, so a huge index stays out of range.
zel_int64 DigitsToIndex(std::u16string_view name)
{
    constexpr zel_int64 saturated = std::numeric_limits<zel_int64>::max() / 10 - 9;
    zel_int64 v = 0;
    for (const zel_char c : name) {
        if (!ZELIsDecimalDigit(c)) break;
        // Below the limit, ten times v plus 9 still fits in 64 bits. From there on v stays as it
        // is while further digits are skipped. "12ab" gives 12, as the first other character ends
        // the loop.
        if (v < saturated) v = v * 10 + (c - u'0');
    }
    return v;
}

// A string or octet member: "length" or an index.
struct tValueMember
{
    bool IsLength = false;
    zel_int64 Index = 0;
};

// The member as a read sees it: numbers are indexes (reals truncated), names
// are "length" or digit-led indexes; any other name is not found.
tValueMember ResolveMember(const tZELVariant& member, bool forWrite)
{
    switch (member.Type()) {
    case vtInteger:
    case vtReal:
        // A write is refused before the index is read, so it fails in the same way whether or not
        // the index is in range.
        if (forWrite) Fail(ZEL_R_ACCESS_DENIED, u"");
        return {false, member.AsInteger()};
    case vtString: {
        const std::u16string_view name = View(member.AsStringNoAddRef());
        // The empty name is rejected first, which also makes the look at name[0] below valid.
        if (name.empty()) Fail(ZEL_R_MEMBER_NOT_FOUND, u"");
        const bool isLength = name == u"length";
        if (isLength || ZELIsDecimalDigit(name[0])) {
            if (forWrite) Fail(ZEL_R_ACCESS_DENIED, u"");
            return {isLength, isLength ? 0 : DigitsToIndex(name)};
        }
        Fail(ZEL_R_MEMBER_NOT_FOUND, member.GetString());
    }
    default: ZELThrowVariantConvertError(member, vtString);
    }
}

// The new string is complete before the result is assigned, so the units may come from the string
// that the result held.
void SetUnits(tZELVariant* result, const zel_char* units, size_t n)
{
    *result = tZELString::Adopt(ZELAllocVariantStringUnits(units, n));
}

void SetEmptyString(tZELVariant* result)
{
    *result = tZELString();
}

// ----- the string methods

struct tStringCall
{
    // Keeps a reference for the length of the call: Text points into this object and must stay
    // valid even when the result overwrites the variant the string came from.
    tZELString Self;
    std::u16string_view Text;
    tZELVariant* Result;
    zel_int Count;
    tZELVariant** Args;

    zel_int64 Len() const { return static_cast<zel_int64>(Text.size()); }
    const tZELVariant& Arg(zel_int i) const { return *Args[i]; }
};

// Counts outside the range raise an error. Methods that pass AnyCount as the upper bound accept
// extra arguments.
void RequireCount(const tStringCall& c, zel_int min, zel_int max)
{
    if (c.Count < min || c.Count > max) Fail(ZEL_R_BAD_PARAM_COUNT);
}

constexpr zel_int AnyCount = std::numeric_limits<zel_int>::max();

void CharAt(tStringCall& c)
{
    RequireCount(c, 1, 1);
    // An empty text answers at once, without converting the argument.
    if (c.Text.empty()) {
        if (c.Result) SetEmptyString(c.Result);
        return;
    }
    const zel_int64 i = c.Arg(0).AsInteger();
    // The index is converted before this test, so a conversion that throws does so even when the
    // result is not wanted.
    if (!c.Result) return;
    if (i < 0 || i >= c.Len())
        SetEmptyString(c.Result);
    else
        SetUnits(c.Result, c.Text.data() + i, 1);
}

void IndexOf(tStringCall& c)
{
    RequireCount(c, 1, 2);
    const tZELString target(c.Arg(0));
    zel_int64 found = -1;
    // An empty target is never found and gives -1, as does a start at or behind the end.
    if (!target.IsEmpty()) {
        // A start before the text searches from its beginning.
        const zel_int64 start = c.Count >= 2 ? std::max<zel_int64>(c.Arg(1).AsInteger(), 0) : 0;
        if (start < c.Len()) {
            // Positions count from the start of the whole text, not from start: "an" in "banana"
            // with start 2 is found at 3.
            const size_t at =
                    c.Text.find(View(target.AsVariantStringNoAddRef()), static_cast<size_t>(start));
            if (at != std::u16string_view::npos) found = static_cast<zel_int64>(at);
        }
    }
    if (c.Result) *c.Result = found;
}

void ToUpperCase(tStringCall& c)
{
    RequireCount(c, 0, 0);
    if (!c.Result) return;
    tZELString out;
    c.Self.AsUpperCase(out);
    *c.Result = out;
}

void ToLowerCase(tStringCall& c)
{
    RequireCount(c, 0, 0);
    if (!c.Result) return;
    tZELString out;
    c.Self.AsLowerCase(out);
    *c.Result = out;
}

// substring and substr alike: a start and an optional count.
void Substring(tStringCall& c)
{
    RequireCount(c, 1, 2);
    const zel_int64 start = c.Arg(0).AsInteger();
    const zel_int64 count = c.Count >= 2 ? c.Arg(1).AsInteger() : 0;
    if (!c.Result) return;
    // A negative start is not moved to 0, as indexOf does, but gives the empty string.
    if (start < 0 || start >= c.Len() || count < 0) {
        SetEmptyString(c.Result);
        return;
    }
    const zel_int64 rest = c.Len() - start;
    // Comparing with the rest avoids adding start and count, which could overflow. For "abcdef"
    // with start 2 and count 10 the rest is 4, giving "cdef".
    const zel_int64 n = c.Count >= 2 ? std::min(count, rest) : rest;
    SetUnits(c.Result, c.Text.data() + start, static_cast<size_t>(n));
}

void Sprintf(tStringCall& c)
{
    // The string itself is the format and the script's arguments fill it; nothing is formatted
    // when no result is wanted.
    if (!c.Result) return;
    *c.Result = tZELString::Adopt(
            ZELFormatString(c.Self.c_str(), static_cast<zel_uint>(c.Count), c.Args));
}

void Replace(tStringCall& c)
{
    RequireCount(c, 2, AnyCount);
    static const tZELString name = ZELMapGlobalStringMap(tZELString(u"replace"));
    // The first argument does the replacing: its own "replace" method is called with this string
    // and the second argument. Further arguments are not passed on.
    const tZELVariantClosure& regexp = c.Arg(0).AsObjectClosureNoAddRef();
    if (!regexp.Object) ZELThrowNullAccess();
    tZELVariant self(c.Self);
    tZELVariant* args[] = {&self, c.Args[1]};
    // The method reports through its result and exceptions; its code is not
    // looked at.
    (void)regexp.Object->CallMember(0, name.c_str(), name.GetHint(), c.Result, 2, args,
                                    regexp.ObjThis ? regexp.ObjThis : regexp.Object);
}

void Escape(tStringCall& c)
{
    if (!c.Result) return;
    tZELString out;
    c.Self.EscapeC(out);
    *c.Result = out;
}

void Split(tStringCall& c)
{
    RequireCount(c, 1, AnyCount);
    static const tZELString name = ZELMapGlobalStringMap(tZELString(u"split"));
    iZELDispatch2* created = ZELCreateArrayObject();
    // The variant holds the array from here on, so it is freed if the split below throws.
    const tZELVariant array(created, created);
    created->Release();
    tZELVariant self(c.Self);
    // The array's method expects the pattern first and the string second, so this string goes
    // between the script's first argument and its optional ones.
    tZELVariant* args[] = {c.Args[0], &self, nullptr, nullptr};
    // One script argument passes 2, two pass 3, and three or more pass 4; anything beyond the
    // third is dropped.
    const zel_int passed = 2 + std::min<zel_int>(c.Count - 1, 2);
    for (zel_int i = 2; i < passed; ++i)
        args[i] = c.Args[i - 1];
    iZELDispatch2* object = array.AsObjectNoAddRef();
    (void)object->CallMember(0, name.c_str(), name.GetHint(), nullptr, passed, args, object);
    if (c.Result) *c.Result = array;
}

void Trim(tStringCall& c)
{
    RequireCount(c, 0, 0);
    if (!c.Result) return;
    // Control characters and the space count as blank, but U+0000 does not and stops the trimming.
    auto isBlank = [](zel_char u) { return u >= 1 && u <= 32; };
    size_t begin = 0, end = c.Text.size();
    while (begin < end && isBlank(c.Text[begin]))
        ++begin;
    // The bound is begin, so a text of blanks alone ends with both positions equal and a length of
    // 0.
    while (end > begin && isBlank(c.Text[end - 1]))
        --end;
    SetUnits(c.Result, c.Text.data() + begin, end - begin);
}

void Reverse(tStringCall& c)
{
    RequireCount(c, 0, 0);
    if (!c.Result) return;
    tZELString out = c.Self;
    // out still shares the object with Self, so Independ makes a copy and the original text is not
    // reversed.
    if (zel_char* p = out.Independ()) std::reverse(p, p + c.Text.size());
    *c.Result = out;
}

void Repeat(tStringCall& c)
{
    RequireCount(c, 1, 1);
    if (!c.Result) return;
    const zel_int64 n = c.Arg(0).AsInteger();
    // Taking the empty text out here also keeps the division below from dividing by zero.
    if (n <= 0 || c.Text.empty()) {
        SetEmptyString(c.Result);
        return;
    }
    // A result longer than any string can be is out of range, not a huge
    // (or wrapped) allocation.
    if (n > static_cast<zel_int64>(ZELMaxStringLength) / c.Len()) ZELThrowError(ZELRangeError);
    tZELString out;
    // The check above bounds the product by the greatest string length, so the cast loses nothing.
    zel_char* p = out.AllocBuffer(static_cast<zel_uint>(c.Len() * n));
    for (zel_int64 i = 0; i < n; ++i, p += c.Text.size())
        std::copy(c.Text.begin(), c.Text.end(), p);
    *c.Result = out;
}

// Usable at compile time, so the sums in the table cost nothing at run time. The order of the
// letters does not matter: "trim" and "mirt" both give 444, which is why a match must still be
// compared.
constexpr zel_uint32 NameSum(std::u16string_view name)
{
    zel_uint32 sum = 0;
    for (const zel_char c : name)
        sum += c;
    return sum;
}

struct tStringMethod
{
    std::u16string_view Name;
    void (*Call)(tStringCall&);
    zel_uint32 Sum;
};

// The methods in lookup order. A name is first matched by the sum of its code
// units, then compared.
#define ZEL_STRING_METHOD(name, call)                                                              \
    {                                                                                              \
        u##name, call, NameSum(u##name)                                                            \
    }
// The position in this table is also the index that ZELGetStringMethodName takes, so moving an
// entry changes the order in which names are listed.
constexpr tStringMethod StringMethods[] = {
        ZEL_STRING_METHOD("charAt", CharAt),
        ZEL_STRING_METHOD("indexOf", IndexOf),
        ZEL_STRING_METHOD("toUpperCase", ToUpperCase),
        ZEL_STRING_METHOD("toLowerCase", ToLowerCase),
        ZEL_STRING_METHOD("substring", Substring),
        ZEL_STRING_METHOD("substr", Substring),
        ZEL_STRING_METHOD("sprintf", Sprintf),
        ZEL_STRING_METHOD("replace", Replace),
        ZEL_STRING_METHOD("escape", Escape),
        ZEL_STRING_METHOD("split", Split),
        ZEL_STRING_METHOD("trim", Trim),
        ZEL_STRING_METHOD("reverse", Reverse),
        ZEL_STRING_METHOD("repeat", Repeat),
};
#undef ZEL_STRING_METHOD

const tStringMethod* FindStringMethod(const zel_char* name)
{
    const std::u16string_view text(name);
    const zel_uint32 sum = NameSum(text);
    for (const tStringMethod& m : StringMethods)
        if (m.Sum == sum && m.Name == text) return &m;
    return nullptr;
}

} // namespace

void ZELGetStringMember(tZELVariant* result, const tZELVariant& string, const tZELVariant& member)
{
    const tValueMember m = ResolveMember(member, false);
    const tZELVariantString* s = string.AsStringNoAddRef();
    const std::u16string_view text = View(s);
    const zel_int64 len = static_cast<zel_int64>(text.size());
    if (m.IsLength) {
        if (result) *result = len;
        return;
    }
    // The position just behind the text is allowed and reads as the empty string: in "abc" index 3
    // gives "" and index 4 raises the error. The check comes before the test of result, so a bad
    // index is reported even when the value is unused.
    if (m.Index < 0 || m.Index > len) ZELThrowError(ZELRangeError);
    if (!result) return;
    if (m.Index == len)
        SetEmptyString(result);
    else
        SetUnits(result, text.data() + m.Index, 1);
}

void ZELSetStringMember(const tZELVariant&, const tZELVariant&, const tZELVariant& member)
{
    // Throws for each member, and the member decides the error: access denied for "length" and
    // indexes, not found for other names, a conversion error for other types.
    ResolveMember(member, true);
    // Every member that resolves is one that cannot be written.
    Fail(ZEL_R_ACCESS_DENIED, u"");
}

void ZELGetOctetMember(tZELVariant* result, const tZELVariant& octet, const tZELVariant& member)
{
    const tValueMember m = ResolveMember(member, false);
    const tZELVariantOctet* o = octet.AsOctetNoAddRef();
    const zel_int64 len = o ? o->GetLength() : 0;
    if (m.IsLength) {
        if (result) *result = len;
        return;
    }
    // Unlike strings, octets have no readable position behind the end. A null octet has length 0,
    // so it fails here and o is not followed below.
    if (m.Index < 0 || m.Index >= len) ZELThrowError(ZELRangeError);
    if (result) *result = static_cast<zel_int64>(o->GetData()[m.Index]);
}

void ZELSetOctetMember(const tZELVariant& value, const tZELVariant& octet,
                       const tZELVariant& member)
{
    // The string version looks only at the member, so its refusals serve octets unchanged.
    ZELSetStringMember(value, octet, member);
}

void ZELCallStringMethod(const zel_char* name, const tZELVariant& string, tZELVariant* result,
                         zel_int count, tZELVariant** args)
{
    if (!name) Fail(ZEL_R_MEMBER_NOT_FOUND, u"");
    const tStringMethod* method = FindStringMethod(name);
    if (!method) Fail(ZEL_R_MEMBER_NOT_FOUND, name);
    // A negative count is taken as no arguments, so the methods can rely on a count of at least 0.
    tStringCall call{
            tZELString(string.AsStringNoAddRef()), {}, result, count < 0 ? 0 : count, args};
    // Text is set only now because it has to view the object that Self holds.
    call.Text = View(call.Self.AsVariantStringNoAddRef());
    method->Call(call);
}

void ZELCallOctetMethod(const zel_char* name)
{
    // Octets have no methods, so each name ends as not found.
    Fail(ZEL_R_MEMBER_NOT_FOUND, name ? name : u"");
}

const zel_char* ZELGetStringMethodName(zel_int index)
{
    // Callers can count up from 0 until null comes back, without knowing the size of the table.
    if (index < 0 || index >= static_cast<zel_int>(std::size(StringMethods))) return nullptr;
    // The names are views of whole string literals, so the pointer is followed by a terminator and
    // stays valid for the life of the program.
    return StringMethods[index].Name.data();
}

} // namespace ZEL
