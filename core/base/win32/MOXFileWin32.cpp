#include "core/base/MOXFile.h"

#include <windows.h>

namespace MOX {

namespace {

const wchar_t* Wide(const ZEL::tZELString& s)
{
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

HANDLE AsHandle(std::intptr_t h)
{
    return reinterpret_cast<HANDLE>(h);
}

// Reads and writes go in pieces that a DWORD can count.
constexpr DWORD kMaxPiece = 0x40000000;

} // namespace

bool tMOXFile::Open(const ZEL::tZELString& path, tMode mode)
{
    Close();
    DWORD access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
    switch (mode) {
    case fmRead: break;
    case fmAppend:
        // Every write goes to the end, as the C run time's append mode does.
        access = FILE_APPEND_DATA;
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        disposition = OPEN_ALWAYS;
        break;
    case fmTruncate:
        access = GENERIC_WRITE;
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        disposition = CREATE_ALWAYS;
        break;
    }
    HANDLE h = CreateFileW(Wide(path), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    Handle = reinterpret_cast<std::intptr_t>(h);
    return true;
}

void tMOXFile::Close()
{
    if (Handle == kNoHandle) return;
    CloseHandle(AsHandle(Handle));
    Handle = kNoHandle;
}

zel_int64 tMOXFile::GetSize()
{
    LARGE_INTEGER size;
    if (Handle == kNoHandle || !GetFileSizeEx(AsHandle(Handle), &size)) return -1;
    return size.QuadPart;
}

bool tMOXFile::Seek(zel_uint64 position)
{
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    return Handle != kNoHandle && SetFilePointerEx(AsHandle(Handle), to, nullptr, FILE_BEGIN);
}

size_t tMOXFile::Read(void* buffer, size_t count)
{
    if (Handle == kNoHandle) return 0;
    DWORD done = 0;
    const DWORD piece = count > kMaxPiece ? kMaxPiece : static_cast<DWORD>(count);
    if (!ReadFile(AsHandle(Handle), buffer, piece, &done, nullptr)) return 0;
    return done;
}

size_t tMOXFile::Write(const void* buffer, size_t count)
{
    if (Handle == kNoHandle) return 0;
    size_t total = 0;
    const char* p = static_cast<const char*>(buffer);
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
    const DWORD attrs = GetFileAttributesW(Wide(path));
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool MOXNativeFolderExists(const ZEL::tZELString& path)
{
    const DWORD attrs = GetFileAttributesW(Wide(path));
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool MOXCreateNativeFolders(const ZEL::tZELString& path)
{
    if (path.IsEmpty()) return false;
    if (MOXNativeFolderExists(path)) return true;
    // The parent first; a root or a drive ends the walk.
    std::u16string text(path.c_str());
    while (!text.empty() && (text.back() == u'\\' || text.back() == u'/'))
        text.pop_back();
    const size_t cut = text.find_last_of(u"\\/");
    if (cut != std::u16string::npos && cut > 0 && text[cut - 1] != u':' && text[cut - 1] != u'\\' &&
        text[cut - 1] != u'/') {
        MOXCreateNativeFolders(ZEL::tZELString(text.substr(0, cut).c_str()));
    }
    CreateDirectoryW(reinterpret_cast<const wchar_t*>(text.c_str()), nullptr);
    return MOXNativeFolderExists(path);
}

} // namespace MOX
