/*
 * Keeps the installed screen and the uninitialisation flag in unlocked file-local variables, which
 * the functions swap, copy or read.
 */
#include "core/base/MOXHostUI.h"

#include <utility>

namespace MOX {

namespace {

tMOXNoHostUI gNoHostUI;
tMOXHostUIOverrides gHostUI;
bool gSystemUninitDone = false;

} // namespace

tMOXHostUIOverrides MOXExchangeOverrides(tMOXHostUIOverrides overrides)
{
    return std::exchange(gHostUI, overrides);
}

void MOXGetOverrides(tMOXHostUIOverrides& record)
{
    record = gHostUI;
}

iMOXHostUI& MOXGetHostUI()
{
    // Chosen anew at each call, so a reference kept across MOXExchangeOverrides still names the
    // earlier screen.
    return gHostUI.UI ? *gHostUI.UI : gNoHostUI;
}

void MOXSetSystemUninitDone(bool done)
{
    gSystemUninitDone = done;
}

bool MOXGetSystemUninitDone()
{
    return gSystemUninitDone;
}

} // namespace MOX
