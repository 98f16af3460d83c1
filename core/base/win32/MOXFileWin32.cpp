/*
 * Carries out file, folder, temporary-path and drive operations on the Win32 API. File and folder
 * paths go to a table of wide functions, and where an entry is null the narrow function gets the
 * path in the system's code page. An open file is a single system handle held by the file object,
 * with kNoHandle standing for closed. System failures come back as false, -1, 0 or an empty
 * result, so callers have to check what they get.
 */
#include "core/base/MOXFile.h"

#include "core/base/win32/MOXWideAPI.h"
#include "core/base/win32/MOXWideText.h"

#include <windows.h>

#include <string>

#include <vector>

namespace MOX {

namespace {

// Text in the system's code page, for the narrow functions that stand in
// where the system has no wide ones.
std::string Narrow(const ZEL::tZELString& s)
{
    const zel_int length = s.GetNarrowStrLen();
    if (length <= 0) return {};
    // One byte more than the length given to ToNarrowStr; the resize then cuts the text to the
    // count it reports.
    std::string out(static_cast<size_t>(length) + 1, '\0');
    out.resize(static_cast<size_t>(s.ToNarrowStr(out.data(), length)));
    return out;
}

// Failure gives INVALID_FILE_ATTRIBUTES, which has every bit set, the directory bit too, so
// callers must rule it out before testing flags.
DWORD FileAttributes(const ZEL::tZELString& path)
{
    if (MOXWideAPI.GetFileAttributesW) return MOXWideAPI.GetFileAttributesW(MOXWide(path));
    return GetFileAttributesA(Narrow(path).c_str());
}

HANDLE AsHandle(std::intptr_t h)
{
    return reinterpret_cast<HANDLE>(h);
}

// Reads and writes go in pieces that a DWORD can count.
constexpr DWORD kMaxPiece = 0x40000000;

struct tOpenMode
{
    DWORD Access;
    DWORD Share;
    DWORD Disposition;
};

// By tMOXFile::tMode.
constexpr tOpenMode kOpenModes[] = {
        // fmRead
        {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING},
        // fmAppend: every write goes to the end, as the C run time's append mode does.
        {FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS},
        // fmTruncate
        {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS},
        // fmWrite
        {GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS},
        // fmWriteKeep
        {GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS},
        // fmUpdate
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING},
};
// Open indexes the table by mode without a check, so each mode needs its row, in enum order, with
// fmUpdate last.
static_assert(sizeof kOpenModes / sizeof kOpenModes[0] == tMOXFile::fmUpdate + 1);

} // namespace

