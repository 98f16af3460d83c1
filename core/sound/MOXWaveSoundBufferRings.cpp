// The wave buffer engine's two rings: decoding from the filter chain into
// L2 (the decode thread, or the start of playback), and L2's blocks
// converted into the device ring L1 as the device plays past them (the fill
// thread). A block's segment queue travels with it; labels it carries wait
// for the label clock (MOXWaveSoundBufferLabels.cpp).

#include "core/sound/MOXWaveSoundBuffer.h"

#include "core/base/MOXEntropy.h"
#include "core/base/MOXLog.h"
#include "core/sound/MOXWaveLoopManager.h"
#include "script/runtime/ZELError.h"

#include <algorithm>
#include <cstring>
#include <exception>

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

} // namespace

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

} // namespace MOX
