// Bitmap storage: the sizes and addresses of the stored rows, the refused
// sizes and failed allocations, copy-on-write against a model of deep copies,
// and the guards around the pixels, released directly and from destructors.

#include "core/base/MOXLog.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXBitmapMemory.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using ZEL::tZELString;

namespace {

// SetUpTestSuite runs once before the first test of the suite, so the tests that use this fixture
// find the pixel routines already initialised.
class tBitmapTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
};

// Builds the expected text from the library's own message, so a change of its wording does not
// break these comparisons. One test below spells a whole text out to pin the wording itself.
std::string AllocationError(const char16_t* where, const char16_t* size)
{
    return U8(MOXFormatMessage(MOXCannotAllocateBitmapBits, where, size));
}

// Gives the row as bytes, so that differences between two rows can be compared with pitches, which
// are also in bytes.
const zel_uint8* Row(const tMOXNativeBaseBitmap& b, zel_int row)
{
    return static_cast<const zel_uint8*>(b.GetScanLine(row));
}

TEST_F(tBitmapTest, StorageOfEachSizeAndDepth)
{
    // Every expected value is written out rather than computed, so a mistake in the library's
    // rounding cannot be repeated here.
    struct tRow
    {
        zel_int Bpp, Width, Height;
        zel_int PitchBytes, BiWidth;
        zel_uint32 SizeImage;
    };
    // A row is padded to a multiple of 16 bytes, and BiWidth is the padded width in pixels. Five
    // 32-bit pixels take 20 bytes, padded to 32, which is 8 pixels; seventeen 8-bit pixels are
    // padded to 32 bytes, which is 32 pixels. SizeImage is the pitch times the height, so 5x2
    // gives 64, and a zero side gives 0.
    const tRow rows[] = {
            {32, 1, 1, 16, 4, 16},  {8, 17, 1, 32, 32, 32},
            {32, 5, 2, 32, 8, 64},  {32, 4, 3, 16, 4, 48},
            {8, 16, 3, 16, 16, 48}, {8, 1, 2, 16, 16, 32},
            {32, 0, 3, 0, 0, 0},    {8, 0, 2, 0, 0, 0},
            {32, 3, 0, 16, 4, 0},   {32, 640, 480, 2560, 640, 1228800},
    };
    for (const tRow& r : rows) {
        SCOPED_TRACE(std::to_string(r.Bpp) + " bits " + std::to_string(r.Width) + "x" +
                     std::to_string(r.Height));
        tMOXBaseBitmap b(r.Width, r.Height, r.Bpp);
        const tMOXBitmap& buffer = b.GetBitmap();
        const tMOXBitmapInfoHeader& h = buffer.GetBitmapInfo().bmiHeader;
        EXPECT_EQ(buffer.GetPitchBytes(), r.PitchBytes);
        EXPECT_EQ(b.GetPitch(), -r.PitchBytes);
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, r.BiWidth);
        EXPECT_EQ(h.biHeight, r.Height);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, r.Bpp);
        EXPECT_EQ(h.biCompression, 0u);
        EXPECT_EQ(h.biSizeImage, r.SizeImage);
        EXPECT_EQ(h.biClrUsed, 0u);
        // An 8-bit bitmap carries a palette of 256 entries of 4 bytes after the 40-byte header: 40
        // + 1024 = 1064.
        EXPECT_EQ(buffer.GetBitmapInfoSize(), r.Bpp == 8 ? 1064 : 40);
        EXPECT_EQ(b.GetWidth(), r.Width);
        EXPECT_EQ(b.GetHeight(), r.Height);
        EXPECT_EQ(b.GetBPP(), r.Bpp);
        EXPECT_EQ(b.Is32BPP(), r.Bpp == 32);
        // No pixels are allocated when either side is zero. With a width of 0 the rows still
        // exist, so the loop below expects a null address for each of them, the pitch being 0 too.
        EXPECT_EQ(buffer.GetBits() == nullptr, r.SizeImage == 0);
        for (int i = 0; r.Bpp == 8 && i < 256; ++i) {
            const tMOXPaletteEntry& e = buffer.GetBitmapInfo().bmiColors[i];
            EXPECT_TRUE(e.rgbBlue == i && e.rgbGreen == i && e.rgbRed == i && !e.rgbReserved);
        }
        // Row 0 is the last in memory; each next row is one pitch further;
        // every row starts on 16 bytes.
        const zel_uint8* bits = static_cast<const zel_uint8*>(buffer.GetBits());
        for (zel_int row = 0; row < r.Height; ++row) {
            // Traced for 32 bits 4x3 with a pitch of 16: row 0 lies at offset 16 * 2 = 32, row 1
            // at 16 and row 2 at 0. This is why GetPitch is negative.
            EXPECT_EQ(Row(b, row), bits + ptrdiff_t(r.PitchBytes) * (r.Height - 1 - row));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Row(b, row)) % 16, 0u);
            if (row + 1 < r.Height) {
                EXPECT_EQ(Row(b, row + 1), Row(b, row) + b.GetPitch());
            }
        }
        // Rows outside 0 to the height - 1, negative ones included.
        for (zel_int row : {r.Height, zel_int(-1)})
            EXPECT_EQ(ErrorOf([&] { (void)b.GetScanLine(row); }),
                      U8(MOXFormatMessage(MOXScanLineRangeOver, tZELString(row),
                                          tZELString(r.Height - 1))));
    }
    // The exact text of a bitmap without rows.
    tMOXBaseBitmap empty(4, 0, 32);
    EXPECT_EQ(ErrorOf([&] { (void)empty.GetScanLineForWrite(0); }),
              "スキャンライン 0 は範囲(0～-1)を超えています");
}

