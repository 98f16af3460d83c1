// The JPEG reader on files libjpeg writes in the test: grey and colour files
// in the loadable modes and the three "-jpegdec" precisions, against
// libjpeg's own decoding of the same file channel by channel; files of other
// colour spaces, empty, cut short or damaged files, which raise the engine's
// errors (or, cut short, load) and leave the destination as it was on error.

#include "core/base/MOXStartup.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXImageTestSupport.h"
#include "tests/core/visual/MOXJPEGBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

using namespace MOX;
using namespace MOXTest;

namespace {

class tJPEGTest : public tImageTest
{
protected:
    void SetUp() override
    {
        tImageTest::SetUp();
        SavedPrecision = MOXGetSubsystemSettings().JPEGPrecision;
    }
    void TearDown() override
    {
        MOXGetSubsystemSettings().JPEGPrecision = SavedPrecision;
        tImageTest::TearDown();
    }
    static void PutFile(std::u16string_view name, const std::string& bytes)
    {
        Put(u"./game/" + std::u16string(name), bytes);
    }
    static std::string JPEGError(const char16_t* text)
    {
        return U8(MOXFormatMessage(MOXJPEGLoadError, text));
    }

    // The error of a library message code.
    static std::string CodeError(int code)
    {
        const std::string text = "error code : " + std::to_string(code);
        return JPEGError(std::u16string(text.begin(), text.end()).c_str());
    }

