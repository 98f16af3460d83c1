// The loop manager over generated WAV files (read back through the fixture's
// encoding: every produced frame names its source frame), a decoder of the
// tests' own that does not know its length or cannot seek, label commands,
// cross-fades per sample width, and flags written from another thread while
// a decode runs.

#include "core/sound/MOXWaveLoopManager.h"
#include "core/base/MOXMemoryStream.h"
#include "core/sound/MOXRIFFWave.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/common/MOXWaveFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

using tSegments = std::vector<std::vector<zel_int64>>;

// A decoder over a fixture's samples that may hide its length and refuse
// every position but 0.
class tFixtureDecoder final : public tMOXWaveDecoder
{
public:
    tFixtureDecoder(const tMOXWaveFixture& fixture, bool knowsLength, bool seeks)
        : Fixture(fixture), KnowsLength(knowsLength), Seeks(seeks)
    {}
    // The length is given as 0 when it is to be hidden; Render still stops at the fixture's real
    // end.
    void GetFormat(tMOXWaveFormat& format) override
    {
        format = tMOXWaveFormat{Fixture.SamplesPerSec,
                                Fixture.Channels,
                                static_cast<zel_uint32>(Fixture.Valid()),
                                static_cast<zel_uint32>(Fixture.Bytes()),
                                KnowsLength ? Fixture.Frames : 0,
                                0,
                                0,
                                Fixture.IsFloat(),
                                Seeks};
    }
    // Writes up to n interleaved frames and stops at the end. rendered is the number written; the
    // result is true for a full n, so a short read is told by false and a smaller count.
    bool Render(void* buffer, zel_uint32 n, zel_uint32& rendered) override
    {
        auto* out = static_cast<char*>(buffer);
        rendered = 0;
        for (; rendered < n && Position < Fixture.Frames; ++rendered, ++Position)
            for (int c = 0; c < Fixture.Channels; ++c) {
                const std::string sample = Fixture.Sample(Position, c);
                std::memcpy(out, sample.data(), sample.size());
                out += sample.size();
            }
        return rendered == n;
    }
    // A position at or past the end is refused, and so is anything but 0 without seeking; Position
    // then stays where it was. With no frames at all even 0 is refused.
    bool SetPosition(zel_uint64 position) override
    {
        if (position >= Fixture.Frames || (!Seeks && position != 0)) return false;
        Position = position;
        return true;
    }

private:
    tMOXWaveFixture Fixture;
    bool KnowsLength, Seeks;
    zel_uint64 Position = 0;
};

// What one Decode call gave: the source frame behind each output frame, the raw bytes, and the
// segments and labels queued with them.
struct tRun
{
    std::vector<zel_int64> Frames; // -1 for a frame whose channels disagree (blended)
    std::vector<unsigned char> Bytes;
    tMOXWaveSegmentQueue Queue;
    zel_uint Written = 0;
};

// Holds a manager and the decoder attached last. Fixture must describe what that decoder yields,
// because Decode takes the frame size and the reading of frames from it.
class tLoopTest : public ::testing::Test
{
protected:
    void Attach(const tMOXWaveFixture& fixture)
    {
        Fixture = fixture;
        File = fixture.Build();
        Decoder = tMOXWDC_RIFFWave::Open(std::make_unique<tMOXMemoryStream>(
                File.data(), static_cast<zel_uint>(File.size())));
        ASSERT_TRUE(Decoder);
        Manager.AttachDecoder(Decoder.get());
    }
    void AttachOwn(const tMOXWaveFixture& fixture, bool knowsLength, bool seeks)
    {
        Fixture = fixture;
        Decoder = std::make_unique<tFixtureDecoder>(fixture, knowsLength, seeks);
        Manager.AttachDecoder(Decoder.get());
    }
    void Load(const char* text) { ASSERT_TRUE(Manager.LoadLoopInformation(text)) << text; }

