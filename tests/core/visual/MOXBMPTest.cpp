// The BMP reader on files made by the tests' builder: every header kind, bit
// count, row order and load mode against the pixels the builder stored, the
// refused files with their texts, and the writer's sizes, bytes, refusals
// and round trips.

#include "core/base/SystemIntf.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXGraphicCache.h"
#include "core/visual/MOXLoadBMP.h"
#include "script/runtime/ZELMessages.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXBMPBuilder.h"
#include "tests/core/visual/MOXImageTestSupport.h"

#include <gtest/gtest.h>

using namespace MOX;
using namespace MOXTest;

namespace {

// Passes BMP files through in-memory storage in both directions and compares pixels, bytes and
// error texts. For reading, a tBMPSpec goes through MakeBMP into a string, Put stores it under
// ./game/, Load fetches it by its bare name and Pixels yields what is compared. Expect gives both
// the value the builder stores and the value the load must return, so the matrix test draws its
// input and its answer from one place. For writing, Bitmap makes the picture, MOXSaveAsBMP stores
// it, and the bytes are compared with strings from Header and Bytes or loaded again.
class tBMPTest : public tImageTest
{};

// Five pixels a row leave padding to the next multiple of four bytes at every tested depth but 32:
// 15 bytes become 16 at 24 bits, 10 become 12 at 16 bits. A reader that steps by the unpadded
// length goes wrong from the second row on.
constexpr int kW = 5, kH = 3;

// What a case stores and what the load must give.
struct tMatrixCase
{
    bool OS2;
    uint16_t Bits;
    bool TopDown;
    tMOXGraphicLoadMode Mode;
    // Zero stands for a full palette of 1 << Bits entries, 16 at 4 bits.
    uint32_t ClrUsed; // Windows headers only
};

uint32_t Colour(int i)
{
    // The mask drops what carries past the red byte: Colour(5) is 0x15cba2a before it and 0x5cba2a
    // after.
    return (0x3a1f07u * uint32_t(i + 1)) & 0xffffff;
}

// The stored value and the expected result of pixel (x, y) for a case.
void Expect(const tMatrixCase& c, int x, int y, uint32_t& stored, uint32_t& expected)
{
    const bool grey = c.Mode == glmGrayscale;
    // A chessboard for the grey cases above 8 bits. They store black and white alone, so the
    // expected 0 or 0xff does not depend on how the loader weighs red, green and blue.
    const bool bw = (x + y) % 2 == 1;
    if (c.Bits <= 8) {
        const int entries = c.ClrUsed ? int(c.ClrUsed) : 1 << c.Bits;
        // The index stays inside the palette even when ClrUsed shortens it. Pixel (4, 2) gives 8,
        // which becomes 2 with six or more entries, 2 with three and 0 with two.
        const int index = (x + 2 * y) % std::min(entries, 6);
        stored = uint32_t(index);
        if (c.Mode == glmPalettized)
            expected = stored;
        else if (grey)
            expected = index % 2 ? 0xff : 0;
        else
            expected = 0xff000000 | Colour(index);
    } else if (c.Bits <= 16) {
        // Each channel is either empty or full, so its 8-bit value is 0 or 255 whichever way the
        // loader widens five bits. Pixel (1, 0) stores 0x7c00 and must load as 0xffff0000.
        const uint32_t r = x & 1 ? 31 : 0, g = y & 1 ? 31 : 0, b = (x + y) % 3 == 0 ? 31 : 0;
        stored = grey ? (bw ? 0x7fff : 0) : (r << 10) | (g << 5) | b;
        expected = grey ? (bw ? 0xff : 0)
                        : 0xff000000 | (r ? 0xff0000 : 0) | (g ? 0xff00 : 0) | (b ? 0xff : 0);
    } else if (c.Bits == 24) {
        // No channel passes 160, so none spills into its neighbour. Pixel (2, 1) is 0x50463c, and
        // the load adds the full alpha.
        const uint32_t rgb =
                (uint32_t(x * 40) << 16) | (uint32_t(y * 70) << 8) | uint32_t(x + y) * 20;
        stored = grey ? (bw ? 0xffffff : 0) : rgb;
        expected = grey ? (bw ? 0xff : 0) : 0xff000000 | rgb;
    } else {
        // Alpha grows by 50 a column, so column 0 holds alpha 0 with a colour under it. Pixel (3,
        // 2) is 0x968d0302.
        const uint32_t argb = (uint32_t(x * 50) << 24) | (uint32_t(y * 70 + 1) << 16) |
                              (uint32_t(x) << 8) | uint32_t(y);
        stored = grey ? (bw ? 0x40ffffff : 0x80000000) : argb;
        // The stored alpha stays, 0 included.
        expected = grey ? (bw ? 0xff : 0) : argb;
    }
}

TEST_F(tBMPTest, EveryHeaderBitCountRowOrderAndMode)
{
    // The loops below add 80 cases: 32 each for the normal and grey modes and 16 for the
    // palettized one. OS/2 cases stay bottom-up in both passes over topDown.
    std::vector<tMatrixCase> cases;
    for (tMOXGraphicLoadMode mode : {glmNormal, glmPalettized, glmGrayscale}) {
        for (bool topDown : {false, true}) {
            for (uint16_t bits : {1, 4, 8}) {
                cases.push_back({true, bits, false, mode, 0});
                cases.push_back({false, bits, topDown, mode, 0});
            }
            cases.push_back({false, 8, topDown, mode, 6});
            cases.push_back({false, 4, topDown, mode, 3});
            // Depths above 8 bits have no index to give; RefusedFilesSayWhyAndLeaveTheBitmap
            // checks that the load refuses them in this mode.
            if (mode == glmPalettized) continue;
            for (uint16_t bits : {15, 16, 24, 32}) {
                cases.push_back({false, bits, topDown, mode, 0});
                cases.push_back({true, bits, false, mode, 0});
            }
        }
    }
    for (const tMatrixCase& c : cases) {
        SCOPED_TRACE((c.OS2 ? "OS/2 " : "Windows ") + std::to_string(c.Bits) + " bits, " +
                     (c.TopDown ? "top-down" : "bottom-up") + ", mode " +
                     std::to_string(int(c.Mode)) + ", colours used " + std::to_string(c.ClrUsed));
        tBMPSpec spec;
        spec.OS2 = c.OS2;
        spec.Width = kW;
        spec.Height = c.TopDown ? -kH : kH;
        spec.BitCount = c.Bits;
        spec.ClrUsed = c.ClrUsed;
        if (c.Bits <= 8) {
            const int entries = c.ClrUsed ? int(c.ClrUsed) : 1 << c.Bits;
            // For grey loads the palette alternates black and white, which matches the odd and
            // even indices in Expect.
            for (int i = 0; i < entries; ++i)
                spec.Palette.push_back(c.Mode == glmGrayscale ? (i % 2 ? 0xffffff : 0) : Colour(i));
        }
        std::vector<uint32_t> expected;
        spec.Pixel = [&](int x, int y) {
            uint32_t stored, wanted;
            Expect(c, x, y, stored, wanted);
            return stored;
        };
        // The expected list runs row by row from y = 0 and does not look at TopDown, so both row
        // orders must give the same picture.
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                uint32_t stored, wanted;
                Expect(c, x, y, stored, wanted);
                expected.push_back(wanted);
            }
        }
        Put(u"./game/m.bmp", MakeBMP(spec));
        // The size differs from the file's, and for the palettized and grey modes the depth does
        // too, so the load has to change both.
        tMOXBaseBitmap bitmap(1, 1, 32);
        Load(bitmap, u"m.bmp", clNone, c.Mode);
        EXPECT_EQ(bitmap.GetWidth(), kW);
        EXPECT_EQ(bitmap.GetHeight(), kH);
        EXPECT_EQ(bitmap.GetBPP(), c.Mode == glmNormal ? 32 : 8);
        EXPECT_EQ(Pixels(bitmap), expected);
    }
}

