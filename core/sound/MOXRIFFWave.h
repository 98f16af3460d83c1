// The RIFF wave decoder: PCM, IEEE float and extensible "fmt " chunks,
// samples read straight from the "data" chunk of the storage's stream.
//
// Chunks are walked without skipping a pad byte after an odd size: files
// that other programs wrote that way play, and the next chunk is expected
// right after the declared payload. A file that this decoder cannot play is
// declined without a message, so that another creator (or the unknown
// format error) follows; truncated fixed-size fields raise the read error.

#pragma once

#include "core/sound/MOXWaveDecoder.h"
#include "script/runtime/ZELBinaryStream.h"

#include <memory>

namespace MOX {

// From the stream's position, walks chunk headers until one has the
// identifier; the stream then stands at that chunk's size field. False at
// the end of the stream or when a chunk's size points past it.
[[nodiscard]] bool MOXFindRIFFChunk(ZEL::tZELBinaryStream& stream, const char id[4]);

class tMOXWD_RIFFWave final : public tMOXWaveDecoder
{
public:
    // Moves the stream to dataStart (raises the seek error otherwise).
    tMOXWD_RIFFWave(std::unique_ptr<ZEL::tZELBinaryStream> stream, const tMOXWaveFormat& format,
                    zel_uint64 dataStart);

    void GetFormat(tMOXWaveFormat& format) override { format = Format; }
    [[nodiscard]] bool Render(void* buffer, zel_uint32 n, zel_uint32& rendered) override;
    [[nodiscard]] bool SetPosition(zel_uint64 position) override;

private:
    std::unique_ptr<ZEL::tZELBinaryStream> Stream;
    tMOXWaveFormat Format;
    zel_uint64 DataStart;
    zel_uint64 CurrentPos = 0;
    zel_uint32 FrameSize;
};

class tMOXWDC_RIFFWave final : public tMOXWaveDecoderCreator
{
public:
    std::unique_ptr<tMOXWaveDecoder> Create(const ZEL::tZELString& storageName,
                                            const ZEL::tZELString& extension) override;
    // The decoder for a stream already open, or null when it is not a wave
    // this decoder plays; the stream is the decoder's either way.
    static std::unique_ptr<tMOXWaveDecoder> Open(std::unique_ptr<ZEL::tZELBinaryStream> stream);
};

} // namespace MOX