TEST_F(tBitmapTest, SizesOutOfRangeAreRefused)
{
    struct tRow
    {
        zel_int Bpp, Width, Height;
        const char16_t* Size;
    };
    // The size in each text is the padded pitch times the height plus 40 bytes. 32768x1 at 32 bits
    // gives 131072 + 40 = 131112, and 4x-2 gives 16 * -2 + 40 = 8, so a negative side has to be
    // refused for itself and not for its total. In the last two rows both sides are below 32768
    // and the block is what is too large; 4294836264 also shows that the product must not be
    // computed in a signed 32-bit integer.
    const tRow rows[] = {
            {32, -1, 5, u"40(-1x5)"},
            {32, 4, -2, u"8(4x-2)"},
            {8, -100, 1, u"-56(-100x1)"},
            {32, 32768, 1, u"131112(32768x1)"},
            {8, 1, 32768, u"524328(1x32768)"},
            {32, 16384, 16384, u"1073741864(16384x16384)"},
            {32, 32767, 32767, u"4294836264(32767x32767)"},
    };
    for (const tRow& r : rows) {
        SCOPED_TRACE(U8(tZELString(r.Size)));
        EXPECT_EQ(ErrorOf([&] { tMOXBaseBitmap b(r.Width, r.Height, r.Bpp); }),
                  AllocationError(u"at MOXAllocBitmapBits", r.Size));
    }
    // The largest sides stay legal where the block is small enough.
    tMOXBaseBitmap tall(1, 32767, 8);
    // One 8-bit pixel is padded to 16 bytes, so this is the same shape as the refused 1x32768, one
    // row shorter.
    EXPECT_EQ(tall.GetBitmap().GetBitmapInfo().bmiHeader.biSizeImage, 16u * 32767u);
}

// Global memory that fails for the header (zeroed blocks) or the pixels.
bool gFailZeroed = false, gFailPlain = false;

// Zeroed requests are the header and plain ones the pixels, so the two flags choose which of the
// two allocations fails. Both kinds of block come from the C heap and can go back through
// std::free.
void* FailingAlloc(size_t bytes, bool zeroed)
{
    if (zeroed ? gFailZeroed : gFailPlain) return nullptr;
    return zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
}