TEST_F(tBMPTest, PaletteIndexKeyMakesThatIndexTransparent)
{
    tBMPSpec spec;
    spec.Width = 7;
    spec.BitCount = 8;
    spec.ClrUsed = 8;
    for (int i = 0; i < 8; ++i)
        spec.Palette.push_back(Colour(i));
    spec.Pixel = [](int x, int) { return uint32_t(x); };
    Put(u"./game/k.bmp", MakeBMP(spec));
    tMOXBaseBitmap bitmap(1, 1, 32);
    // The key names a palette index, not a colour. Pixel 5 keeps its colour and loses its alpha,
    // giving 0x005cba2a, while its neighbours stay opaque.
    Load(bitmap, u"k.bmp", clPalIdx + 5);
    const std::vector<uint32_t> pixels = Pixels(bitmap);
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(pixels[size_t(x)], (x == 5 ? 0u : 0xff000000u) | Colour(x)) << x;
}

TEST_F(tBMPTest, RefusedFilesSayWhyAndLeaveTheBitmap)
{
    tBMPSpec good;
    good.Width = 2;
    good.Height = 2;
    good.BitCount = 24;
    // Each refused file differs from a valid 2x2 one by the change passed in, so the error text
    // can be pinned on that change.
    auto with = [&](auto change) {
        tBMPSpec spec = good;
        change(spec);
        return MakeBMP(spec);
    };
    // A row here is 6 bytes of pixels and 2 of padding, so the byte cut off is padding. The read
    // error is expected all the same: the last row has to be complete.
    std::string shortRows = MakeBMP(good);
    shortRows.resize(shortRows.size() - 1);
    // The signature alone passes the first check and then runs out of data, hence a read error,
    // whereas the single "B" below fails as not being a BMP.
    std::string twoBytes = "BM";
    // 30 bytes hold the 14-byte file header and 16 of the 40 bytes that follow.
    std::string headerCut = MakeBMP(good).substr(0, 30);

    const std::pair<std::string, std::string> rows[] = {
            {"XM" + MakeBMP(good).substr(2),
             ImageError(u"This is not a Windows BMP file or an OS/2 BMP file.")},
            {"B", ImageError(u"This is not a Windows BMP file or an OS/2 BMP file.")},
            {with([](tBMPSpec& s) { s.HeaderSizeOverride = 108; }),
             ImageError(u"Non-supported header version.")},
            {with([](tBMPSpec& s) { s.Compression = 3; }), ImageError(u"BITFIELDS not supported.")},
            {with([](tBMPSpec& s) { s.Compression = 1; }),
             ImageError(u"Compressed BMP not supported.")},
            {with([](tBMPSpec& s) { s.BitCount = 2; }), ImageError(u"Non-supported bit count.")},
            {with([](tBMPSpec& s) { s.BitCount = 0; }), ImageError(u"Non-supported bit count.")},
            {with([](tBMPSpec& s) {
                 s.BitCount = 8;
                 s.ClrUsed = 257;
             }),
             ImageError(u"Invalid palette size.")},
            {with([](tBMPSpec& s) {
                 s.BitCount = 1;
                 s.ClrUsed = 3;
             }),
             ImageError(u"Invalid palette size.")},
            {with([](tBMPSpec& s) { s.Width = 0; }), ImageError(u"Invalid image size.")},
            {with([](tBMPSpec& s) { s.Width = -4; }), ImageError(u"Invalid image size.")},
            {with([](tBMPSpec& s) { s.Height = 0; }), ImageError(u"Invalid image size.")},
            {with([](tBMPSpec& s) {
                 s.OS2 = true;
                 s.Height = 0;
             }),
             ImageError(u"Invalid image size.")},
            {with([](tBMPSpec& s) {
                 s.Width = 32768;
                 // With no rows stored, the size has to be refused before pixels are read;
                 // otherwise the read error would come instead.
                 s.StoredRows = 0;
             }),
             ImageError(u"Too large image")},
            {with([](tBMPSpec& s) {
                 s.Height = -32768;
                 s.StoredRows = 0;
             }),
             ImageError(u"Too large image")},
            {with([](tBMPSpec& s) {
                 // The lowest 32-bit value has no positive counterpart, so a reader that negates
                 // the height to get the row count must not rely on the result.
                 s.Height = int32_t(0x80000000u);
                 s.StoredRows = 0;
             }),
             ImageError(u"Too large image")},
            {with([](tBMPSpec& s) {
                 // Each side is below the 32768 refused above, but together they make 400 million
                 // pixels, so the area is limited as well.
                 s.Width = 20000;
                 s.Height = 20000;
                 s.StoredRows = 0;
             }),
             ImageError(u"Too large image")},
            {shortRows, U8(ZEL::tZELString(ZEL::ZELReadError.GetText()))},
            {headerCut, U8(ZEL::tZELString(ZEL::ZELReadError.GetText()))},
            {twoBytes, U8(ZEL::tZELString(ZEL::ZELReadError.GetText()))},
    };
    for (const auto& [file, error] : rows) {
        SCOPED_TRACE(error);
        Put(u"./game/bad.bmp", file);
        // A marked bitmap of another size shows whether a refused load touched the size or the
        // pixels.
        tMOXBaseBitmap bitmap(3, 1, 32);
        *static_cast<uint32_t*>(bitmap.GetScanLineForWrite(0)) = 0x12345678;
        EXPECT_EQ(ErrorOf([&] { Load(bitmap, u"bad.bmp"); }), error);
        EXPECT_EQ(bitmap.GetWidth(), 3);
        EXPECT_EQ(*static_cast<const uint32_t*>(bitmap.GetScanLine(0)), 0x12345678u);
    }

    // High colour in palettized mode.
    for (uint16_t bits : {15, 16, 24, 32}) {
        Put(u"./game/hc.bmp", with([&](tBMPSpec& s) { s.BitCount = bits; }));
        tMOXBaseBitmap bitmap(1, 1, 8);
        EXPECT_EQ(ErrorOf([&] { Load(bitmap, u"hc.bmp", clNone, glmPalettized); }),
                  ImageError(u"Unsupported color mode for palettized image."));
    }
}

