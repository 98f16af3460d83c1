// The wave buffer engine: the native instance behind every WaveSoundBuffer.
// It plays one opened storage through one device buffer, streaming through
// two rings of blocks an eighth of a second long:
//
//   L2  decoded PCM in the format the filter chain delivers, filled by the
//       buffer's decode thread;
//   L1  the device buffer itself, in the device's format, filled block by
//       block from L2 by the fill thread (and by the start of playback).
//
// Every block carries a segment queue saying which source frames and which
// labels it holds: the queues give the position heard, and labels reach
// onLabel when their frame is heard.
//
// Locks, in this order: the global wave lock, L1Lock (the L1 side, the
// pending labels and the label clock), L2Lock (decoding one block into L2),
// L2CountLock (the count of ready blocks); a decode thread takes its
// StepLock before L2Lock. Operations of the GUI thread raise the decode
// thread's priority before they take L1Lock and L2Lock, so that a decode
// thread holding L2Lock at a low priority finishes quickly.
//
// Status events of script calls are delivered after every lock is left: a
// handler may play or stop other buffers. The labels the fill thread finds
// at the end of a sound are handed to the GUI thread, which queues them in
// order before anything else of the buffer: the event queue and the
// scripts' reference counts belong to the GUI thread.
//
// An error of the decoder or of a filter while decoding ends the sound as if
// the stream had ended; the log says so once per open.

#pragma once

