// The wave buffer engine's device buffer: the format it negotiates with the
// device, the buffer's making with the sizes of both rings, its locking,
// silence and release, and the settings it carries (volume and pan,
// frequency, 3D position).

#include "core/sound/MOXWaveSoundBuffer.h"

#include "core/base/MOXLog.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXWaveOutput.h"
#include "script/runtime/ZELError.h"

#include <algorithm>
#include <cstdio>

namespace MOX {

using ZEL::tZELString;

namespace {

using tLock = tMOXSoundLockHolder;

// When these six fields agree, PrepareDSBuffer can keep the device buffer of the sound before.
bool SameSource(const tMOXWaveFormat& a, const tMOXWaveFormat& b)
{
    return a.SamplesPerSec == b.SamplesPerSec && a.Channels == b.Channels &&
           a.BitsPerSample == b.BitsPerSample && a.BytesPerSample == b.BytesPerSample &&
           a.ChannelMask == b.ChannelMask && a.IsFloat == b.IsFloat;
}

// The device's frequency range.
constexpr zel_int kMinDeviceFrequency = 100;
constexpr zel_int kMaxDeviceFrequency = 200000;

} // namespace

// A buffer is made when there is none, when RecreateSecondary is set or when the source format
// differs; otherwise the old one is reused. Volume, position and frequency are applied in either
// case, since a fresh device buffer knows none of the values stored here.
void tZELNI_WaveSoundBuffer::PrepareDSBuffer()
{
    MOXGetWavePlatform().InitDevice();
    if (!DSBuffer || MOXReadWaveSoundBufferOptions().RecreateSecondary ||
        !SameSource(SourceFormat, DSBufferSourceFormat))
        NegotiateFormat();
    ApplyVolumeAndPan();
    Apply3DPosition();
    ApplyFrequency();
    SilenceDSBuffer();
    DSBufferSourceFormat = SourceFormat;
}

// Works down a ladder of device formats that ends in 16-bit mono and stops at the first one for
// which CreateDSBuffer succeeds. ForceConversion picks the starting rung: 1 starts at attempt 3, 2
// at attempt 4, other values at attempt 1. If attempt 4 fails too, its message is thrown.
void tZELNI_WaveSoundBuffer::NegotiateFormat()
{
    const tMOXWaveSoundBufferOptions& o = MOXReadWaveSoundBufferOptions();
    // Sources with three or more channels, or with a channel mask, never get a 3D buffer, whatever
    // Use3D says.
    const bool use3D =
            SourceFormat.Channels >= 3 || SourceFormat.ChannelMask != 0 ? false : o.Use3D;
    int attempt = o.ForceConversion == 1 ? 3 : o.ForceConversion == 2 ? 4 : 1;
    tZELString lastMessage;
    tZELString deniedFormat;
    bool denied = false;
    for (; attempt <= 4; ++attempt) {
        try {
            switch (attempt) {
            case 1: MOXMakeDSFormat(SourceFormat, DSFormat, use3D); break;
            case 2: MOXMakeDSFormatPlain(SourceFormat, DSFormat, use3D); break;
            case 3: MOXMakeDSFormat16(SourceFormat, DSFormat, use3D); break;
            default: MOXMakeDSFormat16Mono(SourceFormat, DSFormat, use3D); break;
            }
        } catch (const tZELString& refusal) {
            // A format no device takes: no further attempt helps.
            RaiseDSBufferError(refusal);
        }
        // A failed creation leads on to the next attempt, unlike a format refusal above, which
        // leaves the loop at once.
        try {
            CreateDSBuffer(use3D);
        } catch (const ZEL::eZEL& e) {
            lastMessage = e.GetMessage();
            // Only a failure at attempt 2 is noted, so the log line below is not written when
            // ForceConversion started at 3 or 4.
            if (attempt == 2) {
                deniedFormat = MOXDescribeWaveFormat(DSFormat);
                denied = true;
            }
            continue;
        }
        if (denied && attempt >= 3) {
            tZELString line(use3D ? u"(info) Accepted DirectSound3D secondary buffer format : "
                                  : u"(info) Accepted DirectSound secondary buffer format : ");
            tMOXWaveFormatExtensible reported{};
            line += DSBuffer->GetFormat(reported) ? MOXDescribeWaveFormat(reported)
                                                  : tZELString(u"unknown format");
            line += u" (";
            line += deniedFormat;
            line += u" was requested but denied. Continuing operation with ";
            line += attempt == 3 ? u"16bit mode" : u"16bit mono mode";
            line += u".)";
            MOXAddImportantLog(line);
        }
        return;
    }
    MOXThrowExceptionMessage(lastMessage.c_str());
}

// Sizes both rings, then makes the device buffer from DSFormat, which must be filled in first. A
// block is an eighth of a second: 48000 Hz gives 6000 frames, which in 16-bit stereo are 24000
// bytes of L1. An L1Length of 500 gives 500 / 125 = 4 such blocks, 96000 bytes. On failure it
// throws and DSBuffer is null.
void tZELNI_WaveSoundBuffer::CreateDSBuffer(bool use3D)
{
    DSBuffer.reset();
    DS3D = false;
    const tMOXWaveSoundBufferOptions& o = MOXReadWaveSoundBufferOptions();
    BlockFrames = static_cast<zel_int>(DSFormat.Format.nSamplesPerSec >> 3);
    const zel_uint64 l1BlockBytes =
            static_cast<zel_uint64>(BlockFrames) * DSFormat.Format.nBlockAlign;
    L1BlockCount = std::max(2, o.L1Length / 125);
    L1Queues.assign(L1BlockCount, tMOXWaveSegmentQueue());
    L1BlockStart.assign(L1BlockCount, -1);
    PendingLabels.clear();
    // Sizes in 64 bits: long rings of wide formats pass 32 bits.
    const zel_uint64 l1Bytes = l1BlockBytes * static_cast<zel_uint64>(L1BlockCount);
    if (l1Bytes < 1 || l1Bytes > kMOXMaxL1Bytes) {
        L1BlockBytes = 0;
        L1Bytes = 0;
        RaiseDSBufferError(tZELString(u"Invalid format."));
    }
    L1BlockBytes = static_cast<zel_int>(l1BlockBytes);
    L1Bytes = static_cast<zel_int>(l1Bytes);

    L2BlockCount = std::max(2, o.L2Length / 125);
    // L2 holds samples in the source format, yet with the same frames per block as L1, so
    // TakeL2Block can convert one L2 block into exactly one L1 block.
    const zel_uint64 l2BlockBytes = static_cast<zel_uint64>(BlockFrames) *
                                    SourceFormat.BytesPerSample * SourceFormat.Channels;
    const zel_uint64 l2Bytes = l2BlockBytes * static_cast<zel_uint64>(L2BlockCount);
    if (l2Bytes < 1 || l2Bytes > kMOXMaxL2Bytes) {
        L2BlockCount = 0;
        RaiseDSBufferError(tZELString(u"Invalid format."));
    }
    L2BlockBytes = static_cast<zel_int>(l2BlockBytes);
    L2Bytes = static_cast<zel_int64>(l2Bytes);
    L2BlockFrames.assign(L2BlockCount, 0);
    L2Queues.assign(L2BlockCount, tMOXWaveSegmentQueue());
    L2Data.assign(static_cast<size_t>(l2Bytes), 0);

    zel_uint32 caps = MOX_WAVE_CAPS_CURSOR2 | MOX_WAVE_CAPS_VOLUME;
    PanControl = false;
    if (use3D) {
        caps |= MOX_WAVE_CAPS_3D;
    } else {
        caps |= MOX_WAVE_CAPS_PAN;
        PanControl = true;
    }
    caps |= MOX_WAVE_CAPS_FREQUENCY;
    FrequencyControl = true;
    if (o.MuteVolume != 0 || o.MuteMode == 0 || o.MuteMode == 1) caps |= MOX_WAVE_CAPS_GLOBAL_FOCUS;
    if (o.SoftwareMixing) caps |= MOX_WAVE_CAPS_SOFTWARE;

    iMOXWavePlatform& platform = MOXGetWavePlatform();
    zel_uint32 result = 0;
    DSBuffer = platform.CreateBuffer(DSFormat, static_cast<zel_uint32>(L1Bytes), caps, result);
    // Optional controls are given up one at a time, pan first and then frequency, and a dropped
    // control stays off for the later try. The two flags follow caps, so ApplyVolumeAndPan and
    // ApplyFrequency skip what the buffer lacks.
    if (!DSBuffer && PanControl) {
        caps &= ~MOX_WAVE_CAPS_PAN;
        PanControl = false;
        DSBuffer = platform.CreateBuffer(DSFormat, static_cast<zel_uint32>(L1Bytes), caps, result);
    }
    if (!DSBuffer && FrequencyControl) {
        caps &= ~MOX_WAVE_CAPS_FREQUENCY;
        FrequencyControl = false;
        DSBuffer = platform.CreateBuffer(DSFormat, static_cast<zel_uint32>(L1Bytes), caps, result);
    }
    if (!DSBuffer) {
        L2Data = {};
        RaiseDSBufferError(
                tZELString(u"IDirectSound::CreateSoundBuffer (on to create a secondary buffer) "
                           u"failed./HR=") +
                ZEL::ZELInt32ToHex(result, 8));
    }
    DS3D = use3D;
    if (UseVisBuffer) AllocateVisBuffer();
}

void tZELNI_WaveSoundBuffer::RaiseDSBufferError(const tZELString& reason)
{
    char detail[96];
    std::snprintf(detail, sizeof detail, "frequency=%d/channels=%d/bits=%d",
                  static_cast<int>(SourceFormat.SamplesPerSec),
                  static_cast<int>(SourceFormat.Channels),
                  static_cast<int>(SourceFormat.BitsPerSample));
    MOXThrowExceptionMessage(MOXCannotCreateDSSecondaryBuffer, reason, tZELString(detail));
}

// Restores a lost buffer and tries the lock once more; a second loss counts as failure. The memory
// may be used, and must be unlocked, only when the result is true.
bool tZELNI_WaveSoundBuffer::LockDS(zel_uint32 offset, zel_uint32 bytes, void*& memory)
{
    iMOXWaveDeviceBuffer::tLock r = DSBuffer->Lock(offset, bytes, memory);
    if (r == iMOXWaveDeviceBuffer::tLock::Lost) {
        DSBuffer->Restore();
        r = DSBuffer->Lock(offset, bytes, memory);
    }
    return r == iMOXWaveDeviceBuffer::tLock::Ok;
}

// Puts the device cursor back to 0, where FillL1's first write goes. If the lock fails the device
// ring keeps its old samples, but L2 and the block state are still reset.
void tZELNI_WaveSoundBuffer::SilenceDSBuffer()
{
    if (DSBuffer) {
        DSBuffer->SetPlayPosition(0);
        void* memory = nullptr;
        if (LockDS(0, static_cast<zel_uint32>(L1Bytes), memory)) {
            MOXFillSilence(memory, L1Bytes, DSFormat);
            DSBuffer->Unlock(memory, static_cast<zel_uint32>(L1Bytes));
        }
        DSBuffer->SetPlayPosition(0);
    }
    // Unsigned 8-bit samples are silent at 0x80.
    const bool unsigned8 = SourceFormat.BytesPerSample == 1 && !SourceFormat.IsFloat;
    std::fill(L2Data.begin(), L2Data.end(), unsigned8 ? 0x80 : 0);
    ResetBlockState();
}

void tZELNI_WaveSoundBuffer::ResetBlockState()
{
    for (tMOXWaveSegmentQueue& q : L1Queues)
        q.Clear();
    {
        // The decode thread fills these under L2Lock, so they are cleared
        // under it too: the fill thread comes here holding L1Lock alone when
        // the end of the sound is heard.
        tLock l2(L2Lock);
        for (tMOXWaveSegmentQueue& q : L2Queues)
            q.Clear();
    }
    // -1 means that the block holds nothing of the current sound; SyncLabelClock leaves the clock
    // alone when the cursor is in such a block.
    std::fill(L1BlockStart.begin(), L1BlockStart.end(), -1);
    // Labels still waiting here are dropped, which is why FillL1 calls FireAllLabels before this
    // reset; those already in HandedOverLabels stay.
    PendingLabels.clear();
    FramesWritten = 0;
}

// Takes L1Lock before L2Lock, the order FillL1 uses. The zeroed sizes keep later calls off the
// emptied rings: DecodeL2Block returns on an L2BlockCount of 0, SyncLabelClock on an L1BlockBytes
// of 0.
void tZELNI_WaveSoundBuffer::ReleaseDSBuffer()
{
    // The decode thread holds L2Lock while it decodes, so raising its priority first shortens the
    // wait for that lock.
    if (DecodeThread) DecodeThread->Boost();
    tLock l1(L1Lock);
    tLock l2(L2Lock);
    FreeVisBuffer();
    DSBuffer.reset();
    DS3D = false;
    DSPlaying = false;
    Playing = false;
    L1Queues = {};
    L1BlockStart = {};
    L2BlockFrames = {};
    L2Queues = {};
    L2Data = {};
    PendingLabels.clear();
    L1BlockCount = 0;
    L2BlockCount = 0;
    L2Bytes = 0;
    L1Bytes = 0;
    L1BlockBytes = 0;
    DSBufferSourceFormat = {};
}

// ----- volume, pan, frequency and position

void tZELNI_WaveSoundBuffer::SetVolume(zel_int volume)
{
    volume = std::clamp(volume, 0, 100000);
    if (volume == Volume) return;
    Volume = volume;
    ApplyVolumeAndPan();
}

void tZELNI_WaveSoundBuffer::SetVolume2(zel_int volume)
{
    volume = std::clamp(volume, 0, 100000);
    if (volume == Volume2) return;
    Volume2 = volume;
    ApplyVolumeAndPan();
}

void tZELNI_WaveSoundBuffer::SetPan(zel_int pan)
{
    pan = std::clamp(pan, -100000, 100000);
    if (pan == Pan) return;
    Pan = pan;
    if (PanControl) {
        ApplyVolumeAndPan();
        return;
    }
    // Left or right of the listener, a little in front.
    const auto p = static_cast<float>(pan / 100000.0);
    // Squaring loses the sign, which the next line puts back. Pan -50000 gives p = -0.5, x = 0.25
    // * 0.003 = 0.00075 and PosX = -0.00075.
    const auto x = static_cast<float>(static_cast<double>(p) * 0.003 * p);
    PosX = pan < 0 ? -x : x;
    PosY = 0.001f;
    PosZ = 0.0f;
    Apply3DPosition();
}

// L1Lock is needed because HeardFrame and DelayTo compute with Frequency under it. The value is
// kept as given; only what ApplyFrequency hands to the device is limited.
void tZELNI_WaveSoundBuffer::SetFrequency(zel_int hz)
{
    tLock l1(L1Lock);
    Frequency = hz;
    ApplyFrequency();
}

void tZELNI_WaveSoundBuffer::Set3DPosition(float x, float y, float z)
{
    PosX = x;
    PosY = y;
    PosZ = z;
    Apply3DPosition();
}

void tZELNI_WaveSoundBuffer::SetPosX(float x)
{
    PosX = x;
    Apply3DPosition();
}

void tZELNI_WaveSoundBuffer::SetPosY(float y)
{
    PosY = y;
    Apply3DPosition();
}

void tZELNI_WaveSoundBuffer::SetPosZ(float z)
{
    PosZ = z;
    Apply3DPosition();
}

// An extensible format can have fewer valid bits than its container, for instance 24 in 32; then
// 24 is returned.
zel_int tZELNI_WaveSoundBuffer::GetBits() const
{
    return DSFormat.Format.wFormatTag == kMOXWaveFormatExtensible ? DSFormat.wValidBitsPerSample
                                                                  : DSFormat.Format.wBitsPerSample;
}

// Recomputes the whole level from its stored parts, so it can be called whenever one of them
// changes; MOXRefreshWaveSoundBufferVolumes does so for each listed buffer.
void tZELNI_WaveSoundBuffer::ApplyVolumeAndPan()
{
    if (!DSBuffer) return;
    const zel_int v =
            MOXWaveVolumeOf(Volume, Volume2, MOXGetWaveGlobalVolume(), MOXGetWaveFocusFactor());
    DSBuffer->SetVolume(MOXVolumeToDSAttenuate(v));
    if (PanControl) DSBuffer->SetPan(MOXPanToDSAttenuate(Pan));
}

// Without a 3D buffer the position just stays stored, and PrepareDSBuffer applies it once there is
// one.
void tZELNI_WaveSoundBuffer::Apply3DPosition()
{
    if (!DSBuffer || !DS3D) return;
    DSBuffer->SetPosition(PosX, PosY, PosZ);
    // Committed at the next fade tick.
    MOXDeferred3DPending = true;
}

void tZELNI_WaveSoundBuffer::ApplyFrequency()
{
    if (!DSBuffer || !FrequencyControl) return;
    DSBuffer->SetFrequency(std::clamp(Frequency, kMinDeviceFrequency, kMaxDeviceFrequency));
}

} // namespace MOX
