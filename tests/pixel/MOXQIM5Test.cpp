// QIM5: the LZSS decoder on hand-assembled streams and on random ones, every
// version (the slot's routines and their bounded forms) giving the same
// output, ring and result; the bounded forms on cut and oversized streams;
// the compose routines against their definition and against each other.

#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPixelRoutines.h"
#include "pixel/MOXQIM.h"
#include "tests/pixel/MOXPixelHarness.h"
#include "tests/pixel/MOXQIMCoders.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

using tSlide = zel_int (*)(zel_uint8*, const zel_uint8*, zel_int, zel_uint8*, zel_int);
using tCompose = void (*)(zel_uint8*, const zel_uint8*, zel_uint8* const*, zel_int);

// One decoder under two calling conventions. Slide is told the input size but not the output size,
// so its caller must provide enough room; Bounded also takes the output capacity and returns a
// status, the bytes written and the ring position.
struct tSlideVersion
{
    std::string Name;
    tSlide Slide;
    tMOXQIM5SlideBoundedRoutine Bounded;
};

// The portable routine and every processor version of the slot.
std::vector<tSlideVersion> SlideVersions()
{
    std::vector<tSlideVersion> versions;
    // Stores the slot routine in its real type and looks up the bounded form that belongs to it. A
    // version added to the slot without a bounded form fails here under its own name.
    auto add = [&](const std::string& name, tMOXAnyRoutine routine) {
        versions.push_back({name, MOXRoutineAs<tSlide>(routine), MOXQIM5BoundedSlideOf(routine)});
        EXPECT_NE(versions.back().Bounded, nullptr) << name;
    };
    // The portable routine goes in first, so the tests that compare versions with each other take
    // its results as the reference.
    add("portable", reinterpret_cast<tMOXAnyRoutine>(MOXQIM5DecompressSlide_portable));
    for (const tMOXPixelVersion& v : MOXPixelVersions())
        if (v.Slot == tMOXPixelSlotId::MOXQIM5DecompressSlide) add(v.Name, v.Routine);
    return versions;
}

// Fills the ring so that a copy from a slightly wrong place shows: 7 is odd, so any 256
// consecutive positions hold 256 different bytes. Position 10 holds 73 and position 11 holds 80.
std::vector<zel_uint8> PatternRing()
{
    std::vector<zel_uint8> ring(4096);
    for (int i = 0; i < 4096; ++i)
        ring[i] = static_cast<zel_uint8>(i * 7 + 3);
    return ring;
}

// Reads the ring as it was before decoding, with the index wrapped at 4096: from 4093, five bytes
// come from 4093, 4094, 4095, 0 and 1. It gives the expected output of a reference only where the
// reference does not read bytes it has just written itself.
std::vector<zel_uint8> RingBytes(const std::vector<zel_uint8>& ring, int from, int count)
{
    std::vector<zel_uint8> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(ring[(from + i) & 4095]);
    return bytes;
}

struct tSlideCase
{
    std::string What;
    zel_int Position;
    std::vector<zel_uint8> Input;
    std::vector<zel_uint8> Output;
};

// A reference's two bytes (and the third for lengths from 18 on).
std::vector<zel_uint8> Ref(int position, int length)
{
    // Lengths 3 to 17 fit the nibble as 0 to 14. Nibble 15 announces a third byte holding length -
    // 18, so the range ends at 18 + 255 = 273. Lengths below 3 have no code and must not be
    // passed.
    const int nibble = length >= 18 ? 15 : length - 3;
    // The position is an absolute ring index of twelve bits, not a distance back. Ref(1000, 273)
    // gives 0xE8, 0xF3 and 0xFF: 1000 is 0x3E8, its high digit 3 shares a byte with nibble 15, and
    // 273 - 18 is 255.
    std::vector<zel_uint8> bytes = {zel_uint8(position & 0xFF),
                                    zel_uint8(((position >> 8) & 0x0F) | (nibble << 4))};
    if (length >= 18) bytes.push_back(zel_uint8(length - 18));
    return bytes;
}

