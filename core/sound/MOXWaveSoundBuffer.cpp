// The wave buffer engine's life and its script operations: making and
// closing the instance, opening a storage, play, stop, pause and looping,
// and the positions. The device buffer, the rings, the visualisation copy
// and the label clock have files of their own (MOXWaveSoundBuffer*.cpp).

#include "core/sound/MOXWaveSoundBuffer.h"

#include "core/sound/MOXWaveDecoderRegistry.h"
#include "core/sound/MOXWaveLoopManager.h"
#include "core/sound/MOXWaveOutput.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace MOX {

using ZEL::tZELString;

namespace {

using tLock = tMOXSoundLockHolder;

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

std::vector<tZELNI_WaveSoundBuffer*> MOXGetWaveSoundBuffers()
{
    // Only the engine's constructor puts buffers on the list.
    std::vector<tZELNI_WaveSoundBuffer*> buffers;
    for (iMOXWaveBufferWork* work : MOXGetWaveBufferWorks())
        buffers.push_back(static_cast<tZELNI_WaveSoundBuffer*>(work));
    return buffers;
}

} // namespace MOX
