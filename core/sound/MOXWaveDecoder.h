// What a wave decoder is: a decoder reports the PCM format of a storage and
// renders its samples from any frame position; a creator makes the decoder
// for the storages it handles. Readers of formats include this contract
// only; the registry that asks the creators is MOXWaveDecoderRegistry.h.

#pragma once

#include "core/sound/MOXWaveFormat.h"
#include "script/runtime/ZELString.h"

#include <memory>

namespace MOX {

class tMOXWaveDecoder
{
public:
    // Slot order is that of the decoders the plug-in modules supply.
    virtual ~tMOXWaveDecoder() = default;
    virtual void GetFormat(tMOXWaveFormat& format) = 0;
    // Up to n frames into the buffer; rendered gets the frames delivered.
    // False at the end of the data or after a short read.
    [[nodiscard]] virtual bool Render(void* buffer, zel_uint32 n, zel_uint32& rendered) = 0;
    // False when the position cannot be reached; the decoder then stays
    // where it was.
    [[nodiscard]] virtual bool SetPosition(zel_uint64 position) = 0;
};

class tMOXWaveDecoderCreator
{
public:
    // A decoder for the storage, or null when this creator does not handle
    // it. The extension is lower case with its dot.
    virtual std::unique_ptr<tMOXWaveDecoder> Create(const ZEL::tZELString& storageName,
                                                    const ZEL::tZELString& extension) = 0;

protected:
    // Creators are static objects that live for the whole process.
    ~tMOXWaveDecoderCreator() = default;
};

} // namespace MOX
