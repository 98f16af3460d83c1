// What the wave buffers' threads ask of a buffer: the fill thread refills
// its device ring and hands labels to the GUI thread, a decode thread
// decodes its blocks, and the list of buffers applies the global volume
// and releases the device. The engine implements it; the threads see only
// this, so that they never depend on the engine that uses them.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

class iMOXWaveBufferWork
{
public:
    // Whether the fill thread refills this buffer.
    [[nodiscard]] virtual bool GetFillEnabled() const = 0;
    // Writes the next device block when the device has played past it; true
    // when nothing was written. From the fill thread it also applies pause.
    virtual bool FillL1(bool firstWrite, bool fromFillThread) = 0;
    // Decodes the next block of decoded samples unless the ring is full;
    // true when a block was decoded.
    virtual bool DecodeL2Block(bool reset, bool fromDecodeThread) = 0;
    // Queues the labels the fill thread found at the end of the sound (GUI
    // thread).
    virtual void PostHandedOverLabels() = 0;
    // Fires the labels due at tick (MOXGetTickCount) and answers the ms
    // until the next one, or kMOXNoLabelDelay.
    virtual zel_int32 FireDueLabels(zel_int64 tick) = 0;
    // The device buffer's volume and pan anew (GUI thread).
    virtual void ApplyVolumeAndPan() = 0;
    // Stop, then the device buffer's release; the status event is
    // suppressed when asked, and the buffer takes events afterwards as it
    // did before.
    virtual void StopAndReleaseDevice(bool suppressEvents) = 0;

protected:
    // Buffers are never destroyed through this interface.
    ~iMOXWaveBufferWork() = default;
};

} // namespace MOX
