// Fills, masks and colour keys: worked values, the fills from every start
// against 64-byte alignment, overlapping channel copies, and every routine
// and processor version against a per-pixel model.

#include "pixel/MOXFill.h"
#include "pixel/MOXPixelOverrides.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/pixel/MOXPixelHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

using tFillRoutine = void (*)(zel_uint32*, zel_int, zel_uint32);
using tCopyRoutine = void (*)(zel_uint32*, const zel_uint32*, zel_int);

// The model gets the old pixel and the value passed to the routine, and returns the new pixel.
// This suits plain fills, which ignore the old pixel, as well as those that keep some of its
// channels.
struct tFillCase
{
    std::string Name;
    tFillRoutine Routine;
    zel_uint32 (*Model)(zel_uint32 d, zel_uint32 value);
};

zel_uint32 FillARGBModel(zel_uint32, zel_uint32 value)
{
    return value;
}
// The alpha stays with the row and the high byte of the colour is ignored: 0xAB123456 on
// 0x7F000000 gives 0x7F123456.
zel_uint32 FillColorModel(zel_uint32 d, zel_uint32 color)
{
    return (d & 0xFF000000) | (color & 0x00FFFFFF);
}
// Only the low byte of the value counts, so 0x1FF sets the alpha to 0xFF and not to an overflowed
// value.
zel_uint32 FillMaskModel(zel_uint32 d, zel_uint32 mask)
{
    return (d & 0x00FFFFFF) | ((mask & 0xFF) << 24);
}
// The pixel's alpha is masked off but the key is compared whole, so a key with anything in its
// high byte matches no pixel and the row becomes opaque. A match clears the alpha and keeps the
// colour.
zel_uint32 KeyModel(zel_uint32 d, zel_uint32 key)
{
    return (d & 0x00FFFFFF) == key ? d & 0x00FFFFFF : d | 0xFF000000;
}
// Drops the high byte of the key before comparing. This is the behaviour of the processor
// versions, and it differs from KeyModel for keys of 0x01000000 and above.
zel_uint32 KeyModel24(zel_uint32 d, zel_uint32 key)
{
    return KeyModel(d, key & 0x00FFFFFF);
}

// The portable fills and every processor version of a fill slot.
std::vector<tFillCase> FillCases()
{
    std::vector<tFillCase> cases = {
            {"MOXFillARGB", MOXFillARGB_portable, FillARGBModel},
            {"MOXFillARGB_NC", MOXFillARGB_NC_portable, FillARGBModel},
            {"MOXFillColor", MOXFillColor_portable, FillColorModel},
            {"MOXFillMask", MOXFillMask_portable, FillMaskModel},
            {"MOXMakeAlphaFromKey", MOXMakeAlphaFromKey_portable, KeyModel},
    };
    for (const tMOXPixelVersion& version : MOXPixelVersions()) {
        // The slot decides the model, so a version of a new fill slot needs its case here or it is
        // skipped.
        zel_uint32 (*model)(zel_uint32, zel_uint32) = nullptr;
        switch (version.Slot) {
        case tMOXPixelSlotId::MOXFillARGB:
        case tMOXPixelSlotId::MOXFillARGB_NC: model = FillARGBModel; break;
        case tMOXPixelSlotId::MOXFillColor: model = FillColorModel; break;
        case tMOXPixelSlotId::MOXFillMask: model = FillMaskModel; break;
        // The portable routine in the list above is held to KeyModel, the processor versions to
        // KeyModel24. Using one model for both would fail on keys with a high byte.
        case tMOXPixelSlotId::MOXMakeAlphaFromKey: model = KeyModel24; break;
        // continue goes on with the next version of the surrounding loop, so other slots never
        // reach the cast to tFillRoutine.
        default: continue;
        }
        for (const tImplementation& impl : MOXImplementationsOf(version))
            cases.push_back({impl.Label, MOXRoutineAs<tFillRoutine>(impl.Routine), model});
    }
    return cases;
}

