/*
 * Forms the version texts in two steps: numbers are printed into dotted strings, and these are put
 * into the message holders' texts by MOXFormatMessage. The program's numbers come from the caller,
 * while the script language's come from the engine's constants. No state is kept, but the holders
 * must already be constructed, so the two message functions are not for use by earlier start-up
 * code.
 */
#include "core/msg/MOXVersion.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELVersion.h"

#include <cstdio>

namespace MOX {

using ZEL::tZELString;

namespace {

tZELString ZELVersionString()
{
    // Room for the longest case with 32-bit numbers: three of up to 11 characters, two dots and
    // the terminator make 36.
    char text[40];
    std::snprintf(text, sizeof text, "%d.%d.%d", ZEL::ZELVersionMajor, ZEL::ZELVersionMinor,
                  ZEL::ZELVersionRelease);
    return tZELString(text);
}

} // namespace

void MOXGetZELVersion(zel_int& major, zel_int& minor, zel_int& release)
{
    major = ZEL::ZELVersionMajor;
    minor = ZEL::ZELVersionMinor;
    release = ZEL::ZELVersionRelease;
}

tZELString MOXFormatVersionString(const tMOXVersionNumbers& n)
{
    // Four numbers of up to 11 characters, three dots and the terminator come to exactly 48, so a
    // fifth part or a longer separator needs a larger buffer; snprintf would otherwise cut the
    // text short.
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", n.Major, n.Minor, n.Release, n.Build);
    return tZELString(text);
}

tZELString MOXFormatVersionInformation(const tMOXVersionNumbers& numbers)
{
    // The order of the arguments decides which version goes where: the first fills %1, the
    // program's place, and the second fills %2, the script language's.
    return MOXFormatMessage(MOXVersionInformation, MOXFormatVersionString(numbers),
                            ZELVersionString());
}

tZELString MOXFormatAboutString(const tMOXVersionNumbers& numbers, const tZELString& log)
{
    // The log is joined on after formatting, not passed as an argument, so percent signs in it are
    // kept exactly: a "%1" or "%%" in a log line appears unchanged.
    return MOXFormatMessage(MOXAboutString, MOXFormatVersionString(numbers), ZELVersionString()) +
           log;
}

} // namespace MOX
