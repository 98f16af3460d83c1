// tZELString (alias zelstr): the engine's string value, a handle on one
// pooled string object with value semantics. Copies share the object and
// count references; every change in place first makes the string private
// (copy on write). The empty string is the null handle, never an object.

#pragma once

#include "script/runtime/ZELVariantString.h"

#include <cstddef>
#include <new>
#include <string>
#include <string_view>

namespace ZEL {

// Asks for a string of a given length with undefined text.
struct tZELStringBufferLength
{
    explicit tZELStringBufferLength(zel_uint n) : n(n) {}
    zel_uint n;
};

class tZELString
{
public:
    tZELString() = default;
    tZELString(const tZELString& other) : Ptr(other.Ptr)
    {
        if (Ptr) Ptr->AddRef();
    }
    tZELString(tZELString&& other) noexcept : Ptr(other.Ptr) { other.Ptr = nullptr; }
    // Shares the object, adding a reference.
    tZELString(tZELVariantString* object) : Ptr(object)
    {
        if (Ptr) Ptr->AddRef();
    }
    tZELString(const zel_char* text) : Ptr(ZELAllocVariantString(text)) {}
    tZELString(const zel_nchar* text) : Ptr(ZELAllocVariantString(text)) {}
    tZELString(const tZELStringBufferLength length)
        : Ptr(length.n ? ZELAllocVariantStringBuffer(length.n) : nullptr)
    {}
    // One character; the character 0 gives the empty string.
    explicit tZELString(zel_char c);
    // The first n code units (n = -1: all).
    tZELString(const tZELString& other, int n);
    tZELString(const zel_char* text, int n) : Ptr(ZELAllocVariantString(text, n)) {}
    // Decimal text of the integer.
    explicit tZELString(zel_int n);
    // The value's string form (tZELVariant::AsString).
    tZELString(const tZELVariant& value);
    // Takes over the caller's reference to a new object (no reference added).
    static tZELString Adopt(tZELVariantString* object);
    ~tZELString()
    {
        if (Ptr) Ptr->Release();
    }

    tZELString& operator=(const tZELString& other);
    tZELString& operator=(tZELString&& other) noexcept;
    tZELString& operator=(tZELVariantString* object);
    // A null or empty text empties the string; otherwise the text is
    // replaced in place in a private object.
    tZELString& operator=(const zel_char* text);
    tZELString& operator=(const zel_nchar* text);

    // ----- changes in place
    tZELString& operator+=(const tZELString& other);
    tZELString& operator+=(const tZELVariantString* other);
    tZELString& operator+=(const zel_char* text);
    tZELString& operator+=(zel_char c);

    void Clear();
    // A new object of length n; returns its buffer for writing.
    zel_char* AllocBuffer(zel_uint n);
    // Lengthens the text by n undefined code units; returns the whole buffer.
    zel_char* AppendBuffer(zel_uint n);
    // After writing into the buffer: the length up to the first 0 code unit.
    void FixLen();
    // A writable text: null for the empty string; a private copy when shared.
    zel_char* Independ();
    // Replaces from by to; with all, the search starts over after each
    // replacement so that occurrences made by the joining are replaced too,
    // except where to contains from or the text would grow without end.
    void Replace(const tZELString& from, const tZELString& to, bool all = true);
    // Replaces the text by the format filled with native arguments, by the C
    // conventions over UTF-16 ("%s" and "%ls" take a const zel_char *, "%hs" a
    // narrow const char *, "%c" a zel_char, "%p" a pointer in upper-case
    // hexadecimal at full width); answers the length. Defined with the
    // formatters (ZELFormat.cpp).
    zel_int Format(const zel_char* format, ...);
    void ToLowerCase();
    void ToUppserCase();
    void ToUpperCase() { ToUppserCase(); }

    // ----- reading
    const zel_char* c_str() const { return Ptr ? Ptr->GetText() : u""; }
    tZELVariantString* AsVariantStringNoAddRef() const { return Ptr; }
    // A new reference to the object (null for the empty string).
    tZELVariantString* AsVariantString() const
    {
        if (Ptr) Ptr->AddRef();
        return Ptr;
    }
    zel_uint32* GetHint() const { return Ptr ? Ptr->GetHint() : nullptr; }
    bool IsEmpty() const { return !Ptr; }
    // The text read as a number (as script literals are read), 0 when it is
    // not one.
    zel_int64 AsInteger() const { return Ptr ? Ptr->ToInteger() : 0; }
    zel_int GetLen() const { return Ptr ? Ptr->GetLength() : 0; }
    zel_int length() const { return GetLen(); }
    zel_char GetLastChar() const;
    // No range check beyond a debug assertion; see CharAt for a checked read.
    zel_char operator[](zel_uint i) const;
    // The code unit at i, or -1 when i is outside the text.
    zel_int CharAt(zel_int64 i) const;
    // Bytes of the narrow form without a terminator; -1 when it cannot be made.
    zel_int GetNarrowStrLen() const;
    // At most max bytes of the narrow form and a terminator after them: buf
    // holds max + 1 bytes. Answers the bytes written.
    zel_int ToNarrowStr(zel_nchar* buf, zel_int max) const;
    // The checked form: bufSize is the whole buffer, terminator included.
    // Answers the bytes written, or -1 when nothing could be written.
    [[nodiscard]] zel_int ToNarrowStrChecked(zel_nchar* buf, size_t bufSize) const;

    // ----- comparison
    bool operator==(const tZELString& other) const;
    bool operator==(const zel_char* text) const;
    bool operator<(const tZELString& other) const;
    bool operator>(const tZELString& other) const { return other < *this; }
    zel_int CompareIC(const tZELString& other) const;
    zel_int CompareIC(const zel_char* text) const;
    bool StartsWith(const zel_char* prefix) const;
    bool StartsWith(const tZELString& prefix) const;

    // ----- new strings
    tZELString operator+(const tZELString& other) const;
    tZELString operator+(const zel_char* text) const;
    tZELString operator+(zel_char c) const;
    void AsLowerCase(tZELString& out) const;
    void AsUpperCase(tZELString& out) const;
    // C-style escapes over the whole stored length: the named ones, "\x0000"
    // and "\xffff" for U+0000 and U+FFFF, "\x%02x" for other controls, and a
    // hexadecimal digit right after a hexadecimal escape escaped too.
    void EscapeC(tZELString& out) const;
    // The inverse of EscapeC (the escapes of string literals).
    void UnescapeC(tZELString& out) const;

    static void* operator new(size_t size) { return ::operator new[](size); }
    static void operator delete(void* p) { ::operator delete[](p); }
    static void* operator new[](size_t size) { return ::operator new[](size); }
    static void operator delete[](void* p) { ::operator delete[](p); }
    static void* operator new(size_t, void* place) { return place; }

private:
    tZELVariantString* Ptr = nullptr;
};

using zelstr = tZELString;

tZELString operator+(const zel_char* text, const tZELString& s);

// Hexadecimal text of at least `digits` digits (at most 8 count), upper case.
tZELString ZELInt32ToHex(zel_uint32 value, int digits = 8);
// Decimal text, a minus sign before a negative value.
tZELString ZELDecimal(zel_int64 value);

// The narrow form in the system code page (empty when it cannot be made).
std::string ZELStringToAnsiString(const tZELString& s);

// The string's code units, valid while it lives unchanged.
inline std::u16string_view ZELView(const tZELString& s)
{
    return {s.c_str(), static_cast<size_t>(s.GetLen())};
}

} // namespace ZEL
