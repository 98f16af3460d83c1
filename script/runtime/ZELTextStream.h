// Text files as the engine sees them: a reader that delivers a storage's text
// as UTF-16 and a writer that appends UTF-16 text to a storage. The storage
// layer implements them (it knows the storage names and the text file forms);
// the engine reaches them only through two hooks that the host sets when it
// starts, so the engine builds and runs without the storage layer.
//
// Until the host sets them, the hooks raise an error: a script that loads or
// saves a text file before the host is ready gets a message, not a crash.

#pragma once

#include "script/runtime/ZELString.h"

namespace ZEL {

class iZELTextReadStream
{
public:
    // Replaces target with up to count code units of the text (0: all that is
    // left); answers the number read, 0 at the end (target then empty).
    virtual zel_uint Read(tZELString& target, zel_uint count) = 0;
    // Closes the storage and deletes the reader.
    virtual void Destruct() = 0;

protected:
    ~iZELTextReadStream() = default;
};

class iZELTextWriteStream
{
public:
    // Appends the text's code units.
    virtual void Write(const tZELString& text) = 0;
    // Finishes the file, closes the storage and deletes the writer.
    virtual void Destruct() = 0;

protected:
    ~iZELTextWriteStream() = default;
};

// Open the named storage with a mode text (the storage layer's letters).
using tZELTextReadStreamHook = iZELTextReadStream* (*)(const tZELString& name,
                                                       const tZELString& mode);
using tZELTextWriteStreamHook = iZELTextWriteStream* (*)(const tZELString& name,
                                                         const tZELString& mode);

// Set by the host before scripts run. A hook raises an engine error when it
// cannot open the storage.
extern tZELTextReadStreamHook ZELTextReadStreamHook;
extern tZELTextWriteStreamHook ZELTextWriteStreamHook;

// Open through the hooks; never null: a hook that answers null raises
// ZELNotImplemented as well.
[[nodiscard]] iZELTextReadStream* ZELOpenTextReadStream(const tZELString& name,
                                                        const tZELString& mode);
[[nodiscard]] iZELTextWriteStream* ZELOpenTextWriteStream(const tZELString& name,
                                                          const tZELString& mode);

} // namespace ZEL
