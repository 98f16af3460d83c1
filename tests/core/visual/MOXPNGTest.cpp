// The PNG reader on files libpng writes in the test: every colour type and
// bit depth, interlaced or not, in the three load modes, against the samples
// stored; palette keys and transparency; meta pairs; and damaged files,
// which raise the engine's errors and leave the destination as it was.

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "pixel/MOXPixelRoutines.h"
#include "script/runtime/ZELMessages.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXImageTestSupport.h"
#include "tests/core/visual/MOXPNGBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <png.h>

using namespace MOX;
using namespace MOXTest;

namespace {

class tPNGTest : public tImageTest
{
protected:
    static void PutFile(std::u16string_view name, const std::string& bytes)
    {
        Put(u"./game/" + std::u16string(name), bytes);
    }
    static std::string PNGError(const char16_t* text)
    {
        return U8(MOXFormatMessage(MOXPNGLoadError, text));
    }
};

// Nine pixels are no multiple of eight, so grey or palette rows of 1, 2 or 4 bits end in a partly
// used byte, and each of the seven Adam7 passes still has pixels.
constexpr int kPNGWidth = 9, kPNGHeight = 7;
// Six entries are more than depths 1 and 2 can index and fewer than depths 4 and 8 can, so the
// palette is cut for some files and short for others.
const std::vector<uint32_t> kPalette = {0x102030, 0xf0e0d0, 0x00ff00, 0x8040c0, 0xffffff, 0x0a0b0c};

// Gives the value stored for channel c of pixel (x, y), repeatable so that the same call serves
// the file and the expected result. Palette indexes stay below both the depth's limit and the
// palette's size: at depth 2, pixel (3, 1) gives (3 + 2) % 4 = 1.
uint16_t Sample(int depth, int colortype, int x, int y, int c)
{
    if (colortype == PNG_COLOR_TYPE_PALETTE)
        return uint16_t((x + 2 * y) % std::min<int>(1 << depth, int(kPalette.size())));
    const uint32_t max = (1u << depth) - 1;
    // The factors spread neighbouring samples over the range, and the modulus keeps them within
    // the depth: for grey at depth 4, pixel (1, 0) gives 7919 % 16 = 15.
    return uint16_t((uint32_t(x) * 7919u + uint32_t(y) * 104729u + uint32_t(c) * 15485863u) %
                    (max + 1));
}

// Brings a stored sample to the 8 bits a loaded bitmap holds. Depth 16 keeps the high byte, so
// 0x12ff becomes 0x12 without rounding; lower depths stretch to the full range, so 2 at depth 2
// becomes 2 * 255 / 3 = 170.
uint32_t To8(uint16_t v, int depth)
{
    if (depth == 16) return v >> 8;
    return depth == 8 ? v : v * 255u / ((1u << depth) - 1);
}

// Expected grey of a palette entry, taken from the engine's own 24-bit conversion instead of fixed
// weights. The bytes are passed as blue, green, red, so the 0xRRGGBB value is split from its low
// byte up.
uint32_t PaletteGrey(uint32_t rgb)
{
    const uint8_t bgr[3] = {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)};
    uint8_t grey = 0;
    MOXBLConvert24BitTo8Bit(&grey, bgr, 1);
    return grey;
}

struct tPNGMatrixCase
{
    int ColorType;
    int Depth;
};

class tPNGMatrix : public tPNGTest, public ::testing::WithParamInterface<tPNGMatrixCase>
{};

