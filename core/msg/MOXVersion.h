// The program's version texts, formed from the four numbers of its version
// resource, which the caller reads (MOXProgramVersion.h); the script
// language's version is the engine's own.

#pragma once

#include "script/runtime/ZELString.h"

namespace MOX {

struct tMOXVersionNumbers
{
    zel_int Major = 0, Minor = 0, Release = 0, Build = 0;
};

void MOXGetZELVersion(zel_int& major, zel_int& minor, zel_int& release);
// "major.minor.release.build".
ZEL::tZELString MOXFormatVersionString(const tMOXVersionNumbers& numbers);
// The one-line version text (MOXVersionInformation).
ZEL::tZELString MOXFormatVersionInformation(const tMOXVersionNumbers& numbers);
// The about text (MOXAboutString) followed by the log text given.
ZEL::tZELString MOXFormatAboutString(const tMOXVersionNumbers& numbers, const ZEL::tZELString& log);

} // namespace MOX