std::vector<zel_uint8> Join(std::initializer_list<std::vector<zel_uint8>> parts)
{
    std::vector<zel_uint8> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A flag byte precedes up to eight items and is used from its lowest bit up: 0 is a literal byte,
// 1 a reference. So 0x02 means a literal and then a reference, and 0x06 a literal and then two
// references.
std::vector<tSlideCase> SlideCases()
{
    const std::vector<zel_uint8> ring = PatternRing();
    // Eight literals use up the first flag byte and fill ring positions 7 to 14. The reference to
    // 14 then starts at the last of them, 'h', and reads its own output after that, which gives
    // three more.
    std::vector<zel_uint8> ninth = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    const std::vector<zel_uint8> ninthOut = Join({ninth, {'h', 'h', 'h'}});
    // In the case across the wrap, 'p' goes to 4094 and the first reference copies it to 4095, 0
    // and 1. The second starts at 4093, still an old ring byte, and then reads 'p' at 4094, 4095
    // and 0, so the output is four 'p', the old byte and three 'p'.
    return {
            {"a literal", 0, {0x00, 'A'}, {'A'}},
            {"length nibble 14: 17 bytes, no third byte", 100, Join({{0x01}, Ref(10, 17)}),
             RingBytes(ring, 10, 17)},
            {"length nibble 15, third byte 0: 18 bytes", 100, Join({{0x01}, Ref(10, 18)}),
             RingBytes(ring, 10, 18)},
            {"length nibble 15, third byte 255: 273 bytes", 0, Join({{0x01}, Ref(1000, 273)}),
             RingBytes(ring, 1000, 273)},
            {"one behind the ring position repeats the last byte",
             300,
             Join({{0x02, 'x'}, Ref(300, 6)}),
             {'x', 'x', 'x', 'x', 'x', 'x', 'x'}},
            {"at the ring position: the ring's old bytes", 50, Join({{0x01}, Ref(50, 5)}),
             RingBytes(ring, 50, 5)},
            {"the ring position wraps inside a reference", 4094, Join({{0x01}, Ref(10, 5)}),
             RingBytes(ring, 10, 5)},
            {"the source position wraps inside a reference", 100, Join({{0x01}, Ref(4093, 5)}),
             RingBytes(ring, 4093, 5)},
            {"a reference overlapping itself across the wrap", 4094,
             Join({{0x06, 'p'}, Ref(4094, 3), Ref(4093, 4)}),
             Join({{'p', 'p', 'p', 'p'}, RingBytes(ring, 4093, 1), {'p', 'p', 'p'}})},
            {"the ninth item reads a second flag byte", 7,
             Join({{0x00}, ninth, {0x01}, Ref(14, 3)}), ninthOut},
            {"the stream ends after an item with flag bits left", 0, {0x00, 'q', 'r'}, {'q', 'r'}},
            {"an empty stream", 1234, {}, {}},
    };
}

// The ring after writing the output from the position on.
std::vector<zel_uint8> RingAfter(std::vector<zel_uint8> ring, zel_int position,
                                 const std::vector<zel_uint8>& output)
{
    for (size_t i = 0; i < output.size(); ++i)
        ring[(position + i) & 4095] = output[i];
    return ring;
}

TEST(QIM5Slide, HandAssembledStreamsInEveryVersion)
{
    for (const tSlideVersion& version : SlideVersions()) {
        for (const tSlideCase& c : SlideCases()) {
            SCOPED_TRACE(version.Name + ": " + c.What);
            const zel_int end = (c.Position + zel_int(c.Output.size())) & 4095;
            const std::vector<zel_uint8> ringAfter = RingAfter(PatternRing(), c.Position, c.Output);

            std::vector<zel_uint8> ring = PatternRing();
            std::vector<zel_uint8> out(c.Output.size() + 8, 0xEE);
            const zel_int result = version.Slide(out.data(), c.Input.data(),
                                                 zel_int(c.Input.size()), ring.data(), c.Position);
            // The result is the next ring position, already wrapped: five bytes from 4094 on end
            // at 3. A stream without items returns the position it was given.
            EXPECT_EQ(result, c.Input.empty() ? c.Position : end);
            out.resize(c.Output.size());
            EXPECT_EQ(out, c.Output);
            EXPECT_TRUE(ring == ringAfter);

            // The bounded form with exact buffers.
            ring = PatternRing();
            std::vector<zel_uint8> exact(c.Output.size());
            const tMOXQIM5SlideResult bounded =
                    version.Bounded(exact.data(), exact.size(), c.Input.data(), c.Input.size(),
                                    ring.data(), c.Position);
            EXPECT_EQ(bounded.Status, tMOXQIMStatus::Ok);
            EXPECT_EQ(bounded.Written, c.Output.size());
            EXPECT_EQ(bounded.RingPosition, end);
            EXPECT_EQ(exact, c.Output);
            EXPECT_TRUE(ring == ringAfter);
        }
    }
}

// Only the ring and the returned position carry over between calls; the five unused bits of the
// first flag byte are dropped. The first call writes 4094, 4095 and 0 and returns 1. The reference
// then reads a, b, c and, from the two bytes it has just written at 1 and 2, a and b, and ends at
// 6.
TEST(QIM5Slide, ASecondCallContinuesTheWindow)
{
    for (const tSlideVersion& version : SlideVersions()) {
        SCOPED_TRACE(version.Name);
        std::vector<zel_uint8> ring(4096, 0);
        const std::vector<zel_uint8> first = {0x00, 'a', 'b', 'c'};
        // A fresh flag byte, then a reference to what the first call wrote.
        const std::vector<zel_uint8> second = Join({{0x01}, Ref(4094, 5)});
        std::vector<zel_uint8> out(8);
        const zel_int r = version.Slide(out.data(), first.data(), 4, ring.data(), 4094);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(version.Slide(out.data() + 3, second.data(), zel_int(second.size()), ring.data(),
                                r),
                  6);
        EXPECT_EQ(std::string(out.begin(), out.end()), "abcabcab");
    }
}

// The output size of a well-formed stream, from the portable bounded form.
size_t OutputSize(const std::vector<zel_uint8>& stream, zel_int position)
{
    // A reference of three bytes gives at most 273, which is 91 for each input byte, so 92 times
    // the input is enough. The zeroed ring will do, as the size depends on the lengths in the
    // stream and not on the bytes copied.
    std::vector<zel_uint8> ring(4096), out(stream.size() * 92);
    return MOXQIM5BoundedSlideOf(reinterpret_cast<tMOXAnyRoutine>(MOXQIM5DecompressSlide_portable))(
                   out.data(), out.size(), stream.data(), stream.size(), ring.data(), position)
            .Written;
}

TEST(QIM5Slide, RandomStreamsGiveTheSameBytesInEveryVersion)
{
    const std::vector<tSlideVersion> versions = SlideVersions();
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        std::vector<zel_uint8> initial(4096);
        for (zel_uint8& b : initial)
            b = static_cast<zel_uint8>(round % 2 ? rng() : 0);
        const zel_int position = rng() % 4096;
        // Random items, and the encoder's stream of data with repeats.
        std::vector<std::vector<zel_uint8>> streams = {MOXRandomLZSSItems(rng, 1 + rng() % 400)};
        std::vector<zel_uint8> data(rng() % 9000);
        // From index 41 on, about two bytes in three repeat one of the 40 before them, which gives
        // the encoder matches to find. The test i > 40 comes first, so the index cannot fall below
        // 0: at 41 it is at least 41 - 1 - 39 = 1.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = i > 40 && rng() % 3 ? data[i - 1 - rng() % 40] : zel_uint8(rng() % 8);
        streams.push_back(MOXEncodeLZSS(data, initial, position));
        std::vector<zel_uint8> decoded;
        for (size_t s = 0; s < streams.size(); ++s) {
            const std::vector<zel_uint8>& stream = streams[s];
            const size_t size = OutputSize(stream, position);
            std::vector<zel_uint8> wantOut, wantRing;
            zel_int wantResult = 0;
            for (const tSlideVersion& version : versions) {
                SCOPED_TRACE(version.Name + ", round " + std::to_string(round));
                std::vector<zel_uint8> ring = initial, out(size);
                const zel_int result = version.Slide(out.data(), stream.data(),
                                                     zel_int(stream.size()), ring.data(), position);
                std::vector<zel_uint8> boundedRing = initial, boundedOut(size);
                const tMOXQIM5SlideResult bounded =
                        version.Bounded(boundedOut.data(), size, stream.data(), stream.size(),
                                        boundedRing.data(), position);
                EXPECT_EQ(bounded.Status, tMOXQIMStatus::Ok);
                EXPECT_EQ(bounded.RingPosition, result);
                EXPECT_TRUE(boundedOut == out && boundedRing == ring);
                // The first version sets the reference. The ring is not empty once stored, so an
                // empty output, which a data size of 0 gives, is not mistaken for a missing
                // reference.
                if (wantOut.empty() && wantRing.empty()) {
                    wantOut = out, wantRing = ring, wantResult = result;
                } else {
                    EXPECT_TRUE(out == wantOut) << "output differs";
                    EXPECT_TRUE(ring == wantRing) << "ring differs";
                    EXPECT_EQ(result, wantResult);
                }
            }
            if (s == 1) {
                EXPECT_TRUE(wantOut == data) << "the encoder's stream decodes to its data";
            }
        }
    }
}