TEST_P(tPNGMatrix, EveryModeAndInterlaceGivesTheStoredSamples)
{
    const tPNGMatrixCase m = GetParam();
    for (bool interlaced : {false, true}) {
        tPNGSpec spec;
        spec.Width = kPNGWidth;
        spec.Height = kPNGHeight;
        spec.ColorType = m.ColorType;
        spec.Depth = m.Depth;
        spec.Interlaced = interlaced;
        spec.Sample = [&](int x, int y, int c) { return Sample(m.Depth, m.ColorType, x, y, c); };
        // The palette is cut to what the depth can index: 2 entries at depth 1, 4 at depth 2, all
        // 6 above.
        if (m.ColorType == PNG_COLOR_TYPE_PALETTE)
            spec.Palette.assign(kPalette.begin(),
                                kPalette.begin() +
                                        std::min<int>(1 << m.Depth, int(kPalette.size())));
        PutFile(u"m.png", MakePNG(spec));
        for (tMOXGraphicLoadMode mode : {glmNormal, glmPalettized, glmGrayscale}) {
            SCOPED_TRACE(testing::Message()
                         << "type " << m.ColorType << " depth " << m.Depth << " interlaced "
                         << interlaced << " mode " << int(mode));
            tMOXBaseBitmap bitmap(1, 1, mode == glmNormal ? 32 : 8);
            // Only palette files and grey of up to 8 bits can be loaded as indexes; the others
            // must be refused in palettized mode.
            const bool indexable = m.ColorType == PNG_COLOR_TYPE_PALETTE ||
                                   (m.ColorType == PNG_COLOR_TYPE_GRAY && m.Depth <= 8);
            if (mode == glmPalettized && !indexable) {
                EXPECT_EQ(ErrorOf([&] { Load(bitmap, u"m.png", clNone, mode); }),
                          PNGError(u"Unsupported color type for palattized image"));
                continue;
            }
            Load(bitmap, u"m.png", clNone, mode);
            ASSERT_EQ(bitmap.GetWidth(), kPNGWidth);
            ASSERT_EQ(bitmap.GetHeight(), kPNGHeight);
            const std::vector<uint32_t> pixels = Pixels(bitmap);
            for (int y = 0; y < kPNGHeight; ++y)
                for (int x = 0; x < kPNGWidth; ++x) {
                    auto s = [&](int c) { return To8(spec.Sample(x, y, c), m.Depth); };
                    const uint32_t got = pixels[size_t(y * kPNGWidth + x)];
                    uint32_t want = 0;
                    switch (m.ColorType) {
                    case PNG_COLOR_TYPE_PALETTE: {
                        const uint32_t i = spec.Sample(x, y, 0);
                        // Palettized mode gives the raw index, not scaled by To8; normal mode adds
                        // full alpha, as these files have no tRNS.
                        want = mode == glmPalettized  ? i
                               : mode == glmGrayscale ? PaletteGrey(kPalette[i])
                                                      : 0xff000000 | kPalette[i];
                        break;
                    }
                    case PNG_COLOR_TYPE_GRAY:
                        want = mode == glmNormal ? 0xff000000 | s(0) * 0x010101u : s(0);
                        break;
                    case PNG_COLOR_TYPE_GRAY_ALPHA:
                        want = mode == glmNormal ? s(1) << 24 | s(0) * 0x010101u : s(0);
                        break;
                    default: {
                        const uint32_t a = m.ColorType == PNG_COLOR_TYPE_RGB ? 0xff : s(3);
                        if (mode == glmNormal) {
                            want = a << 24 | s(0) << 16 | s(1) << 8 | s(2);
                        } else {
                            // libpng's own weights, to within rounding.
                            const uint32_t grey =
                                    (6968 * s(0) + 23434 * s(1) + 2366 * s(2)) / 32768;
                            // The weights add up to 32768, so white stays 255. The smaller value
                            // is subtracted from the larger because unsigned numbers would wrap,
                            // and continue skips the exact comparison below.
                            EXPECT_LE(got > grey ? got - grey : grey - got, 1u) << x << "," << y;
                            continue;
                        }
                    }
                    }
                    EXPECT_EQ(got, want) << x << "," << y;
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
        Types, tPNGMatrix,
        ::testing::Values(tPNGMatrixCase{0, 1}, tPNGMatrixCase{0, 2}, tPNGMatrixCase{0, 4},
                          tPNGMatrixCase{0, 8}, tPNGMatrixCase{0, 16}, tPNGMatrixCase{2, 8},
                          tPNGMatrixCase{2, 16}, tPNGMatrixCase{3, 1}, tPNGMatrixCase{3, 2},
                          tPNGMatrixCase{3, 4}, tPNGMatrixCase{3, 8}, tPNGMatrixCase{4, 8},
                          tPNGMatrixCase{4, 16}, tPNGMatrixCase{6, 8}, tPNGMatrixCase{6, 16}));

// Palette transparency: kept from tRNS without a key, replaced by the key,
// and dropped in grey mode.
TEST_F(tPNGTest, PaletteKeysAndTransparency)
{
    tPNGSpec spec;
    spec.Width = 6;
    spec.ColorType = PNG_COLOR_TYPE_PALETTE;
    spec.Palette = kPalette;
    spec.PaletteAlpha = {0x00, 0x80};
    spec.Sample = [](int x, int, int) { return uint16_t(x); };
    PutFile(u"p.png", MakePNG(spec));
    tMOXBaseBitmap bitmap(1, 1, 32);
    std::vector<uint32_t> want;
    // Alpha changes only the top byte: entry 0 is expected as 0x00102030 with its colour kept,
    // entry 1 as 0x80f0e0d0.
    for (int i = 0; i < 6; ++i)
        want.push_back((i == 0 ? 0u : i == 1 ? 0x80000000u : 0xff000000u) | kPalette[size_t(i)]);
    Load(bitmap, u"p.png");
    EXPECT_EQ(Pixels(bitmap), want);

    want.clear();
    // The key makes entry 3 transparent, 0x008040c0, and takes the place of tRNS, so entries 0 and
    // 1 become opaque.
    for (int i = 0; i < 6; ++i)
        want.push_back((i == 3 ? 0u : 0xff000000u) | kPalette[size_t(i)]);
    Load(bitmap, u"p.png", clPalIdx + 3);
    EXPECT_EQ(Pixels(bitmap), want);

    tMOXBaseBitmap grey(1, 1, 8);
    Load(grey, u"p.png", clNone, glmGrayscale);
    want.clear();
    for (int i = 0; i < 6; ++i)
        want.push_back(PaletteGrey(kPalette[size_t(i)]));
    EXPECT_EQ(Pixels(grey), want);
}

TEST_F(tPNGTest, ChunksBecomeMetaPairs)
{
    // Two big-endian sizes and a unit byte: 0x140 is 320 and 0xf0 is 240. The length is given
    // because the data holds zero bytes, at which a plain C string would end.
    const std::string vpag9("\0\0\x01\x40\0\0\0\xf0\x01", 9);
    const struct
    {
        std::string Name;
        std::string Data;
        std::vector<std::string> Pairs;
    } cases[] = {
            {"vpAg", vpag9, {"vpag_w=320", "vpag_h=240", "vpag_unit=micrometer"}},
            {"VPAG", vpag9, {"vpag_w=320", "vpag_h=240", "vpag_unit=micrometer"}},
            {"vpAg", vpag9.substr(0, 8), {}},
    };
    // The third case is one byte short of the nine and must yield no vpag pair, while the offsets
    // and the resolution still come through.
    for (const auto& c : cases) {
        tPNGSpec spec;
        spec.Offsets = true;
        spec.OffsetX = 10;
        spec.OffsetY = -5;
        spec.Resolution = true;
        spec.ResolutionX = 2835;
        spec.ResolutionY = 3000;
        spec.ResolutionUnit = 1;
        spec.Chunks = {{c.Name, c.Data}};
        PutFile(u"meta.png", MakePNG(spec));
        tMOXBaseBitmap bitmap(1, 1, 32);
        tMOXGraphicMetaInfo meta;
        MOXLoadImageFromStorage(&bitmap, u"mem://./game/meta.png", clNone, 0, 0, glmNormal, nullptr,
                                &meta);
        std::vector<std::string> got;
        for (const auto& pair : meta)
            got.push_back(U8(pair.Name) + "=" + U8(pair.Value));
        std::vector<std::string> want = c.Pairs;
        want.insert(want.end(), {"offs_x=10", "offs_y=-5", "offs_unit=pixel", "reso_x=2835",
                                 "reso_y=3000", "reso_unit=meter"});
        // Sorted, so the order of the pairs is free while a lost, extra or repeated one still
        // fails.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.Name << " " << c.Data.size();
    }
}

// Damaged files raise the format's error (or the stream's read error for a
// file cut short) and leave the destination as it was.
TEST_F(tPNGTest, DamagedFilesRaiseErrors)
{
    tPNGSpec spec;
    spec.Width = 20;
    spec.Height = 9;
    spec.Sample = [](int x, int y, int c) { return uint16_t(x * y + c); };
    const std::string good = MakePNG(spec);

    // A byte of a chunk changed, and the CRC made right again.
    auto change = [&](const char* chunk, size_t at, char value) {
        std::string file = good;
        const size_t name = file.find(chunk);
        // Only the low two bytes of the length are read, so the chunk must be shorter than 65536
        // bytes.
        const size_t length = size_t(uint8_t(file[name - 2])) << 8 | uint8_t(file[name - 1]);
        file[name + 4 + at] = value;
        // Replaces length, name, data and CRC, 12 bytes around the data, so that the decoder
        // reaches the changed byte instead of stopping at the CRC.
        file.replace(name - 4, 12 + length, PNGChunk(chunk, file.substr(name + 4, length)));
        return file;
    };
    std::string badcrc = good;
    badcrc[29] ^= 1; // the IHDR's CRC
    // The width becomes 0x00011170 = 70000. The height and the five bytes after it, 9 from offset
    // 20, are kept, and the CRC is made anew so that only the width is at fault.
    const std::string wide =
            good.substr(0, 8) +
            PNGChunk("IHDR", std::string("\0\x01\x11\x70", 4) + good.substr(20, 9)) +
            good.substr(33);
    // After the zlib header, a block of the reserved type.
    const std::string huffman = change("IDAT", 2, char(0xff));
    const struct
    {
        const char* Name;
        std::string File;
        std::string Error;
    } cases[] = {
            {"bad CRC", badcrc, PNGError(u"IHDR: CRC error")},
            {"too wide", wide, PNGError(u"Too large image")},
            {"bad deflate block", huffman, ""},
            {"not a PNG", "GIF89a and more", PNGError(u"Not a PNG file")},
    };
    for (const auto& c : cases) {
        PutFile(u"bad.png", c.File);
        tMOXBaseBitmap bitmap(2, 1, 32);
        const std::string error = ErrorOf([&] { Load(bitmap, u"bad.png"); });
        // An empty Error asks only that the text start with the format's own wording, because the
        // detail is the decoder's. rfind from position 0 can match nowhere but at the start.
        if (c.Error.empty())
            EXPECT_EQ(error.rfind(PNGError(u""), 0), 0u) << c.Name << ": " << error;
        else
            EXPECT_EQ(error, c.Error) << c.Name;
        EXPECT_EQ(bitmap.GetWidth(), 2) << c.Name;
    }

    // Cut at every offset: an error every time, never a crash or a leak.
    spec.Interlaced = true;
    const std::string interlaced = MakePNG(spec);
    // The last chunk takes 12 bytes, so the longest cut still loses a byte of the chunk before it;
    // n = 0 is an empty file.
    for (const std::string* file : {&good, &interlaced})
        for (size_t n = 0; n < file->size() - 12; ++n) {
            PutFile(u"cut.png", file->substr(0, n));
            tMOXBaseBitmap bitmap(2, 1, 32);
            EXPECT_NE(ErrorOf([&] { Load(bitmap, u"cut.png"); }), "") << n;
            EXPECT_EQ(bitmap.GetWidth(), 2) << n;
        }
}

} // namespace