TEST_F(tBMPTest, FifteenBitRowsHoldAWordAPixel)
{
    // 17 pixels of 15 bits fill 32 bytes, but their words take 34 (36 with
    // the padding).
    tBMPSpec spec;
    spec.Width = 17;
    spec.Height = 2;
    spec.BitCount = 15;
    spec.Pixel = [](int x, int y) { return (x + y) % 2 ? 0x7fffu : 0x001fu; };
    const std::string file = MakeBMP(spec);
    // 54 bytes are the two headers, 14 and 40; two rows of 36 follow.
    EXPECT_EQ(file.size(), 54u + 2 * 36);
    Put(u"./game/w.bmp", file);
    tMOXBaseBitmap bitmap(1, 1, 32);
    Load(bitmap, u"w.bmp");
    const std::vector<uint32_t> pixels = Pixels(bitmap);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 17; ++x)
            EXPECT_EQ(pixels[size_t(y * 17 + x)], (x + y) % 2 ? 0xffffffffu : 0xff0000ffu) << x;
}

TEST_F(tBMPTest, PalettesShorterThanTheIndicesGiveTransparentBlack)
{
    tBMPSpec spec;
    spec.Width = 4;
    spec.BitCount = 8;
    spec.ClrUsed = 2;
    spec.Palette = {0x112233, 0x445566};
    // Index 0 has an entry; 100 and 200 lie far beyond the two that exist and must load as 0
    // rather than as whatever follows the palette in memory.
    spec.Pixel = [](int x, int) { return uint32_t(x * 100); };
    Put(u"./game/p.bmp", MakeBMP(spec));
    tMOXBaseBitmap bitmap(1, 1, 32);
    Load(bitmap, u"p.bmp");
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{0xff112233, 0, 0, 0}));
}