TEST_F(tBitmapTest, FailedAllocationsNameWhatFailed)
{
    // Declared before the bitmaps of this test, so it is destroyed after them: their blocks are
    // released while the override still stands.
    const tMOXOverrideScope memory(tMOXBitmapMemoryOverrides{FailingAlloc, std::free});
    gFailZeroed = true;
    EXPECT_EQ(ErrorOf([] { tMOXBaseBitmap b(4, 4, 32); }),
              AllocationError(u"allocating BITMAPINFOHEADER", u"40"));
    // The header block of an 8-bit bitmap includes its palette, hence 1064 and not 40.
    EXPECT_EQ(ErrorOf([] { tMOXBaseBitmap b(4, 4, 8); }),
              AllocationError(u"allocating BITMAPINFOHEADER", u"1064"));
    gFailZeroed = false;
    gFailPlain = true;
    // Here the header succeeds and the pixels fail: 4 pixels of 32 bits are 16 bytes, plus 40
    // makes 56.
    EXPECT_EQ(ErrorOf([] { tMOXBaseBitmap b(4, 1, 32); }),
              "ビットマップ用メモリを確保できません/at MOXAllocBitmapBits(size=56(4x1))");
    // A bitmap whose new buffer cannot be had keeps its old one.
    gFailPlain = false;
    tMOXBaseBitmap b(4, 4, 32);
    const tMOXBitmap* buffer = &b.GetBitmap();
    gFailPlain = true;
    // SetSize must obtain the new buffer before it lets go of the old one. Otherwise this failure
    // would leave the bitmap without pixels, or with a size that does not match them.
    EXPECT_NE(ErrorOf([&] { b.SetSize(8, 8); }), "");
    EXPECT_EQ(&b.GetBitmap(), buffer);
    EXPECT_EQ(b.GetWidth(), 4);
    gFailPlain = false;
}

// ----- copy-on-write against a model of deep copies

class tTestBitmap : public tMOXBaseBitmap
{
public:
    using tMOXBaseBitmap::tMOXBaseBitmap;
    // Writes the inherited fields directly, so the face can change without touching the pixel
    // buffer or its sharing.
    void SetFace(const tZELString& face)
    {
        Font.Face = face;
        FontChanged = true;
    }
    // What applying the font does to the mark.
    void ApplyMark() { FontChanged = false; }
};

struct tModel
{
    // Two bitmaps are expected to share one buffer exactly when their group numbers are equal.
    // Each event that gives a bitmap a new buffer takes a fresh number.
    int Group;
    zel_int Width, Height, Bpp;
    std::vector<zel_uint8> Bytes; // rows from the top, Width * Bpp / 8 each
    tZELString Face;
    bool FontChanged;

    size_t RowBytes() const { return size_t(Width) * size_t(Bpp / 8); }
};

// Drives five real bitmaps and five models through the same random operations. Step changes one
// pair, and Check then compares all of them, so a write that leaks into a sharer shows up in a
// bitmap that was not the target. Each model owns its bytes outright and keeps only the group
// number to say what should be shared.
class tCopyOnWrite
{
public:
    explicit tCopyOnWrite(unsigned seed) : Random(seed)
    {
        for (int i = 0; i < 5; ++i) {
            // The last bitmap starts with 8 bits and the others with 32, so assignments also carry
            // a change of depth.
            const zel_int bpp = i == 4 ? 8 : 32;
            Bitmaps.push_back(std::make_unique<tTestBitmap>(3 + i, 2 + i, bpp));
            Models.push_back({NextGroup++, 3 + i, 2 + i, bpp, {}, Face(i), true});
            Bitmaps[size_t(i)]->SetFace(Face(i));
            FillAll(i);
        }
    }

