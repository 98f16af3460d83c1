// The binary stream over one local file. The low four bits of the open flags
// choose the mode (MOX_BS_...), as the table in the source says; in every
// mode others may read the file while it is open but not write it. Reads and
// writes answer the bytes moved and raise nothing: the exact reads and writes
// of the stream interface turn a short count into an error.

#pragma once

#include "core/base/MOXFile.h"
#include "script/runtime/ZELBinaryStream.h"
#include "script/runtime/ZELString.h"

namespace MOX {

class tMOXLocalFileStream : public ZEL::tZELBinaryStream
{
public:
    // Opens the local file. A write into a missing folder makes the folder
    // chain and tries once more. Raises MOXCannotOpenStorage with the storage
    // name (the name messages show) when the file cannot be opened.
    tMOXLocalFileStream(const ZEL::tZELString& storageName, const ZEL::tZELString& localName,
                        zel_uint32 flags);
    ~tMOXLocalFileStream() override;

    // A whence other than 0, 1 or 2 counts as 0. Answers the new position, or
    // all ones (-1) with the position unchanged when the system refuses.
    zel_uint64 Seek(zel_int64 offset, zel_int whence) override;
    zel_uint Read(void* buffer, zel_uint size) override;
    zel_uint Write(const void* buffer, zel_uint size) override;
    // MOXWriteError when the file cannot be cut.
    void Truncate() override;
    // MOXReadError when the size cannot be told.
    zel_uint64 GetSize() override;

private:
    tMOXFile File;
};

} // namespace MOX