// Keys below 0x01000000, sometimes one of the row's own colours.
void FillKeyCase(tRowCase& c, tPixelRandom& rng)
{
    zel_uint32* row = c.Row<zel_uint32>(0);
    for (zel_int i = 0; i < c.Len; ++i)
        row[i] = rng.Pixel(c.Mix);
    c.Value = rng.Next();
    // A random 32-bit key would hardly ever equal a pixel, so one is sometimes taken from the row
    // to exercise the match. The length check keeps an empty row from being indexed.
    if (c.Len > 0 && rng.Below(2)) c.Value = row[rng.Below(c.Len)] & 0x00FFFFFF;
    // Sometimes the high byte is left in place, which reaches the case where KeyModel and
    // KeyModel24 disagree.
    if (rng.Below(2)) c.Value &= 0x00FFFFFF;
}

TEST(Fill, EveryFillFollowsItsModel)
{
    for (const tFillCase& f : FillCases()) {
        tDifferential check;
        check.Name = f.Name;
        // There is a single row, read and written in place.
        check.Rows = {{4, true}};
        check.Fill = FillKeyCase;
        const auto routine = f.Routine;
        const auto model = f.Model;
        check.Run = [routine](const tRowCase& c) { routine(c.Row<zel_uint32>(0), c.Len, c.Value); };
        check.Model = [model](const tRowCase& c) {
            zel_uint32* row = c.Row<zel_uint32>(0);
            // Each pixel depends on its own old value alone, so the model can overwrite the row as
            // it goes.
            for (zel_int i = 0; i < c.Len; ++i)
                row[i] = model(row[i], c.Value);
        };
        MOXCheckDifferential(check);
    }
}

// The block fills start at a 64-byte boundary: every start within 64 bytes,
// lengths around one block and several blocks; values of four equal bytes
// too, which a fill may hand to memset.
TEST(Fill, FillsFromEveryOffsetAgainstTheBlocks)
{
    constexpr zel_uint32 kGuard = 0xDEADBEEF;
    // The row starts at most 15 + 16 + 15 pixels into the storage and is at most 100 long, so it
    // ends by pixel 146 of 328 and there are guards on both sides.
    std::vector<zel_uint32> storage(64 + 200 + 64);
    zel_uint32* base = storage.data();
    // Moves on by whole pixels to the next 64-byte boundary, at most 15 steps, since the vector's
    // data is already aligned to 4 bytes.
    while (reinterpret_cast<std::uintptr_t>(base) % 64)
        ++base;
    for (const tFillCase& f : FillCases()) {
        for (const zel_uint32 value : {0x80A0B0C0u, 0x00000000u, 0xFFFFFFFFu, 0x40404040u}) {
            for (int offset = 0; offset <= 60; offset += 4) {
                for (zel_int len : {0, 1, 15, 16, 17, 31, 32, 33, 64, 65, 100}) {
                    // The 16 extra pixels are 64 bytes, so the row keeps the alignment given by
                    // offset and has guards in front of it even at offset 0.
                    zel_uint32* row = base + 16 + offset / 4;
                    for (zel_uint32* p = storage.data(); p < storage.data() + storage.size(); ++p)
                        *p = kGuard;
                    std::vector<zel_uint32> before(row, row + len);
                    // Gives the pixels different values, so a fill that should keep some channels
                    // is caught if it mixes up neighbours.
                    for (zel_int i = 0; i < len; ++i)
                        row[i] = 0x01020304u * zel_uint32(i + 1);
                    // Taken before the routine runs, because it overwrites the old pixels the
                    // model needs.
                    std::vector<zel_uint32> expected(row, row + len);
                    for (zel_uint32& p : expected)
                        p = f.Model(p, value);
                    f.Routine(row, len, value);
                    for (zel_int i = 0; i < len; ++i)
                        ASSERT_EQ(row[i], expected[i])
                                << f.Name << ", value " << value << ", offset " << offset
                                << ", length " << len << ", pixel " << i;
                    // Looks through the whole storage and not just next to the row, so a stray
                    // block written farther away is found too.
                    for (zel_uint32* p = storage.data(); p < storage.data() + storage.size(); ++p)
                        if (p < row || p >= row + len) {
                            ASSERT_EQ(*p, kGuard)
                                    << f.Name << ", value " << value << ", offset " << offset
                                    << ", length " << len << ": written outside the row";
                        }
                }
            }
        }
    }
}

