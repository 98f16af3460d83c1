// Reading one line of an options description (see MOXOptionTable.h for the
// line's form), as the settings dialog builds its tree from it. Lines that do
// not follow the form are still read: missing pieces are empty, and only a
// non-empty type word other than "select" and "string(" is an error, which the
// dialog reports when the option is chosen.
//
// The text is UTF-16, so a separator is always a whole character: the trail
// byte of a double-byte character can never split a piece.

#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace MOX {

enum class tMOXOptionDescType
{
    None,    // no type: the option shows its description only
    Select,  // "select," and items
    String,  // "string(n)" and a default
    Unknown, // any other type word
};

// One item of a "select" list, or the default item of any type.
struct tMOXOptionDescItem
{
    std::u16string Value;   // before the ';', without a leading '*'
    std::u16string Caption; // after the ';'; the value when there is none
    std::u16string Display; // "caption / value", or the item as written
};

struct tMOXOptionDescLine
{
    bool HasCategory = false; // false: the option sits at the tree's top level
    std::u16string Category;
    std::u16string Caption;
    std::u16string Description; // up to its first ';'; "[cr]" breaks its lines
    std::u16string Key;
    std::u16string Type; // the third field as written
    std::u16string TypeWord;
    tMOXOptionDescType Kind = tMOXOptionDescType::None;
    int MaxLength = 0; // "string(n)": n
    std::vector<tMOXOptionDescItem> Items;
    bool HasDefault = false; // the last item marked '*' wins
    tMOXOptionDescItem Default;
};

tMOXOptionDescLine MOXReadOptionDescLine(const std::u16string& line);

// An item without its leading '*', split at its first ';'.
tMOXOptionDescItem MOXReadOptionDescItem(const std::u16string& item);

// A plug-in module tells that it exports GetOptionDesc by the 16 bytes
// "(--has-option--)" lying wholly within its first 2048 bytes.
inline constexpr size_t kMOXHasOptionMarkerWindow = 2048;
bool MOXHasOptionMarker(const char* head, size_t size);

} // namespace MOX
