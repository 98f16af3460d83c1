// The small text routines of the option files and the options description:
// the escaped value form, splitting at a delimiter and replacing all
// occurrences. Texts are UTF-16 throughout; the code page only matters where
// a file's bytes are read or written.
//
// The escaped form of a value, as option files, the program file's option
// area and the settings dialog's layers keep it:
//   ""                         the empty value
//   "\x61\x62\x3042"           a double quote, "\x" and the upper-case hex
//                              digits of each UTF-16 unit (no leading zeros),
//                              a double quote
// A value that does not begin with a double quote is taken as written, so
// hand-written files with plain values still work.

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace MOX {

// 0-9 for '0'-'9', 10-15 for 'a'-'f' and 'A'-'F', -1 for anything else.
int MOXHexDigitValue(char16_t c);

std::u16string MOXEscapeOptionValue(std::u16string_view value);
// Reads "\x" escapes after the opening quote until a character that does not
// start one; each escape's digits accumulate in 16 bits (more than four keep
// the low 16 bits) and a zero unit adds nothing. Malformed text ends the
// value there without an error.
std::u16string MOXUnescapeOptionValue(std::u16string_view escaped);

// The pieces between the delimiters: n delimiters give n + 1 pieces, the
// last one even when empty; an empty delimiter gives the whole text.
std::vector<std::u16string> MOXSplitString(std::u16string_view text, std::u16string_view delimiter);
void MOXSplitString(std::u16string_view text, std::u16string_view delimiter,
                    std::vector<std::u16string>& out);

// The lines of a text: a line ends at CR, LF or CR LF, and a last line
// without its end counts.
std::vector<std::u16string> MOXSplitTextLines(std::u16string_view text);

// Every occurrence replaced, searching on behind each inserted text (so a
// replacement that holds the searched text is not replaced again). An empty
// searched text would match everywhere: the text comes back unchanged.
std::u16string MOXStringReplaceAll(std::u16string_view text, std::u16string_view from,
                                   std::u16string_view to);

} // namespace MOX