// Fills of MOXLargeFillPixels() pixels and more stream past the cache in
// aligned blocks: every start within 64 bytes, lengths ending on every pixel
// of a block, with guards on both sides; at a short length set for the test
// and once at the processor's own.
TEST(Fill, LargeFillsFromEveryOffset)
{
    constexpr zel_uint32 kGuard = 0xDEADBEEF, kValue = 0x80A0B0C0;
    // Read before any override is set, so it is the value that applies outside the test.
    const zel_int own = MOXLargeFillPixels();
    // Makes sure the two lengths below differ, and that the stepping by large == own picks the
    // right one.
    ASSERT_GE(own, zel_int(32768));
    for (const zel_int large : {zel_int(1024), own}) {
        // The override lasts for one pass of the loop. It must be in place before the fills are
        // called, as they are meant to see the threshold given here.
        const tMOXOverrideScope<tMOXPixelOverrides> threshold(
                [large](tMOXPixelOverrides& o) { o.LargeFillPixels = large; });
        // Alignment takes up to 15 pixels, the offset up to 15 and extra up to 16, which leaves
        // more than 100 of the 160 as guards.
        std::vector<zel_uint32> storage(size_t(large) + 160);
        zel_uint32* base = storage.data();
        while (reinterpret_cast<std::uintptr_t>(base) % 64)
            ++base;
        for (const tFillCase& f : FillCases()) {
            // Comparing the model pointers picks the plain fills, both slots and their processor
            // versions. The others keep part of the old pixel and are not expected to stream.
            if (f.Model != FillARGBModel) continue;
            // The short length runs 16 starts by 17 endings. At the processor's own length the
            // steps cut this to offsets 0, 5, 10 and 15 with 0 or 16 extra pixels, as each pass
            // fills and scans the whole storage.
            for (int offset = 0; offset < 16; offset += large == own ? 5 : 1) {
                for (zel_int extra = 0; extra < 17; extra += large == own ? 16 : 1) {
                    zel_uint32* row = base + offset;
                    const zel_int len = large + extra;
                    std::fill(storage.begin(), storage.end(), kGuard);
                    f.Routine(row, len, kValue);
                    // Gives the expected pixel at any place in the storage, so one scan checks the
                    // row and its guards together.
                    const auto at = [&](zel_uint32* p) {
                        return p >= row && p < row + len ? kValue : kGuard;
                    };
                    for (zel_uint32* p = storage.data(); p < storage.data() + storage.size(); ++p)
                        if (*p != at(p)) {
                            // Stops at the first wrong pixel, since a faulty fill could otherwise
                            // report many thousands. The pixel number is negative for a write in
                            // front of the row.
                            ADD_FAILURE() << f.Name << ", offset " << offset << ", length " << len
                                          << ", pixel " << (p - row);
                            return;
                        }
                }
            }
        }
    }
}

// Fills of a few kilobytes, short of the streamed ones, go through the
// processor's string store: every start within 64 bytes, lengths around the
// smallest such fill and odd and even ones, with guards on both sides.
TEST(Fill, MiddleFillsFromEveryOffset)
{
    constexpr zel_uint32 kGuard = 0xDEADBEEF, kValue = 0x80A0B0C0;
    // The lengths below go up to 2900, so this keeps them all under the streaming threshold.
    ASSERT_GT(MOXLargeFillPixels(), zel_int(3000));
    std::vector<zel_uint32> storage(3000 + 64);
    zel_uint32* base = storage.data();
    while (reinterpret_cast<std::uintptr_t>(base) % 64)
        ++base;
    for (const tFillCase& f : FillCases()) {
        if (f.Model != FillARGBModel) continue;
        for (int offset = 0; offset < 16; ++offset) {
            // 1024 pixels are 4096 bytes. The lengths on either side of it run the fill just below
            // and just above that size.
            for (const zel_int len : {1022, 1023, 1024, 1025, 1026, 1027, 1920, 2047, 2900}) {
                zel_uint32* row = base + offset;
                std::fill(storage.begin(), storage.end(), kGuard);
                f.Routine(row, len, kValue);
                for (zel_uint32* p = storage.data(); p < storage.data() + storage.size(); ++p)
                    ASSERT_EQ(*p, p >= row && p < row + len ? kValue : kGuard)
                            << f.Name << ", offset " << offset << ", length " << len << ", pixel "
                            << (p - row);
            }
        }
    }
}

