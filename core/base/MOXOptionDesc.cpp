/*
 * Splits a line of an options description into its parts and looks for the marker of modules that
 * offer one. A line is cut at '|' into title, key and type; the title is cut again at ';' and ':',
 * the type at ',', and each piece after the type word goes through MOXReadOptionDescItem. The
 * first piece of every split is used unchecked, so MOXSplitString has to answer at least one piece
 * even for empty text.
 */
#include "core/base/MOXOptionDesc.h"

#include "core/base/MOXOptionText.h"

#include <algorithm>
#include <cstring>

namespace MOX {

tMOXOptionDescItem MOXReadOptionDescItem(const std::u16string& item)
{
    const std::u16string_view text =
            !item.empty() && item[0] == u'*' ? std::u16string_view(item).substr(1) : item;
    const std::vector<std::u16string> parts = MOXSplitString(text, u";");
    tMOXOptionDescItem out;
    out.Value = parts[0];
    // "*a;Full" gives value "a", caption "Full" and display "Full / a"; a plain "*a" keeps its '*'
    // in the display only.
    if (parts.size() >= 2) {
        out.Caption = parts[1];
        out.Display = out.Caption + u" / " + out.Value;
    } else {
        out.Caption = out.Value;
        out.Display = item;
    }
    return out;
}

tMOXOptionDescLine MOXReadOptionDescLine(const std::u16string& line)
{
    tMOXOptionDescLine out;
    const std::vector<std::u16string> fields = MOXSplitString(line, u"|");
    if (fields.size() >= 2) out.Key = fields[1];
    if (fields.size() >= 3) out.Type = fields[2];

    const std::vector<std::u16string> head = MOXSplitString(fields[0], u";");
    if (head.size() >= 2) out.Description = head[1];
    // "Screen:Mode;Help" gives category "Screen", caption "Mode" and description "Help".
    const std::vector<std::u16string> title = MOXSplitString(head[0], u":");
    if (title.size() >= 2) {
        out.HasCategory = true;
        out.Category = title[0];
        out.Caption = title[1];
    } else {
        out.Caption = head[0];
    }

    const std::vector<std::u16string> type = MOXSplitString(out.Type, u",");
    out.TypeWord = type[0];
    if (out.TypeWord.empty()) {
        out.Kind = tMOXOptionDescType::None;
    } else if (out.TypeWord == u"select") {
        out.Kind = tMOXOptionDescType::Select;
    } else if (out.TypeWord.compare(0, 7, u"string(") == 0) {
        // "string(12)" gives 12 and "string()" gives 0. Digits stop counting from 100000000 on, so
        // the value stays below 1000000000 and cannot overflow an int.
        out.Kind = tMOXOptionDescType::String;
        // Digits up to the first other character; saturated far beyond any
        // length an edit field takes.
        for (size_t i = 7;
             i < out.TypeWord.size() && out.TypeWord[i] >= u'0' && out.TypeWord[i] <= u'9'; ++i)
            out.MaxLength = out.MaxLength >= 100000000
                                    ? out.MaxLength
                                    : out.MaxLength * 10 + (out.TypeWord[i] - u'0');
    } else {
        out.Kind = tMOXOptionDescType::Unknown;
    }

    for (size_t i = 1; i < type.size(); ++i) {
        tMOXOptionDescItem item = MOXReadOptionDescItem(type[i]);
        // The mark is looked up in the raw piece, since the item has already lost it. Default is a
        // copy, made before the item is moved into the list.
        if (!type[i].empty() && type[i][0] == u'*') {
            out.HasDefault = true;
            out.Default = item;
        }
        if (out.Kind == tMOXOptionDescType::Select) out.Items.push_back(std::move(item));
    }
    return out;
}

bool MOXHasOptionMarker(const char* head, size_t size)
{
    // Kept with a blank for its '(' so that this program does not carry the
    // marker itself.
    char marker[] = " --has-option--)";
    marker[0] = '(';
    const size_t length = sizeof marker - 1;
    size = std::min(size, kMOXHasOptionMarkerWindow);
    // Testing size first keeps the unsigned subtraction from wrapping on short input. In a full
    // window the last start tried is 2048 - 16 = 2032.
    for (size_t at = 0; size >= length && at <= size - length; ++at)
        if (head[at] == '(' && std::memcmp(head + at, marker, length) == 0) return true;
    return false;
}

} // namespace MOX