// A bitmap of the given rows of ARGB pixels.
tMOXBaseBitmap Bitmap(const std::vector<std::vector<uint32_t>>& rows)
{
    // The width comes from the first row, so rows must not be empty and no row may be longer than
    // the first, or the loop would write past the line.
    tMOXBaseBitmap b(zel_int(rows[0].size()), zel_int(rows.size()), 32);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            static_cast<uint32_t*>(b.GetScanLineForWrite(zel_int(y)))[x] = rows[y][x];
    return b;
}

std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(char(b));
    return s;
}

std::string Header(int fileSize, int offset, int width, int height, int bits)
{
    // Builds the 14-byte file header and the 40-byte Windows header the writer must produce, low
    // byte first. The third argument of BMPPut is the field's size in bytes.
    std::string h = "BM";
    BMPPut(h, uint32_t(fileSize), 4);
    BMPPut(h, 0, 4);
    BMPPut(h, uint32_t(offset), 4);
    BMPPut(h, 40, 4);
    BMPPut(h, uint32_t(width), 4);
    BMPPut(h, uint32_t(height), 4);
    BMPPut(h, 1, 2);
    BMPPut(h, uint32_t(bits), 2);
    // Compression, image size, both resolutions and the two colour counts: six fields of four
    // bytes that the writer leaves at zero.
    h += std::string(24, '\0');
    return h;
}