    void Step()
    {
        // All choices come from the one seeded generator, in a fixed order, so a failing seed
        // replays the same steps. An extra or reordered Pick changes the whole run. i and j may be
        // equal.
        const int i = Pick(5), j = Pick(5);
        tTestBitmap& b = *Bitmaps[size_t(i)];
        tModel& m = Models[size_t(i)];
        switch (Pick(11)) {
        case 0: // a copy made by the copy constructor
            // The copy is made before the old bitmap is destroyed, so this also works when i
            // equals j.
            Bitmaps[size_t(i)] = std::make_unique<tTestBitmap>(*Bitmaps[size_t(j)]);
            Models[size_t(i)] = Models[size_t(j)];
            Models[size_t(i)].FontChanged = true;
            break;
        case 1:
        case 2: {
            const bool withFont = Pick(2) == 0;
            // Bitmaps that already share a buffer, which includes i equal to j, must return false
            // and keep everything, the face too, even when Assign is called.
            const bool shared = Models[size_t(j)].Group == m.Group;
            const bool done =
                    withFont ? b.Assign(*Bitmaps[size_t(j)]) : b.AssignBitmap(*Bitmaps[size_t(j)]);
            EXPECT_EQ(done, !shared);
            if (!shared) {
                // Saved before the model is overwritten: AssignBitmap takes the pixels but leaves
                // the target its own face.
                const tZELString face = withFont ? Models[size_t(j)].Face : m.Face;
                m = Models[size_t(j)];
                m.Face = face;
                m.FontChanged = true;
            }
            break;
        }
        case 3: { // SetSize, keeping the image or not
            const zel_int w = 1 + Pick(9), h = 1 + Pick(9);
            const bool keep = Pick(2) == 0;
            b.SetSize(w, h, keep);
            // An unchanged size is expected to do nothing: no new group, no mark, and no split
            // from a sharer.
            if (w == m.Width && h == m.Height) break;
            tModel resized = m;
            resized.Group = NextGroup++;
            resized.Width = w;
            resized.Height = h;
            // Only gives the vector its new size; FillAll replaces the zeros below.
            resized.Bytes.assign(resized.RowBytes() * size_t(h), 0);
            resized.FontChanged = true;
            if (keep) {
                // The kept part is the common top-left rectangle. From 5 to 3 pixels of 32 bits,
                // min(12, 20) = 12 bytes of each common row are compared. This has to happen while
                // m still holds the old size and bytes.
                const size_t bytes = std::min(resized.RowBytes(), m.RowBytes());
                for (zel_int row = 0; row < std::min(h, m.Height); ++row) {
                    const zel_uint8* got = static_cast<const zel_uint8*>(b.GetScanLine(row));
                    const zel_uint8* want = &m.Bytes[size_t(row) * m.RowBytes()];
                    EXPECT_TRUE(std::equal(want, want + bytes, got)) << "row " << row;
                }
            }
            m = resized;
            // The model makes no claim about pixels outside the kept part, so all of them are
            // written before Check compares them.
            FillAll(i);
            break;
        }
        case 4: // Independ
            // Asked before the group changes, since Shares counts the models with that number. A
            // bitmap that holds its buffer alone keeps the buffer and its mark.
            if (Shares(i)) {
                m.Group = NextGroup++;
                m.FontChanged = true;
            }
            b.Independ();
            break;
        case 5: // IndependNoCopy: the pixels are undefined until filled
            if (Shares(i)) {
                m.Group = NextGroup++;
                m.FontChanged = true;
                b.IndependNoCopy();
                FillAll(i);
            } else {
                b.IndependNoCopy();
            }
            break;
        case 6:
            // Unlike Independ, this takes a new buffer even when nothing is shared, so the group
            // changes unconditionally.
            b.Recreate();
            m.Group = NextGroup++;
            m.FontChanged = true;
            FillAll(i);
            break;
        case 7:
            b.ApplyMark();
            m.FontChanged = false;
            break;
        default: { // a written pixel
            // Asking for a writable row is what splits a shared buffer and sets the mark. Only
            // this model gets the new byte; the former sharers must still show the old one.
            if (Shares(i)) {
                m.Group = NextGroup++;
                m.FontChanged = true;
            }
            const zel_int row = Pick(m.Height);
            const size_t at = size_t(Pick(zel_int(m.RowBytes())));
            const zel_uint8 v = zel_uint8(Pick(256));
            static_cast<zel_uint8*>(b.GetScanLineForWrite(row))[at] = v;
            m.Bytes[size_t(row) * m.RowBytes() + at] = v;
            break;
        }
        }
    }