TEST(QIM5Slide, BoundedFormsStopAtTheInputsEndAndTheCapacity)
{
    const std::vector<tSlideVersion> versions = SlideVersions();
    std::mt19937 rng(11);
    for (int round = 0; round < 6; ++round) {
        const std::vector<zel_uint8> stream = MOXRandomLZSSItems(rng, 40);
        const zel_int position = rng() % 4096;
        const size_t size = OutputSize(stream, position);
        // Every cut of the input and a capacity one short of the output.
        for (size_t cut = 0; cut <= stream.size(); ++cut) {
            for (size_t capacity : {size, size - 1}) {
                tMOXQIM5SlideResult want{};
                std::vector<zel_uint8> wantOut, wantRing;
                for (const tSlideVersion& version : versions) {
                    SCOPED_TRACE(version.Name + ", cut " + std::to_string(cut));
                    // Exact sizes: a read or write beyond is an error under
                    // the address sanitizer.
                    std::vector<zel_uint8> input(stream.begin(), stream.begin() + cut);
                    std::vector<zel_uint8> ring(4096, 0x5A), out(capacity);
                    const tMOXQIM5SlideResult r = version.Bounded(
                            out.data(), capacity, input.data(), cut, ring.data(), position);
                    EXPECT_LE(r.Written, capacity);
                    // Holds for failed calls too: the ring position advances by exactly the bytes
                    // reported as written, so output and ring stay in step wherever decoding
                    // stops.
                    EXPECT_EQ(r.RingPosition, zel_int((position + r.Written) & 4095));
                    // Only for the whole stream is the status known beforehand. A shorter cut may
                    // fall between two items, which is a valid end, or inside one, so there the
                    // versions are only compared with each other.
                    if (cut == stream.size()) {
                        EXPECT_EQ(r.Status,
                                  capacity == size ? tMOXQIMStatus::Ok : tMOXQIMStatus::Overflow);
                    }
                    if (wantRing.empty()) {
                        want = r, wantOut = out, wantRing = ring;
                    } else {
                        EXPECT_EQ(r.Status, want.Status);
                        EXPECT_EQ(r.Written, want.Written);
                        // Whole buffers are compared, not just the first Written bytes, so the
                        // versions must also agree on what they leave behind that point.
                        EXPECT_TRUE(out == wantOut && ring == wantRing);
                    }
                }
            }
        }
    }
    // A flag byte alone, a reference without its second or third byte.
    const std::vector<std::vector<zel_uint8>> cut = {{0x01}, {0x01, 0x10}, {0x01, 0x10, 0xF0}};
    for (const tSlideVersion& version : versions) {
        for (const auto& input : cut) {
            std::vector<zel_uint8> ring(4096), out(300);
            EXPECT_EQ(version.Bounded(out.data(), out.size(), input.data(), input.size(),
                                      ring.data(), 0)
                              .Status,
                      tMOXQIMStatus::Truncated)
                    << version.Name;
        }
    }
}