TEST_F(tBMPTest, WriterSizesAndBytes)
{
    const tMOXBaseBitmap three = Bitmap({{0x01020304, 0x05060708, 0x090a0b0c}});
    // For 3x1 pixels a 24-bit row is 9 bytes padded to 12 and a 32-bit row is 12, so both files
    // take 54 + 12 = 66. The 8-bit file is 54 + 1024 of palette + 4.
    const std::pair<const char16_t*, size_t> sizes[] = {
            {u"bmp24", 66}, {u"bmp8", 1082}, {u"bmp32", 66}, {u"bmp", 66}};
    for (const auto& [type, size] : sizes) {
        MOXSaveAsBMP(u"mem://./game/s.bmp", type, &three);
        EXPECT_EQ(Media().Get(u"./game/s.bmp")->size(), size) << U8(Z(type));
    }

    const tMOXBaseBitmap four = Bitmap({{0x11223344, 0x55667788}, {0x99aabbcc, 0xddeeff00}});
    MOXSaveAsBMP(u"mem://./game/g24.bmp", u"bmp24", &four);
    EXPECT_EQ(*Media().Get(u"./game/g24.bmp"),
              Header(70, 54, 2, 2, 24) +
                      Bytes({0xcc, 0xbb, 0xaa, 0x00, 0xff, 0xee, 0, 0, // the bottom row first
                             0x44, 0x33, 0x22, 0x88, 0x77, 0x66, 0, 0}));
    MOXSaveAsBMP(u"mem://./game/g32.bmp", u"bmp32", &four);
    EXPECT_EQ(*Media().Get(u"./game/g32.bmp"),
              Header(70, 54, 2, 2, 32) + Bytes({0xcc, 0xbb, 0xaa, 0x99, 0x00, 0xff, 0xee, 0xdd,
                                                0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}));
    // The palette is the dither's: entry b * 42 + g * 6 + r.
    MOXSaveAsBMP(u"mem://./game/g8.bmp", u"bmp8", &four);
    const std::string eight = *Media().Get(u"./game/g8.bmp");
    // The pixels start at 54 + 256 * 4 = 1078, and two rows of 2 pixels padded to 4 bytes add 8.
    EXPECT_EQ(eight.substr(0, 54), Header(1078 + 8, 1078, 2, 2, 8));
    // The last dither entry is white: 5 * 42 + 6 * 6 + 5 = 251. Entry 42 is one step of blue out
    // of five, 255 / 5 = 51.
    EXPECT_EQ(eight.substr(54 + 4 * 251, 4), Bytes({255, 255, 255, 0}));
    EXPECT_EQ(eight.substr(54 + 4 * 42, 4), Bytes({51, 0, 0, 0}));
    // The two bytes after the first row's pixels are padding and must be zero.
    EXPECT_EQ(eight.substr(1078 + 2, 2), Bytes({0, 0}));
}

