#include "script/classes/ZELRegExpTraits.h"

#include <algorithm>
#include <iterator>

namespace ZEL {

namespace {

constexpr std::uint32_t Letter = zrcAlpha | zrcPrint;
constexpr std::uint32_t Mark = zrcPunct | zrcPrint;
constexpr std::uint32_t Gap = zrcSpace | zrcBlank | zrcPrint;

// Classes from 0x80 up: each entry holds from its first character to the
// next entry's. Upper and lower case come from the case table, except for
// the few lower-case letters without a partner there.
struct tClassRange
{
    zel_char First;
    std::uint32_t Classes;
};

constexpr tClassRange ClassRanges[] = {
        {0x0080, zrcCntrl},
        {0x0085, zrcCntrl | zrcSpace}, // next line
        {0x0086, zrcCntrl},
        {0x00A0, Gap}, // no-break space
        {0x00A1, Mark},
        {0x00AA, Letter | zrcLower},
        {0x00AB, Mark},
        {0x00B5, Letter | zrcLower},
        {0x00B6, Mark},
        {0x00BA, Letter | zrcLower},
        {0x00BB, Mark},
        {0x00C0, Letter},
        {0x00D7, Mark}, // multiplication sign
        {0x00D8, Letter},
        {0x00DF, Letter | zrcLower}, // sharp s
        {0x00E0, Letter},
        {0x00F7, Mark}, // division sign
        {0x00F8, Letter},
        // Latin extensions, modifier letters, combining marks, Greek,
        // Cyrillic and the other alphabets up to the general punctuation.
        {0x037E, Mark}, // Greek question mark
        {0x037F, Letter},
        {0x1680, Gap}, // Ogham space
        {0x1681, Letter},
        {0x2000, Gap}, // en quad .. hair space
        {0x200B, zrcCntrl},
        {0x2010, Mark},
        {0x2028, zrcSpace}, // line and paragraph separators
        {0x202A, zrcCntrl},
        {0x202F, Gap},
        {0x2030, Mark},
        {0x205F, Gap},
        {0x2060, zrcCntrl},
        // Super- and subscripts, currency, letterlike, number forms, arrows,
        // mathematical and technical symbols, enclosed alphanumerics, boxes,
        // shapes, dingbats.
        {0x2070, Mark},
        {0x2C00, Letter},
        {0x2E00, Mark}, // supplemental punctuation, CJK radicals
        {0x3000, Gap},  // ideographic space
        {0x3001, Mark},
        {0x3005, Letter}, // iteration mark, closing mark, ideographic zero
        {0x3008, Mark},   // brackets, postal mark, wave dash
        {0x3021, Letter}, // Hangzhou numerals, tone marks
        {0x3030, Mark},
        {0x3031, Letter}, // kana repeat marks
        {0x3036, Mark},
        {0x3038, Letter},
        {0x303D, Mark},
        {0x3041, Letter}, // hiragana, combining voiced marks
        {0x309B, Mark},   // spacing voiced marks
        {0x309D, Letter},
        {0x30A0, Mark},
        {0x30A1, Letter}, // katakana
        {0x30FB, Mark},   // middle dot
        {0x30FC, Letter}, // prolonged sound mark, bopomofo, Hangul jamo
        {0x3190, Mark},   // kanbun
        {0x31A0, Letter},
        {0x31C0, Mark}, // strokes
        {0x31F0, Letter},
        {0x3200, Mark},   // enclosed letters and compatibility signs
        {0x3400, Letter}, // ideographs
        {0x4DC0, Mark},   // hexagrams
        {0x4E00, Letter}, // ideographs, Yi
        {0xA490, Mark},   // Yi radicals
        {0xA4D0, Letter}, // up to Hangul; surrogates; private use; compatibility
                          // ideographs; presentation forms; variation selectors
        {0xFE10, Mark},   // vertical, compatibility and small forms
        {0xFE70, Letter},
        {0xFEFF, zrcCntrl}, // byte-order mark
        {0xFF00, Mark},
        {0xFF10, zrcDigit | zrcPrint}, // fullwidth digits
        {0xFF1A, Mark},
        {0xFF21, Letter},
        {0xFF3B, Mark},
        {0xFF41, Letter},
        {0xFF5B, Mark},   // fullwidth brackets, halfwidth CJK punctuation
        {0xFF66, Letter}, // halfwidth katakana and Hangul
        {0xFFE0, Mark},
        {0xFFF9, zrcCntrl},
        {0xFFFC, Mark},
        {0xFFFE, 0}, // non-characters
};

// Upper to lower case. A plain range maps c to c + Delta; an alternating
// range holds upper-case letters at its even offsets, each followed by its
// lower-case partner.
struct tCaseRange
{
    zel_char First;
    zel_char Last;
    int Delta;
    bool Alternating;
};

constexpr tCaseRange CaseRanges[] = {
        {0x0041, 0x005A, 32, false}, {0x00C0, 0x00D6, 32, false},   {0x00D8, 0x00DE, 32, false},
        {0x0100, 0x012E, 1, true},   {0x0132, 0x0136, 1, true},     {0x0139, 0x0147, 1, true},
        {0x014A, 0x0176, 1, true},   {0x0178, 0x0178, -121, false}, {0x0179, 0x017D, 1, true},
        {0x0386, 0x0386, 38, false}, {0x0388, 0x038A, 37, false},   {0x038C, 0x038C, 64, false},
        {0x038E, 0x038F, 63, false}, {0x0391, 0x03A1, 32, false},   {0x03A3, 0x03AB, 32, false},
        {0x0400, 0x040F, 80, false}, {0x0410, 0x042F, 32, false},   {0x0460, 0x0480, 1, true},
        {0x048A, 0x04BE, 1, true},   {0x04C0, 0x04C0, 15, false},   {0x04C1, 0x04CD, 1, true},
        {0x04D0, 0x052E, 1, true},   {0x0531, 0x0556, 48, false},   {0x1E00, 0x1E94, 1, true},
        {0x1EA0, 0x1EFE, 1, true},   {0x2160, 0x216F, 16, false},   {0x24B6, 0x24CF, 26, false},
        {0xFF21, 0xFF3A, 32, false},
};

std::uint32_t AsciiClasses(zel_char c)
{
    if (c < 0x20 || c == 0x7F) {
        std::uint32_t classes = zrcCntrl;
        if (c >= 0x09 && c <= 0x0D) classes |= zrcSpace;
        if (c == 0x09) classes |= zrcBlank;
        return classes;
    }
    if (c == u' ') return zrcSpace | zrcBlank | zrcPrint;
    if (c >= u'0' && c <= u'9') return zrcDigit | zrcXDigit | zrcPrint;
    if (c >= u'A' && c <= u'Z')
        return zrcAlpha | zrcUpper | zrcPrint | (c <= u'F' ? zrcXDigit : 0u);
    if (c >= u'a' && c <= u'z')
        return zrcAlpha | zrcLower | zrcPrint | (c <= u'f' ? zrcXDigit : 0u);
    return zrcPunct | zrcPrint;
}

} // namespace

zel_char ZELRegExpToLower(zel_char c)
{
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? zel_char(c + 32) : c;
    for (const tCaseRange& r : CaseRanges) {
        if (c < r.First) break;
        if (c > r.Last) continue;
        if (!r.Alternating) return zel_char(c + r.Delta);
        return ((c - r.First) % 2 == 0) ? zel_char(c + 1) : c;
    }
    return c;
}

zel_char ZELRegExpToUpper(zel_char c)
{
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? zel_char(c - 32) : c;
    // The lower-case partners are not in order across the ranges (0x0178
    // maps down to 0x00FF), so every range is looked at.
    for (const tCaseRange& r : CaseRanges) {
        if (r.Alternating) {
            if (c > r.First && c <= r.Last + 1 && (c - r.First) % 2 == 1) return zel_char(c - 1);
        } else if (c >= r.First + r.Delta && c <= r.Last + r.Delta) {
            return zel_char(c - r.Delta);
        }
    }
    return c;
}

std::uint32_t ZELRegExpClassify(zel_char c)
{
    if (c < 0x80) return AsciiClasses(c);
    const tClassRange* next =
            std::upper_bound(std::begin(ClassRanges), std::end(ClassRanges), c,
                             [](zel_char v, const tClassRange& r) { return v < r.First; });
    std::uint32_t classes = next[-1].Classes;
    // A character with a case partner is a letter, also among symbols
    // (Roman numerals, circled letters).
    if (ZELRegExpToLower(c) != c) classes = (classes & ~zrcPunct) | zrcAlpha | zrcUpper;
    if (ZELRegExpToUpper(c) != c) classes = (classes & ~zrcPunct) | zrcAlpha | zrcLower;
    return classes;
}

boost::regex_constants::syntax_type tZELRegExpTraits::syntax_type(char_type c) const
{
    return c < 0x80 ? boost::BOOST_REGEX_DETAIL_NS::get_default_syntax_type(static_cast<char>(c))
                    : boost::regex_constants::syntax_char;
}

boost::regex_constants::escape_syntax_type tZELRegExpTraits::escape_syntax_type(char_type c) const
{
    return c < 0x80 ? boost::BOOST_REGEX_DETAIL_NS::get_default_escape_syntax_type(
                              static_cast<char>(c))
                    : boost::regex_constants::escape_type_identity;
}

tZELRegExpTraits::string_type tZELRegExpTraits::transform(const char_type* p1,
                                                          const char_type* p2) const
{
    return string_type(p1, p2);
}

tZELRegExpTraits::string_type tZELRegExpTraits::transform_primary(const char_type* p1,
                                                                  const char_type* p2) const
{
    string_type key(p1, p2);
    for (char_type& c : key)
        c = ZELRegExpToLower(c);
    return key;
}

tZELRegExpTraits::char_class_type tZELRegExpTraits::lookup_classname(const char_type* p1,
                                                                     const char_type* p2) const
{
    // In the order of the library's class names: alnum alpha blank cntrl d
    // digit graph h l lower print punct s space u unicode upper v w word xdigit.
    static constexpr char_class_type Masks[] = {
            0,
            zrcAlpha | zrcDigit,
            zrcAlpha,
            zrcBlank,
            zrcCntrl,
            zrcDigit,
            zrcDigit,
            zrcAlpha | zrcDigit | zrcPunct,
            zrcHorizontal,
            zrcLower,
            zrcLower,
            zrcPrint,
            zrcPunct,
            zrcSpace,
            zrcSpace,
            zrcUpper,
            zrcUnicode,
            zrcUpper,
            zrcVertical,
            zrcAlpha | zrcDigit | zrcWordExtra,
            zrcAlpha | zrcDigit | zrcWordExtra,
            zrcXDigit,
    };
    int id = boost::BOOST_REGEX_DETAIL_NS::get_default_class_id(p1, p2);
    if (id < 0) {
        // Class names are also known in upper case ([[:ALPHA:]]).
        string_type lower(p1, p2);
        for (char_type& c : lower)
            c = ZELRegExpToLower(c);
        id = boost::BOOST_REGEX_DETAIL_NS::get_default_class_id(lower.data(),
                                                                lower.data() + lower.size());
    }
    return Masks[id + 1];
}

tZELRegExpTraits::string_type tZELRegExpTraits::lookup_collatename(const char_type* p1,
                                                                   const char_type* p2) const
{
    std::string name;
    for (const char_type* p = p1; p != p2; ++p) {
        if (*p >= 0x80) {
            name.clear();
            break;
        }
        name += static_cast<char>(*p);
    }
    string_type result;
    if (!name.empty()) {
        for (char c : boost::BOOST_REGEX_DETAIL_NS::lookup_default_collate_name(name))
            result += static_cast<char_type>(static_cast<unsigned char>(c));
    }
    if (result.empty() && p2 - p1 == 1) result.assign(1, *p1);
    return result;
}

bool tZELRegExpTraits::isctype(char_type c, char_class_type classes) const
{
    constexpr char_class_type Direct = zrcSpace | zrcPrint | zrcCntrl | zrcUpper | zrcLower |
                                       zrcAlpha | zrcDigit | zrcPunct | zrcXDigit | zrcBlank;
    if (classes & Direct & ZELRegExpClassify(c)) return true;
    if ((classes & zrcWordExtra) && c == u'_') return true;
    if ((classes & zrcUnicode) && c >= 0x100) return true;
    const bool vertical = boost::BOOST_REGEX_DETAIL_NS::is_separator(c) || c == u'\v';
    if ((classes & zrcVertical) && vertical) return true;
    if ((classes & zrcHorizontal) && !vertical && (ZELRegExpClassify(c) & zrcSpace)) return true;
    return false;
}

std::intmax_t tZELRegExpTraits::toi(const char_type*& p1, const char_type* p2, int radix) const
{
    return boost::BOOST_REGEX_DETAIL_NS::global_toi(p1, p2, radix, *this);
}

int tZELRegExpTraits::value(char_type c, int radix) const
{
    const int v = boost::BOOST_REGEX_DETAIL_NS::global_value(c);
    return v < radix ? v : -1;
}

std::string tZELRegExpTraits::error_string(boost::regex_constants::error_type code) const
{
    return boost::BOOST_REGEX_DETAIL_NS::get_default_error_string(code);
}

} // namespace ZEL
