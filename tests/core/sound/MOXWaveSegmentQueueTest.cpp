// Segment queues: the worked cases, and seeded random Append, TakeFront and
// Rescale runs against a model that keeps the source frame of every output
// frame and the output frame of every label.

#include "core/sound/MOXWaveSegmentQueue.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace MOX;

namespace {

using tSegments = std::vector<std::vector<zel_int64>>;

// Reduces a queue to triples of source start, source length and output length, which compare and
// print directly. Labels are not included and need their own checks.
tSegments SegmentsOf(const tMOXWaveSegmentQueue& q)
{
    tSegments out;
    for (const tMOXWaveSegment& s : q.Segments)
        out.push_back({s.SourceStart, s.SourceLength, s.OutputLength});
    return out;
}

// The default name serves cases where only the offset matters.
tMOXWaveLabel Label(zel_int32 offset, const char16_t* name = u"x")
{
    tMOXWaveLabel label;
    label.Offset = offset;
    label.Name = tMOXWaveLabelName(name);
    return label;
}

TEST(SegmentQueue, WorkedCases)
{
    tMOXWaveSegmentQueue q;
    q.Append(tMOXWaveSegment{0, 100, 100});
    // Starts where the first segment ends and has the same 1:1 ratio, so the two merge.
    q.Append(tMOXWaveSegment{100, 50, 50});
    EXPECT_EQ(SegmentsOf(q), (tSegments{{0, 150, 150}}));
    // Touches the previous segment at 150 but plays two source frames per output frame, so it
    // stays separate. The next one has that same ratio but starts at 220 instead of 200, and the
    // gap keeps it apart.
    q.Append(tMOXWaveSegment{150, 50, 25});
    q.Append(tMOXWaveSegment{220, 50, 25});
    EXPECT_EQ(SegmentsOf(q), (tSegments{{0, 150, 150}, {150, 50, 25}, {220, 50, 25}}));

    tMOXWaveSegmentQueue half, dest;
    // Half a source frame per output frame, so taking 30 output frames uses up 15 source frames.
    half.Append(tMOXWaveSegment{0, 100, 200});
    half.TakeFront(dest, 30);
    EXPECT_EQ(SegmentsOf(dest), (tSegments{{0, 15, 30}}));
    EXPECT_EQ(SegmentsOf(half), (tSegments{{15, 85, 170}}));
    // The destination is replaced, not extended: the 15 frames from the first take are gone
    // afterwards.
    half.TakeFront(dest, 170);
    EXPECT_EQ(SegmentsOf(dest), (tSegments{{15, 85, 170}}));
    EXPECT_TRUE(half.Segments.empty());

    // Less than one source frame's worth: nothing moves, yet the front shrinks.
    tMOXWaveSegmentQueue slow;
    // Each source frame spans 10 output frames, so 5 output frames come to half a source frame,
    // cut to 0. The front keeps its 10 source frames but now spreads them over 95.
    slow.Append(tMOXWaveSegment{0, 10, 100});
    slow.TakeFront(dest, 5);
    EXPECT_TRUE(dest.Segments.empty());
    EXPECT_EQ(SegmentsOf(slow), (tSegments{{0, 10, 95}}));

    // More than the queue holds, and 0.
    tMOXWaveSegmentQueue all;
    all.Append(tMOXWaveSegment{0, 10, 10});
    all.Append(tMOXWaveSegment{50, 10, 20});
    // The second label lies beyond the 30 output frames held. It still moves in the last take,
    // because labels are compared with the requested 1030 and not with the frames found.
    all.Labels = {Label(5), Label(40)};
    all.TakeFront(dest, 0);
    EXPECT_TRUE(dest.Segments.empty());
    EXPECT_TRUE(dest.Labels.empty());
    EXPECT_EQ(all.Labels[0].Offset, 5);
    all.TakeFront(dest, 30 + 1000);
    EXPECT_EQ(dest.GetOutputLength(), 30);
    EXPECT_EQ(dest.Labels.size(), 2u);

    // Labels split by the requested length.
    tMOXWaveSegmentQueue labelled;
    labelled.Append(tMOXWaveSegment{0, 100, 100});
    labelled.Labels = {Label(5, u"a"), Label(40, u"b")};
    // The label at 5 is below 30 and moves; the one at 40 stays and is counted from the new front,
    // 40 - 30 = 10.
    labelled.TakeFront(dest, 30);
    ASSERT_EQ(dest.Labels.size(), 1u);
    EXPECT_EQ(dest.Labels[0].Offset, 5);
    ASSERT_EQ(labelled.Labels.size(), 1u);
    EXPECT_EQ(labelled.Labels[0].Offset, 10);
    EXPECT_EQ(labelled.Labels[0].Name.GetText(), u"b");

    // Rescale: ends on cumulative ratios; to 0; of an empty queue.
    tMOXWaveSegmentQueue three;
    // Sources 0, 10 and 20 do not touch, so three segments remain to be rescaled.
    for (int i = 0; i < 3; ++i)
        three.Append(tMOXWaveSegment{i * 10, 1, 1});
    three.Labels = {Label(1), Label(2)};
    // Segment ends are scaled, not lengths: 3.33, 6.67 and 10 are cut to 3, 6 and 10, giving
    // lengths 3, 3 and 4. Cutting each length by itself would give 3 + 3 + 3 and lose a frame.
    three.Rescale(10);
    EXPECT_EQ(SegmentsOf(three), (tSegments{{0, 1, 3}, {10, 1, 3}, {20, 1, 4}}));
    EXPECT_EQ(three.Labels[0].Offset, 3);
    EXPECT_EQ(three.Labels[1].Offset, 6);
    three.Rescale(0);
    EXPECT_TRUE(three.Segments.empty());
    EXPECT_EQ(three.Labels[1].Offset, 0);
    tMOXWaveSegmentQueue empty;
    empty.Labels = {Label(7)};
    // An empty queue has no old length to form a ratio with, so its labels stay where they are.
    empty.Rescale(50);
    EXPECT_EQ(empty.Labels[0].Offset, 7);

    // Appending a queue shifts its labels by this queue's length.
    tMOXWaveSegmentQueue front, back;
    front.Append(tMOXWaveSegment{0, 100, 100});
    back.Append(tMOXWaveSegment{100, 10, 10});
    back.Labels = {Label(3)};
    front.Append(back);
    EXPECT_EQ(front.Labels[0].Offset, 103);
    EXPECT_EQ(SegmentsOf(front), (tSegments{{0, 110, 110}}));

    // Mapping back to source frames.
    tMOXWaveSegmentQueue map;
    map.Append(tMOXWaveSegment{1000, 441, 882});
    // A negative position gives 0, not the first source frame 1000. Inside, the offset is halved
    // and cut, so 881 gives 1000 + 440; at or past the end the result is the source end, 1441.
    EXPECT_EQ(map.MapToSourcePosition(-1), 0);
    EXPECT_EQ(map.MapToSourcePosition(2), 1001);
    EXPECT_EQ(map.MapToSourcePosition(881), 1440);
    EXPECT_EQ(map.MapToSourcePosition(882), 1441);
    EXPECT_EQ(tMOXWaveSegmentQueue().MapToSourcePosition(5), 0);
}

// The model: the source frame of every output frame, and labels as (output
// frame, name) in order. Segments keep a ratio of 1.
struct tModel
{
    std::vector<zel_int64> Frames;
    std::vector<std::pair<zel_int64, std::u16string>> Labels;
};

// The assertions here leave only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
// stop as well.
void Check(const tMOXWaveSegmentQueue& q, const tModel& m)
{
    ASSERT_EQ(q.GetOutputLength(), static_cast<zel_int64>(m.Frames.size()));
    for (size_t i = 0; i < m.Frames.size(); ++i)
        ASSERT_EQ(q.MapToSourcePosition(static_cast<zel_int64>(i)), m.Frames[i]) << "frame " << i;
    ASSERT_EQ(q.Labels.size(), m.Labels.size());
    for (size_t i = 0; i < m.Labels.size(); ++i) {
        ASSERT_EQ(q.Labels[i].Offset, m.Labels[i].first);
        ASSERT_EQ(q.Labels[i].Name.GetText(), m.Labels[i].second);
    }
    // With every ratio at 1, neighbours that touch in the source must have been merged. This does
    // not hold after a Rescale, which can give neighbours different ratios, so Check is used only
    // before it.
    for (size_t i = 1; i < q.Segments.size(); ++i) {
        const tMOXWaveSegment& a = q.Segments[i - 1];
        ASSERT_NE(a.SourceStart + a.SourceLength, q.Segments[i].SourceStart) << "unmerged segments";
    }
}

TEST(SegmentQueue, RandomRunsAgainstAModel)
{
    // The fixed seed, with a plain remainder instead of a library distribution, repeats the same
    // steps on each run, so a reported run and step can be reproduced.
    std::mt19937 random(5911);
    // Gives 0 to n - 1; n must be above 0.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int names = 0;
    for (int run = 0; run < 300; ++run) {
        tMOXWaveSegmentQueue q;
        tModel m;
        // The source frame just after the last one appended. A segment starting here continues the
        // queue and should merge.
        zel_int64 next = pick(1000);
        for (int step = 0; step < 30; ++step) {
            const int op = pick(4);
            if (op == 0) { // a segment, continuing the last one or not
                // One time in three a gap of 1 to 50 frames is left, so both merging and separate
                // segments occur.
                if (pick(3) == 0) next += 1 + pick(50);
                const zel_int64 length = 1 + pick(40);
                q.Append(tMOXWaveSegment{next, length, length});
                for (zel_int64 i = 0; i < length; ++i)
                    m.Frames.push_back(next + i);
                next += length;
            } else if (op == 1) { // labels at the end, keeping their order
                std::deque<tMOXWaveLabel> labels;
                // One to three labels, all at offset 0, so they share the queue's current end and
                // only their names show whether the order was kept.
                for (int k = pick(3), at = 0; k >= 0; --k) {
                    const std::u16string name =
                            u"n" + std::u16string(1, char16_t(u'a' + names++ % 26));
                    labels.push_back(Label(at, name.c_str()));
                    m.Labels.emplace_back(static_cast<zel_int64>(m.Frames.size()) + at, name);
                }
                q.Append(labels);
            } else if (op == 2) { // another queue
                tMOXWaveSegmentQueue other;
                const zel_int64 start = next + pick(5), length = 1 + pick(20);
                other.Append(tMOXWaveSegment{start, length, length});
                const std::u16string name = u"q" + std::u16string(1, char16_t(u'a' + names++ % 26));
                other.Labels = {Label(static_cast<zel_int32>(pick(static_cast<int>(length))),
                                      name.c_str())};
                // Recorded before the frames are added below, since the label shifts by the length
                // the queue had before the append.
                m.Labels.emplace_back(
                        static_cast<zel_int64>(m.Frames.size()) + other.Labels[0].Offset, name);
                for (zel_int64 i = 0; i < length; ++i)
                    m.Frames.push_back(start + i);
                q.Append(other);
                next = start + length;
            } else { // take from the front
                // Ranges from 0 to nine frames more than the queue holds, so empty takes and
                // overlong ones both come up.
                const zel_int64 n = pick(static_cast<int>(m.Frames.size()) + 10);
                tMOXWaveSegmentQueue dest;
                q.TakeFront(dest, n);
                tModel taken;
                const size_t moved = std::min<size_t>(static_cast<size_t>(n), m.Frames.size());
                taken.Frames.assign(m.Frames.begin(),
                                    m.Frames.begin() + static_cast<std::ptrdiff_t>(moved));
                m.Frames.erase(m.Frames.begin(),
                               m.Frames.begin() + static_cast<std::ptrdiff_t>(moved));
                std::vector<std::pair<zel_int64, std::u16string>> kept;
                // Compared with the requested n, not with the frames moved. A label exactly at n
                // stays and ends up at 0, even if the queue is now empty.
                for (auto& label : m.Labels)
                    (label.first < n ? taken.Labels : kept).push_back(label);
                for (auto& label : kept)
                    label.first -= n;
                m.Labels = kept;
                ASSERT_NO_FATAL_FAILURE(Check(dest, taken));
            }
            ASSERT_NO_FATAL_FAILURE(Check(q, m)) << "run " << run << " step " << step;
        }
        // Rescaling ends exactly at the new length, without drift.
        const zel_int64 total = q.GetOutputLength();
        // The ratios below divide by the total.
        if (total == 0) continue;
        const zel_int64 length = 1 + pick(5000);
        // The expected end of each segment, worked out before Rescale changes the lengths. For the
        // last segment the ratio is exactly 1, so its end is exactly the new length.
        std::vector<zel_int64> ends;
        zel_int64 cum = 0;
        for (const tMOXWaveSegment& s : q.Segments) {
            cum += s.OutputLength;
            ends.push_back(static_cast<zel_int64>(length * (static_cast<double>(cum) / total)));
        }
        // A copy, because Rescale overwrites the offsets.
        const auto labels = q.Labels;
        q.Rescale(length);
        EXPECT_EQ(q.GetOutputLength(), length);
        cum = 0;
        size_t e = 0;
        for (const tMOXWaveSegment& s : q.Segments) {
            cum += s.OutputLength;
            // A segment shrunk to no output may be missing: three equal ones rescaled to 1 have
            // ends 0, 0 and 1. Ends never decrease, so skipping forward to the next match is
            // enough.
            while (e < ends.size() && ends[e] != cum)
                ++e;
            ASSERT_LT(e, ends.size()) << "a segment ends off its cumulative ratio";
        }
        // Labels scale by the overall ratio, cut toward zero, independently of the segment ends.
        for (size_t i = 0; i < labels.size(); ++i)
            EXPECT_EQ(q.Labels[i].Offset,
                      static_cast<zel_int32>(labels[i].Offset *
                                             (static_cast<double>(length) / total)));
    }
}

} // namespace
