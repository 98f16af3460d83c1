// The few services of the operating system that the host's portable parts
// need: the program's own file and arguments, path expansion, the user's shell
// folders, the system version and local time. Windows builds implement them
// with the system's calls (win32/); the Linux build has stand-ins good enough
// for tests (posix/), which take '/' and '\' alike as folder delimiters.

#pragma once

#include "script/runtime/ZELString.h"

#include <ctime>
#include <vector>

namespace MOX {

// The full path of the program's own file.
ZEL::tZELString MOXGetExecutablePath();

// The program's arguments from the first on (the program itself left out).
std::vector<ZEL::tZELString> MOXGetProgramArguments();

// A full path: a relative path is taken against the current folder, and a
// path on a mapped network drive becomes its network name. The text is
// returned unchanged when it cannot be expanded.
ZEL::tZELString MOXExpandFullPath(const ZEL::tZELString& path);

// Shell special folders by the system's numbers.
enum : int
{
    MOX_FOLDER_PERSONAL = 5, // the user's documents
    MOX_FOLDER_APPDATA = 26, // the user's application data
};
// The path of a shell special folder, without creating it; empty when the
// system has none.
ZEL::tZELString MOXGetSpecialFolderPath(int folder);
// The user's documents folder, else the application-data folder; empty when
// the system has neither (MOXSpecialFolders.cpp).
ZEL::tZELString MOXGetPersonalPath();
// The user's application-data folder; empty when the system has none.
ZEL::tZELString MOXGetAppDataPath();

// Whether the system is of the NT family with a major version of 6 or more.
bool MOXIsNT6OrLater();

// The system's version record: the numbers, the platform (0 Win32s, 1 the
// Windows 95 family, 2 the NT family) and the service-pack text.
struct tMOXOSVersionInfo
{
    zel_uint32 MajorVersion = 0;
    zel_uint32 MinorVersion = 0;
    zel_uint32 BuildNumber = 0;
    zel_uint32 PlatformId = 0;
    ZEL::tZELString ServicePack;
};
tMOXOSVersionInfo MOXGetOSVersionInfo();

// A system colour as a COLORREF (red in the low byte); 0 for an unknown index.
zel_uint32 MOXGetSystemColor(zel_uint32 index);

// The four numbers of a file's version resource (file version: major and
// minor from its high 32 bits, release and build from its low ones); false,
// and all four 0, when the file has none.
bool MOXGetFileVersionOf(const ZEL::tZELString& path, zel_int& major, zel_int& minor,
                         zel_int& release, zel_int& build);

// The broken-down local time of a calendar time; false when it has none.
[[nodiscard]] bool MOXGetLocalTime(std::time_t t, std::tm& out);

// The locale's long date and time of a calendar time (empty when it has no
// local form).
ZEL::tZELString MOXFormatLongLocalDateTime(std::time_t t);

} // namespace MOX
