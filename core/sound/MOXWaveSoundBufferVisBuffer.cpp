// The wave buffer engine's visualisation copy: the device ring as the
// device plays it, kept beside the ring while a script asks for it, read
// back as 16-bit frames.

#include "core/sound/MOXWaveSoundBuffer.h"

#include "core/sound/MOXSampleConvert.h"

#include <algorithm>

namespace MOX {

namespace {

using tLock = tMOXSoundLockHolder;

} // namespace

void tZELNI_WaveSoundBuffer::SetUseVisBuffer(bool use)
{
    tLock l1(L1Lock);
    if (!use) {
        FreeVisBuffer();
        return;
    }
    UseVisBuffer = true;
    if (DSBuffer) AllocateVisBuffer();
}

void tZELNI_WaveSoundBuffer::AllocateVisBuffer()
{
    FreeVisBuffer();
    // Silent until blocks are written through it.
    VisBuffer.assign(static_cast<size_t>(L1Bytes), 0);
    UseVisBuffer = true;
}

void tZELNI_WaveSoundBuffer::FreeVisBuffer()
{
    VisBuffer = {};
    UseVisBuffer = false;
}

zel_int tZELNI_WaveSoundBuffer::GetVisBuffer(zel_int16* dest, zel_int frames, zel_int channels,
                                             zel_int ahead)
{
    if (!UseVisBuffer || !Decoder || !DSBuffer || !DSPlaying || !Playing) return 0;
    const zel_int dsChannels = DSFormat.Format.nChannels;
    if (channels != 1 && channels != dsChannels) return 0;
    const zel_uint32 align = DSFormat.Format.nBlockAlign;
    zel_uint32 pos;
    {
        tLock l1(L1Lock);
        if (VisBuffer.empty() || L1Bytes <= 0 || L1BlockBytes <= 0) return 0;
        zel_uint32 play = 0, write = 0;
        if (!DSBuffer->GetCursors(play, write)) return 0;
        pos = (play + static_cast<zel_uint32>(ahead) * align) % static_cast<zel_uint32>(L1Bytes);
        const zel_uint32 block = pos / static_cast<zel_uint32>(L1BlockBytes);
        // The device plays silence there.
        if (block >= L1Queues.size() || L1Queues[block].GetOutputLength() == 0) return 0;
    }
    // Read without the lock: a block being rewritten may show half old,
    // half new samples.
    const zel_int ring = L1Bytes / static_cast<zel_int>(align);
    zel_int f = static_cast<zel_int>(pos / align);
    const zel_int bytesPerSample = DSFormat.Format.wBitsPerSample / 8;
    const bool isFloat = DSFormat.Format.wFormatTag == kMOXWaveFormatFloat ||
                         (DSFormat.Format.wFormatTag == kMOXWaveFormatExtensible &&
                          DSFormat.SubFormat == kMOXSubtypeFloat);
    zel_int written = 0;
    while (frames > 0) {
        const zel_int n = std::min(frames, ring - f);
        MOXConvertPCMTo16bits(dest, VisBuffer.data() + static_cast<size_t>(f) * align, dsChannels,
                              bytesPerSample, GetBits(), isFloat, n, channels == 1);
        written += n;
        frames -= n;
        dest += static_cast<size_t>(channels) * n;
        f = (f + n) % ring;
    }
    return written;
}

} // namespace MOX
