// A small seam over the system's files: the host's own needs (option files,
// the program file, the log file) and, beneath the storage subsystem, the
// calls that local storages stand on. Paths are local names in UTF-16, in the
// Windows form that storage names convert to ("c:\dir\file", "\\srv\share\x").
// The Windows build calls the wide-character functions; the Linux stand-in
// (posix/) serves the native tests: there '\' delimits folders too, and a
// drive letter stands for the root of the file system ("c:\tmp" is /tmp).

#pragma once

#include "script/runtime/ZELString.h"

#include <cstddef>
#include <functional>
#include <string>

namespace MOX {

// Either slash separates the parts of a native path.
inline bool MOXIsPathDelimiter(zel_char c)
{
    return c == u'/' || c == u'\\';
}

class tMOXFile
{
public:
    enum tMode
    {
        // Reading; others may read the file but not write it.
        fmRead,
        // Writing at the end, the file made when missing; others may read and
        // write.
        fmAppend,
        // Writing from the start, the file made or emptied; others may read and
        // write.
        fmTruncate,
        // The storage modes below let others read the file but never write it.
        // Writing from the start, the file made or emptied.
        fmWrite,
        // Writing from the start, the file made when missing, its content kept.
        fmWriteKeep,
        // Reading and writing an existing file.
        fmUpdate,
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
    // Moves by offset from the start (whence 0), the current position (1) or
    // the end (2); answers the new position, or -1 (the position unchanged)
    // when the system refuses, as for a position before the start.
    zel_int64 SeekFrom(zel_int64 offset, int whence);
    // Ends the file at the current position.
    [[nodiscard]] bool Truncate();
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
// Makes the folder and every missing parent (a final delimiter may follow);
// true when the chain exists afterwards. An empty path, a bare drive ("c:")
// and a drive's root count as existing. A failure leaves the parents made
// before it.
bool MOXCreateNativeFolders(const ZEL::tZELString& path);
// Makes one folder whose parent exists; a folder that is already there (made
// meanwhile by another thread or program) counts as made.
[[nodiscard]] bool MOXCreateNativeFolder(const ZEL::tZELString& path);
[[nodiscard]] bool MOXDeleteNativeFile(const ZEL::tZELString& path);
// Removes an empty folder.
[[nodiscard]] bool MOXRemoveNativeFolder(const ZEL::tZELString& path);
// Calls each with the bare name of every file (not folder) directly inside
// the folder, in the order the system gives them; nothing for a folder that
// cannot be read.
void MOXListNativeFiles(const ZEL::tZELString& folder,
                        const std::function<void(const ZEL::tZELString& name)>& each);

// The system's folder for temporary files, as a local name (may lack the
// final delimiter).
ZEL::tZELString MOXGetNativeTemporaryFolder();
zel_uint32 MOXGetCurrentProcessId();
// A path as the system gives it (the program file, the data folder) as a
// local name: the same text on Windows; the Linux stand-in writes an absolute
// path as one on drive c: with '\' delimiters.
ZEL::tZELString MOXSystemPathToLocalName(const ZEL::tZELString& path);

// The drives that the CD search asks about. The system's probe asks the
// drives themselves; tests put in one of their own (no machine of ours has
// an optical drive).
class iMOXDriveProbe
{
public:
    // Whether the drive of the letter (A to Z) is an optical drive.
    virtual bool IsOpticalDrive(zel_char letter) = 0;
    // The drive's volume label; false when it cannot be read (no disc).
    virtual bool GetVolumeLabel(zel_char letter, ZEL::tZELString& label) = 0;

protected:
    ~iMOXDriveProbe() = default;
};

iMOXDriveProbe& MOXGetSystemDriveProbe();

// The whole content of a file; false when it cannot be opened or read.
[[nodiscard]] bool MOXReadWholeFile(const ZEL::tZELString& path, std::string& content);

} // namespace MOX