TEST(QIM5Slide, TheBoundedEntryRunsTheSlotsVersion)
{
    const std::vector<zel_uint8> stream = Join({{0x02, 'z'}, Ref(0, 4)});
    for (zel_uint32 word : {0u, 0x01DB0026u}) {
        MOXInitPixelRoutines();
        MOXInstallPixelPlan(MOXPlanPixelInstallation(word), false);
        std::vector<zel_uint8> ring(4096), out(5);
        // The position 4096 must be wrapped to 0 by the entry: the literal has to land at ring
        // position 0 for the reference to position 0 to repeat it.
        const tMOXQIM5SlideResult r = MOXQIM5DecompressSlideBounded(
                out.data(), out.size(), stream.data(), stream.size(), ring.data(), 4096 + 0);
        EXPECT_EQ(r.Status, tMOXQIMStatus::Ok);
        EXPECT_EQ(std::string(out.begin(), out.end()), "zzzzz");
    }
    // The slots are shared by the whole program, so they are set back for the tests that follow.
    MOXInitPixelRoutines();
}

// ---- Compose ------------------------------------------------------------------------------

// The definition, pixel by pixel.
void ComposeModel(zel_uint8* dest, const zel_uint8* prev, zel_uint8* const* channels, zel_int width,
                  int count)
{
    // The differences add up along the row, and green's is added to blue and red as well. The sums
    // are kept as int and cut to a byte on storing, which is the same as wrapping at each step.
    // Blue 255 with green 1 makes 256, stored as 0 over a zero row above; a following blue 2 makes
    // 258, stored as 2.
    int s[4] = {0, 0, 0, 0};
    for (zel_int x = 0; x < width; ++x) {
        const int g = channels[1][x];
        s[0] += channels[0][x] + g;
        s[1] += g;
        s[2] += channels[2][x] + g;
        if (count == 4) s[3] += channels[3][x];
        for (int k = 0; k < 3; ++k)
            dest[4 * x + k] = zel_uint8(s[k] + prev[4 * x + k]);
        dest[4 * x + 3] = count == 4 ? zel_uint8(s[3] + prev[4 * x + 3]) : 0xFF;
    }
}

