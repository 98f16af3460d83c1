// A description of a stretch of decoded (and maybe filtered) sound: the runs
// of source frames it was made from, how long each run became, and the
// labels inside it with their output frames. Every stage of the wave
// pipeline hands one on with its samples, so that a label keeps its place
// however the filters stretch the sound, and a played frame maps back to its
// source frame.
//
// Lengths are in frames; the ratios that decide merges and splits are
// computed in double precision, as stored queues expect. A queue is a value
// with no lock of its own: its owner guards it.

#pragma once

#include "core/sound/MOXWaveLabel.h"

#include <deque>

namespace MOX {

struct tMOXWaveSegment
{
    zel_int64 SourceStart = 0;
    zel_int64 SourceLength = 0;
    zel_int64 OutputLength = 0;
};

class tMOXWaveSegmentQueue
{
public:
    std::deque<tMOXWaveSegment> Segments; // in output order
    std::deque<tMOXWaveLabel> Labels;     // in non-decreasing Offset order

    void Clear();
    // Merged into the last segment when it continues it at the same ratio.
    void Append(const tMOXWaveSegment& segment);
    // As it is.
    void Append(const tMOXWaveLabel& label);
    void Append(const std::deque<tMOXWaveSegment>& segments);
    // Offsets counted from the end of the queue's content.
    void Append(const std::deque<tMOXWaveLabel>& labels);
    // The other queue after this one: its labels first (shifted by this
    // queue's length), then its segments.
    void Append(const tMOXWaveSegmentQueue& queue);
    // Moves the first length output frames, with their labels, into dest
    // (which is cleared first).
    void TakeFront(tMOXWaveSegmentQueue& dest, zel_int64 length);
    zel_int64 GetOutputLength() const;
    // Stretches or shrinks the whole queue to the new output length.
    void Rescale(zel_int64 newLength);
    // The source frame the output frame was made from.
    zel_int64 MapToSourcePosition(zel_int64 position) const;
};

} // namespace MOX
