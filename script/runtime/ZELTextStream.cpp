/*
 * Sends each request to open a text file through a global function pointer, one for reading and
 * one for writing. Both start on functions that raise ZELNotImplemented, and the open functions
 * raise the same error for a null pointer or a null stream, so callers need not test the result.
 */
#include "script/runtime/ZELTextStream.h"

#include "script/runtime/ZELError.h"

namespace ZEL {

namespace {

// No storage layer is installed: opening a text file is not possible.
iZELTextReadStream* NoTextReader(const tZELString&, const tZELString&)
{
    ZELThrowError(ZELNotImplemented);
}

iZELTextWriteStream* NoTextWriter(const tZELString&, const tZELString&)
{
    ZELThrowError(ZELNotImplemented);
}

} // namespace

// The hooks start as constant function addresses, so they are set before dynamic initializers run.
tZELTextReadStreamHook ZELTextReadStreamHook = NoTextReader;
tZELTextWriteStreamHook ZELTextWriteStreamHook = NoTextWriter;

iZELTextReadStream* ZELOpenTextReadStream(const tZELString& name, const tZELString& mode)
{
    iZELTextReadStream* stream =
            ZELTextReadStreamHook ? ZELTextReadStreamHook(name, mode) : nullptr;
    if (!stream) ZELThrowError(ZELNotImplemented);
    return stream;
}

iZELTextWriteStream* ZELOpenTextWriteStream(const tZELString& name, const tZELString& mode)
{
    iZELTextWriteStream* stream =
            ZELTextWriteStreamHook ? ZELTextWriteStreamHook(name, mode) : nullptr;
    if (!stream) ZELThrowError(ZELNotImplemented);
    return stream;
}

} // namespace ZEL