    void Check() const
    {
        for (size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE("bitmap " + std::to_string(i));
            const tTestBitmap& b = *Bitmaps[i];
            const tModel& m = Models[i];
            int sharers = 0;
            for (size_t j = 0; j < 5; ++j) {
                // Sharing is judged by the identity of the buffer object, since equal pixels would
                // not prove it. The loop also meets the bitmap itself, so the sum is the full
                // reference count.
                const bool same = &Bitmaps[j]->GetBitmap() == &b.GetBitmap();
                EXPECT_EQ(same, Models[j].Group == m.Group) << "with " << j;
                sharers += same;
            }
            EXPECT_EQ(b.GetBitmap().GetRefCount(), sharers);
            // A fatal assertion, because the row loop below would read outside the buffer if the
            // real size were smaller than the model's.
            ASSERT_EQ(b.GetWidth(), m.Width);
            ASSERT_EQ(b.GetHeight(), m.Height);
            EXPECT_EQ(b.GetBPP(), m.Bpp);
            EXPECT_EQ(U8(b.GetFont().Face), U8(m.Face));
            EXPECT_EQ(b.GetFontChanged(), m.FontChanged);
            for (zel_int row = 0; row < m.Height; ++row) {
                const zel_uint8* got = static_cast<const zel_uint8*>(b.GetScanLine(row));
                const zel_uint8* want = &m.Bytes[size_t(row) * m.RowBytes()];
                ASSERT_TRUE(std::equal(want, want + m.RowBytes(), got)) << "row " << row;
            }
        }
    }

private:
    static tZELString Face(int i) { return tZELString(u"face") + tZELString(zel_int(i)); }

    // n must be above zero. The sides are at least 1 here, so Pick(m.Height) and Pick of the row
    // bytes keep to that.
    zel_int Pick(zel_int n) { return zel_int(Random() % zel_uint32(n)); }

    bool Shares(int i) const
    {
        int n = 0;
        for (const tModel& other : Models)
            n += other.Group == Models[size_t(i)].Group;
        return n > 1;
    }

    // Writes every pixel of a bitmap that holds its buffer alone.
    void FillAll(int i)
    {
        // The caller must have given the bitmap a group of its own first. If it still shared,
        // GetScanLineForWrite would split it and set the mark without the model knowing.
        tModel& m = Models[size_t(i)];
        m.Bytes.resize(m.RowBytes() * size_t(m.Height));
        for (zel_int row = 0; row < m.Height; ++row) {
            zel_uint8* line = static_cast<zel_uint8*>(Bitmaps[size_t(i)]->GetScanLineForWrite(row));
            for (size_t x = 0; x < m.RowBytes(); ++x)
                line[x] = m.Bytes[size_t(row) * m.RowBytes() + x] = zel_uint8(Random());
        }
    }

    std::mt19937 Random;
    std::vector<std::unique_ptr<tTestBitmap>> Bitmaps;
    std::vector<tModel> Models;
    int NextGroup = 0;
};

TEST_F(tBitmapTest, CopyOnWriteMatchesDeepCopies)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        tCopyOnWrite run(seed);
        run.Check();
        for (int step = 0; step < 300; ++step) {
            run.Step();
            run.Check();
            // Stops at the first mismatch, since a model out of step would only fill the log with
            // failures that follow from it.
            if (HasFatalFailure() || HasFailure()) return;
        }
    }
}

