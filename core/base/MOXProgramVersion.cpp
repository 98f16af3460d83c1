/*
 * Serves the numbers and texts of the program's version from one copy, read at the first request
 * and reused by the later ones.
 */
#include "core/base/MOXProgramVersion.h"

#include "core/base/MOXLog.h"
#include "core/base/MOXPlatform.h"

namespace MOX {

using ZEL::tZELString;

namespace {

const tMOXVersionNumbers& VersionNumbers()
{
    // Read once; a failed read leaves the numbers 0 and is not repeated.
    static const tMOXVersionNumbers numbers = [] {
        tMOXVersionNumbers n;
        // A failed read resets the whole record, so no partly filled numbers can show.
        if (!MOXGetFileVersionOf(MOXGetExecutablePath(), n.Major, n.Minor, n.Release, n.Build))
            n = tMOXVersionNumbers();
        return n;
    }();
    return numbers;
}

} // namespace

void MOXGetSystemVersion(zel_int& major, zel_int& minor, zel_int& release, zel_int& build)
{
    const tMOXVersionNumbers& n = VersionNumbers();
    major = n.Major;
    minor = n.Minor;
    release = n.Release;
    build = n.Build;
}

tZELString MOXGetVersionString()
{
    return MOXFormatVersionString(VersionNumbers());
}

tZELString MOXGetVersionInformation()
{
    return MOXFormatVersionInformation(VersionNumbers());
}

tZELString MOXGetAboutString()
{
    // Only the numbers are kept; the important log is fetched anew at each call.
    return MOXFormatAboutString(VersionNumbers(), MOXGetImportantLog());
}

} // namespace MOX
