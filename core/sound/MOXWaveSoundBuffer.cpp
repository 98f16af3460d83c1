#include "core/sound/MOXWaveSoundBuffer.h"

#include "core/base/MOXEntropy.h"
#include "core/base/MOXHostUI.h"
#include "core/base/MOXLog.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXSampleConvert.h"
#include "core/sound/MOXWaveDecoderRegistry.h"
#include "core/sound/MOXWaveLoopManager.h"
#include "core/sound/MOXWaveOutput.h"
#include "core/sound/MOXWaveSoundBufferThreads.h"
#include "core/utils/TickCount.h"
#include "script/runtime/ZELError.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>

namespace MOX {

using ZEL::tZELString;

namespace {

using tLock = tMOXSoundLockHolder;

// Raises the decode thread's priority for the scope and restores it after.
class tBoostScope
{
public:
    explicit tBoostScope(tMOXWaveSoundBufferDecodeThread& thread)
        : Thread(thread), Active(thread.IsRunning()), Saved(thread.GetPriority())
    {
        if (Active) Thread.Boost();
    }
    ~tBoostScope()
    {
        if (Active) Thread.SetPriority(Saved);
    }
    tBoostScope(const tBoostScope&) = delete;
    tBoostScope& operator=(const tBoostScope&) = delete;

private:
    tMOXWaveSoundBufferDecodeThread& Thread;
    bool Active;
    zel_int Saved;
};

bool SameSource(const tMOXWaveFormat& a, const tMOXWaveFormat& b)
{
    return a.SamplesPerSec == b.SamplesPerSec && a.Channels == b.Channels &&
           a.BitsPerSample == b.BitsPerSample && a.BytesPerSample == b.BytesPerSample &&
           a.ChannelMask == b.ChannelMask && a.IsFloat == b.IsFloat;
}

// value x 1000 / rate (or x rate / 1000) without overflow for any result
// that fits; rate 0 gives 0.
zel_uint64 ScaleDown(zel_uint64 value, zel_uint64 mul, zel_uint64 div)
{
    if (div == 0) return 0;
    return value / div * mul + value % div * mul / div;
}

} // namespace

tZELNI_WaveSoundBuffer::tZELNI_WaveSoundBuffer()
{
    MOXReadWaveSoundBufferOptions();
    static const bool registered = [] {
        MOXRegisterQMDWaveDecoderCreator();
        MOXRegisterWaveUnpackerCreator();
        MOXRegisterKMPWaveDecoderCreator();
        return true;
    }();
    (void)registered;
    MOXInitVolumeTable();
    MOXAddWaveSoundBuffer(this);
    DecodeThread = std::make_unique<tMOXWaveSoundBufferDecodeThread>(*this);
}

tZELNI_WaveSoundBuffer::~tZELNI_WaveSoundBuffer()
{
    // An instance never invalidated still leaves the list and its thread,
    // without events.
    if (!DecodeThread) return;
    EventsEnabled = false;
    ScriptObject = nullptr;
    Close();
}

zel_int tZELNI_WaveSoundBuffer::Construct(zel_int numparams, ZEL::tZELVariant** params,
                                          ZEL::iZELDispatch2* objthis)
{
    const zel_int hr = tZELNI_BaseWaveSoundBuffer::Construct(numparams, params, objthis);
    return hr < 0 ? hr : ZEL::ZEL_R_OK;
}

void tZELNI_WaveSoundBuffer::Invalidate()
{
    tZELNI_BaseWaveSoundBuffer::Invalidate();
    if (DecodeThread) Close();
}

void tZELNI_WaveSoundBuffer::Close()
{
    Unload();
    // Off the list first: once the global lock is had, no fill pass is
    // under way in this buffer and none comes.
    MOXRemoveWaveSoundBuffer(this);
    ReleaseDSBuffer();
    DecodeThread.reset();
}

// ----- opening and closing

void tZELNI_WaveSoundBuffer::Open(const tZELString& storageName)
{
    MOXGetWavePlatform().EnsurePrimaryBufferPlaying();
    Unload();
    Decoder = MOXCreateWaveDecoder(storageName);
    try {
        LoopManager = new tMOXWaveLoopManager;
        LoopManager->AttachDecoder(Decoder.get());
        LoopManager->SetLooping(Looping);
        RecreateFilterChain();
        SourceFormat = FilterChainOutput->GetFormat();
        Frequency = static_cast<zel_int>(SourceFormat.SamplesPerSec);
        MOXLoadLoopInformationOf(*LoopManager, storageName);
        ReleaseLabelsObject();
    } catch (...) {
        Unload();
        throw;
    }
    {
        tLock l2(L2Lock);
        StorageName = storageName;
        DecodeErrorMessage.clear();
        DecodeErrorSeen = false;
        DecodeErrorLogged = false;
    }
    ChangeStatus(tMOXSoundStatus::Stop);
}

void tZELNI_WaveSoundBuffer::Unload()
{
    Stop();
    FillEnabled = false;
    MOXCheckStopWaveSoundBufferThread();
    if (DecodeThread) DecodeThread->Stop();
    delete std::exchange(LoopManager, nullptr);
    ClearFilterChain();
    Decoder.reset();
    Playing = false;
    DSPlaying = false;
    Paused = false;
    {
        tLock l1(L1Lock);
        ResetBlockState();
        HandedOverLabels.clear();
    }
    ChangeStatus(tMOXSoundStatus::Unload);
}

// ----- playing

void tZELNI_WaveSoundBuffer::Play()
{
    if (!Decoder || Playing) return;
    HaltPlayback();
    MOXGetWavePlatform().EnsurePrimaryBufferPlaying();
    DecodeThread->Boost();
    {
        tLock l1(L1Lock);
        tLock l2(L2Lock);
        BeginPlayback();
    }
    // After the locks: the handler may play or stop other buffers.
    ChangeStatus(tMOXSoundStatus::Play);
}

void tZELNI_WaveSoundBuffer::BeginPlayback()
{
    if (!Decoder) return;
    MOXGetWavePlatform().EnsurePrimaryBufferPlaying();
    MOXStartWaveSoundBufferThread();
    DecodeThread->Boost();
    zel_int32 delay;
    {
        tLock l1(L1Lock);
        tLock l2(L2Lock);
        PrepareDSBuffer();
        ResetFilterChain();
        Playing = true;
        DecodeL2Block(true, false);
        FillL1(true, false);
        for (int i = 0; i < 3; ++i)
            FillL1(false, false);
        if (!Paused) {
            DSBuffer->Play();
            DSPlaying = true;
        }
        SyncLabelClock(std::nullopt);
        delay = GetLabelDelay();
    }
    MOXScheduleWaveLabelEvent(delay);
    MOXStartWaveSoundBufferThread();
    FillEnabled = true;
    DecodeThread->Start();
}

void tZELNI_WaveSoundBuffer::HaltPlayback()
{
    if (!Decoder || !DSBuffer) return;
    DecodeThread->Boost();
    tLock l1(L1Lock);
    tLock l2(L2Lock);
    DSBuffer->Stop();
    DSPlaying = false;
    Playing = false;
}

void tZELNI_WaveSoundBuffer::Stop()
{
    HaltPlayback();
    FillEnabled = false;
    MOXCheckStopWaveSoundBufferThread();
    if (DecodeThread) DecodeThread->Stop();
    {
        // Queued now, they would be cancelled by the status change at once.
        tLock l1(L1Lock);
        HandedOverLabels.clear();
    }
    if (GetStatus() != tMOXSoundStatus::Unload) ChangeStatus(tMOXSoundStatus::Stop);
    if (LoopManager) LoopManager->Seek(0);
}

void tZELNI_WaveSoundBuffer::SetPaused(bool paused)
{
    DecodeThread->Boost();
    tLock l1(L1Lock);
    tLock l2(L2Lock);
    Paused = paused;
}

void tZELNI_WaveSoundBuffer::SetLooping(bool looping)
{
    Looping = looping;
    if (LoopManager) LoopManager->SetLooping(looping);
}

void tZELNI_WaveSoundBuffer::FadeTick()
{
    tZELNI_BaseWaveSoundBuffer::FadeTick();
    LogDecodeError();
    if (GetStatus() != tMOXSoundStatus::Play || Playing) return;
    FillEnabled = false;
    MOXCheckStopWaveSoundBufferThread();
    if (DecodeThread) DecodeThread->Stop();
    // The labels at the very end come before the status.
    PostHandedOverLabels();
    ChangeStatusQueued(tMOXSoundStatus::Stop);
}

void tZELNI_WaveSoundBuffer::StopAndReleaseDevice(bool suppressEvents)
{
    const bool enabled = GetEventsEnabled();
    if (suppressEvents) SetEventsEnabled(false);
    Stop();
    ReleaseDSBuffer();
    SetEventsEnabled(enabled);
}

// ----- the device buffer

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

void tZELNI_WaveSoundBuffer::NegotiateFormat()
{
    const tMOXWaveSoundBufferOptions& o = MOXReadWaveSoundBufferOptions();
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
        try {
            CreateDSBuffer(use3D);
        } catch (const ZEL::eZEL& e) {
            lastMessage = e.GetMessage();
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

bool tZELNI_WaveSoundBuffer::LockDS(zel_uint32 offset, zel_uint32 bytes, void*& memory)
{
    iMOXWaveDeviceBuffer::tLock r = DSBuffer->Lock(offset, bytes, memory);
    if (r == iMOXWaveDeviceBuffer::tLock::Lost) {
        DSBuffer->Restore();
        r = DSBuffer->Lock(offset, bytes, memory);
    }
    return r == iMOXWaveDeviceBuffer::tLock::Ok;
}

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
    for (tMOXWaveSegmentQueue& q : L2Queues)
        q.Clear();
    std::fill(L1BlockStart.begin(), L1BlockStart.end(), -1);
    PendingLabels.clear();
    FramesWritten = 0;
}

void tZELNI_WaveSoundBuffer::ReleaseDSBuffer()
{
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

namespace {

zel_int gGlobalVolume = 100000;
zel_uint8 gGlobalFocusMode = 0;

// The device's frequency range.
constexpr zel_int kMinDeviceFrequency = 100;
constexpr zel_int kMaxDeviceFrequency = 200000;

} // namespace

zel_int MOXGetWaveFocusFactor()
{
    const tMOXWaveSoundBufferOptions& o = MOXReadWaveSoundBufferOptions();
    // Such buffers are made without global focus: the device mutes them.
    if (o.MuteMode == 2 && o.MuteVolume == 0) return 100000;
    const zel_int mode = std::max<zel_int>(o.MuteMode, gGlobalFocusMode);
    iMOXHostUI& ui = MOXGetHostUI();
    if (mode == 1) return ui.GetApplicationNotMinimized() ? 100000 : o.MuteVolume;
    if (mode == 2)
        return ui.GetApplicationActive() && ui.GetApplicationNotMinimized() ? 100000 : o.MuteVolume;
    return 100000;
}

zel_int MOXWaveVolumeOf(zel_int volume, zel_int volume2, zel_int global, zel_int focus)
{
    // Each step truncated, in this order: 33333 at full factors gives 33330.
    zel_int32 v = volume / 10 * (volume2 / 10) / 1000 / 10;
    v = v * (global / 10) / 1000 / 10;
    return v * (focus / 10) / 1000;
}

zel_int MOXGetWaveGlobalVolume()
{
    return gGlobalVolume;
}

void MOXSetWaveGlobalVolume(zel_int volume)
{
    volume = std::clamp(volume, 0, 100000);
    if (volume == gGlobalVolume) return;
    gGlobalVolume = volume;
    MOXRefreshWaveSoundBufferVolumes();
}

zel_int MOXGetWaveGlobalFocusMode()
{
    return gGlobalFocusMode;
}

void MOXSetWaveGlobalFocusMode(zel_int mode)
{
    const auto m = static_cast<zel_uint8>(mode);
    if (m == gGlobalFocusMode) return;
    gGlobalFocusMode = m;
    MOXRefreshWaveSoundBufferVolumes();
}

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
    const auto x = static_cast<float>(static_cast<double>(p) * 0.003 * p);
    PosX = pan < 0 ? -x : x;
    PosY = 0.001f;
    PosZ = 0.0f;
    Apply3DPosition();
}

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

zel_int tZELNI_WaveSoundBuffer::GetBits() const
{
    return DSFormat.Format.wFormatTag == kMOXWaveFormatExtensible ? DSFormat.wValidBitsPerSample
                                                                  : DSFormat.Format.wBitsPerSample;
}

void tZELNI_WaveSoundBuffer::ApplyVolumeAndPan()
{
    if (!DSBuffer) return;
    const zel_int v = MOXWaveVolumeOf(Volume, Volume2, gGlobalVolume, MOXGetWaveFocusFactor());
    DSBuffer->SetVolume(MOXVolumeToDSAttenuate(v));
    if (PanControl) DSBuffer->SetPan(MOXPanToDSAttenuate(Pan));
}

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

// ----- the visualisation copy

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

// ----- decoding into L2

zel_uint tZELNI_WaveSoundBuffer::PullFromChain(void* dest, zel_uint frames,
                                               tMOXWaveSegmentQueue& queue)
{
    zel_uint written = 0;
    try {
        FilterChainOutput->Decode(dest, frames, written, queue);
    } catch (const ZEL::eZEL& e) {
        // The end of the sound; the GUI thread logs the message.
        if (!DecodeErrorSeen) {
            DecodeErrorSeen = true;
            DecodeErrorMessage = e.GetMessage().c_str();
        }
        return 0;
    } catch (const std::exception& e) {
        if (!DecodeErrorSeen) {
            DecodeErrorSeen = true;
            for (const char* p = e.what(); *p; ++p)
                DecodeErrorMessage += static_cast<char16_t>(static_cast<unsigned char>(*p));
        }
        return 0;
    } catch (...) {
        if (!DecodeErrorSeen) DecodeErrorSeen = true;
        return 0;
    }
    return std::min(written, frames);
}

void tZELNI_WaveSoundBuffer::LogDecodeError()
{
    tZELString line;
    {
        tLock l2(L2Lock);
        if (!DecodeErrorSeen || DecodeErrorLogged) return;
        DecodeErrorLogged = true;
        line = tZELString(u"Warning: Decoding of ") + StorageName + u" ended by an error : " +
               tZELString(DecodeErrorMessage.c_str());
    }
    MOXAddLog(line);
}

bool tZELNI_WaveSoundBuffer::DecodeL2Block(bool reset, bool fromDecodeThread)
{
    if (!fromDecodeThread && DecodeThread->IsRunning())
        DecodeThread->SetPriority(MOX_WAVE_PRIORITY_HIGHEST);
    tLock l2(L2Lock);
    if (L2BlockCount <= 0 || !FilterChainOutput) return false;
    if (reset) {
        {
            tLock count(L2CountLock);
            L2Ready = 0;
        }
        L2WriteBlock = 0;
        L2ReadBlock = 0;
        DecodeEnded = false;
        std::fill(L2BlockFrames.begin(), L2BlockFrames.end(), 0);
    }
    bool full;
    {
        tBoostScope boost(*DecodeThread);
        tLock count(L2CountLock);
        full = L2Ready >= L2BlockCount;
    }
    if (full) return false;
    UpdateFilterChain();
    const zel_int i = L2WriteBlock;
    L2Queues[i].Clear();
    if (DecodeEnded) {
        L2BlockFrames[i] = 0;
    } else {
        const zel_uint n = PullFromChain(L2Data.data() + static_cast<size_t>(i) * L2BlockBytes,
                                         static_cast<zel_uint>(BlockFrames), L2Queues[i]);
        if (n < static_cast<zel_uint>(BlockFrames)) DecodeEnded = true;
        L2BlockFrames[i] = static_cast<zel_int>(n);
    }
    L2WriteBlock = (i + 1) % L2BlockCount;
    {
        tBoostScope boost(*DecodeThread);
        tLock count(L2CountLock);
        ++L2Ready;
    }
    return true;
}

void tZELNI_WaveSoundBuffer::DecodeL2BlockIfEmpty(bool reset)
{
    zel_int ready;
    {
        tLock count(L2CountLock);
        ready = L2Ready;
    }
    if (ready == 0 && !DecodeEnded) DecodeL2Block(reset, false);
    if (DecodeThread->IsRunning()) DecodeThread->Boost();
}

// ----- L2 to L1

zel_int tZELNI_WaveSoundBuffer::TakeL2Block(void* dest, tMOXWaveSegmentQueue& queue)
{
    const zel_int align = DSFormat.Format.nBlockAlign;
    {
        tLock count(L2CountLock);
        if (L2Ready <= 0) {
            // Nothing decoded (the sound has ended and the decode thread
            // has not caught up): silence, not the ring's old samples.
            MOXFillSilenceSamples(dest, BlockFrames, DSFormat);
            return 0;
        }
    }
    const zel_int i = L2ReadBlock;
    const zel_int n = L2BlockFrames[i];
    // Handed over rather than copied: the block's own queue is not read
    // again before the block is decoded anew, which clears it, and the
    // empty queue in exchange keeps its storage for that decode.
    queue.Clear();
    queue.Segments.swap(L2Queues[i].Segments);
    queue.Labels.swap(L2Queues[i].Labels);
    MOXConvertWaveToDSFormat(dest, L2Data.data() + static_cast<size_t>(i) * L2BlockBytes, n,
                             SourceFormat, DSFormat);
    if (n < BlockFrames)
        MOXFillSilenceSamples(static_cast<zel_uint8*>(dest) + static_cast<size_t>(n) * align,
                              BlockFrames - n, DSFormat);
    L2ReadBlock = (i + 1) % L2BlockCount;
    tLock count(L2CountLock);
    --L2Ready;
    return n;
}

void tZELNI_WaveSoundBuffer::WriteL1Block(zel_uint32 offset, tMOXWaveSegmentQueue& queue)
{
    queue.Clear();
    void* memory = nullptr;
    const auto bytes = static_cast<zel_uint32>(L1BlockBytes);
    // A block that cannot be locked keeps its old samples; its labels are
    // never fired.
    if (!LockDS(offset, bytes, memory)) return;
    zel_int n;
    if (UseVisBuffer && VisBuffer.size() >= static_cast<size_t>(offset) + bytes) {
        // Through the copy, so that it holds exactly what the device plays.
        n = TakeL2Block(VisBuffer.data() + offset, queue);
        std::memcpy(memory, VisBuffer.data() + offset, bytes);
    } else {
        n = TakeL2Block(memory, queue);
    }
    if (EndOffset == -1 && n < BlockFrames)
        EndOffset = static_cast<zel_int64>(offset) +
                    static_cast<zel_int64>(n) * DSFormat.Format.nBlockAlign;
    DSBuffer->Unlock(memory, bytes);
}

bool tZELNI_WaveSoundBuffer::FillL1(bool firstWrite, bool fromFillThread)
{
    tLock l1(L1Lock);
    if (!DSBuffer || !Decoder || !Playing) return true;
    if (fromFillThread) {
        if (Paused) {
            if (DSPlaying) {
                DSBuffer->Stop();
                DSPlaying = false;
            }
            return true;
        }
        if (!DSPlaying) {
            DSBuffer->Play();
            DSPlaying = true;
        }
    }
    zel_int ready;
    {
        tLock count(L2CountLock);
        ready = L2Ready;
    }
    if (DecodeThread->IsRunning() && ready < 8) DecodeThread->SetPriority(MOX_WAVE_PRIORITY_NORMAL);

    zel_uint32 play = 0, write = 0;
    if (!DSBuffer->GetCursors(play, write)) return true;
    MOXPushEnvironNoise(play);
    MOXPushEnvironNoise(write);

    zel_int block;
    if (firstWrite) {
        block = 0;
        EndOffset = -1;
        NextL1Block = 1;
    } else {
        SyncLabelClock(play);
        if (EndOffset != -1) {
            const zel_int64 last = LastPlayCursor;
            const zel_int64 now = play;
            const bool heard = last <= now ? last <= EndOffset && EndOffset < now
                                           : EndOffset >= last || EndOffset < now;
            if (heard) {
                FireAllLabels();
                DSBuffer->Stop();
                ResetBlockState();
                DSPlaying = false;
                Playing = false;
                if (LoopManager) LoopManager->Seek(0);
                return true;
            }
        }
        const auto bytes = static_cast<zel_uint32>(L1BlockBytes);
        const zel_int wb = static_cast<zel_int>(write / bytes);
        const zel_int pb = static_cast<zel_int>(play / bytes);
        zel_int d1 = wb - NextL1Block;
        zel_int d2 = wb - pb;
        if (d1 < 0) d1 += L1BlockCount;
        if (d2 < 0) d2 += L1BlockCount;
        // The block lies between the play and the write block: still heard.
        if (d2 >= d1) return true;
        block = NextL1Block;
        NextL1Block = (NextL1Block + 1) % L1BlockCount;
    }
    LastPlayCursor = play;

    tMOXWaveSegmentQueue& queue = L1Queues[block];
    const auto offset = static_cast<zel_uint32>(block) * static_cast<zel_uint32>(L1BlockBytes);
    if (ready < 2) {
        DecodeL2BlockIfEmpty(false);
        tLock l2(L2Lock);
        WriteL1Block(offset, queue);
    } else {
        WriteL1Block(offset, queue);
    }

    if (!queue.Labels.empty()) {
        for (const tMOXWaveLabel& label : queue.Labels)
            PendingLabels.push_back({label.Name, FramesWritten + label.Offset});
        std::stable_sort(
                PendingLabels.begin(), PendingLabels.end(),
                [](const tPendingLabel& a, const tPendingLabel& b) { return a.Offset < b.Offset; });
        MOXScheduleWaveLabelEvent(GetLabelDelay());
    }
    L1BlockStart[block] = FramesWritten;
    FramesWritten += BlockFrames;
    return false;
}

// ----- positions

zel_int64 tZELNI_WaveSoundBuffer::GetSamplePosition()
{
    if (!Decoder || !DSBuffer) return 0;
    tLock l1(L1Lock);
    zel_uint32 play = 0, write = 0;
    if (L1BlockBytes <= 0 || !DSBuffer->GetCursors(play, write)) return 0;
    const auto bytes = static_cast<zel_uint32>(L1BlockBytes);
    const zel_uint32 block = play / bytes;
    if (block >= L1Queues.size()) return 0;
    return L1Queues[block].MapToSourcePosition((play % bytes) / DSFormat.Format.nBlockAlign);
}

void tZELNI_WaveSoundBuffer::SetSamplePosition(zel_uint64 position)
{
    if (!LoopManager) return;
    if (SourceFormat.TotalSamples != 0 && position >= SourceFormat.TotalSamples) return;
    const auto to = static_cast<zel_int64>(std::min<zel_uint64>(
            position, static_cast<zel_uint64>(std::numeric_limits<zel_int64>::max())));
    if (Playing && DSPlaying) {
        HaltPlayback();
        LoopManager->Seek(to);
        BeginPlayback();
    } else {
        LoopManager->Seek(to);
    }
}

// The source's rate: the device's equals it once a buffer exists, and is 0
// before.
zel_uint64 tZELNI_WaveSoundBuffer::GetPosition()
{
    if (!Decoder || !DSBuffer) return 0;
    const zel_int64 samples = GetSamplePosition();
    return ScaleDown(samples < 0 ? 0 : static_cast<zel_uint64>(samples), 1000,
                     SourceFormat.SamplesPerSec);
}

void tZELNI_WaveSoundBuffer::SetPosition(zel_uint64 ms)
{
    SetSamplePosition(ScaleDown(ms, SourceFormat.SamplesPerSec, 1000));
}

zel_uint64 tZELNI_WaveSoundBuffer::GetTotalTime() const
{
    return ScaleDown(SourceFormat.TotalSamples, 1000, SourceFormat.SamplesPerSec);
}

tZELNI_WaveSoundBuffer::tGeometry tZELNI_WaveSoundBuffer::GetGeometry() const
{
    return {BlockFrames, L1BlockBytes, L1BlockCount, L2BlockBytes, L2BlockCount};
}

// ----- labels

void tZELNI_WaveSoundBuffer::SyncLabelClock(std::optional<zel_uint32> playCursor)
{
    zel_uint32 cursor;
    if (playCursor) {
        cursor = *playCursor;
    } else {
        zel_uint32 write = 0;
        if (!DSBuffer || !DSBuffer->GetCursors(cursor, write)) return;
    }
    if (L1BlockBytes <= 0) return;
    const auto bytes = static_cast<zel_uint32>(L1BlockBytes);
    const zel_uint32 block = cursor / bytes;
    if (block >= L1BlockStart.size() || L1BlockStart[block] == -1) return;
    ClockFrame = L1BlockStart[block] + (cursor % bytes) / DSFormat.Format.nBlockAlign;
    ClockTick = static_cast<zel_int64>(MOXGetTickCount());
}

zel_int64 tZELNI_WaveSoundBuffer::HeardFrame(zel_int64 tick) const
{
    if (ClockFrame == -1) return -1;
    // A clock read after the tick counts as no time passed; a clock of at
    // least 1 Hz keeps labels moving at any frequency.
    constexpr zel_int64 kLongest = zel_int64{1} << 31; // ms
    const zel_int64 elapsed = std::clamp<zel_int64>(tick - ClockTick, 0, kLongest);
    const zel_int64 hz = std::max<zel_int64>(Frequency, 1);
    return ClockFrame + elapsed * hz / 1000;
}

zel_int32 tZELNI_WaveSoundBuffer::DelayTo(zel_int64 offset, zel_int64 heard) const
{
    if (Frequency <= 0) return kMOXNoLabelDelay;
    constexpr zel_int64 kFar = zel_int64{1} << 40; // frames
    const zel_int64 frames = std::clamp<zel_int64>(offset - heard, -kFar, kFar);
    const zel_int64 ms = frames * 1000 / Frequency;
    return static_cast<zel_int32>(std::clamp<zel_int64>(
            ms, std::numeric_limits<zel_int32>::min() + 1, std::numeric_limits<zel_int32>::max()));
}

zel_int32 tZELNI_WaveSoundBuffer::FireDueLabels(zel_int64 tick)
{
    tLock l1(L1Lock);
    if (!Playing || !DSPlaying || PendingLabels.empty()) return kMOXNoLabelDelay;
    if (ClockFrame == -1) SyncLabelClock(std::nullopt);
    const zel_int64 heard = HeardFrame(tick);
    while (!PendingLabels.empty() && PendingLabels.front().Offset - heard <= 0) {
        InvokeLabelEvent(PendingLabels.front().Name.ToString());
        PendingLabels.pop_front();
    }
    if (PendingLabels.empty()) return kMOXNoLabelDelay;
    return DelayTo(PendingLabels.front().Offset, heard);
}

zel_int32 tZELNI_WaveSoundBuffer::GetLabelDelay()
{
    tLock l1(L1Lock);
    if (PendingLabels.empty()) return kMOXNoLabelDelay;
    if (ClockFrame == -1) SyncLabelClock(std::nullopt);
    return DelayTo(PendingLabels.front().Offset,
                   HeardFrame(static_cast<zel_int64>(MOXGetTickCount())));
}

void tZELNI_WaveSoundBuffer::FireAllLabels()
{
    // On the fill thread: the GUI thread queues them.
    for (const tPendingLabel& label : PendingLabels)
        HandedOverLabels.push_back(label.Name);
    PendingLabels.clear();
    if (!HandedOverLabels.empty()) MOXRequestWaveSoundBufferHandOver();
}

void tZELNI_WaveSoundBuffer::PostHandedOverLabels()
{
    tLock l1(L1Lock);
    while (!HandedOverLabels.empty()) {
        InvokeLabelEvent(HandedOverLabels.front().ToString());
        HandedOverLabels.pop_front();
    }
}

std::vector<tZELNI_WaveSoundBuffer*> MOXGetWaveSoundBuffers()
{
    // Only the engine's constructor puts buffers on the list.
    std::vector<tZELNI_WaveSoundBuffer*> buffers;
    for (iMOXWaveBufferWork* work : MOXGetWaveBufferWorks())
        buffers.push_back(static_cast<tZELNI_WaveSoundBuffer*>(work));
    return buffers;
}

} // namespace MOX
