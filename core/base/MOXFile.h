// A small seam over the system's files for the host's own needs: reading
// option files and the program file, and appending to the log file. Paths are
// native paths in UTF-16. The storage subsystem has its own streams; this is
// only what the host needs before, and beneath, it.

#pragma once

#include "script/runtime/ZELString.h"

#include <cstddef>
#include <string>

namespace MOX {

class tMOXFile
{
public:
    enum tMode
    {
        // Reading; others may read the file but not write it.
        fmRead,
        // Writing at the end, the file made when missing.
        fmAppend,
        // Writing from the start, the file made or emptied.
        fmTruncate,
    };

    tMOXFile() = default;
    ~tMOXFile() { Close(); }
    tMOXFile(const tMOXFile&) = delete;
    tMOXFile& operator=(const tMOXFile&) = delete;

    [[nodiscard]] bool Open(const ZEL::tZELString& path, tMode mode);
    void Close();
    bool IsOpen() const { return Handle != kNoHandle; }

    // The file's size in bytes; -1 when it cannot be told.
    zel_int64 GetSize();
    [[nodiscard]] bool Seek(zel_uint64 position);
    // The bytes read (fewer at the file's end), or 0 on failure.
    size_t Read(void* buffer, size_t count);
    // The bytes written; fewer than count on failure.
    size_t Write(const void* buffer, size_t count);

private:
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t Handle = kNoHandle;
};

// Whether the path names an existing file (not a folder).
bool MOXNativeFileExists(const ZEL::tZELString& path);
// Whether the path names an existing folder.
bool MOXNativeFolderExists(const ZEL::tZELString& path);
// Makes the folder and every missing parent; true when it exists afterwards.
bool MOXCreateNativeFolders(const ZEL::tZELString& path);

// The whole content of a file; false when it cannot be opened or read.
[[nodiscard]] bool MOXReadWholeFile(const ZEL::tZELString& path, std::string& content);

} // namespace MOX
