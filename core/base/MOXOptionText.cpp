/*
 * Converts option values to and from their quoted hex form, and splits and replaces in UTF-16
 * text. Escaping and unescaping undo each other except for zero units, which reading drops. The
 * routines share no state.
 */
#include "core/base/MOXOptionText.h"

#include <cstdio>

namespace MOX {

int MOXHexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

std::u16string MOXEscapeOptionValue(std::u16string_view value)
{
    if (value.empty()) return u"\"\"";
    std::u16string out = u"\"";
    for (const char16_t unit : value) {
        // A 16-bit unit needs at most four digits, so they fit with the terminator.
        char digits[8];
        const int n = std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(unit));
        // Every unit is escaped, even plain letters, so a digit run always ends at a backslash or
        // the closing quote and cannot swallow the next character.
        out += u"\\x";
        out.append(digits, digits + n);
    }
    out += u'"';
    return out;
}

std::u16string MOXUnescapeOptionValue(std::u16string_view escaped)
{
    if (escaped.empty() || escaped[0] != u'"') return std::u16string(escaped);
    std::u16string out;
    size_t at = 1;
    while (at + 1 < escaped.size() && escaped[at] == u'\\' && escaped[at + 1] == u'x') {
        at += 2;
        char16_t unit = 0;
        // Takes as many digits as follow: "3042" grows through 0x3, 0x30 and 0x304 to 0x3042.
        for (int digit; at < escaped.size() && (digit = MOXHexDigitValue(escaped[at])) >= 0; ++at)
            unit = static_cast<char16_t>(unit * 16 + digit);
        if (unit != 0) out += unit;
    }
    return out;
}

void MOXSplitString(std::u16string_view text, std::u16string_view delimiter,
                    std::vector<std::u16string>& out)
{
    // Cleared before the text is read, so the text must not be a view into one of these strings.
    out.clear();
    if (!delimiter.empty()) {
        // Neighbouring delimiters give empty pieces: "a||b" split at "|" gives "a", "" and "b".
        for (size_t at; (at = text.find(delimiter)) != std::u16string_view::npos;) {
            out.emplace_back(text.substr(0, at));
            text.remove_prefix(at + delimiter.size());
        }
    }
    out.emplace_back(text);
}

std::vector<std::u16string> MOXSplitString(std::u16string_view text, std::u16string_view delimiter)
{
    std::vector<std::u16string> out;
    MOXSplitString(text, delimiter, out);
    return out;
}

std::vector<std::u16string> MOXSplitTextLines(std::u16string_view text)
{
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        // Steps over the LF of a CR LF pair, which would otherwise count as an extra empty line.
        if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n') ++end;
        start = end + 1;
    }
    return lines;
}

std::u16string MOXStringReplaceAll(std::u16string_view text, std::u16string_view from,
                                   std::u16string_view to)
{
    std::u16string out(text);
    if (from.empty()) return out;
    for (size_t at = out.find(from); at != std::u16string::npos;
         at = out.find(from, at + to.size()))
        out.replace(at, from.size(), to);
    return out;
}

} // namespace MOX