    zel_int SavedPrecision = 1;
};

// The codes of the version-62 interface both builds use.
static_assert(JERR_INPUT_EMPTY == 42 && JWRN_JPEG_EOF == 120);

// Colours that change fast enough for the precisions to tell apart.
tJPEGSpec Photo(int components, int width = 37, int height = 21)
{
    tJPEGSpec spec;
    spec.Width = width;
    spec.Height = height;
    spec.Components = components;
    spec.Sample = [](int x, int y, int c) {
        return uint8_t((x * 29 + y * 17 + c * 71 + (x * y) % 13 * 9) & 0xff);
    };
    return spec;
}

TEST_F(tJPEGTest, GreyAndColourEqualTheLibrarysOwnDecoding)
{
    for (int components : {1, 3}) {
        for (bool progressive : {false, true}) {
            tJPEGSpec spec = Photo(components);
            spec.Progressive = progressive;
            const std::string file = MakeJPEG(spec);
            PutFile(u"p.jpg", file);
            std::vector<uint32_t> byPrecision[3];
            for (int precision : {0, 1, 2}) {
                MOXGetSubsystemSettings().JPEGPrecision = precision;
                for (tMOXGraphicLoadMode mode : {glmNormal, glmGrayscale}) {
                    SCOPED_TRACE(testing::Message()
                                 << "components " << components << " progressive " << progressive
                                 << " precision " << precision << " mode " << int(mode));
                    const bool grey = mode == glmGrayscale;
                    int w = 0, h = 0;
                    const std::vector<uint8_t> ref =
                            DecodeJPEGReference(file, precision, grey || components == 1, w, h);
                    tMOXBaseBitmap bitmap(1, 1, grey ? 8 : 32);
                    Load(bitmap, u"p.jpg", clNone, mode);
                    ASSERT_EQ(bitmap.GetWidth(), spec.Width);
                    ASSERT_EQ(bitmap.GetHeight(), spec.Height);
                    ASSERT_EQ(w, spec.Width);
                    const std::vector<uint32_t> got = Pixels(bitmap);
                    std::vector<uint32_t> want;
                    for (size_t i = 0; i < got.size(); ++i) {
                        if (grey)
                            want.push_back(ref[i]);
                        else if (components == 1)
                            want.push_back(0xff000000 | ref[i] * 0x010101u);
                        else
                            want.push_back(0xff000000 | uint32_t(ref[3 * i]) << 16 |
                                           uint32_t(ref[3 * i + 1]) << 8 | ref[3 * i + 2]);
                    }
                    ASSERT_EQ(got, want);
                    if (!grey) byPrecision[precision] = got;
                }
            }
            // The precisions really are different decodings of a colour file.
            if (components == 3) {
                EXPECT_NE(byPrecision[0], byPrecision[1]);
                EXPECT_NE(byPrecision[1], byPrecision[2]);
            }
        }
    }
}

// Low precision decodes two rows a call; each is still keyed and tiled on
// its own, up to an odd last row.
TEST_F(tJPEGTest, RowsDecodedInPairsAreKeyedAndTiledOneByOne)
{
    const tJPEGSpec spec = Photo(3);
    const std::string file = MakeJPEG(spec);
    PutFile(u"pair.jpg", file);
    int w = 0, h = 0;
    const std::vector<uint8_t> ref = DecodeJPEGReference(file, 0, false, w, h);
    auto colour = [&](int x, int y) {
        const size_t i = 3 * (size_t(y) * size_t(w) + size_t(x));
        return uint32_t(ref[i]) << 16 | uint32_t(ref[i + 1]) << 8 | ref[i + 2];
    };
    const uint32_t key = colour(5, 3);
    MOXGetSubsystemSettings().JPEGPrecision = 0;
    tMOXBaseBitmap bitmap(1, 1, 32);
    Load(bitmap, u"pair.jpg", key, glmNormal, 2 * w + 3, 2 * h + 1);
    ASSERT_EQ(bitmap.GetWidth(), 2 * w + 3);
    ASSERT_EQ(bitmap.GetHeight(), 2 * h + 1);
    const std::vector<uint32_t> got = Pixels(bitmap);
    for (int y = 0; y < 2 * h + 1; ++y)
        for (int x = 0; x < 2 * w + 3; ++x) {
            const uint32_t c = colour(x % w, y % h);
            ASSERT_EQ(got[size_t(y) * size_t(2 * w + 3) + size_t(x)],
                      (c == key ? 0 : 0xff000000) | c)
                    << x << "," << y;
        }
}

// Every refusal: its text, the destination untouched.
TEST_F(tJPEGTest, RefusedFilesRaiseTheirErrors)
{
    const std::string good = MakeJPEG(Photo(3));
    // The frame header's height and width, big-endian after the marker,
    // length and precision.
    std::string wide = good;
    const size_t sof = wide.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    wide[sof + 7] = char(0x80);
    wide[sof + 8] = char(0x01);
    // A Huffman table whose code counts add up to more than 256.
    std::string huffman = good;
    const size_t dht = huffman.find("\xff\xc4");
    ASSERT_NE(dht, std::string::npos);
    for (int i = 0; i < 16; ++i)
        huffman[dht + 5 + size_t(i)] = char(0x40);
    const struct
    {
        const char* Name;
        std::string File;
        tMOXGraphicLoadMode Mode;
        std::string Error;
    } cases[] = {
            {"empty", "", glmNormal, CodeError(42)},
            {"palettized", good, glmPalettized,
             JPEGError(u"JPEG does not support palettized image")},
            {"CMYK", MakeJPEG(Photo(4)), glmNormal, CodeError(JERR_CONVERSION_NOTIMPL)},
            {"CMYK grey", MakeJPEG(Photo(4)), glmGrayscale, CodeError(JERR_CONVERSION_NOTIMPL)},
            {"too wide", wide, glmNormal, JPEGError(u"Too large image")},
            {"not a JPEG", "GIF89a and more", glmNormal, CodeError(JERR_NO_SOI)},
            {"bad Huffman table", huffman, glmNormal, CodeError(JERR_BAD_HUFF_TABLE)},
    };
    for (const auto& c : cases) {
        PutFile(u"bad.jpg", c.File);
        tMOXBaseBitmap bitmap(2, 1, c.Mode == glmNormal ? 32 : 8);
        EXPECT_EQ(ErrorOf([&] { Load(bitmap, u"bad.jpg", clNone, c.Mode); }), c.Error) << c.Name;
        EXPECT_EQ(bitmap.GetWidth(), 2) << c.Name;
    }
}

// A file cut short decodes to its end; cut anywhere, the load either gives
// the whole image or raises the JPEG error, never anything else.
TEST_F(tJPEGTest, FilesCutShort)
{
    tJPEGSpec spec = Photo(3, 40, 32);
    const std::string file = MakeJPEG(spec);
    PutFile(u"cut.jpg", file.substr(0, file.size() * 2 / 3));
    tMOXBaseBitmap bitmap(1, 1, 32);
    Load(bitmap, u"cut.jpg");
    EXPECT_EQ(bitmap.GetWidth(), 40);
    EXPECT_EQ(bitmap.GetHeight(), 32);

    spec.Progressive = true;
    const std::string progressive = MakeJPEG(spec);
    for (const std::string* f : {&file, &progressive})
        for (size_t n = 0; n < f->size(); ++n) {
            PutFile(u"cut.jpg", f->substr(0, n));
            tMOXBaseBitmap cut(2, 1, 32);
            const std::string error = ErrorOf([&] { Load(cut, u"cut.jpg"); });
            if (error.empty()) {
                EXPECT_EQ(cut.GetWidth(), 40) << n;
            } else {
                EXPECT_EQ(error.rfind(JPEGError(u"error code : "), 0), 0u) << n << ": " << error;
                EXPECT_EQ(cut.GetWidth(), 2) << n;
            }
        }
}

} // namespace