    tRun Decode(zel_uint wanted)
    {
        tRun run;
        const size_t frameBytes = static_cast<size_t>(Fixture.Bytes() * Fixture.Channels);
        // One frame more than wanted, filled with 0xCD, so that the byte behind the written frames
        // can be checked even when the whole count was written.
        run.Bytes.assign((wanted + 1) * frameBytes, 0xCD);
        Manager.Decode(run.Bytes.data(), wanted, run.Written, run.Queue);
        for (zel_uint i = 0; i < run.Written; ++i) {
            const unsigned char* frame = &run.Bytes[i * frameBytes];
            run.Frames.push_back(Fixture.FrameConsistent(frame)
                                         ? static_cast<zel_int64>(Fixture.FrameOf(frame))
                                         : -1);
        }
        EXPECT_EQ(run.Bytes[run.Written * frameBytes], 0xCD) << "written past the count";
        return run;
    }

    static std::vector<zel_int64> Range(zel_int64 from, zel_int64 to)
    {
        std::vector<zel_int64> r;
        for (zel_int64 i = from; i < to; ++i)
            r.push_back(i);
        return r;
    }
    static std::vector<zel_int64> Cat(std::initializer_list<std::vector<zel_int64>> parts)
    {
        std::vector<zel_int64> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    }
    static tSegments SegmentsOf(const tMOXWaveSegmentQueue& q)
    {
        tSegments out;
        for (const tMOXWaveSegment& s : q.Segments)
            out.push_back({s.SourceStart, s.SourceLength, s.OutputLength});
        return out;
    }

    tMOXWaveFixture Fixture;
    std::string File;
    std::unique_ptr<tMOXWaveDecoder> Decoder;
    // Is given a plain pointer to Decoder; declared last, it is destroyed first, while the decoder
    // still exists.
    tMOXWaveLoopManager Manager;
};

// The other fields keep the fixture's defaults; tests that index bytes count on two channels, 4
// bytes a frame at 16 bits.
tMOXWaveFixture Frames(zel_uint64 frames, zel_uint16 bits = 16)
{
    tMOXWaveFixture f;
    f.Frames = frames;
    f.ContainerBits = bits;
    return f;
}

// Frame 1000 is not played: the jump comes before the frame at From. 2500 frames are two full runs
// of 1000 and 500 of the third, each run a segment.
TEST_F(tLoopTest, HardLinkRepeatsItsRun)
{
    Attach(Frames(2000));
    Load("#2.00\nLink { From=1000; To=0; }\n");
    const tRun run = Decode(2500);
    EXPECT_EQ(run.Written, 2500u);
    EXPECT_EQ(run.Frames, Cat({Range(0, 1000), Range(0, 1000), Range(0, 500)}));
    EXPECT_EQ(SegmentsOf(run.Queue), (tSegments{{0, 1000, 1000}, {0, 1000, 1000}, {0, 500, 500}}));
}

TEST_F(tLoopTest, ConditionalLinksBeforeTheFallback)
{
    Attach(Frames(2000));
    Load("#2.00\nLink{From=100;To=0;}\nLink{From=100;To=1500;Condition=eq;RefValue=1;CondVar=0;}\n"
         "Link{From=300;To=1800;Condition=gt;RefValue=5;CondVar=2;}\nLink{From=400;To=1900;}");
    // Flag 0 is 0, so the link with eq 1 fails and the plain link at the same place is taken.
    EXPECT_EQ(Decode(150).Frames, Cat({Range(0, 100), Range(0, 50)}));
    Manager.Seek(0);
    // With the flag at 1 the condition holds and goes before the plain link, though that one
    // stands first in the text.
    Manager.WriteFlag(0, 1);
    EXPECT_EQ(Decode(150).Frames, Cat({Range(0, 100), Range(1500, 1550)}));
    // A condition that fails lets the search go on to the next position.
    Manager.Seek(200);
    EXPECT_EQ(Decode(250).Frames, Cat({Range(200, 400), Range(1900, 1950)}));
    // 6 is greater than 5, so the link at 300 now holds. The flag is written before the seek and
    // must survive it.
    Manager.WriteFlag(2, 6);
    Manager.Seek(200);
    EXPECT_EQ(Decode(150).Frames, Cat({Range(200, 300), Range(1800, 1850)}));
}