bool tMOXFile::Open(const ZEL::tZELString& path, tMode mode)
{
    // Frees an earlier handle first; after a failed open the object is therefore closed rather
    // than still on the old file.
    Close();
    const tOpenMode& m = kOpenModes[mode];
    HANDLE h = MOXWideAPI.CreateFileW
                       ? MOXWideAPI.CreateFileW(MOXWide(path), m.Access, m.Share, nullptr,
                                                m.Disposition, FILE_ATTRIBUTE_NORMAL, nullptr)
                       : CreateFileA(Narrow(path).c_str(), m.Access, m.Share, nullptr,
                                     m.Disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFile reports failure with this value, not with null.
    if (h == INVALID_HANDLE_VALUE) return false;
    Handle = reinterpret_cast<std::intptr_t>(h);
    return true;
}

void tMOXFile::Close()
{
    // Makes a second Close harmless.
    if (Handle == kNoHandle) return;
    CloseHandle(AsHandle(Handle));
    Handle = kNoHandle;
}

zel_int64 tMOXFile::GetSize()
{
    LARGE_INTEGER size;
    // An empty file gives 0, so -1 is distinct and covers both a closed file and a failed query.
    if (Handle == kNoHandle || !GetFileSizeEx(AsHandle(Handle), &size)) return -1;
    return size.QuadPart;
}

bool tMOXFile::Seek(zel_uint64 position)
{
    LARGE_INTEGER to;
    // A position above the signed 64-bit range turns negative, and the system refuses it.
    to.QuadPart = static_cast<LONGLONG>(position);
    // Moving past the end succeeds and leaves the size as it is until something is written or
    // Truncate is called.
    return Handle != kNoHandle && SetFilePointerEx(AsHandle(Handle), to, nullptr, FILE_BEGIN);
}

zel_int64 tMOXFile::SeekFrom(zel_int64 offset, int whence)
{
    if (Handle == kNoHandle) return -1;
    // Follows the C convention: 1 is the current position, 2 the end, and other values the start.
    const DWORD origin = whence == 1 ? FILE_CURRENT : whence == 2 ? FILE_END : FILE_BEGIN;
    LARGE_INTEGER by, at;
    by.QuadPart = offset;
    // Returns the new absolute position: offset -10 from the end of a 100-byte file gives 90.
    if (!SetFilePointerEx(AsHandle(Handle), by, &at, origin)) return -1;
    return at.QuadPart;
}

bool tMOXFile::Truncate()
{
    // The file ends at the current position, so seek there first. A position past the old end
    // lengthens the file.
    return Handle != kNoHandle && SetEndOfFile(AsHandle(Handle));
}

size_t tMOXFile::Read(void* buffer, size_t count)
{
    if (Handle == kNoHandle) return 0;
    DWORD done = 0;
    // A single call reads at most one piece, 1 GiB, so a larger request comes back short and the
    // caller must ask again.
    const DWORD piece = count > kMaxPiece ? kMaxPiece : static_cast<DWORD>(count);
    // Failure gives 0, the same answer as the end of the file.
    if (!ReadFile(AsHandle(Handle), buffer, piece, &done, nullptr)) return 0;
    return done;
}

size_t tMOXFile::Write(const void* buffer, size_t count)
{
    if (Handle == kNoHandle) return 0;
    size_t total = 0;
    const char* p = static_cast<const char*>(buffer);
    // Goes on until all is written: 2.5 GiB takes pieces of 1, 1 and 0.5 GiB. An error or a piece
    // without progress ends the loop, and a total below count tells the caller so.
    while (total < count) {
        const size_t rest = count - total;
        const DWORD piece = rest > kMaxPiece ? kMaxPiece : static_cast<DWORD>(rest);
        DWORD done = 0;
        if (!WriteFile(AsHandle(Handle), p + total, piece, &done, nullptr) || done == 0) break;
        total += done;
    }
    return total;
}

bool MOXNativeFileExists(const ZEL::tZELString& path)
{
    const DWORD attrs = FileAttributes(path);
    // A folder of that name doesn't count as a file.
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool MOXNativeFolderExists(const ZEL::tZELString& path)
{
    const DWORD attrs = FileAttributes(path);
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool MOXCreateNativeFolder(const ZEL::tZELString& path)
{
    const BOOL made = MOXWideAPI.CreateDirectoryW
                              ? MOXWideAPI.CreateDirectoryW(MOXWide(path), nullptr)
                              : CreateDirectoryA(Narrow(path).c_str(), nullptr);
    if (made) return true;
    // An existing folder counts as success, but a file of the same name doesn't. The error code is
    // read first, since the folder check makes system calls that can change it.
    return GetLastError() == ERROR_ALREADY_EXISTS && MOXNativeFolderExists(path);
}

bool MOXDeleteNativeFile(const ZEL::tZELString& path)
{
    if (MOXWideAPI.DeleteFileW) return MOXWideAPI.DeleteFileW(MOXWide(path));
    return DeleteFileA(Narrow(path).c_str());
}

bool MOXRemoveNativeFolder(const ZEL::tZELString& path)
{
    // The system removes only empty folders; one with contents gives false.
    if (MOXWideAPI.RemoveDirectoryW) return MOXWideAPI.RemoveDirectoryW(MOXWide(path));
    return RemoveDirectoryA(Narrow(path).c_str());
}

void MOXListNativeFiles(const ZEL::tZELString& folder,
                        const std::function<void(const ZEL::tZELString& name)>& each)
{
    // The folder must already end in a separator, as none is added. The pattern also matches names
    // without a dot.
    const ZEL::tZELString pattern = folder + u"*.*";
    std::vector<ZEL::tZELString> names;
    if (MOXWideAPI.FindFirstFileW && MOXWideAPI.FindNextFileW) {
        WIN32_FIND_DATAW data;
        HANDLE find = MOXWideAPI.FindFirstFileW(MOXWide(pattern), &data);
        // With nothing to list, or a folder that can't be read, the callback isn't called.
        if (find == INVALID_HANDLE_VALUE) return;
        do {
            // Leaves out subfolders, and with them the entries "." and "..".
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(MOXFromWide(data.cFileName));
        } while (MOXWideAPI.FindNextFileW(find, &data));
        FindClose(find);
    } else {
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA(Narrow(pattern).c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return;
        do {
            // Guarantees a terminator before the name is read as a C string.
            data.cFileName[sizeof data.cFileName - 1] = 0;
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.emplace_back(data.cFileName);
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    // The caller may change the folder while it hears the names.
    for (const ZEL::tZELString& name : names)
        each(name);
}

ZEL::tZELString MOXGetNativeTemporaryFolder()
{
    if (!MOXWideAPI.GetTempPathW) {
        char path[MAX_PATH + 1] = {};
        const DWORD n = GetTempPathA(MAX_PATH + 1, path);
        // On success n is the length without the terminator. When the buffer is too small, n is
        // the size needed, which is above MAX_PATH, and the buffer holds no usable path.
        if (n == 0 || n > MAX_PATH) return {};
        return ZEL::tZELString(path);
    }
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD n = MOXWideAPI.GetTempPathW(MAX_PATH + 1, path);
    // The same two failure cases as in the narrow branch.
    if (n == 0 || n > MAX_PATH) return {};
    return MOXFromWide(path);
}

zel_uint32 MOXGetCurrentProcessId()
{
    return GetCurrentProcessId();
}

ZEL::tZELString MOXSystemPathToLocalName(const ZEL::tZELString& path)
{
    // Local names are plain system paths on this platform, so nothing is converted.
    return path;
}

namespace {

class tSystemDrives : public iMOXDriveProbe
{
public:
    bool IsOpticalDrive(zel_char letter) override
    {
        // Drive functions want the root with its backslash: letter D gives "D:\".
        const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
        return GetDriveTypeW(root) == DRIVE_CDROM;
    }

    bool GetVolumeLabel(zel_char letter, ZEL::tZELString& label) override
    {
        const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
        wchar_t name[256] = {};
        // No error box for an empty drive.
        const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
        // The zeroed buffer has one element more than the size passed, so the name stays
        // terminated.
        const BOOL ok =
                GetVolumeInformationW(root, name, 255, nullptr, nullptr, nullptr, nullptr, 0);
        // The error mode belongs to the whole process, so it is restored before either return.
        SetErrorMode(mode);
        // On failure the caller's label is left as it was.
        if (!ok) return false;
        label = MOXFromWide(name);
        return true;
    }
};

} // namespace

iMOXDriveProbe& MOXGetSystemDriveProbe()
{
    // Created on first use and shared by all callers, who must not delete it.
    static tSystemDrives probe;
    return probe;
}

} // namespace MOX