struct tComposeVersion
{
    std::string Name;
    tCompose Routine;
    int Channels;
};

std::vector<tComposeVersion> ComposeVersions()
{
    std::vector<tComposeVersion> versions = {
            {"3To4 portable", MOXQIM5ComposeColors3To4_portable, 3},
            {"4To4 portable", MOXQIM5ComposeColors4To4_portable, 4}};
    for (const tMOXPixelVersion& v : MOXPixelVersions()) {
        if (v.Slot == tMOXPixelSlotId::MOXQIM5ComposeColors3To4)
            versions.push_back({v.Name, MOXRoutineAs<tCompose>(v.Routine), 3});
        if (v.Slot == tMOXPixelSlotId::MOXQIM5ComposeColors4To4)
            versions.push_back({v.Name, MOXRoutineAs<tCompose>(v.Routine), 4});
    }
    return versions;
}

TEST(QIM5Compose, EveryVersionFollowsTheDefinition)
{
    for (const tComposeVersion& v : ComposeVersions()) {
        tDifferential check;
        check.Name = v.Name;
        check.MaxLen = 37;
        // Row 0 is the destination and row 1 the row above, four bytes per pixel; rows 2 to 5 are
        // the channels, one byte per pixel. The three-channel routines get the fourth pointer too,
        // but their result must not depend on it.
        check.Rows = {{4, true}, {4, false}, {1, false}, {1, false}, {1, false}, {1, false}};
        const int count = v.Channels;
        auto channels = [](const tRowCase& c) {
            return std::vector<zel_uint8*>{c.Row<zel_uint8>(2), c.Row<zel_uint8>(3),
                                           c.Row<zel_uint8>(4), c.Row<zel_uint8>(5)};
        };
        const tCompose routine = v.Routine;
        check.Run = [=](const tRowCase& c) {
            routine(c.Row<zel_uint8>(0), c.Row<zel_uint8>(1), channels(c).data(), c.Len);
        };
        check.Model = [=](const tRowCase& c) {
            ComposeModel(c.Row<zel_uint8>(0), c.Row<zel_uint8>(1), channels(c).data(), c.Len,
                         count);
        };
        MOXCheckDifferential(check);
    }
}