// The link leads to its own start, so jumps add no samples and would go on for ever; the decode
// gives up with 100 of the 500 frames.
TEST_F(tLoopTest, TenJumpsWithoutSamplesEndTheDecode)
{
    Attach(Frames(2000));
    Load("#2.00\nLink{From=100;To=100;}");
    const tRun run = Decode(500);
    EXPECT_EQ(run.Frames, Range(0, 100));
}

TEST_F(tLoopTest, WholeFileLoopsAndAnEmptyFileEnds)
{
    Attach(Frames(100));
    Manager.SetLooping(true);
    const tRun run = Decode(250);
    EXPECT_EQ(run.Frames, Cat({Range(0, 100), Range(0, 100), Range(0, 50)}));
    EXPECT_EQ(SegmentsOf(run.Queue), (tSegments{{0, 100, 100}, {0, 100, 100}, {0, 50, 50}}));
    Manager.SetLooping(false);
    // The last run stopped at frame 50; without looping, the 50 frames left are what comes, though
    // 100 are wanted.
    EXPECT_EQ(Decode(100).Frames, Range(50, 100));

    Attach(Frames(0));
    Manager.SetLooping(true);
    EXPECT_EQ(Decode(10).Written, 0u);
}

// The integer blend of one 16-bit value, as the fixed-point rule has it.
zel_int64 Blend16(zel_int64 a, zel_int64 b, zel_uint32 r)
{
    // r is b's share in units of 1/2^32, so 2^31 is half. Each product is floored by its own shift
    // before the sum: 1000 and 19400 at half give 500 + 9700 = 10200, while 127 and -128 give 63 -
    // 64 = -1.
    return ((a * ((zel_int64(1) << 32) - r)) >> 32) + ((b * zel_int64(r)) >> 32);
}

TEST_F(tLoopTest, SmoothLinkCrossFades)
{
    Attach(Frames(10000));
    ASSERT_EQ(Fixture.SamplesPerSec, 44100u);
    Load("#2.00\nLink{From=6000;To=2000;Smooth=yes;}\nLabel{Position=2500;Name=after;}\n"
         "Label{Position=4000;Name=before;}");
    const tRun run = Decode(8000);
    ASSERT_EQ(run.Written, 8000u);
    const zel_int64 half = 1102; // 25 ms at 44.1 kHz
    // Before frame 4898 nothing is blended; from 7102 on the source runs plainly from 3102.
    for (zel_int64 i = 0; i < 6000 - half; ++i)
        ASSERT_EQ(run.Frames[i], i);
    for (zel_int64 i = 6000 + half; i < 8000; ++i)
        ASSERT_EQ(run.Frames[i], 2000 + half + (i - 6000 - half));
    // The fade: A from the position before From, B from To - before; 50 %
    // at From itself.
    const zel_uint32 stepBefore = static_cast<zel_uint32>(((zel_int64(50) << 32) / 100) / half);
    // Both halves last 1102 frames here. 2^31 / 1102 is 1948714 with a remainder of 820 dropped,
    // so the second half starts from exactly 50 % and not from the sum of the steps.
    const zel_uint32 stepAfter = stepBefore;
    for (zel_int64 k = 0; k < 2 * half; ++k) {
        const zel_int64 out = 6000 - half + k;
        const zel_uint32 r = k < half ? stepBefore * static_cast<zel_uint32>(k)
                                      : static_cast<zel_uint32>((zel_int64(50) << 32) / 100) +
                                                stepAfter * static_cast<zel_uint32>(k - half);
        for (int c = 0; c < 2; ++c) {
            // A sample is frame * 2 + channel in the fixture's encoding: where the fade begins, at
            // frames 4898 and 898, channel 0 has 9796 and 1796.
            const zel_int64 a = static_cast<zel_int16>((6000 - half + k) * 2 + c);
            const zel_int64 b = static_cast<zel_int16>((2000 - half + k) * 2 + c);
            zel_int16 got;
            std::memcpy(&got, &run.Bytes[static_cast<size_t>(out) * 4 + c * 2], 2);
            ASSERT_EQ(got, static_cast<zel_int16>(Blend16(a, b, r))) << "frame " << out;
        }
    }
    // The segments change at From itself, not where the fade begins or ends.
    EXPECT_EQ(SegmentsOf(run.Queue), (tSegments{{0, 6000, 6000}, {2000, 2000, 2000}}));
    // "after" is met twice: on the way up and again after the jump.
    std::vector<std::pair<std::u16string, zel_int32>> labels;
    for (const tMOXWaveLabel& l : run.Queue.Labels)
        labels.emplace_back(l.Name.GetText(), l.Offset);
    // The second "after" is at 6000 + (2500 - 2000) = 6500; "before" would come again at 8000,
    // just past this block.
    EXPECT_EQ(labels, (std::vector<std::pair<std::u16string, zel_int32>>{
                              {u"after", 2500}, {u"before", 4000}, {u"after", 6500}}));
}