#include "core/sound/MOXSoundLock.h"
#include "core/sound/MOXWaveBufferWork.h"
#include "core/sound/MOXWaveFormat.h"
#include "core/sound/MOXWavePlatform.h"
#include "core/sound/MOXWaveSegmentQueue.h"
#include "core/sound/MOXWaveSoundBufferThreads.h"
#include "core/sound/WaveIntf.h"

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace MOX {

class tMOXWaveDecoder;

// The largest rings: the device's largest buffer, and a quarter of a 32-bit
// address space for decoded blocks.
inline constexpr zel_uint64 kMOXMaxL1Bytes = 0x0FFFFFFF;
inline constexpr zel_uint64 kMOXMaxL2Bytes = zel_uint64{256} << 20;

// The engine serves its threads through iMOXWaveBufferWork.
class tZELNI_WaveSoundBuffer : public tZELNI_BaseWaveSoundBuffer, public iMOXWaveBufferWork
{
public:
    tZELNI_WaveSoundBuffer();
    ~tZELNI_WaveSoundBuffer() override;

    zel_int Construct(zel_int numparams, ZEL::tZELVariant** params,
                      ZEL::iZELDispatch2* objthis) override;
    void Invalidate() override;
    void SetVolume(zel_int volume) override;
    [[nodiscard]] zel_int GetVolume() override { return Volume; }
    // Also notices the end of the sound: the queued status "stop".
    void FadeTick() override;

    // ----- script operations (GUI thread)

    // Raises MOXUnknownWaveFormat, MOXInvalidLoopInformation and the
    // storage's errors, the buffer then unloaded.
    void Open(const ZEL::tZELString& storageName);
    // Raises the device's errors; the status is then unchanged.
    void Play();
    void Stop();
    void SetPaused(bool paused);
    bool GetPaused() const { return Paused; }
    void SetLooping(bool looping);
    bool GetLooping() const { return Looping; }
    [[nodiscard]] zel_int64 GetSamplePosition();
    void SetSamplePosition(zel_uint64 position);
    [[nodiscard]] zel_uint64 GetPosition();
    void SetPosition(zel_uint64 ms);
    [[nodiscard]] zel_uint64 GetTotalTime() const;
    void SetVolume2(zel_int volume);
    zel_int GetVolume2() const { return Volume2; }
    // A buffer without pan control (a 3D buffer, or none yet) renders the
    // pan as a position left or right of the listener.
    void SetPan(zel_int pan);
    zel_int GetPan() const { return Pan; }
    // Any value is kept and read back; the device gets it within
    // 100..200000 Hz.
    void SetFrequency(zel_int hz);
    zel_int GetFrequency() const { return Frequency; }
    void Set3DPosition(float x, float y, float z);
    void SetPosX(float x);
    void SetPosY(float y);
    void SetPosZ(float z);
    float GetPosX() const { return PosX; }
    float GetPosY() const { return PosY; }
    float GetPosZ() const { return PosZ; }
    // The device's format: 0 until the first device buffer is made.
    zel_int GetBits() const;
    zel_int GetChannels() const { return DSFormat.Format.nChannels; }

    // ----- the visualisation copy of the device ring

    void SetUseVisBuffer(bool use);
    bool GetUseVisBuffer() const { return UseVisBuffer; }
    // frames 16-bit frames of what the device plays ahead frames after the
    // play cursor, one mixed sample a frame (channels 1) or every channel
    // (the device's count); 0 when there is nothing to show.
    zel_int GetVisBuffer(zel_int16* dest, zel_int frames, zel_int channels, zel_int ahead);

    const tMOXWaveFormat& GetSourceFormat() const { return SourceFormat; }
    const tMOXWaveFormatExtensible& GetDSFormat() const { return DSFormat; }
    bool IsPlaying() const { return Playing; }

    // ----- the threads' operations

    // Writes the next L1 block when the device has played past it; true
    // when nothing was written. From the fill thread it also applies pause.
    bool FillL1(bool firstWrite, bool fromFillThread) override;
    // Decodes the next L2 block unless the ring is full; true when a block
    // was decoded.
    bool DecodeL2Block(bool reset, bool fromDecodeThread) override;
    [[nodiscard]] bool GetFillEnabled() const override { return FillEnabled; }
    tMOXWaveSoundBufferDecodeThread& GetDecodeThread() { return *DecodeThread; }
    // Stop of the device buffer and its release; the next play makes one.
    void ReleaseDSBuffer();
    void SetEventsEnabled(bool enabled) { EventsEnabled = enabled; }
    // The device buffer's volume and pan anew (no buffer lock; GUI thread).
    void ApplyVolumeAndPan() override;
    // Stop, then ReleaseDSBuffer, the events suppressed when asked.
    void StopAndReleaseDevice(bool suppressEvents) override;

    // ----- labels

    // Fires the labels due at tick (MOXGetTickCount) and answers the ms
    // until the next one, or kMOXNoLabelDelay.
    zel_int32 FireDueLabels(zel_int64 tick) override;
    // The same without firing.
    zel_int32 GetLabelDelay();
    // Queues the labels handed over from the fill thread (GUI thread).
    void PostHandedOverLabels() override;

    // ----- tests

    struct tGeometry
    {
        zel_int BlockFrames;
        zel_int L1BlockBytes;
        zel_int L1BlockCount;
        zel_int L2BlockBytes;
        zel_int L2BlockCount;
    };
    tGeometry GetGeometry() const;
    // The label clock as the fill thread observed it.
    zel_int64 GetClockFrame() const { return ClockFrame; }
    zel_int64 GetClockTick() const { return ClockTick; }
    // Output frames written since playback started; tests place it.
    zel_int64 GetFramesWritten() const { return FramesWritten; }
    void SetFramesWritten(zel_int64 frames) { FramesWritten = frames; }

private:
    struct tPendingLabel
    {
        tMOXWaveLabelName Name;
        // Output frame from the start of playback; 64 bits, so that labels
        // keep their order however long a sound loops.
        zel_int64 Offset;
    };

    void Unload();
    // Invalidation: unloaded, off the list, no device buffer, no thread.
    void Close();
    void PrepareDSBuffer();
    void NegotiateFormat();
    void CreateDSBuffer(bool use3D);
    [[noreturn]] void RaiseDSBufferError(const ZEL::tZELString& reason);
    void SilenceDSBuffer();
    void ResetBlockState();
    zel_uint PullFromChain(void* dest, zel_uint frames, tMOXWaveSegmentQueue& queue);
    void DecodeL2BlockIfEmpty(bool reset);
    zel_int TakeL2Block(void* dest, tMOXWaveSegmentQueue& queue);
    void WriteL1Block(zel_uint32 offset, tMOXWaveSegmentQueue& queue);
    void BeginPlayback();
    void HaltPlayback();
    // A block of the device buffer locked, the buffer restored once when lost.
    bool LockDS(zel_uint32 offset, zel_uint32 bytes, void*& memory);
    void Apply3DPosition();
    void ApplyFrequency();
    void AllocateVisBuffer();
    void FreeVisBuffer();

    void SyncLabelClock(std::optional<zel_uint32> playCursor);
    // The output frame heard at tick.
    zel_int64 HeardFrame(zel_int64 tick) const;
    zel_int32 DelayTo(zel_int64 offset, zel_int64 heard) const;
    void FireAllLabels();
    void LogDecodeError();

    std::unique_ptr<iMOXWaveDeviceBuffer> DSBuffer;
    bool DS3D = false;
    // Aligned as the system aligns it: its GUID is read in place.
    alignas(8) tMOXWaveFormatExtensible DSFormat{};
    tMOXWaveFormat DSBufferSourceFormat{};
    tMOXWaveFormat SourceFormat{};
    zel_int L1Bytes = 0;
    zel_int L1BlockBytes = 0;
    zel_int BlockFrames = 0;
    zel_int L2BlockBytes = 0;
    zel_int L2BlockCount = 0;
    zel_int L1BlockCount = 0;
    zel_int64 L2Bytes = 0;
    std::vector<zel_uint8> L2Data;
    tMOXSoundLock L1Lock{tMOXSoundLockRank::L1};
    tMOXSoundLock L2Lock{tMOXSoundLockRank::L2};
    tMOXSoundLock L2CountLock{tMOXSoundLockRank::L2Count};
    std::unique_ptr<tMOXWaveDecoder> Decoder;
    std::unique_ptr<tMOXWaveSoundBufferDecodeThread> DecodeThread;
    std::atomic<bool> FillEnabled{false};
    std::atomic<bool> Playing{false};
    std::atomic<bool> DSPlaying{false};
    std::atomic<bool> Paused{false};
    zel_uint32 LastPlayCursor = 0;
    zel_int NextL1Block = 0;
    zel_int64 EndOffset = -1;
    zel_int L2ReadBlock = 0;
    zel_int L2WriteBlock = 0;
    zel_int L2Ready = 0;
    // Written under L2Lock; the fill thread reads it without that lock to
    // decide whether to decode a block itself.
    std::atomic<bool> DecodeEnded{false};
    std::vector<zel_int> L2BlockFrames;
    std::vector<tMOXWaveSegmentQueue> L1Queues;
    std::deque<tPendingLabel> PendingLabels;
    // Labels the fill thread found at the end of the sound, for the GUI
    // thread to queue (under L1Lock).
    std::deque<tMOXWaveLabelName> HandedOverLabels;
    std::vector<zel_int64> L1BlockStart;
    std::vector<tMOXWaveSegmentQueue> L2Queues;
    zel_int64 FramesWritten = 0;
    zel_int64 ClockFrame = -1;
    zel_int64 ClockTick = 0;
    std::atomic<bool> Looping{false};
    zel_int Volume = 100000;
    zel_int Volume2 = 100000;
    zel_int Frequency = 0;
    bool PanControl = false;
    bool FrequencyControl = false;
    zel_int Pan = 0;
    float PosX = 0, PosY = 0, PosZ = 0;
    bool UseVisBuffer = false;
    // What the device plays, laid out as the device ring (under L1Lock).
    std::vector<zel_uint8> VisBuffer;

    // The open storage, for the decoding error's log line; the line waits
    // here until the GUI thread writes it (under L2Lock).
    ZEL::tZELString StorageName;
    std::u16string DecodeErrorMessage;
    bool DecodeErrorSeen = false;
    bool DecodeErrorLogged = false;
};

// Every wave buffer, a copy of the list taken under the global wave lock.
std::vector<tZELNI_WaveSoundBuffer*> MOXGetWaveSoundBuffers();

// ----- volume and focus of every wave buffer

// The factor the application's focus gives (0..100000): "-wsmute" or the
// global focus mode, whichever mutes more, against the controller's active
// and minimised state.
zel_int MOXGetWaveFocusFactor();
// The device volume (0..100000) of a buffer: its volume, second volume, the
// global volume and the focus factor, each step truncated.
zel_int MOXWaveVolumeOf(zel_int volume, zel_int volume2, zel_int global, zel_int focus);
zel_int MOXGetWaveGlobalVolume();
// Clamped to 0..100000; a change refreshes every buffer.
void MOXSetWaveGlobalVolume(zel_int volume);
zel_int MOXGetWaveGlobalFocusMode();
// Kept as 8 bits; a change refreshes every buffer
// (MOXRefreshWaveSoundBufferVolumes).
void MOXSetWaveGlobalFocusMode(zel_int mode);

} // namespace MOX