TEST_F(tBitmapTest, SharingEdgeCases)
{
    tMOXBaseBitmap a(4, 4, 32);
    for (zel_int row = 0; row < 4; ++row)
        for (zel_int x = 0; x < 4; ++x)
            static_cast<zel_uint32*>(a.GetScanLineForWrite(row))[x] = zel_uint32(row * 16 + x);
    // A copy shares until one of them writes.
    tMOXBaseBitmap b(a);
    EXPECT_EQ(&a.GetBitmap(), &b.GetBitmap());
    EXPECT_EQ(a.GetBitmap().GetRefCount(), 2);
    // b moves to a buffer of its own and a keeps the old one, so a's first pixel stays 0 and both
    // counts become 1.
    static_cast<zel_uint32*>(b.GetScanLineForWrite(0))[0] = 0xFFFFFFFF;
    EXPECT_EQ(static_cast<const zel_uint32*>(a.GetScanLine(0))[0], 0u);
    EXPECT_EQ(a.GetBitmap().GetRefCount(), 1);
    EXPECT_EQ(b.GetBitmap().GetRefCount(), 1);
    // Assigning a bitmap that already shares the buffer changes nothing, not
    // even the font; nor does assigning a bitmap to itself.
    tTestBitmap c(2, 2, 32), d(2, 2, 32);
    c.SetFace(u"other");
    // Shares the buffer without taking the face. The Assign after it finds the buffer already
    // shared and returns false, so d keeps the default face.
    d.AssignBitmap(c);
    EXPECT_FALSE(d.Assign(c));
    EXPECT_EQ(U8(d.GetFont().Face), U8(MOXGetDefaultFont().Face));
    EXPECT_FALSE(c.Assign(c));
    // SetSize to the current size keeps the buffer, its sharing and the mark.
    d.ApplyMark();
    d.SetSize(2, 2, false);
    EXPECT_EQ(&d.GetBitmap(), &c.GetBitmap());
    EXPECT_FALSE(d.GetFontChanged());
    // 4x4 to 2x6 keeps the top-left 2x4.
    a.SetSize(2, 6, true);
    for (zel_int row = 0; row < 4; ++row)
        for (zel_int x = 0; x < 2; ++x)
            EXPECT_EQ(static_cast<const zel_uint32*>(a.GetScanLine(row))[x],
                      zel_uint32(row * 16 + x));
    // The default font.
    EXPECT_EQ(a.GetFont().Height, -12);
    EXPECT_EQ(U8(a.GetFont().Face), "ＭＳ Ｐゴシック");
    EXPECT_EQ(MOXGetDefaultLogFont().lfCharSet, 128);
    EXPECT_EQ(MOXGetDefaultLogFont().lfWeight, 400);
    EXPECT_STREQ(MOXGetDefaultLogFont().lfFaceName,
                 "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e");
}

// ----- guards

const std::string kUnderrun = "Layer bitmap: Buffer underrun detected. Check your drawing code!";
const std::string kOverrun = "Layer bitmap: Buffer overrun detected. Check your drawing code!";

TEST_F(tBitmapTest, DamagedGuardsRaiseWhenReleasedDirectly)
{
    for (bool before : {true, false}) {
        zel_uint8* p = static_cast<zel_uint8*>(MOXAllocBitmapBits(64, 4, 4));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        // The last byte before the pixels or the first one after them, the nearest a stray write
        // could hit. XOR with the same value twice restores the byte without knowing what the
        // guard holds.
        zel_uint8* const at = before ? p - 1 : p + 64;
        *at ^= 0x5A;
        EXPECT_EQ(ErrorOf([&] { MOXFreeBitmapBits(p); }), before ? kUnderrun : kOverrun);
        // The block was not freed: mended, it is released as usual.
        *at ^= 0x5A;
        MOXFreeBitmapBits(p);
    }
    // Both damaged: the underrun is named.
    zel_uint8* p = static_cast<zel_uint8*>(MOXAllocBitmapBits(16, 4, 1));
    p[-2] ^= 1;
    p[16] ^= 1;
    EXPECT_EQ(ErrorOf([&] { MOXFreeBitmapBits(p); }), kUnderrun);
    p[-2] ^= 1;
    p[16] ^= 1;
    MOXFreeBitmapBits(p);
    // Releasing null is allowed, which matches the null that a request for zero bytes returns
    // below.
    MOXFreeBitmapBits(nullptr);
    EXPECT_EQ(MOXAllocBitmapBits(0, 0, 4), nullptr);
}

