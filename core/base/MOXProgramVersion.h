// The program's version: the four numbers of the version resource of its own
// file, read once on first use (0.0.0.0 when it has none), and the texts
// made of them (MOXVersion.h).

#pragma once

#include "core/msg/MOXVersion.h"

namespace MOX {

void MOXGetSystemVersion(zel_int& major, zel_int& minor, zel_int& release, zel_int& build);
// "major.minor.release.build".
ZEL::tZELString MOXGetVersionString();
// The one-line version text (MOXVersionInformation).
ZEL::tZELString MOXGetVersionInformation();
// The about text (MOXAboutString) followed by the important log.
ZEL::tZELString MOXGetAboutString();

} // namespace MOX
