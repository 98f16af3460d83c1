#include "core/msg/MOXVersion.h"

#include "core/base/MOXLog.h"
#include "core/base/MOXPlatform.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELVersion.h"

#include <cstdio>

namespace MOX {

using ZEL::tZELString;

namespace {

struct tVersionNumbers
{
    zel_int Major = 0, Minor = 0, Release = 0, Build = 0;
};

const tVersionNumbers& VersionNumbers()
{
    // Read once; a failed read leaves the numbers 0 and is not repeated.
    static const tVersionNumbers numbers = [] {
        tVersionNumbers n;
        if (!MOXGetFileVersionOf(MOXGetExecutablePath(), n.Major, n.Minor, n.Release, n.Build))
            n = tVersionNumbers();
        return n;
    }();
    return numbers;
}

tZELString ZELVersionString()
{
    char text[40];
    std::snprintf(text, sizeof text, "%d.%d.%d", ZEL::ZELVersionMajor, ZEL::ZELVersionMinor,
                  ZEL::ZELVersionRelease);
    return tZELString(text);
}

} // namespace

void MOXGetSystemVersion(zel_int& major, zel_int& minor, zel_int& release, zel_int& build)
{
    const tVersionNumbers& n = VersionNumbers();
    major = n.Major;
    minor = n.Minor;
    release = n.Release;
    build = n.Build;
}

void MOXGetZELVersion(zel_int& major, zel_int& minor, zel_int& release)
{
    major = ZEL::ZELVersionMajor;
    minor = ZEL::ZELVersionMinor;
    release = ZEL::ZELVersionRelease;
}

tZELString MOXGetVersionString()
{
    const tVersionNumbers& n = VersionNumbers();
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", n.Major, n.Minor, n.Release, n.Build);
    return tZELString(text);
}

tZELString MOXGetVersionInformation()
{
    return MOXFormatMessage(MOXVersionInformation, MOXGetVersionString(), ZELVersionString());
}

tZELString MOXGetAboutString()
{
    return MOXFormatMessage(MOXAboutString, MOXGetVersionString(), ZELVersionString()) +
           MOXGetImportantLog();
}

} // namespace MOX