TEST(QIM5Compose, WorkedRows)
{
    for (const tComposeVersion& v : ComposeVersions()) {
        SCOPED_TRACE(v.Name);
        // Width 1; then all differences 0 reproduce the row above.
        std::vector<zel_uint8> prev = {10, 20, 30, 40}, zero(1, 0), dest(4);
        std::vector<zel_uint8*> ch = {zero.data(), zero.data(), zero.data(), zero.data()};
        v.Routine(dest.data(), prev.data(), ch.data(), 1);
        // With four channels alpha comes from the row above; with three it is 255 whatever the row
        // above holds.
        EXPECT_EQ(dest,
                  (std::vector<zel_uint8>{10, 20, 30, zel_uint8(v.Channels == 4 ? 40 : 255)}));
        // A green difference of 1 raises blue, green and red; sums wrap.
        std::vector<zel_uint8> prev3(12, 0), one = {1, 0, 0}, wrap = {255, 2, 0}, none(3, 0);
        std::vector<zel_uint8> dest3(12);
        ch = {wrap.data(), one.data(), none.data(), none.data()};
        v.Routine(dest3.data(), prev3.data(), ch.data(), 3);
        EXPECT_EQ(dest3[0], 0); // 255 + 1
        EXPECT_EQ(dest3[1], 1);
        EXPECT_EQ(dest3[2], 1);
        EXPECT_EQ(dest3[4], 2);  // 0 + 2
        EXPECT_EQ(dest3[9], 1);  // green stays 1
        EXPECT_EQ(dest3[10], 1); // red stays 1
        // Width 0 writes nothing.
        std::vector<zel_uint8> untouched(4, 0x77);
        v.Routine(untouched.data(), prev.data(), ch.data(), 0);
        EXPECT_EQ(untouched, std::vector<zel_uint8>(4, 0x77));
    }
}

TEST(QIM5Compose, NothingIsReadBeyondTheWidth)
{
    std::mt19937 rng(3);
    for (const tComposeVersion& v : ComposeVersions()) {
        for (zel_int width = 1; width <= 37; ++width) {
            // Exact allocations: the address sanitizer sees any read beyond.
            std::vector<zel_uint8> prev(4 * width), dest(4 * width), want(4 * width);
            // Just v.Channels rows and pointers, so a three-channel routine that looked up a
            // fourth pointer would read past the list.
            std::vector<std::vector<zel_uint8>> rows(v.Channels, std::vector<zel_uint8>(width));
            for (zel_uint8& b : prev)
                b = zel_uint8(rng());
            std::vector<zel_uint8*> ch;
            for (auto& row : rows) {
                for (zel_uint8& b : row)
                    b = zel_uint8(rng());
                ch.push_back(row.data());
            }
            v.Routine(dest.data(), prev.data(), ch.data(), width);
            ComposeModel(want.data(), prev.data(), ch.data(), width, v.Channels);
            EXPECT_EQ(dest, want) << v.Name << ", width " << width;
        }
    }
}

} // namespace