TEST_F(tBMPTest, WriterRefusals)
{
    const tMOXBaseBitmap grey(2, 2, 8);
    EXPECT_EQ(ErrorOf([&] { MOXSaveAsBMP(u"mem://./game/x.bmp", u"bmp", &grey); }),
              U8(MOXFormatMessage(MOXInternalError, u"core/visual/GraphicsLoaderIntf", u"583")));
    const tMOXBaseBitmap colour(2, 2, 32);
    // Type names are matched exactly, capitals included.
    for (const char16_t* type : {u"png", u"BMP", u"", u"bmp16"})
        EXPECT_EQ(ErrorOf([&] { MOXSaveAsBMP(u"mem://./game/x.bmp", type, &colour); }),
                  U8(MOXFormatMessage(MOXInvalidImageSaveType, type)));
    // The refused saves above share this name, and none may leave a file behind.
    EXPECT_FALSE(Media().Get(u"./game/x.bmp"));
}

TEST_F(tBMPTest, WrittenFilesReadBack)
{
    // The channels are 0 or 255 throughout and only the alphas vary, so a difference after the
    // round trip comes from the format and not from rounding.
    const tMOXBaseBitmap image =
            Bitmap({{0x00ff0000, 0x8000ff00, 0xff0000ff}, {0xffffffff, 0x7f000000, 0x01ff00ff}});
    const std::pair<const char16_t*, std::vector<uint32_t>> rows[] = {
            // Alpha as written, transparent pixels included.
            {u"bmp32", {0x00ff0000, 0x8000ff00, 0xff0000ff, 0xffffffff, 0x7f000000, 0x01ff00ff}},
            {u"bmp24", {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff, 0xff000000, 0xffff00ff}},
            // Pure colours are in the dither's palette.
            {u"bmp8", {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff, 0xff000000, 0xffff00ff}},
    };
    for (const auto& [type, pixels] : rows) {
        MOXSaveAsBMP(u"mem://./game/rt.bmp", type, &image);
        tMOXBaseBitmap back(1, 1, 32);
        Load(back, u"rt.bmp");
        EXPECT_EQ(Pixels(back), pixels) << U8(Z(type));
    }
}

TEST_F(tBMPTest, SavingEmptiesTheImageCache)
{
    Put(u"./game/c.bmp", MakeBMP(tBMPSpec{}));
    MOXSetGraphicCacheLimit(1 << 20);
    tMOXBaseBitmap bitmap(1, 1, 32);
    MOXLoadGraphic(&bitmap, u"mem://./game/c.bmp", clNone, 0, 0, glmNormal, nullptr, nullptr);
    EXPECT_EQ(MOXGetGraphicCacheCount(), 1u);
    // Saves over the very file that was cached, so a later load cannot be answered with the
    // picture from before the save.
    MOXSaveAsBMP(u"mem://./game/c.bmp", u"bmp", &bitmap);
    EXPECT_EQ(MOXGetGraphicCacheCount(), 0u);
}

} // namespace
