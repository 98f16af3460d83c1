// The wave buffer engine's label clock: the output frame heard now, taken
// from the device's play cursor and the tick at which it was read, and the
// labels that wait for it, fired when heard (GUI thread) or handed over at
// the end of a sound (fill thread).

#include "core/sound/MOXWaveSoundBuffer.h"

#include "core/utils/TickCount.h"

#include <algorithm>
#include <limits>

namespace MOX {

namespace {

using tLock = tMOXSoundLockHolder;

} // namespace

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

} // namespace MOX
