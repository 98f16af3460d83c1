/*
 * Turns the rows of MOXOptionTable.inc into one constant array and makes the option texts for the
 * settings dialog from it. The same include also produces the tMOXOption enumerators, so an
 * option's id doubles as the index of its row. Lookups by id therefore go straight to the row,
 * while the description and the hidden names walk the array in order. The array is fixed at
 * compile time, so the functions can be called in any order.
 */
#include "core/base/MOXOptionTable.h"

#include <string_view>

namespace MOX {

using ZEL::tZELString;

namespace {

// The categories of the description, by the names the table uses.
constexpr const zel_char* System = u"システム全般";
constexpr const zel_char* Input = u"入力";
constexpr const zel_char* Sound = u"サウンド";
constexpr const zel_char* Graphics = u"グラフィック";
constexpr const zel_char* CPU = u"CPU 機能";
constexpr const zel_char* Debug = u"デバッグ";
constexpr const zel_char* HotKey = u"ホットキー";
constexpr const zel_char* Compat = u"システム互換性";
constexpr const zel_char* None = nullptr;

constexpr tMOXOptionKind Select = tMOXOptionKind::Select;
constexpr tMOXOptionKind String = tMOXOptionKind::String;
constexpr tMOXOptionKind Switch = tMOXOptionKind::Switch;
constexpr tMOXOptionKind Raw = tMOXOptionKind::Raw;

constexpr tMOXOptionInfo kOptions[] = {
#define MOX_OPTION(id, name, category, kind, caption, values, defaultValue, help)                  \
    {tMOXOption::id, name, category, kind, caption, values, defaultValue, help, false},
#define MOX_HIDDEN_OPTION(id, name, category, kind, caption, values, defaultValue, help)           \
    {tMOXOption::id, name, category, kind, caption, values, defaultValue, help, true},
#include "core/base/MOXOptionTable.inc"
#undef MOX_HIDDEN_OPTION
#undef MOX_OPTION
};

// MOXGetOptionInfo indexes without searching, so row i must carry id i; otherwise a lookup would
// return another option's row. The assert below turns a mismatch into a build error.
constexpr bool RowsInIdOrder()
{
    for (size_t i = 0; i < std::size(kOptions); ++i)
        if (static_cast<size_t>(kOptions[i].Id) != i) return false;
    return true;
}
static_assert(RowsInIdOrder());

// The select items with the default's value marked: "a;A,*b;B".
void AppendSelectItems(std::u16string& out, std::u16string_view values,
                       std::u16string_view defaultValue)
{
    size_t start = 0;
    // The "<=" lets an empty piece count as an item: an empty list still appends one comma.
    while (start <= values.size()) {
        size_t end = values.find(u',', start);
        if (end == std::u16string_view::npos) end = values.size();
        const std::u16string_view item = values.substr(start, end - start);
        // An item without ';' is its own value, because substr then takes the whole item.
        const std::u16string_view value = item.substr(0, item.find(u';'));
        out += u',';
        if (value == defaultValue) out += u'*';
        out += item;
        start = end + 1;
    }
}

} // namespace

std::span<const tMOXOptionInfo> MOXGetOptionTable()
{
    return kOptions;
}

const tMOXOptionInfo& MOXGetOptionInfo(tMOXOption option)
{
    // The index is not checked: the id must be one of the table's enumerators.
    return kOptions[static_cast<size_t>(option)];
}

const zel_char* MOXOptionName(tMOXOption option)
{
    return MOXGetOptionInfo(option).Name;
}

tZELString MOXDescribeOption(const tMOXOptionInfo& info)
{
    if (!info.Category) return {};
    std::u16string line = info.Category;
    line += u':';
    line += info.Caption;
    line += u';';
    line += info.Help;
    line += u'|';
    // Skips the dash, so "-memusage" is described as "memusage".
    line += info.Name + 1;
    line += u'|';
    if (info.Kind == tMOXOptionKind::Select) {
        line += u"select";
        AppendSelectItems(line, info.Values, info.Default);
    } else {
        // For the other kinds Values holds what goes between the parentheses: "8" with default "x"
        // gives "string(8),*x".
        line += u"string(";
        line += info.Values;
        line += u"),*";
        line += info.Default;
    }
    return tZELString(line.c_str(), static_cast<int>(line.size()));
}

void MOXGetOptionsDesc(tZELString& desc)
{
    std::u16string text;
    for (const tMOXOptionInfo& info : kOptions) {
        // Without this test an undescribed row would add a bare LF, since its description is
        // empty.
        if (!info.Category) continue;
        const tZELString line = MOXDescribeOption(info);
        text.append(line.c_str(), static_cast<size_t>(line.GetLen()));
        text += u'\n';
    }
    desc = tZELString(text.c_str(), static_cast<int>(text.size()));
}

tZELString MOXGetHiddenOptionNames()
{
    std::u16string names;
    for (const tMOXOptionInfo& info : kOptions) {
        if (!info.Hidden) continue;
        if (!names.empty()) names += u',';
        names += info.Name + 1;
    }
    return tZELString(names.c_str(), static_cast<int>(names.size()));
}

tZELString MOXGetOptionsDesc()
{
    tZELString desc;
    MOXGetOptionsDesc(desc);
    return desc;
}

} // namespace MOX
