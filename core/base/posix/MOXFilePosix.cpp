// Stand-in of the file seam for the Linux build: Windows paths work as far as
// the tests need, '\' being taken as a folder delimiter.

#include "core/base/MOXFile.h"

#include "core/base/posix/MOXPosixPath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MOX {

bool tMOXFile::Open(const ZEL::tZELString& path, tMode mode)
{
    Close();
    int flags = O_RDONLY;
    if (mode == fmAppend) flags = O_WRONLY | O_CREAT | O_APPEND;
    if (mode == fmTruncate) flags = O_WRONLY | O_CREAT | O_TRUNC;
    const int fd = ::open(MOXPosixPath(path).c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat st;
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

size_t tMOXFile::Read(void* buffer, size_t count)
{
    if (Handle == kNoHandle) return 0;
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(Handle), buffer, count);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return 0;
    }
}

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

bool MOXCreateNativeFolders(const ZEL::tZELString& path)
{
    if (path.IsEmpty()) return false;
    std::string p = MOXPosixPath(path);
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/') continue;
        const std::string part = p.substr(0, i);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return MOXNativeFolderExists(path);
}

} // namespace MOX