TEST_F(tLoopTest, FadesShortenedNearTheStartTheEndAndTheNextLink)
{
    // From below 25 ms: the fade starts at once with before = From; To near
    // the end: after = TotalSamples - To.
    Attach(Frames(10000));
    Load("#2.00\nLink{From=500;To=9700;Smooth=true;}");
    tRun run = Decode(1000);
    // 500 frames up to From and the 300 that remain after To; then the file ends, short of the
    // 1000 wanted.
    ASSERT_EQ(run.Written, 800u);
    EXPECT_EQ(run.Frames[0], 0);
    EXPECT_EQ(SegmentsOf(run.Queue), (tSegments{{0, 500, 500}, {9700, 300, 300}}));
    zel_int16 got;
    // Output frame 500 is From, where the share is half: 1000 and 19400 give 10200.
    std::memcpy(&got, &run.Bytes[500 * 4], 2);
    EXPECT_EQ(got, static_cast<zel_int16>(
                           Blend16(1000, static_cast<zel_int16>(9700 * 2), zel_uint32(1) << 31)));

    // The next link 200 frames after To: after = 200, then that link.
    tMOXWaveLoopManager& m = Manager;
    m.Seek(0);
    // (The second link holds only after the label's command has run.)
    Load("#2.00\nLink{From=3000;To=1000;Smooth=true;}\n"
         "Link{From=1200;To=5000;Condition=eq;RefValue=1;CondVar=0;}\nLabel{Position=1100;Name=':["
         "0]=1';}");
    // 3000 frames to the first link, 200 from 1000 to the link at 1200, which holds once the label
    // at 1100 has set flag 0, and 100 from 5000.
    run = Decode(3300);
    ASSERT_EQ(run.Written, 3300u);
    EXPECT_EQ(SegmentsOf(run.Queue),
              (tSegments{{0, 3000, 3000}, {1000, 200, 200}, {5000, 100, 100}}));
    EXPECT_EQ(std::vector<zel_int64>(run.Frames.begin() + 3200, run.Frames.end()),
              Range(5000, 5100));
}

TEST_F(tLoopTest, UnknownLengthFadesOverSilence)
{
    // The decoder does not know its length (0): the fade keeps its 25 ms
    // after To, and B's frames past the end are silence.
    AttachOwn(Frames(10000), false, true);
    Load("#2.00\nLink{From=6000;To=9900;Smooth=true;}");
    const tRun run = Decode(9000);
    // Only 100 source frames follow 9900, yet the full 1102 of the fade are written and counted in
    // the segment.
    ASSERT_EQ(run.Written, 6000u + 1102u);
    EXPECT_EQ(SegmentsOf(run.Queue), (tSegments{{0, 6000, 6000}, {9900, 1102, 1102}}));
    // The last frame: A's frame 7101 fading out against silence.
    const zel_uint32 r = static_cast<zel_uint32>((zel_int64(50) << 32) / 100) +
                         static_cast<zel_uint32>(((zel_int64(50) << 32) / 100) / 1102) * 1101;
    // A's 14202 has about 1/2203 of its weight left at this frame, which gives 6.
    zel_int16 got;
    std::memcpy(&got, &run.Bytes[7101 * 4], 2);
    EXPECT_EQ(got, static_cast<zel_int16>(Blend16(static_cast<zel_int16>(7101 * 2), 0, r)));
}

