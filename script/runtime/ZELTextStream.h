// Text storages as the script engine sees them. The engine never opens files
// itself: the host installs two hooks that open a named storage for reading
// or writing UTF-16 text (the storage layer's readers and writers, which know
// the text file forms, archives and media). The built-in classes read and
// write their line files and structure texts through them.
//
// Both interfaces are part of the binary interface that plug-ins see: their
// slots are in the order below, and a stream ends through Destruct, never
// through a pointer to the interface.

#pragma once

#include "script/runtime/ZELString.h"

namespace ZEL {

class iZELTextReadStream
{
public:
    // Replaces target by up to count code units of the text (0: all that is
    // left); answers the number read, 0 with an empty target at the end.
    virtual zel_uint Read(tZELString& target, zel_uint count) = 0;
    // Closes the storage and deletes the reader.
    virtual void Destruct() = 0;

protected:
    ~iZELTextReadStream() = default;
};

class iZELTextWriteStream
{
public:
    // Appends the code units of the text.
    virtual void Write(const tZELString& text) = 0;
    // Finishes the text, closes the storage and deletes the writer; may raise
    // the storage's write errors after everything is freed.
    virtual void Destruct() = 0;

protected:
    ~iZELTextWriteStream() = default;
};

// (storage name, mode text) to a new stream; opening errors are raised by the
// hook. Both are null until the host installs its own.
using tZELTextReadStreamHook = iZELTextReadStream* (*)(const tZELString& name,
                                                       const tZELString& mode);
using tZELTextWriteStreamHook = iZELTextWriteStream* (*)(const tZELString& name,
                                                         const tZELString& mode);

extern tZELTextReadStreamHook ZELTextReadStreamHook;
extern tZELTextWriteStreamHook ZELTextWriteStreamHook;

} // namespace ZEL
