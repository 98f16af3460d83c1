// One layer of option values, as the settings dialog keeps each source of
// options: the user's option file (".cfu"), the option file beside the
// program (".cf"), the program file's option area and the defaults of the
// options description. Layers are chained from the most specific source
// down, so that a lookup falls through to the layers below and only the
// values that differ from them are written back.
//
// A layer is a list of lines "name=escaped value" (MOXOptionText.h) in the
// order they were loaded or added; a line's name is the text before its first
// '=' (empty without one).
//
// An option file is narrow text: a fixed header of eleven comment lines
// ended by LF, then one line per stored option ended by CR LF, without a
// byte-order mark or a trailing empty line. On reading, a line ends at CR,
// LF or CR LF, and a line whose first character is ';' is a comment.

#pragma once

#include "script/runtime/ZELString.h"

#include <string>
#include <string_view>
#include <vector>

namespace MOX {

// The header an option file begins with (649 bytes).
extern const char kMOXOptionFileHeader[];

class tMOXLayeredOption
{
public:
    tMOXLayeredOption() = default;
    virtual ~tMOXLayeredOption() = default;
    tMOXLayeredOption(const tMOXLayeredOption&) = delete;
    tMOXLayeredOption& operator=(const tMOXLayeredOption&) = delete;

    // The next lower layer (not owned); null for the lowest.
    tMOXLayeredOption* Parent = nullptr;

    void Clear() { Lines.clear(); }
    // The lines of the text (no comments dropped).
    void SetText(std::u16string_view text);
    // The file's lines without its comments; raises the file errors.
    void LoadFromFile(const ZEL::tZELString& path);
    // The same for a file's text.
    void LoadFromFileText(std::u16string_view text);
    // The header and GetWriteText; raises the file errors (an option file that
    // cannot be made is left as it was).
    void SaveToFile(const ZEL::tZELString& path) const;
    // The lines whose value the layers below do not have (a different value,
    // or none), each as stored and ended by CR LF.
    std::u16string GetWriteText() const;

    // The unescaped value of the first line named exactly so, in this layer or
    // the nearest layer below that has one.
    [[nodiscard]] bool GetValue(std::u16string_view name, std::u16string& value) const;
    // Stores the escaped value in the first line whose name equals the name
    // ignoring ASCII letter case (the line takes the name as given), or in a
    // new last line.
    void SetValue(std::u16string_view name, std::u16string_view value);
    // The names of this layer and all below, sorted ignoring ASCII letter case,
    // each once (the first one met, from this layer down).
    void GetNames(std::vector<std::u16string>& names) const;

    const std::vector<std::u16string>& GetLines() const { return Lines; }

private:
    void AddNamesTo(std::vector<std::u16string>& names) const;

    std::vector<std::u16string> Lines;
};

// A line's name: the text before its first '='.
std::u16string_view MOXOptionLineName(std::u16string_view line);
// Whether two names are equal ignoring ASCII letter case.
bool MOXSameOptionName(std::u16string_view a, std::u16string_view b);

} // namespace MOX
