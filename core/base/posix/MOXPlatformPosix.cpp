// Stand-ins of the platform services for the Linux build, where the host's
// portable parts are tested.

#include "core/base/MOXPlatform.h"

#include "core/base/MOXUtf8.h"
#include "core/base/posix/MOXPosixPath.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/utsname.h>
#include <unistd.h>

namespace MOX {

std::string MOXPosixPath(const ZEL::tZELString& path)
{
    // The call without a buffer only measures; its result sizes the string that the second call
    // fills.
    std::string utf8(static_cast<size_t>(MOXWideCharToUtf8String(path.c_str(), nullptr)), '\0');
    MOXWideCharToUtf8String(path.c_str(), utf8.data());
    for (char& c : utf8)
        if (c == '\\') c = '/';
    // A drive stands for the root: "c:\tmp" is /tmp, "c:" alone the root.
    const bool letter = !utf8.empty() && ((utf8[0] | 0x20) >= 'a' && (utf8[0] | 0x20) <= 'z');
    // Setting bit 0x20 folds the letter's case for the range test, so "C:" (0x43 becomes 0x63) is
    // taken like "c:".
    if (letter && utf8.size() >= 2 && utf8[1] == ':') {
        utf8.erase(0, 2);
        // A drive has no current folder of its own here: "c:tmp" becomes "/tmp" just as "c:\tmp"
        // does.
        if (utf8.empty() || utf8[0] != '/') utf8.insert(0, 1, '/');
    }
    return utf8;
}

ZEL::tZELString MOXFromPosixText(const char* text)
{
    const zel_int n = MOXUtf8ToWideCharString(text, nullptr);
    if (n <= 0) return {};
    ZEL::tZELString s;
    MOXUtf8ToWideCharString(text, s.AllocBuffer(static_cast<zel_uint>(n)));
    return s;
}

ZEL::tZELString MOXGetExecutablePath()
{
    char buffer[PATH_MAX + 1];
    // readlink writes no terminator, so it is given one byte less than the buffer holds and the
    // zero is added after the n bytes.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return {};
    buffer[n] = 0;
    return MOXFromPosixText(buffer);
}

std::vector<ZEL::tZELString> MOXGetProgramArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<ZEL::tZELString> args;
    size_t start = 0;
    bool first = true;
    // Each argument ends with a zero byte and the first is the program's own name, which is left
    // out. "prog\0-a\0\0" gives "-a" and an empty argument: the search starts at 0, 5 and 8, and
    // stops at 9.
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        if (!first) args.push_back(MOXFromPosixText(all.substr(start, end - start).c_str()));
        first = false;
        start = end + 1;
    }
    return args;
}

// Puts the current folder before a relative path and does no more: "." and ".." parts stay as they
// are. When the current folder cannot be read, the path comes back unchanged.
ZEL::tZELString MOXExpandFullPath(const ZEL::tZELString& path)
{
    const zel_char first = path.IsEmpty() ? 0 : path[0];
    if (first == u'/' || first == u'\\') return path;
    // A drive-letter path is absolute too.
    if (path.GetLen() >= 2 && path[1] == u':') return path;
    char cwd[PATH_MAX + 1];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    ZEL::tZELString full = MOXFromPosixText(cwd);
    // The root already ends in the delimiter; adding another would make "//name", which
    // MOXSystemPathToLocalName leaves as a network name.
    if (full.GetLastChar() != u'/') full += u'/';
    full += path;
    return full;
}

ZEL::tZELString MOXGetSpecialFolderPath(int folder)
{
    // The home folder stands for the documents; there is no other.
    const char* home = folder == MOX_FOLDER_PERSONAL ? std::getenv("HOME") : nullptr;
    return home ? MOXFromPosixText(home) : ZEL::tZELString();
}

bool MOXIsNT6OrLater()
{
    return false;
}

tMOXOSVersionInfo MOXGetOSVersionInfo()
{
    // No Windows family: the description says "Unknown" with the kernel's
    // version numbers.
    tMOXOSVersionInfo info;
    info.PlatformId = 3;
    utsname name{};
    // Reading stops at the first character that does not fit: "5.15.0-91-generic" gives 5, 15 and
    // 0. Numbers not reached keep the values they had in info.
    if (::uname(&name) == 0)
        std::sscanf(name.release, "%u.%u.%u", &info.MajorVersion, &info.MinorVersion,
                    &info.BuildNumber);
    return info;
}

zel_uint32 MOXGetSystemColor(zel_uint32)
{
    // No system colour scheme here.
    return 0;
}

bool MOXGetFileVersionOf(const ZEL::tZELString&, zel_int& major, zel_int& minor, zel_int& release,
                         zel_int& build)
{
    major = minor = release = build = 0;
    return false;
}

bool MOXGetLocalTime(std::time_t t, std::tm& out)
{
    return ::localtime_r(&t, &out) != nullptr;
}

ZEL::tZELString MOXFormatLongLocalDateTime(std::time_t t)
{
    std::tm tm;
    char buffer[80];
    // strftime returns 0 when the text does not fit, and the buffer's contents are then undefined,
    // so it must not be read.
    if (!MOXGetLocalTime(t, tm) || std::strftime(buffer, sizeof buffer, "%c", &tm) == 0) return {};
    return MOXFromPosixText(buffer);
}

} // namespace MOX