TEST(Fill, WorkedValues)
{
    // Each case is one pixel with its result written out by hand, so a mistake shared by a routine
    // and its model would still show here.
    const struct
    {
        const char* What;
        tFillRoutine Routine;
        zel_uint32 Pixel, Value, Expected;
    } cases[] = {
            {"mask 0x1FF", MOXFillMask_portable, 0x00123456, 0x1FF, 0xFF123456},
            {"colour with its own alpha bits", MOXFillColor_portable, 0x7F000000, 0xAB123456,
             0x7F123456},
            {"the key colour", MOXMakeAlphaFromKey_portable, 0x12FF00FF, 0x00FF00FF, 0x00FF00FF},
            {"another colour", MOXMakeAlphaFromKey_portable, 0x00FF00FE, 0x00FF00FF, 0xFFFF00FE},
            {"a key above 24 bits matches nothing", MOXMakeAlphaFromKey_portable, 0x00FF00FF,
             0xFFFF00FF, 0xFFFF00FF},
    };
    for (const auto& c : cases) {
        zel_uint32 p = c.Pixel;
        c.Routine(&p, 1, c.Value);
        EXPECT_EQ(p, c.Expected) << c.What;
    }
}

TEST(Fill, ProcessorColourKeyComparesTheLow24BitsOnly)
{
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "no processor versions here";
#endif
    const tMOXPixelVersion* version = MOXFindVersion("MOXMakeAlphaFromKey_cmov");
    // Has to be an ASSERT: the pointer is used in the next lines.
    ASSERT_NE(version, nullptr);
    zel_uint32 row[2] = {0x00FF00FF, 0x00FF00FE};
    // The high byte of this key is ignored, so the first pixel matches and stays transparent. The
    // portable routine would make it 0xFFFF00FF, as in the last case of WorkedValues.
    MOXRoutineAs<tFillRoutine>(version->Routine)(row, 2, 0xFFFF00FF);
    EXPECT_EQ(row[0], 0x00FF00FFu);
    EXPECT_EQ(row[1], 0xFFFF00FEu);
    // Below 0x01000000 it gives the portable bytes.
    zel_uint32 portable[2] = {0x12FF00FF, 0x00FF00FE}, cmov[2] = {0x12FF00FF, 0x00FF00FE};
    // With a key that has no high byte the two comparisons are the same, so both rows must be
    // equal, including the pixel whose alpha 0x12 is cleared by the match.
    MOXMakeAlphaFromKey_portable(portable, 2, 0x00FF00FF);
    MOXRoutineAs<tFillRoutine>(version->Routine)(cmov, 2, 0x00FF00FF);
    EXPECT_EQ(std::memcmp(portable, cmov, sizeof portable), 0);
}

// The model takes the destination pixel first and the source pixel second, in the order of the
// routine's own arguments.
struct tCopyCase
{
    const char* Name;
    tCopyRoutine Routine;
    zel_uint32 (*Model)(zel_uint32 d, zel_uint32 s);
};

