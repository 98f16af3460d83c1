// The drawer types of the pass-through device (PassThroughDrawDevice.h) as
// one table, MOXDrawerTypes.inc: the enumeration, the "-dbstyle" values, the
// benchmark's candidates, the script class's constants and the platform's
// factory are all read from its rows, so that a new drawer is one row and
// the file of its class.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <cstddef>

namespace MOX {

// The drawer types, the script class's dt... members.
enum tMOXDrawerType : zel_uint8
{
    dtNone = 0,
#define MOX_DRAWER(constant, type, option, name, rank, preference, drawer) constant = type,
#include "core/visual/MOXDrawerTypes.inc"
#undef MOX_DRAWER
};

// How a drawer's benchmark score counts (the rows' preference).
enum class tMOXDrawerPreference : zel_uint8
{
    Scored,
    Fallback,
    NotFromVista,
};

// The portable part of a row.
struct tMOXDrawerRow
{
    tMOXDrawerType Type;
    // The enumerator's name, as the script class's member.
    const zel_char* Constant;
    const zel_char* Option;
    const zel_char* Name;
    zel_int Rank;
    tMOXDrawerPreference Preference;
};

inline constexpr tMOXDrawerRow kMOXDrawerRows[] = {
#define MOX_DRAWER(constant, type, option, name, rank, preference, drawer)                         \
    {constant, u"" #constant, option, name, rank, tMOXDrawerPreference::preference},
#include "core/visual/MOXDrawerTypes.inc"
#undef MOX_DRAWER
};

// Stands in a row for a drawer that this build cannot make yet.
class tMOXNoDrawer;

} // namespace MOX
