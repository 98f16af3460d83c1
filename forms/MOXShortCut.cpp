/*
 * Converts keyboard shortcuts between text such as "Ctrl+F5" and a number that holds the key code
 * in its low byte, combined with modifier bits. Reading strips modifier names from the front and
 * looks up what remains as a key; writing goes the other way through the same two tables. Zero
 * stands for no shortcut throughout, and is also the result for text that cannot be read. The
 * option lookup builds on the reading half and tells an unset option, an empty one and an
 * unreadable one apart.
 */
#include "forms/MOXShortCut.h"

#include "core/base/MOXOptions.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"

#include <string>

namespace MOX {

using ZEL::tZELString;

namespace {

struct tKeyName
{
    const char16_t* Name;
    zel_uint16 Key;
};

// Named keys beside F-keys, letters and digits; the first name of a key is
// the one its text uses.
constexpr tKeyName kKeyNames[] = {
        {u"BkSp", 0x08},   {u"Tab", 0x09},    {u"Enter", 0x0D},  {u"Esc", 0x1B},
        {u"Space", 0x20},  {u"PgUp", 0x21},   {u"PgDn", 0x22},   {u"End", 0x23},
        {u"Home", 0x24},   {u"Left", 0x25},   {u"Up", 0x26},     {u"Right", 0x27},
        {u"Down", 0x28},   {u"Ins", 0x2D},    {u"Del", 0x2E},    {u"Backspace", 0x08},
        {u"Return", 0x0D}, {u"Escape", 0x1B}, {u"Insert", 0x2D}, {u"Delete", 0x2E},
};

struct tModifierName
{
    const char16_t* Name;
    tMOXShortCut Bit;
};
constexpr tModifierName kModifiers[] = {
        {u"Shift", MOXShortCutShift},
        {u"Ctrl", MOXShortCutCtrl},
        {u"Alt", MOXShortCutAlt},
};

char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool SameKeyName(std::u16string_view a, std::u16string_view b)
{
    // Also keeps the loop from reading past the end of the shorter name.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The key of a key name, 0 when it names none.
zel_uint16 KeyOf(std::u16string_view name)
{
    // Single characters come first, so "F" is the letter and not an unfinished function key. A
    // letter's key code is its uppercase ASCII code, a digit's its own.
    if (name.size() == 1) {
        const char16_t c = Lower(name[0]);
        if (c >= u'a' && c <= u'z') return zel_uint16(c - u'a' + 'A');
        if (c >= u'0' && c <= u'9') return zel_uint16(c);
    }
    // A name of two or three characters that starts with F is settled here and never reaches the
    // table, so a table entry of that shape would not be found.
    if (name.size() >= 2 && name.size() <= 3 && Lower(name[0]) == u'f') {
        int n = 0;
        for (size_t i = 1; i < name.size(); i++) {
            if (name[i] < u'0' || name[i] > u'9') return 0;
            n = n * 10 + (name[i] - u'0');
        }
        // "F5" gives 0x6F + 5 = 0x74. The test of name[1] refuses leading zeros, as in "F05".
        if (n >= 1 && n <= 24 && name[1] != u'0') return zel_uint16(0x6F + n);
        return 0;
    }
    for (const tKeyName& k : kKeyNames)
        if (SameKeyName(name, k.Name)) return k.Key;
    return 0;
}

std::u16string KeyText(zel_uint16 key)
{
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return std::u16string(1, char16_t(key));
    if (key >= 0x70 && key <= 0x87)
        return std::u16string(u"F").append(tZELString(zel_int(key - 0x6F)).c_str());
    for (const tKeyName& k : kKeyNames)
        if (k.Key == key) return k.Name;
    return {};
}

} // namespace

tMOXShortCut MOXTextToShortCut(const tZELString& text)
{
    const std::u16string_view all(text.c_str(), size_t(text.GetLen()));
    tMOXShortCut modifiers = 0;
    size_t pos = 0;
    // Modifiers end with '+'; the rest is the key ("Ctrl++" has none).
    while (pos < all.size()) {
        // "Ctrl+Shift+F5" takes two rounds, which leave pos at 11 and "F5" as the key. Spaces are
        // not skipped, so "Ctrl + A" fails on the name "Ctrl ".
        const size_t plus = all.find(u'+', pos);
        if (plus == std::u16string_view::npos || plus == pos) break;
        const std::u16string_view part = all.substr(pos, plus - pos);
        bool found = false;
        for (const tModifierName& m : kModifiers)
            if (SameKeyName(part, m.Name)) {
                modifiers |= m.Bit;
                found = true;
            }
        // The unknown part stays in the rest together with its '+', which no key name contains, so
        // the whole text gives 0.
        if (!found) break;
        pos = plus + 1;
    }
    const zel_uint16 key = KeyOf(all.substr(pos));
    // Modifiers without a key, as in "Ctrl+", give 0 and not the bare bits.
    return key ? tMOXShortCut(modifiers | key) : 0;
}

tZELString MOXShortCutToText(tMOXShortCut shortCut)
{
    if (!shortCut) return {};
    std::u16string text;
    // Names come out in table order, whatever order was read: "Ctrl+Shift+A" comes back as
    // "Shift+Ctrl+A".
    for (const tModifierName& m : kModifiers)
        if (shortCut & m.Bit) text.append(m.Name).append(u"+");
    const std::u16string key = KeyText(zel_uint16(shortCut & 0xFF));
    // A key code without a name gives an empty text, even when modifiers are set.
    if (key.empty()) return {};
    return tZELString((text + key).c_str());
}

tMOXShortCut MOXGetHotKeyOption(tMOXShortCut defaultShortCut, const zel_char* optionName,
                                const tMOXOptionReader& reader)
{
    tZELString value;
    if (!reader(optionName, value)) return defaultShortCut;
    // An option set to an empty value turns the shortcut off; only an option the reader does not
    // find gives the default.
    if (value.IsEmpty()) return 0;
    const tMOXShortCut shortCut = MOXTextToShortCut(value);
    if (!shortCut) MOXThrowExceptionMessage(MOXInvalidCommandLineParam, optionName, value);
    return shortCut;
}

tMOXShortCut MOXGetHotKeyOption(tMOXShortCut defaultShortCut, const zel_char* optionName)
{
    return MOXGetHotKeyOption(defaultShortCut, optionName,
                              [](const zel_char* name, tZELString& value) {
                                  return MOXGetCommandLine(name, &value);
                              });
}

} // namespace MOX
