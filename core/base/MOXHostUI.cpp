#include "core/base/MOXHostUI.h"

namespace MOX {

namespace {

tMOXNoHostUI gNoHostUI;
iMOXHostUI* gHostUI = &gNoHostUI;
bool gSystemUninitDone = false;

} // namespace

void MOXSetHostUI(iMOXHostUI* ui)
{
    gHostUI = ui ? ui : &gNoHostUI;
}

iMOXHostUI& MOXGetHostUI()
{
    return *gHostUI;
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
