// The character traits under which regular expressions match the engine's
// 16-bit text.
//
// The expression library classifies and case-folds characters through a
// traits class. Its own wide traits depend on the platform: the Windows
// build would ask the system's locale, the Linux build the C++ locale, and
// `wchar_t` is 16 bits wide on one and 32 on the other. So the engine pins
// one traits class of its own over `zel_char`, with fixed tables and no
// locale at all, and both builds match exactly alike.
//
// Classification: ASCII follows the C locale. Above ASCII a range table
// gives the classes of the blocks a game's text meets: Latin, Greek and
// Cyrillic letters, the general punctuation and spaces (the ideographic
// space U+3000 included), kana and CJK ideographs as letters, fullwidth
// forms like their ASCII counterparts (fullwidth digits count for `\d`),
// halfwidth katakana as letters. Surrogates and private-use characters
// count as letters, so that a supplementary ideograph or a font's own
// character (gaiji) stays inside a word. Case: ASCII, Latin-1, Latin
// Extended-A, the basic Greek, Cyrillic and Armenian alphabets, Latin
// Extended Additional, Roman numerals, circled letters and fullwidth Latin
// fold one to one; nothing else has case. A character with a case partner
// is a letter and upper or lower case by its direction.
//
// Collation: there is no locale, so the letter l (locale collation) orders
// ranges by code unit as the default does; equivalence classes compare the
// folded character.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <boost/regex.hpp>

#include <cstdint>
#include <string>

namespace ZEL {

// Classes of one character, as `tZELRegExpTraits::isctype` sees them.
enum tZELRegExpCharClass : std::uint32_t
{
    zrcSpace = 1u << 0,
    zrcPrint = 1u << 1,
    zrcCntrl = 1u << 2,
    zrcUpper = 1u << 3,
    zrcLower = 1u << 4,
    zrcAlpha = 1u << 5,
    zrcDigit = 1u << 6,
    zrcPunct = 1u << 7,
    zrcXDigit = 1u << 8,
    zrcBlank = 1u << 9,
    // Only the underscore; `\w` is alpha, digit and this.
    zrcWordExtra = 1u << 10,
    // Every character from 256 up.
    zrcUnicode = 1u << 11,
    zrcHorizontal = 1u << 12,
    zrcVertical = 1u << 13,
};

// The classes of zrcSpace to zrcBlank that c belongs to.
std::uint32_t ZELRegExpClassify(zel_char c);
zel_char ZELRegExpToLower(zel_char c);
zel_char ZELRegExpToUpper(zel_char c);

class tZELRegExpTraits
{
public:
    using char_type = zel_char;
    using size_type = std::size_t;
    using string_type = std::u16string;
    struct locale_type
    {};
    using char_class_type = std::uint32_t;
    // Tells the library that the extended members below are present.
    struct boost_extensions_tag
    {};

    tZELRegExpTraits() = default;
    tZELRegExpTraits(const tZELRegExpTraits&) = delete;
    tZELRegExpTraits& operator=(const tZELRegExpTraits&) = delete;

    static size_type length(const char_type* p) { return std::char_traits<char_type>::length(p); }
    boost::regex_constants::syntax_type syntax_type(char_type c) const;
    boost::regex_constants::escape_syntax_type escape_syntax_type(char_type c) const;
    char_type translate(char_type c) const { return c; }
    char_type translate_nocase(char_type c) const { return ZELRegExpToLower(c); }
    char_type translate(char_type c, bool icase) const { return icase ? ZELRegExpToLower(c) : c; }
    char_type tolower(char_type c) const { return ZELRegExpToLower(c); }
    char_type toupper(char_type c) const { return ZELRegExpToUpper(c); }
    string_type transform(const char_type* p1, const char_type* p2) const;
    string_type transform_primary(const char_type* p1, const char_type* p2) const;
    char_class_type lookup_classname(const char_type* p1, const char_type* p2) const;
    string_type lookup_collatename(const char_type* p1, const char_type* p2) const;
    bool isctype(char_type c, char_class_type classes) const;
    std::intmax_t toi(const char_type*& p1, const char_type* p2, int radix) const;
    // ASCII digits and letters only, whatever `isctype` says of other digits.
    int value(char_type c, int radix) const;
    locale_type imbue(locale_type l) { return l; }
    locale_type getloc() const { return {}; }
    std::string error_string(boost::regex_constants::error_type code) const;
};

} // namespace ZEL