// The two copies are complements: one takes the alpha from the source and keeps the colour, the
// other the reverse. The lambdas capture nothing, so they convert to plain function pointers.
const tCopyCase kCopyCases[] = {
        {"MOXCopyMask", MOXCopyMask_portable,
         [](zel_uint32 d, zel_uint32 s) { return (s & 0xFF000000) | (d & 0x00FFFFFF); }},
        {"MOXCopyColor", MOXCopyColor_portable,
         [](zel_uint32 d, zel_uint32 s) { return (d & 0xFF000000) | (s & 0x00FFFFFF); }},
};

TEST(Fill, ChannelCopiesFollowTheirModels)
{
    for (const tCopyCase& t : kCopyCases) {
        tDifferential check;
        check.Name = t.Name;
        check.Rows = {{4, true}, {4, false}};
        const auto routine = t.Routine;
        const auto model = t.Model;
        check.Run = [routine](const tRowCase& c) {
            routine(c.Row<zel_uint32>(0), c.Row<zel_uint32>(1), c.Len);
        };
        check.Model = [model](const tRowCase& c) {
            for (zel_int i = 0; i < c.Len; ++i)
                c.Row<zel_uint32>(0)[i] = model(c.Row<zel_uint32>(0)[i], c.Row<zel_uint32>(1)[i]);
        };
        MOXCheckDifferential(check);
    }

    // Tested apart from the table because its source is a row of bytes, one mask value a pixel,
    // and not of 32-bit pixels.
    tDifferential bind;
    bind.Name = "MOXBindMaskToMain";
    bind.Rows = {{4, true}, {1, false}};
    bind.Run = [](const tRowCase& c) {
        MOXBindMaskToMain_portable(c.Row<zel_uint32>(0), c.Row<zel_uint8>(1), c.Len);
    };
    bind.Model = [](const tRowCase& c) {
        for (zel_int i = 0; i < c.Len; ++i) {
            zel_uint32& p = c.Row<zel_uint32>(0)[i];
            // The mask byte is widened to unsigned before the shift. As a plain int, a byte of
            // 0x80 or more would be shifted into the sign bit.
            p = (p & 0x00FFFFFF) | (zel_uint32(c.Row<zel_uint8>(1)[i]) << 24);
        }
    };
    MOXCheckDifferential(bind);
}

// Overlapping rows give what reading all of the source first would give,
// the destination before or after the source, and both the same row.
TEST(Fill, OverlappingChannelCopies)
{
    for (const tCopyCase& t : kCopyCases) {
        // Covers the destination before the source, on it and after it. At shift 0 both models
        // return the pixel unchanged.
        for (int shift = -5; shift <= 5; ++shift) {
            for (zel_int len : {1, 2, 7, 33}) {
                // The source starts at pixel 8 and the shift is at most 5, so the destination lies
                // between pixel 3 and pixel len + 13, inside the len + 16 allocated.
                std::vector<zel_uint32> memory(len + 16);
                for (size_t i = 0; i < memory.size(); ++i)
                    memory[i] = 0x9E3779B9u * zel_uint32(i + 1);
                const std::vector<zel_uint32> original = memory;
                zel_uint32* src = memory.data() + 8;
                zel_uint32* dest = src + shift;
                std::vector<zel_uint32> expected = original;
                // Reads from the untouched copy, not from expected. At shift 1 a simple forward
                // loop would read pixels it had just written and carry the first one's channels
                // along the row.
                for (zel_int i = 0; i < len; ++i)
                    expected[8 + shift + i] = t.Model(original[8 + shift + i], original[8 + i]);
                t.Routine(dest, src, len);
                // Compares the whole memory, so a write outside the destination fails as well.
                EXPECT_EQ(memory, expected) << t.Name << ", destination " << shift
                                            << " pixels from the source, length " << len;
            }
        }
    }
}

TEST(Fill, MaskByteZeroMakesThePixelTransparent)
{
    zel_uint32 p = 0xFF123456;
    const zel_uint8 mask = 0;
    // The colour bits must survive: a mask of 0 clears the alpha and leaves 0x123456 in place.
    MOXBindMaskToMain_portable(&p, &mask, 1);
    EXPECT_EQ(p, 0x00123456u);
}

} // namespace
