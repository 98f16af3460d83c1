/*
 * Asks Windows about the process and the machine: program path and arguments, full paths, special
 * folders, versions, colours and local time. No state is kept between calls. Paths go in through
 * MOXWide and come back through MOXFromWide as the same code units. Failure shows in what the
 * caller gets back: an empty string or list, false, a record left at its defaults or, when a path
 * is expanded, the best form reached so far.
 */
#include "core/base/MOXPlatform.h"

#include "core/base/win32/MOXWideText.h"
#include "core/base/win32/MOXWindowsVersion.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <winnetwk.h>

#include <cwchar>
#include <memory>

namespace MOX {

ZEL::tZELString MOXGetExecutablePath()
{
    // Long paths: grow the buffer until the name fits.
    for (DWORD size = MAX_PATH + 1; size <= 0x8000; size *= 2) {
        std::unique_ptr<wchar_t[]> buffer(new wchar_t[size]);
        const DWORD n = GetModuleFileNameW(nullptr, buffer.get(), size);
        if (n == 0) return {};
        // A name that does not fit is cut and n equals size, so only n < size proves it whole. The
        // buffer grows 261, 522, 1044 and so on.
        if (n < size) return MOXFromWide(buffer.get(), n);
    }
    return {};
}

std::vector<ZEL::tZELString> MOXGetProgramArguments()
{
    std::vector<ZEL::tZELString> args;
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list) return args;
    for (int i = 1; i < count; ++i)
        args.push_back(MOXFromWide(list[i]));
    // The array and its texts are one block, so a single LocalFree releases both.
    LocalFree(list);
    return args;
}

ZEL::tZELString MOXExpandFullPath(const ZEL::tZELString& path)
{
    if (path.IsEmpty()) return path;
    const DWORD need = GetFullPathNameW(MOXWide(path), 0, nullptr, nullptr);
    if (need == 0) return path;
    std::unique_ptr<wchar_t[]> full(new wchar_t[need]);
    // The first call counts the terminator, this one does not: C:\a needs 5 and gives 4. So n >=
    // need means the path grew in between.
    const DWORD n = GetFullPathNameW(MOXWide(path), need, full.get(), nullptr);
    if (n == 0 || n >= need) return path;
    ZEL::tZELString result = MOXFromWide(full.get(), n);

    // A path on a mapped drive: its network name, when the drive has one.
    if (n >= 3 && full[1] == L':' && (full[2] == L'\\' || full[2] == L'/')) {
        DWORD size = 1024;
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::unique_ptr<char[]> buffer(new char[size]);
            // On ERROR_MORE_DATA the call leaves the size it needs in size, which the second
            // attempt then allocates. Any other error, as for a local drive, keeps the path with
            // its drive letter.
            const DWORD rc = WNetGetUniversalNameW(full.get(), UNIVERSAL_NAME_INFO_LEVEL,
                                                   buffer.get(), &size);
            if (rc == NO_ERROR) {
                auto* info = reinterpret_cast<UNIVERSAL_NAME_INFOW*>(buffer.get());
                if (info->lpUniversalName && *info->lpUniversalName)
                    result = MOXFromWide(info->lpUniversalName);
                break;
            }
            if (rc != ERROR_MORE_DATA) break;
        }
    }
    return result;
}

ZEL::tZELString MOXGetSpecialFolderPath(int folder)
{
    wchar_t path[MAX_PATH + 1] = {};
    if (!SHGetSpecialFolderPathW(nullptr, path, folder, FALSE)) return {};
    return MOXFromWide(path);
}

bool MOXIsNT6OrLater()
{
    // The version the system reports to the program: the family and the
    // major version are all that is asked.
    OSVERSIONINFOA info;
    if (!MOXGetWindowsVersion(info)) return false;
    // Windows XP reports 5.1 and fails the test, Vista reports 6.0 and passes.
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 6;
}

tMOXOSVersionInfo MOXGetOSVersionInfo()
{
    OSVERSIONINFOA raw;
    tMOXOSVersionInfo info;
    if (!MOXGetWindowsVersion(raw)) return info;
    info.MajorVersion = raw.dwMajorVersion;
    info.MinorVersion = raw.dwMinorVersion;
    info.BuildNumber = raw.dwBuildNumber;
    info.PlatformId = raw.dwPlatformId;
    // The text is within its array; the terminator is forced all the same.
    raw.szCSDVersion[sizeof raw.szCSDVersion - 1] = 0;
    info.ServicePack = ZEL::tZELString(raw.szCSDVersion);
    return info;
}

zel_uint32 MOXGetSystemColor(zel_uint32 index)
{
    return static_cast<zel_uint32>(GetSysColor(static_cast<int>(index)));
}

bool MOXGetFileVersionOf(const ZEL::tZELString& path, zel_int& major, zel_int& minor,
                         zel_int& release, zel_int& build)
{
    major = minor = release = build = 0;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(MOXWide(path), &ignored);
    if (size == 0) return false;
    std::unique_ptr<char[]> data(new char[size]);
    if (!GetFileVersionInfoW(MOXWide(path), 0, size, data.get())) return false;
    // Will point into data, so data must outlive the reads below.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.get(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    // Each half packs two 16-bit numbers: 0x00010002 gives major 1 and minor 2.
    major = HIWORD(info->dwFileVersionMS);
    minor = LOWORD(info->dwFileVersionMS);
    release = HIWORD(info->dwFileVersionLS);
    build = LOWORD(info->dwFileVersionLS);
    return true;
}

bool MOXGetLocalTime(std::time_t t, std::tm& out)
{
    return localtime_s(&out, &t) == 0;
}

ZEL::tZELString MOXFormatLongLocalDateTime(std::time_t t)
{
    std::tm tm;
    wchar_t buffer[80];
    // wcsftime answers 0 when the text with its terminator exceeds the 80 units.
    if (!MOXGetLocalTime(t, tm) || std::wcsftime(buffer, 80, L"%#c", &tm) == 0) return {};
    return MOXFromWide(buffer);
}

} // namespace MOX
