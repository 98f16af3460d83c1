/*
 * Implements the string handle on top of the pooled string objects, whose reference count is 0
 * while a single handle holds them. Changes in place pass through Independ, which swaps a shared
 * object for a private copy, and then write to or lengthen that object. Operations that build new
 * text allocate an object and hand it over through Adopt without adding a reference. Comparisons
 * and joins of two handles go by the stored length, while those taking a bare pointer stop at its
 * first 0 unit.
 */
#include "script/runtime/ZELString.h"

#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELError.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>

namespace ZEL {

// The pointer constructor would add a reference that no handle gives back, so a newly allocated
// object is stored directly.
tZELString tZELString::Adopt(tZELVariantString* object)
{
    tZELString out;
    out.Ptr = object;
    return out;
}

tZELString::tZELString(zel_char c)
{
    // For the character 0 the handle stays null, which keeps the rule that an empty string has no
    // object.
    if (c) Ptr = ZELAllocVariantStringUnits(&c, 1);
}

tZELString::tZELString(const tZELString& other, int n)
    : Ptr(ZELAllocVariantString(other.c_str(), n))
{}

tZELString::tZELString(zel_int n)
{
    // The longest 32-bit value, -2147483648, takes 11 characters and the terminator.
    zel_char buf[12];
    Ptr = ZELAllocVariantString(ZEL_int_to_str(n, buf));
}

tZELString& tZELString::operator=(const tZELString& other)
{
    return *this = other.Ptr;
}

tZELString& tZELString::operator=(tZELString&& other) noexcept
{
    // Without this test a self-move would release the object and then store null, losing the text.
    if (this != &other) {
        if (Ptr) Ptr->Release();
        Ptr = other.Ptr;
        other.Ptr = nullptr;
    }
    return *this;
}

tZELString& tZELString::operator=(tZELVariantString* object)
{
    // The new object is referenced before the old one is released. When both are the same object
    // with one holder, the other order would free it before it is stored again.
    if (object) object->AddRef();
    if (Ptr) Ptr->Release();
    Ptr = object;
    return *this;
}

tZELString& tZELString::operator=(const zel_char* text)
{
    if (!text || !*text) {
        Clear();
    } else if (Ptr && Ptr->GetRefCount() == 0) {
        // A count of 0 means that no other handle sees this object, so its text may be
        // overwritten.
        Ptr->SetString(text);
    } else {
        // A shared object stays alive for its other holders, so the text may
        // even lie inside it.
        tZELVariantString* s = ZELAllocVariantString(text);
        if (Ptr) Ptr->Release();
        Ptr = s;
    }
    return *this;
}

tZELString& tZELString::operator=(const zel_nchar* text)
{
    tZELVariantString* s = ZELAllocVariantString(text);
    if (Ptr) Ptr->Release();
    Ptr = s;
    return *this;
}

tZELString& tZELString::operator+=(const tZELString& other)
{
    // For s += s, other is this string: after Independ both name the copy.
    if (other.Ptr) {
        Independ();
        // The append may answer with a different object, so the handle has to take the returned
        // pointer.
        Ptr = ZELAppendVariantString(Ptr, other.Ptr);
    }
    return *this;
}

tZELString& tZELString::operator+=(const tZELVariantString* other)
{
    if (other) {
        Independ();
        Ptr = ZELAppendVariantString(Ptr, other);
    }
    return *this;
}

tZELString& tZELString::operator+=(const zel_char* text)
{
    if (text && *text) {
        Independ();
        Ptr = ZELAppendVariantString(Ptr, text);
    }
    return *this;
}

tZELString& tZELString::operator+=(zel_char c)
{
    // Appending the character 0 changes nothing, because the text is then empty and the overload
    // for texts ignores it.
    const zel_char text[2] = {c, 0};
    return *this += text;
}

void tZELString::Clear()
{
    if (Ptr) Ptr->Release();
    Ptr = nullptr;
}

zel_char* tZELString::AllocBuffer(zel_uint n)
{
    tZELVariantString* s = ZELAllocVariantStringBuffer(n);
    if (Ptr) Ptr->Release();
    Ptr = s;
    return s->GetBuffer();
}

zel_char* tZELString::AppendBuffer(zel_uint n)
{
    if (!Ptr) return AllocBuffer(n);
    // Lengthening a shared object would show through in the other handles, so the copy comes
    // first.
    Independ();
    return Ptr->AppendBuffer(n);
}

void tZELString::FixLen()
{
    // The object answers with the pointer to keep, which replaces the handle's own.
    if (Ptr) Ptr = Ptr->FixLength();
}

zel_char* tZELString::Independ()
{
    if (!Ptr) return nullptr;
    // Count 0 marks a single holder: the object is already private and no copy is made. Pointers
    // obtained earlier from c_str stay valid only in this case.
    if (Ptr->GetRefCount() == 0) return Ptr->GetBuffer();
    // The copy goes by the stored length, so text behind an embedded U+0000 is kept.
    tZELVariantString* copy =
            ZELAllocVariantStringUnits(Ptr->GetText(), static_cast<size_t>(Ptr->GetLength()));
    Ptr->Release();
    Ptr = copy;
    return copy->GetBuffer();
}

void tZELString::Replace(const tZELString& from, const tZELString& to, bool all)
{
    if (IsEmpty() || from.IsEmpty()) return;
    const std::u16string_view f = ZELView(from), t = ZELView(to);
    // The work is done on a separate copy, and this string changes only after the last search. The
    // views of from and to therefore stay valid even when one of them is this very string.
    std::u16string text(ZELView(*this));
    size_t pos = text.find(f);
    if (pos == std::u16string::npos) return;

    // Searching again from the start replaces occurrences that the joining
    // makes. That ends by itself only while each replacement shortens the
    // text; where to contains from it would never end, and a longer to is
    // given a bounded number of such rounds before the search moves on
    // behind each inserted text.
    const bool restart = all && t.find(f) == std::u16string_view::npos;
    const bool shrinking = t.size() < f.size();
    size_t restartsLeft = text.size() + 1;
    for (;;) {
        // With "aabb", from "ab" and an empty to, the first match is at 1 and leaves "ab". The
        // next search starts at 1 - 1 = 0, finds the pair that the joining made and removes it as
        // well. A search from position 1 would have missed it.
        text.replace(pos, f.size(), t);
        if (!all) break;
        size_t next;
        if (restart && (shrinking || restartsLeft-- > 0)) {
            // Nothing before pos changed: an occurrence made by the joining
            // overlaps the inserted text.
            next = pos >= f.size() - 1 ? pos - (f.size() - 1) : 0;
        } else {
            next = pos + t.size();
        }
        pos = text.find(f, next);
        if (pos == std::u16string::npos) break;
    }
    tZELVariantString* s = ZELAllocVariantStringUnits(text.data(), text.size());
    // Clear drops this handle's old reference, and the new object is then stored without adding
    // one.
    Clear();
    Ptr = s;
}

void tZELString::ToLowerCase()
{
    // Only the ASCII letters A to Z change. For the empty string Independ gives null and the loop
    // is skipped.
    if (zel_char* p = Independ())
        for (zel_int i = 0; i < Ptr->GetLength(); ++i)
            if (p[i] >= u'A' && p[i] <= u'Z') p[i] = static_cast<zel_char>(p[i] + (u'a' - u'A'));
}

void tZELString::ToUppserCase()
{
    if (zel_char* p = Independ())
        for (zel_int i = 0; i < Ptr->GetLength(); ++i)
            if (p[i] >= u'a' && p[i] <= u'z') p[i] = static_cast<zel_char>(p[i] - (u'a' - u'A'));
}

zel_char tZELString::GetLastChar() const
{
    // Relies on a non-null handle having at least one unit; with length 0 the index would be -1.
    return Ptr ? Ptr->GetText()[Ptr->GetLength() - 1] : 0;
}

zel_char tZELString::operator[](zel_uint i) const
{
    if (!Ptr) return 0;
    // An index equal to the length is accepted and reads the terminator.
    assert(i <= static_cast<zel_uint>(Ptr->GetLength()));
    return Ptr->GetText()[i];
}

zel_int tZELString::CharAt(zel_int64 i) const
{
    // For the empty string the length is 0, so each index fails here and the null handle is not
    // followed.
    if (i < 0 || i >= GetLen()) return -1;
    return Ptr->GetText()[i];
}

zel_int tZELString::GetNarrowStrLen() const
{
    return Ptr ? ZEL_wcstombs(nullptr, Ptr->GetText(), 0) : 0;
}

zel_int tZELString::ToNarrowStr(zel_nchar* buf, zel_int max) const
{
    zel_int n = Ptr ? ZEL_wcstombs(buf, Ptr->GetText(), max) : 0;
    // A failed conversion is not told apart from an empty text here; ToNarrowStrChecked reports it
    // as -1.
    if (n < 0) n = 0; // nothing converts: the empty text
    buf[n] = 0;
    return n;
}

zel_int tZELString::ToNarrowStrChecked(zel_nchar* buf, size_t bufSize) const
{
    if (!buf || bufSize == 0) return -1;
    // One byte is kept for the terminator, so a buffer of 8 has room for 7. The cap comes before
    // the cast, because a larger size_t might not fit in zel_int.
    zel_int room = bufSize - 1 > ZELMaxStringLength ? ZELMaxStringLength
                                                    : static_cast<zel_int>(bufSize - 1);
    zel_int n = Ptr ? ZEL_wcstombs(buf, Ptr->GetText(), room) : 0;
    // On failure the buffer still receives an empty text, although the answer is negative.
    buf[n < 0 ? 0 : n] = 0;
    return n;
}

bool tZELString::operator==(const tZELString& other) const
{
    // Equal pointers cover two empty strings as well as two handles on one object, without reading
    // any text.
    if (Ptr == other.Ptr) return true;
    if (!Ptr || !other.Ptr) return false;
    return ZELView(*this) == ZELView(other);
}

bool tZELString::operator==(const zel_char* text) const
{
    if (!text || !*text) return !Ptr;
    // The text ends at its first 0, while this side counts its stored length, so a string with an
    // embedded U+0000 is never equal to it.
    return Ptr && ZELView(*this) == std::u16string_view(text);
}

bool tZELString::operator<(const tZELString& other) const
{
    // The empty string sorts before all others and is not less than itself.
    if (!other.Ptr) return false;
    if (!Ptr) return true;
    return ZELView(*this) < ZELView(other);
}

zel_int tZELString::CompareIC(const tZELString& other) const
{
    return ZEL_stricmp(c_str(), other.c_str());
}

zel_int tZELString::CompareIC(const zel_char* text) const
{
    return ZEL_stricmp(c_str(), text ? text : u"");
}

bool tZELString::StartsWith(const zel_char* prefix) const
{
    return ZELView(*this).starts_with(prefix ? prefix : u"");
}

bool tZELString::StartsWith(const tZELString& prefix) const
{
    return ZELView(*this).starts_with(ZELView(prefix));
}

tZELString tZELString::operator+(const tZELString& other) const
{
    // Joining with an empty string shares the other operand's object instead of copying it.
    if (!other.Ptr) return *this;
    if (!Ptr) return other;
    return tZELString::Adopt(ZELAllocVariantStringUnits(c_str(), static_cast<size_t>(GetLen()),
                                                        other.c_str(),
                                                        static_cast<size_t>(other.GetLen())));
}

tZELString tZELString::operator+(const zel_char* text) const
{
    if (!text || !*text) return *this;
    return tZELString::Adopt(ZELAllocVariantStringUnits(c_str(), static_cast<size_t>(GetLen()),
                                                        text, ZEL_strlen(text)));
}

tZELString tZELString::operator+(zel_char c) const
{
    if (!c) return *this;
    return tZELString::Adopt(
            ZELAllocVariantStringUnits(c_str(), static_cast<size_t>(GetLen()), &c, 1));
}

tZELString operator+(const zel_char* text, const tZELString& s)
{
    if (!text || !*text) return s;
    return tZELString::Adopt(ZELAllocVariantStringUnits(text, ZEL_strlen(text), s.c_str(),
                                                        static_cast<size_t>(s.GetLen())));
}

void tZELString::AsLowerCase(tZELString& out) const
{
    // The assignment only shares the object; the conversion then makes out private, so this string
    // keeps its case unless it is out itself.
    out = *this;
    out.ToLowerCase();
}

void tZELString::AsUpperCase(tZELString& out) const
{
    out = *this;
    out.ToUppserCase();
}

void tZELString::EscapeC(tZELString& out) const
{
    static const zel_char kHex[] = u"0123456789abcdef";
    std::u16string r;
    bool afterHexEscape = false;
    // The whole stored length: a U+0000 inside the text is escaped too.
    const zel_char* text = c_str();
    for (zel_int i = 0; i < GetLen(); ++i) {
        const zel_char c = text[i];
        bool hexEscape = false;
        switch (c) {
        case 7: r += u"\\a"; break;
        case 8: r += u"\\b"; break;
        case 9: r += u"\\t"; break;
        case 10: r += u"\\n"; break;
        case 11: r += u"\\v"; break;
        case 12: r += u"\\f"; break;
        case 13: r += u"\\r"; break;
        case u'"':
        case u'\'':
        case u'\\':
            r += u'\\';
            r += c;
            break;
        case 0:
        case 0xFFFF:
            // Written out in full so that both survive a trip through script
            // text: the lexer drops a bare U+FFFF as a mark.
            r += c ? u"\\xffff" : u"\\x0000";
            hexEscape = true;
            break;
        default:
            // A hexadecimal escape reads on over following digits, so a digit
            // right after one is escaped as well.
            hexEscape = c < 32 || (afterHexEscape && ZELHexDigitToNum(c) >= 0);
            // U+0001 followed by "2" becomes "\x01\x32". Written plainly, the 2 would be read as a
            // third digit of the first escape.
            if (hexEscape) {
                r += u"\\x";
                r += kHex[(c >> 4) & 0xF];
                r += kHex[c & 0xF];
            } else {
                r += c;
            }
        }
        afterHexEscape = hexEscape;
    }
    // Stored only once the whole text is built, so out may be the string being escaped.
    out = tZELString::Adopt(ZELAllocVariantStringUnits(r.data(), r.size()));
}

void tZELString::UnescapeC(tZELString& out) const
{
    std::u16string r;
    // Reading stops at the first U+0000, unlike EscapeC, which covers the stored length.
    for (const zel_char* p = c_str(); *p; ++p) {
        if (*p != u'\\') {
            r += *p;
            continue;
        }
        zel_char c = p[1];
        if (!c) {
            r += u'\\'; // a lone backslash at the end stands for itself
            break;
        }
        ++p;
        if (c == u'x' || c == u'X') {
            zel_uint v = 0;
            int digits = 0;
            // At most four digits are taken: "\x00415" gives "A" and then a plain "5". Without any
            // digit the escape adds nothing.
            for (zel_int d; digits < 4 && (d = ZELHexDigitToNum(p[1])) >= 0; ++digits, ++p)
                v = v * 16 + static_cast<zel_uint>(d);
            if (digits) r += static_cast<zel_char>(v);
        } else if (c == u'0') {
            zel_uint v = 0;
            int digits = 0;
            // The number of octal digits is not limited; the mask keeps the low 16 bits. "\0101"
            // runs through 1, 8 and 65 and gives "A".
            for (zel_int d; (d = ZELOctDigitToNum(p[1])) >= 0; ++digits, ++p)
                v = (v * 8 + static_cast<zel_uint>(d)) & 0xFFFF;
            if (digits) r += static_cast<zel_char>(v);
        } else {
            r += ZELEscapeLetterToChar(c);
        }
    }
    out = tZELString::Adopt(ZELAllocVariantStringUnits(r.data(), r.size()));
}

tZELString ZELDecimal(zel_int64 value)
{
    zel_char text[24];
    return tZELString(ZEL_tTVInt_to_str(value, text));
}

tZELString ZELInt32ToHex(zel_uint32 value, int digits)
{
    static const zel_char kHex[] = u"0123456789ABCDEF";
    // The clamp keeps the padding within the eight places of buf. It is a minimum: 0x1F with 4
    // digits gives "001F", while 0x12345 with 2 keeps all five.
    digits = std::clamp(digits, 1, 8);
    zel_char buf[8];
    int n = 0;
    do {
        buf[n++] = kHex[value & 0xF];
        value >>= 4;
    } while (value || n < digits);
    // Digits are produced from the lowest up and have to be turned round. The buffer has no
    // terminator, so the length is passed on.
    std::reverse(buf, buf + n);
    return tZELString(buf, n);
}

std::string ZELStringToAnsiString(const tZELString& s)
{
    if (s.IsEmpty()) return {};
    tZELNarrowStringHolder narrow(s.c_str());
    return narrow.c_str();
}

} // namespace ZEL
