// Stand-in of the file seam for the Linux build: local names work as far as
// the tests need, '\' being taken as a folder delimiter and a drive letter as
// the root. Nothing stops others from writing a file a stream has open: the
// sharing rule of the storage modes holds on Windows only.

#include "core/base/MOXFile.h"

#include "core/base/posix/MOXPosixPath.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace MOX {

bool tMOXFile::Open(const ZEL::tZELString& path, tMode mode)
{
    // A file already open is closed first, so a failed Open leaves the object closed rather than
    // still on its old file.
    Close();
    int flags = O_RDONLY;
    switch (mode) {
    case fmRead: break;
    case fmAppend: flags = O_WRONLY | O_CREAT | O_APPEND; break;
    case fmTruncate:
    case fmWrite: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    // Unlike fmWrite, old bytes beyond those written stay in the file.
    case fmWriteKeep: flags = O_WRONLY | O_CREAT; break;
    // Without O_CREAT, a missing file makes the update mode fail instead of starting an empty one.
    case fmUpdate: flags = O_RDWR; break;
    }
    const int fd = ::open(MOXPosixPath(path).c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat st;
    // A directory can be opened for reading, so the kind is checked on the descriptor. Handle does
    // not hold the descriptor yet, hence the explicit close before returning.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    Handle = fd;
    return true;
}

void tMOXFile::Close()
{
    if (Handle == kNoHandle) return;
    ::close(static_cast<int>(Handle));
    Handle = kNoHandle;
}

zel_int64 tMOXFile::GetSize()
{
    struct stat st;
    if (Handle == kNoHandle || ::fstat(static_cast<int>(Handle), &st) != 0) return -1;
    return st.st_size;
}

bool tMOXFile::Seek(zel_uint64 position)
{
    return Handle != kNoHandle &&
           ::lseek(static_cast<int>(Handle), static_cast<off_t>(position), SEEK_SET) >= 0;
}

zel_int64 tMOXFile::SeekFrom(zel_int64 offset, int whence)
{
    if (Handle == kNoHandle) return -1;
    // 1 counts from the current position and 2 from the end; every other value counts from the
    // start.
    const int origin = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    const off_t at = ::lseek(static_cast<int>(Handle), static_cast<off_t>(offset), origin);
    return at < 0 ? -1 : static_cast<zel_int64>(at);
}

// Cuts the file at the current position, so the caller seeks first: after Seek(10), a 100-byte
// file keeps its first 10 bytes. A position beyond the end lengthens the file with zero bytes
// instead.
bool tMOXFile::Truncate()
{
    if (Handle == kNoHandle) return false;
    const int fd = static_cast<int>(Handle);
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at >= 0 && ::ftruncate(fd, at) == 0;
}

// Makes one successful read at most, which may give fewer bytes than asked for. 0 means the end of
// the file, an error or no open file; the caller cannot tell them apart. Only a call interrupted
// by a signal is repeated.
size_t tMOXFile::Read(void* buffer, size_t count)
{
    if (Handle == kNoHandle) return 0;
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(Handle), buffer, count);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return 0;
    }
}

// Goes on after short writes until all bytes are out. On an error it stops and returns what was
// written so far, so a result below count is the sign of failure.
size_t tMOXFile::Write(const void* buffer, size_t count)
{
    if (Handle == kNoHandle) return 0;
    size_t total = 0;
    const char* p = static_cast<const char*>(buffer);
    while (total < count) {
        const ssize_t n = ::write(static_cast<int>(Handle), p + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

bool MOXNativeFileExists(const ZEL::tZELString& path)
{
    struct stat st;
    return ::stat(MOXPosixPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MOXNativeFolderExists(const ZEL::tZELString& path)
{
    struct stat st;
    return ::stat(MOXPosixPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MOXCreateNativeFolder(const ZEL::tZELString& path)
{
    if (::mkdir(MOXPosixPath(path).c_str(), 0755) == 0) return true;
    // A folder that exists already counts as success, a plain file of that name does not. errno is
    // tested first because the folder check makes a system call that may change it.
    return errno == EEXIST && MOXNativeFolderExists(path);
}

bool MOXDeleteNativeFile(const ZEL::tZELString& path)
{
    return ::unlink(MOXPosixPath(path).c_str()) == 0;
}

bool MOXRemoveNativeFolder(const ZEL::tZELString& path)
{
    return ::rmdir(MOXPosixPath(path).c_str()) == 0;
}

void MOXListNativeFiles(const ZEL::tZELString& folder,
                        const std::function<void(const ZEL::tZELString& name)>& each)
{
    std::string dir = MOXPosixPath(folder);
    // The empty name means the current folder, which opendir would not accept as an empty path.
    if (dir.empty()) dir.push_back('.');
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    if (dir.back() != '/') dir += '/';
    std::vector<ZEL::tZELString> names;
    while (const dirent* e = ::readdir(d)) {
        struct stat st;
        // stat follows symbolic links, so a link to a file is listed, while a link to a folder or
        // to nothing is skipped. The folder test also drops "." and "..".
        if (::stat((dir + e->d_name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        names.push_back(MOXFromPosixText(e->d_name));
    }
    ::closedir(d);
    // The caller may change the folder while it hears the names.
    for (const ZEL::tZELString& name : names)
        each(name);
}

ZEL::tZELString MOXGetNativeTemporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset. The default "/tmp" comes back as "c:\tmp".
    return MOXSystemPathToLocalName(MOXFromPosixText(tmp && *tmp ? tmp : "/tmp"));
}

zel_uint32 MOXGetCurrentProcessId()
{
    return static_cast<zel_uint32>(::getpid());
}

// Undoes the drive rule of MOXPosixPath: "/tmp/a" becomes "c:\tmp\a", which MOXPosixPath turns
// back into "/tmp/a". Relative and empty paths are returned unchanged.
ZEL::tZELString MOXSystemPathToLocalName(const ZEL::tZELString& path)
{
    // An absolute path (not "//", which stays a network name) goes on drive c:.
    if (path.GetLen() < 1 || path[0] != u'/' || (path.GetLen() > 1 && path[1] == u'/')) return path;
    ZEL::tZELString local = u"c:" + path;
    zel_char* p = local.Independ();
    for (zel_int i = 0; i < local.GetLen(); ++i)
        if (p[i] == u'/') p[i] = u'\\';
    return local;
}

namespace {

class tNoDrives : public iMOXDriveProbe
{
public:
    bool IsOpticalDrive(zel_char) override { return false; }
    bool GetVolumeLabel(zel_char, ZEL::tZELString&) override { return false; }
};

} // namespace

iMOXDriveProbe& MOXGetSystemDriveProbe()
{
    static tNoDrives probe;
    return probe;
}

} // namespace MOX