TEST_F(tLoopTest, RefusedJumpsAreNotFollowed)
{
    // A decoder that seeks only to 0: the hard link and the smooth one are
    // passed by (the smooth one plays what was read for its fade), the link
    // to 0 is followed, and the log says so once.
    AttachOwn(Frames(3000), true, false);
    Load("#2.00\nLink{From=1000;To=500;}\nLink{From=1500;To=700;Smooth=yes;}\nLink{From=2000;To=0;"
         "}");
    tLogCapture log;
    // The jumps to 500 and 700 fail, so the frames run on unblended to 2000, where the link to 0
    // works.
    tRun run = Decode(2500);
    EXPECT_EQ(run.Frames, Cat({Range(0, 2000), Range(0, 500)}));
    const std::vector<std::string> want{
            "Warning: Cannot seek to sample 500, the loop link at sample 1000 is not followed."};
    EXPECT_EQ(log.Lines, want);

    // A seekable decoder refusing a place past its end: the smooth link
    // falls back to a hard cut, which is refused in turn.
    tLoopTest::Attach(Frames(2000));
    // A new manager, which has not warned yet; its one line and the earlier one make the two
    // counted at the end.
    tMOXWaveLoopManager other;
    other.AttachDecoder(Decoder.get());
    ASSERT_TRUE(other.LoadLoopInformation("#2.00\nLink{From=1000;To=5000;Smooth=yes;}"));
    std::vector<unsigned char> bytes(2500 * 4);
    tMOXWaveSegmentQueue queue;
    zel_uint written = 0;
    other.Decode(bytes.data(), 2500, written, queue);
    EXPECT_EQ(written, 2000u);
    for (zel_uint i = 0; i < written; ++i)
        ASSERT_EQ(Fixture.FrameOf(&bytes[i * 4]), i);
    EXPECT_TRUE(log.Has(
            "Warning: Cannot seek to sample 5000, the loop link at sample 1000 is not followed."));
    EXPECT_EQ(log.Lines.size(), 2u);
}

TEST_F(tLoopTest, LabelCommandsSteerLinks)
{
    Attach(Frames(2000));
    Load("#2.00\nLabel{Position=100;Name=':[0]=5';}\nLabel{Position=1600;Name=plain;}\n"
         "Link{From=500;To=1500;Condition=eq;RefValue=5;CondVar=0;}");
    // The command runs as its pass is decoded; the link is taken from the
    // next pass on.
    tRun run = Decode(300);
    EXPECT_EQ(run.Frames, Range(0, 300));
    EXPECT_EQ(Manager.ReadFlag(0), 5);
    // A command label is queued like a plain one as well as being run.
    ASSERT_EQ(run.Queue.Labels.size(), 1u);
    EXPECT_EQ(run.Queue.Labels[0].Name.GetText(), u":[0]=5");
    EXPECT_EQ(run.Queue.Labels[0].Offset, 100);
    run = Decode(700);
    EXPECT_EQ(run.Frames, Cat({Range(300, 500), Range(1500, 2000)}));
    ASSERT_EQ(run.Queue.Labels.size(), 1u);
    EXPECT_EQ(run.Queue.Labels[0].Name.GetText(), u"plain");
    // Offsets count from the start of this call's output: 200 frames before the jump and 100 from
    // 1500 to 1600.
    EXPECT_EQ(run.Queue.Labels[0].Offset, 300);
    EXPECT_EQ(Manager.GetLabelList().size(), 2u);
}