// Damages the byte before or after the pixels of a bitmap's buffer.
void Damage(const tMOXNativeBaseBitmap& b, bool before)
{
    // Reaches the buffer through GetBitmap, since asking for a writable row would split a shared
    // one. The bitmap must have pixels. biSizeImage counts the row padding, so an 8x8 bitmap of 8
    // bits is damaged at offset 16 * 8 = 128.
    zel_uint8* bits = static_cast<zel_uint8*>(b.GetBitmap().GetBits());
    const size_t size = b.GetBitmap().GetBitmapInfo().bmiHeader.biSizeImage;
    (before ? bits[-1] : bits[size]) ^= 0x81;
}

TEST_F(tBitmapTest, DamagedGuardsMetByDestructorsRaiseLater)
{
    for (bool before : {true, false}) {
        const std::string want = before ? kUnderrun : kOverrun;
        // Made before the damage, because making a bitmap afterwards would itself raise the
        // waiting error, as the second half of the loop checks.
        tMOXBaseBitmap next(2, 2, 32);
        {
            tMOXBaseBitmap doomed(8, 8, before ? 32 : 8);
            Damage(doomed, before);
        }
        // A destructor must not throw, so the error is written to the log at once and kept until
        // an operation can raise it.
        EXPECT_NE(U8(MOXGetImportantLog()).find(want), std::string::npos);
        // The next operation that may raise raises it, once.
        EXPECT_EQ(ErrorOf([&] { (void)next.GetScanLine(0); }), want);
        EXPECT_EQ(ErrorOf([&] { (void)next.GetScanLine(0); }), "");
        {
            tMOXBaseBitmap doomed(8, 8, 32);
            Damage(doomed, before);
        }
        EXPECT_EQ(ErrorOf([] { tMOXBaseBitmap made(1, 1, 32); }), want);
    }
    // Operations that drop the damaged buffer raise at once, holding their
    // new buffer.
    tMOXBaseBitmap source(2, 2, 32);
    // Each entry replaces the buffer of a bitmap that is its only holder, so the damaged one is
    // released inside the call, where raising is possible.
    const std::vector<std::pair<const char*, std::function<void(tMOXBaseBitmap&)>>> drops = {
            {"Assign", [&](tMOXBaseBitmap& b) { b.Assign(source); }},
            {"AssignBitmap", [&](tMOXBaseBitmap& b) { b.AssignBitmap(source); }},
            {"Recreate", [](tMOXBaseBitmap& b) { b.Recreate(); }},
            {"SetSize", [](tMOXBaseBitmap& b) { b.SetSize(5, 5); }},
    };
    for (const auto& [name, drop] : drops) {
        SCOPED_TRACE(name);
        tMOXBaseBitmap b(4, 4, 32);
        const tMOXBitmap* old = &b.GetBitmap();
        Damage(b, false);
        EXPECT_EQ(ErrorOf([&] { drop(b); }), kOverrun);
        // The exception must not leave the bitmap pointing at the buffer it has dropped. The call
        // after this one checks that the error was not also kept for later.
        EXPECT_NE(&b.GetBitmap(), old);
        EXPECT_EQ(ErrorOf([&] { (void)b.GetScanLine(0); }), "");
    }
    // Independ drops a shared buffer that is released later: the release
    // after it raises at the next operation.
    auto shared = std::make_unique<tMOXBaseBitmap>(4, 4, 32);
    tMOXBaseBitmap holder(*shared);
    // The damage is done to the one buffer that both bitmaps hold.
    Damage(holder, true);
    // Nothing is raised here: the damaged buffer only loses one of its two holders and is not
    // released yet.
    holder.Independ();
    // The last holder goes in a destructor, so the error waits. holder raises it although its own
    // buffer is intact.
    shared.reset();
    EXPECT_EQ(ErrorOf([&] { holder.Independ(); }), kUnderrun);
}

} // namespace
