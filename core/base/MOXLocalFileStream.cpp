#include "core/base/MOXLocalFileStream.h"

#include "core/base/MOXEntropy.h"
#include "core/base/MOXLocalFiles.h"
#include "core/base/MOXStorageMedia.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"

#include <chrono>

namespace MOX {

using ZEL::tZELString;

namespace {

// By access mode (MOX_BS_...): read an existing file; write, making or
// emptying it; append, making it when missing (the stream then moves to its
// end); update, reading and writing an existing file. Others that callers
// never pass (4 to 15) read, the one mode that cannot harm a file.
constexpr tMOXFile::tMode kModes[] = {tMOXFile::fmRead, tMOXFile::fmWrite, tMOXFile::fmWriteKeep,
                                      tMOXFile::fmUpdate};

tMOXFile::tMode ModeOf(zel_uint32 flags)
{
    const zel_uint32 access = flags & MOX_BS_ACCESS_MASK;
    return access <= MOX_BS_UPDATE ? kModes[access] : tMOXFile::fmRead;
}

// Opening and closing files happens at moments the outside world decides.
void PushTickNoise()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    const zel_uint32 tick = static_cast<zel_uint32>(ms.count());
    MOXPushEnvironNoise(&tick, sizeof tick);
}

} // namespace

tMOXLocalFileStream::tMOXLocalFileStream(const tZELString& storageName, const tZELString& localName,
                                         zel_uint32 flags)
{
    const tMOXFile::tMode mode = ModeOf(flags);
    bool opened = File.Open(localName, mode);
    // A file written into a folder that is not there yet: make the chain and
    // try once more. Appending does not make folders.
    if (!opened && mode == tMOXFile::fmWrite && MOXCreateFolders(MOXExtractLocalPath(localName)))
        opened = File.Open(localName, mode);
    if (!opened) MOXThrowExceptionMessage(MOXCannotOpenStorage, storageName);
    if ((flags & MOX_BS_ACCESS_MASK) == MOX_BS_APPEND) File.SeekFrom(0, ZEL::ZEL_BS_SEEK_END);
    PushTickNoise();
}

tMOXLocalFileStream::~tMOXLocalFileStream()
{
    File.Close();
    PushTickNoise();
}

zel_uint64 tMOXLocalFileStream::Seek(zel_int64 offset, zel_int whence)
{
    if (whence < 0 || whence > 2) whence = ZEL::ZEL_BS_SEEK_SET;
    return static_cast<zel_uint64>(File.SeekFrom(offset, whence));
}

zel_uint tMOXLocalFileStream::Read(void* buffer, zel_uint size)
{
    return static_cast<zel_uint>(File.Read(buffer, size));
}

zel_uint tMOXLocalFileStream::Write(const void* buffer, zel_uint size)
{
    return static_cast<zel_uint>(File.Write(buffer, size));
}

void tMOXLocalFileStream::Truncate()
{
    if (!File.Truncate()) MOXThrowExceptionMessage(MOXWriteError);
}

zel_uint64 tMOXLocalFileStream::GetSize()
{
    const zel_int64 size = File.GetSize();
    if (size < 0) MOXThrowExceptionMessage(MOXReadError);
    return static_cast<zel_uint64>(size);
}

} // namespace MOX