TEST(LoopManager, LabelCommandsAndFlags)
{
    // No decoder is attached; flags and commands do without one.
    tMOXWaveLoopManager m;
    struct tCommand
    {
        const char16_t* Name;
        int Flag;
        zel_int32 Before, After;
        bool Parses;
    };
    // Results are held between 0 and 9999: 0 + 20000 gives 9999 and 1 - 3 gives 0. A command that
    // does not parse leaves the 3 in place. The 5 in :[2]++5 is ignored, while the x in :[0]=1 x
    // makes the command fail; flag 15 exists and 16 is refused.
    const tCommand commands[] = {
            {u":[0]+=20000", 0, 0, 9999, true},
            {u":[0]-=3", 0, 1, 0, true},
            {u":[3]=1", 3, 0, 1, true},
            {u":[15]--", 15, 7, 6, true},
            {u": [ 2 ] ++ ", 2, 7, 8, true},
            {u":[2]++5", 2, 7, 8, true},
            {u":[4]=[5]", 4, 0, 42, true},
            {u":[5]+=[5]", 5, 42, 84, true},
            {u":[6]=99999999999999999999", 6, 0, 9999, true},
            {u":[16]=1", 0, 3, 3, false},
            {u":[0]=", 0, 3, 3, false},
            {u":[0]=1 x", 0, 3, 3, false},
            {u"[0]=1", 0, 3, 3, false},
            {u" :[0]=1", 0, 3, 3, false},
            {u":[0]+1", 0, 3, 3, false},
            {u":[0]=[16]", 0, 3, 3, false},
            {u":[0]-", 0, 3, 3, false},
            {u":[0]", 0, 3, 3, false},
            {u":(0)=1", 0, 3, 3, false},
    };
    for (const tCommand& c : commands) {
        SCOPED_TRACE(U8(Z(c.Name)));
        m.WriteFlag(c.Flag, c.Before);
        // Flag 5 is the operand of :[4]=[5]. The row that adds flag 5 to itself has its 42 from
        // Before already.
        if (std::u16string_view(c.Name).find(u"[5]") != std::u16string_view::npos && c.Flag == 4)
            m.WriteFlag(5, 42);
        EXPECT_EQ(m.ApplyLabelCommand(c.Name), c.Parses);
        EXPECT_EQ(m.ReadFlag(c.Flag), c.After);
    }
    m.WriteFlag(1, -5);
    EXPECT_EQ(m.ReadFlag(1), 0);
    m.WriteFlag(1, 123456);
    EXPECT_EQ(m.ReadFlag(1), 9999);
    m.ResetFlags();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.ReadFlag(i), 0);
}

TEST_F(tLoopTest, BlendSamplesPerWidth)
{
    struct tWidth
    {
        zel_uint16 Bits;
        bool Float;
        std::vector<unsigned char> A, B, Want; // two frames, mono, 0 % to 100 %
    };
    auto floats = [](std::initializer_list<float> v) {
        std::vector<unsigned char> b(v.size() * 4);
        std::memcpy(b.data(), v.begin(), b.size());
        return b;
    };
    // Two frames from 0 to 100 % get shares of 0 and one half. 8-bit samples are unsigned around
    // 0x80: 0xFF and 0x00 are 127 and -128, whose halves floor to 63 and -64, and the sum of -1 is
    // stored as 0x7F. 24 and 32 bits come to -1 likewise, with 0xFF in each byte. A NaN counts as
    // 0, so 2.0 and NaN at half give 1.0.
    const tWidth widths[] = {
            {8, false, {0xFF, 0xFF}, {0x00, 0x00}, {0xFF, 0x7F}},
            {16,
             false,
             {0xE8, 0x03, 0xE8, 0x03},
             {0x18, 0xFC, 0x18, 0xFC},
             {0xE8, 0x03, 0x00, 0x00}},
            {24,
             false,
             {0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0x7F},
             {0, 0, 0x80, 0, 0, 0x80},
             {0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}},
            {32,
             false,
             {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F},
             {0, 0, 0, 0x80, 0, 0, 0, 0x80},
             {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}},
            {32, true, floats({1.0f, 1.0f}), floats({-1.0f, -1.0f}), floats({1.0f, 0.0f})},
            {32, true, floats({std::nanf(""), 2.0f}), floats({4.0f, std::nanf("")}),
             floats({0.0f, 1.0f})},
    };
    for (const tWidth& w : widths) {
        SCOPED_TRACE(w.Bits);
        tMOXWaveFixture f = Frames(1, w.Bits);
        f.Channels = 1;
        if (w.Float) f.Tag = 3;
        // BlendSamples is passed no format, so the sample width has to come from the attached
        // decoder.
        AttachOwn(f, true, true);
        std::vector<unsigned char> out(w.Want.size() + 1, 0xAB);
        Manager.BlendSamples(out.data(), w.A.data(), w.B.data(), 2, 0, 100);
        EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end() - 1), w.Want);
        EXPECT_EQ(out.back(), 0xAB);
        Manager.BlendSamples(out.data(), w.A.data(), w.B.data(), 0, 0, 100);
        EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end() - 1), w.Want)
                << "count 0 writes nothing";
    }
}

