// The program's version texts. The four numbers come from the version
// resource of the program's own file, read once on first use (0.0.0.0 when it
// has none); the script language's version is the engine's own.

#pragma once

#include "script/runtime/ZELString.h"

namespace MOX {

void MOXGetSystemVersion(zel_int& major, zel_int& minor, zel_int& release, zel_int& build);
void MOXGetZELVersion(zel_int& major, zel_int& minor, zel_int& release);
// "major.minor.release.build".
ZEL::tZELString MOXGetVersionString();
// The one-line version text (MOXVersionInformation).
ZEL::tZELString MOXGetVersionInformation();
// The about text (MOXAboutString) followed by the important log.
ZEL::tZELString MOXGetAboutString();

} // namespace MOX
