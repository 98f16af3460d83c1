// The table of the program's options (MOXOptionTable.inc): every option the
// program reads, with what the settings dialog shows of it. Code reads an
// option through its row (MOXGetCommandLine with a tMOXOption, MOXOptions.h)
// instead of spelling its name, and the options description that the
// settings dialog receives is made from the same rows.
//
// The options description: one line per described option, each ended by a
// single LF, in the table's order:
//   category ":" caption ";" help "|" key "|" type
// where the key is the name without its dash and the type is either
//   "select," items      each item "value;caption", the default's value
//                        marked with a leading '*'
//   "string(" n ")," "*" default
// e.g. "システム全般:メモリ使用量;...|memusage|select,*normal;通常,low;低い".

#pragma once

#include "script/runtime/ZELString.h"

#include <span>

namespace MOX {

enum class tMOXOption : int
{
#define MOX_OPTION(id, name, category, kind, caption, values, defaultValue, help) id,
#define MOX_HIDDEN_OPTION MOX_OPTION
#include "core/base/MOXOptionTable.inc"
#undef MOX_HIDDEN_OPTION
#undef MOX_OPTION
};

enum class tMOXOptionKind
{
    Select,
    String,
    Switch,
    Raw,
};

struct tMOXOptionInfo
{
    tMOXOption Id;
    const zel_char* Name;     // with its dash
    const zel_char* Category; // null: not in the description
    tMOXOptionKind Kind;
    const zel_char* Caption;
    const zel_char* Values;
    const zel_char* Default;
    const zel_char* Help;
    bool Hidden; // left out of the settings dialog
};

// Every row, in the table's order.
std::span<const tMOXOptionInfo> MOXGetOptionTable();
const tMOXOptionInfo& MOXGetOptionInfo(tMOXOption option);
// The option's name with its dash ("-forcelog").
const zel_char* MOXOptionName(tMOXOption option);

// The description line of a described option (without its LF).
ZEL::tZELString MOXDescribeOption(const tMOXOptionInfo& info);
// The whole options description: every described option's line and a LF.
void MOXGetOptionsDesc(ZEL::tZELString& desc);
ZEL::tZELString MOXGetOptionsDesc();
// The keys of the hidden rows, in the table's order, joined by ',' (text 1
// of the program file's option area).
ZEL::tZELString MOXGetHiddenOptionNames();

} // namespace MOX