// Fading the lowest sample into itself: at a third of the way both floors
// fall below the exact value, whose sum one below the lowest sample must
// not wrap to the highest.
TEST_F(tLoopTest, BlendAtTheLowestSampleStaysLowest)
{
    for (zel_uint16 bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        const size_t bytes = bits / 8;
        std::vector<unsigned char> lowest(3 * bytes, 0);
        // Samples are little-endian, so the sign bit is in the last byte; unsigned 8-bit samples
        // have their lowest at 0.
        for (size_t i = 0; i < 3; ++i)
            lowest[i * bytes + bytes - 1] = bits == 8 ? 0x00 : 0x80;
        tMOXWaveFixture f = Frames(1, bits);
        f.Channels = 1;
        AttachOwn(f, true, true);
        std::vector<unsigned char> out(lowest.size(), 0xAB);
        // For 16 bits the second frame gets floor(-21845.33) + floor(-10922.67) = -21846 - 10923 =
        // -32769, which must be held at -32768.
        Manager.BlendSamples(out.data(), lowest.data(), lowest.data(), 3, 0, 100);
        EXPECT_EQ(out, lowest);
    }
}

TEST_F(tLoopTest, FlagsWrittenWhileDecoding)
{
    Attach(Frames(4000));
    // With looping and a plain link beside the conditional one the data does not run out, so each
    // block must come back full.
    Manager.SetLooping(true);
    Load("#2.00\nLink{From=1000;To=3000;Condition=eq;RefValue=1;CondVar=0;}\nLink{From=1000;To=0;"
         "}");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Switches flag 0 between 0 and 1 while the main thread decodes, so the link at 1000 may
        // lead to either place on a given pass.
        for (zel_int32 i = 0; !done; ++i)
            Manager.WriteFlag(0, i & 1);
    });
    zel_int64 last = -1;
    int jumpsTo3000 = 0;
    for (int block = 0; block < 100; ++block) {
        const tRun run = Decode(1500);
        ASSERT_EQ(run.Written, 1500u);
        for (zel_int64 f : run.Frames) {
            ASSERT_GE(f, 0);
            // A frame follows the one before it, or 999 is followed by 0 or 3000 as the flag
            // decides, or 3999 by 0. last is kept from block to block, so the seams between calls
            // are checked as well.
            const bool step = f == last + 1 || (last == 999 && (f == 0 || f == 3000)) ||
                              (last == 3999 && f == 0) || last == -1;
            ASSERT_TRUE(step) << last << " -> " << f;
            jumpsTo3000 += last == 999 && f == 3000;
            last = f;
        }
    }
    // Set before the join, since the writer's loop ends on it alone.
    done = true;
    writer.join();
    EXPECT_GE(jumpsTo3000, 0);
}

} // namespace
