/*
 * Keeps account of which source frames and labels a stretch of output frames holds while that
 * stretch is joined, cut and resized. Segments carry lengths only, so a segment's output position
 * is the sum of those before it, while a label's Offset counts from the front of its queue. Any
 * step that moves the front or changes the scale therefore has to renumber the labels too. Content
 * enters at the back through the Append overloads and leaves at the front through TakeFront.
 */
#include "core/sound/MOXWaveSegmentQueue.h"

#include <algorithm>
#include <cmath>

namespace MOX {

namespace {

// Truncated toward zero; out-of-range values (from damaged input) saturate
// instead of leaving the conversion undefined.
zel_int64 TruncToInt64(double v)
{
    // NaN fails both comparisons below, so it needs its own test before the cast.
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    return static_cast<zel_int64>(v);
}

} // namespace

void tMOXWaveSegmentQueue::Clear()
{
    Segments.clear();
    Labels.clear();
}

void tMOXWaveSegmentQueue::Append(const tMOXWaveSegment& segment)
{
    if (!Segments.empty()) {
        tMOXWaveSegment& last = Segments.back();
        // A run of {0, 100, 200} followed by {100, 50, 100} has ratio 2 on both sides and becomes
        // {0, 150, 300}. The zero tests keep the divisions defined.
        if (last.SourceStart + last.SourceLength == segment.SourceStart && last.SourceLength != 0 &&
            segment.SourceLength != 0 &&
            static_cast<double>(last.OutputLength) / static_cast<double>(last.SourceLength) ==
                    static_cast<double>(segment.OutputLength) /
                            static_cast<double>(segment.SourceLength)) {
            last.SourceLength += segment.SourceLength;
            last.OutputLength += segment.OutputLength;
            return;
        }
    }
    Segments.push_back(segment);
}

void tMOXWaveSegmentQueue::Append(const tMOXWaveLabel& label)
{
    Labels.push_back(label);
}

void tMOXWaveSegmentQueue::Append(const std::deque<tMOXWaveSegment>& segments)
{
    for (const tMOXWaveSegment& segment : segments)
        Append(segment);
}

void tMOXWaveSegmentQueue::Append(const std::deque<tMOXWaveLabel>& labels)
{
    const zel_uint32 shift = static_cast<zel_uint32>(GetOutputLength());
    for (const tMOXWaveLabel& label : labels) {
        tMOXWaveLabel& copy = Labels.emplace_back(label);
        copy.Offset = static_cast<zel_int32>(static_cast<zel_uint32>(label.Offset) + shift);
    }
}

void tMOXWaveSegmentQueue::Append(const tMOXWaveSegmentQueue& queue)
{
    // Growing a deque invalidates the iterators of a loop over it, so a queue appended to itself
    // is copied first.
    if (&queue == this) {
        const tMOXWaveSegmentQueue copy = queue;
        Append(copy);
        return;
    }
    // Labels go first because their shift is the present output length: after 100 frames, a label
    // at 10 lands at 110. Adding the segments first would count their length as well.
    Append(queue.Labels);
    Append(queue.Segments);
}

void tMOXWaveSegmentQueue::TakeFront(tMOXWaveSegmentQueue& dest, zel_int64 length)
{
    dest.Clear();
    zel_int64 remaining = length;
    while (!Segments.empty() && remaining > 0) {
        tMOXWaveSegment& front = Segments.front();
        if (front.OutputLength > remaining) {
            // Splits in proportion: taking 50 from {1000, 100, 200} gives n = 25, so dest gets
            // {1000, 25, 50} and {1025, 75, 150} stays.
            const zel_int64 n = TruncToInt64(static_cast<double>(front.SourceLength) /
                                             static_cast<double>(front.OutputLength) *
                                             static_cast<double>(remaining));
            if (n > 0) dest.Append(tMOXWaveSegment{front.SourceStart, n, remaining});
            front.SourceStart += n;
            front.SourceLength -= n;
            front.OutputLength -= remaining;
            if (front.SourceLength == 0 || front.OutputLength == 0) Segments.pop_front();
            remaining = 0;
        } else {
            remaining -= front.OutputLength;
            dest.Append(front);
            Segments.pop_front();
        }
    }
    size_t taken = 0;
    for (tMOXWaveLabel& label : Labels) {
        // With length 50, a label at 49 moves and one at 50 stays as 0. The labels taken form a
        // prefix only because Offsets never decrease.
        const zel_int64 d = static_cast<zel_int64>(label.Offset) - length;
        if (d < 0) {
            dest.Append(label);
            ++taken;
        } else {
            label.Offset = static_cast<zel_int32>(static_cast<zel_uint32>(d));
        }
    }
    Labels.erase(Labels.begin(), Labels.begin() + static_cast<std::ptrdiff_t>(taken));
}

zel_int64 tMOXWaveSegmentQueue::GetOutputLength() const
{
    zel_int64 total = 0;
    for (const tMOXWaveSegment& segment : Segments)
        total += segment.OutputLength;
    return total;
}

void tMOXWaveSegmentQueue::Rescale(zel_int64 newLength)
{
    const zel_int64 total = GetOutputLength();
    if (total == 0) return;
    zel_int64 cum = 0, prev = 0;
    for (tMOXWaveSegment& segment : Segments) {
        // Rounding the running total, not each length, stops errors adding up: three segments of 1
        // rescaled to 10 end at 3, 6 and 10, giving 3, 3 and 4.
        cum += segment.OutputLength;
        const double r = static_cast<double>(cum) / static_cast<double>(total);
        const zel_int64 scaled = TruncToInt64(static_cast<double>(newLength) * r);
        segment.OutputLength = scaled - prev;
        prev = scaled;
    }
    // Shrinking can round a short segment to nothing: two of length 1 rescaled to 1 become 0 and
    // 1, and the first is dropped.
    Segments.erase(std::remove_if(Segments.begin(), Segments.end(),
                                  [](const tMOXWaveSegment& s) {
                                      return s.OutputLength == 0 || s.SourceLength == 0;
                                  }),
                   Segments.end());
    const double q = static_cast<double>(newLength) / static_cast<double>(total);
    for (tMOXWaveLabel& label : Labels)
        label.Offset = static_cast<zel_int32>(
                static_cast<zel_uint64>(TruncToInt64(static_cast<double>(label.Offset) * q)));
}

zel_int64 tMOXWaveSegmentQueue::MapToSourcePosition(zel_int64 position) const
{
    zel_int64 cum = 0;
    for (const tMOXWaveSegment& segment : Segments) {
        if (cum <= position && position < cum + segment.OutputLength) {
            const double product =
                    static_cast<double>(position - cum) * static_cast<double>(segment.SourceLength);
            return TruncToInt64(static_cast<double>(segment.SourceStart) +
                                product / static_cast<double>(segment.OutputLength));
        }
        cum += segment.OutputLength;
    }
    // A position at or past the end answers the source frame just after the last segment.
    if (position < 0 || Segments.empty()) return 0;
    return Segments.back().SourceStart + Segments.back().SourceLength;
}

} // namespace MOX
