// Wave decoders and the manager that picks one for a storage.
//
// A decoder reports the PCM format of a storage and renders its samples from
// any frame position. Creators are asked from the last registered to the
// first: the RIFF creator, registered during static initialisation, is asked
// last, after the plug-in creators that the first wave buffer registers.
// The manager lives from static initialisation until static destruction;
// afterwards registrations are ignored and no decoder is made.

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

// Appends the creator (no duplicate check). The creator is borrowed for the
// process's life.
void MOXRegisterWaveDecoderCreator(tMOXWaveDecoderCreator* creator);

// The first decoder a creator makes, asking from the last registered; null
// once the manager is gone. Raises MOXUnknownWaveFormat when every creator
// declines; what a creator raises ends the search.
[[nodiscard]] std::unique_ptr<tMOXWaveDecoder>
MOXCreateWaveDecoder(const ZEL::tZELString& storageName);

// The plug-in decoders' creators, each registered once. Every wave buffer
// calls the three in this order as it is made.
void MOXRegisterQMDWaveDecoderCreator();
void MOXRegisterWaveUnpackerCreator();
void MOXRegisterKMPWaveDecoderCreator();

} // namespace MOX
