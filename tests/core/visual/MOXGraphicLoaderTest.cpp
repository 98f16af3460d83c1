// The loader's policy with readers the tests register: which reader and
// which storage a name finds, the companions, desired sizes, colour keys,
// and what a failed load leaves behind.

#include "core/base/MOXPlacedPath.h"
#include "core/base/SystemIntf.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXGraphicCache.h"
#include "core/visual/MOXLoadBMP.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXBMPBuilder.h"
#include "tests/core/visual/MOXImageTestSupport.h"

#include <gtest/gtest.h>

using namespace MOX;
using namespace MOXTest;

namespace {

// Only the addresses matter: they are the format data of two registrations of the same reader, so
// LastXYFormat tells which one served a load.
int FormatA, FormatB;

// Registers the tests' XY reader for .png and .xyz, so a .png file here holds XY bytes. A test
// that takes one of these registrations away puts it back before it ends, in the same order, since
// TearDown removes both.
class tLoaderTest : public tImageTest
{
protected:
    void SetUp() override
    {
        tImageTest::SetUp();
        MOXRegisterGraphicHandler(u".png", LoadXY, &FormatA);
        MOXRegisterGraphicHandler(u".xyz", LoadXY, &FormatA);
    }
    void TearDown() override
    {
        // Removal names the same extension, reader and format data as the registration, because an
        // extension can have several registrations at once.
        MOXUnregisterGraphicHandler(u".xyz", LoadXY, &FormatA);
        MOXUnregisterGraphicHandler(u".png", LoadXY, &FormatA);
        tImageTest::TearDown();
    }

    // The storage caches are cleared after the change, so that later loads of the same test look
    // at the media as it now stands.
    static void PutFile(std::u16string_view name, const std::string& bytes)
    {
        Put(u"./game/" + std::u16string(name), bytes);
        MOXClearStorageCaches();
    }
    static void Remove(std::u16string_view name)
    {
        Media().Remove(u"./game/" + std::u16string(name));
        MOXClearStorageCaches();
    }
};

// A 24-bit BMP of the pixels (0xRRGGBB), rows from the top.
std::string BMP24(int width, int height, std::function<uint32_t(int, int)> pixel)
{
    tBMPSpec spec;
    spec.Width = width;
    spec.Height = height;
    spec.Pixel = std::move(pixel);
    return MakeBMP(spec);
}

TEST_F(tLoaderTest, ExtensionsAreVisitedLatestFirst)
{
    // With the fixture's two registrations gone, the walk shows the readers that were there
    // before. The .png still in the expected list belongs to an earlier registration that the
    // fixture's one had covered.
    MOXUnregisterGraphicHandler(u".xyz", LoadXY, &FormatA);
    MOXUnregisterGraphicHandler(u".png", LoadXY, &FormatA);
    std::vector<std::string> walk;
    for (const ZEL::tZELString& e : MOXGetGraphicExtensions())
        walk.push_back(U8(e));
    EXPECT_EQ(walk, (std::vector<std::string>{".qim6", ".qim5", ".qim", ".eri", ".png", ".jif",
                                              ".jpg", ".jpeg", ".dib", ".bmp"}));
    // Registering again restores what TearDown expects and also shows the order: .xyz comes last
    // and so stands at index 0, with .png behind it at 1.
    MOXRegisterGraphicHandler(u".png", LoadXY, &FormatA);
    MOXRegisterGraphicHandler(u".xyz", LoadXY, &FormatA);
    EXPECT_EQ(U8(MOXGetGraphicExtensions()[0]), ".xyz");
    EXPECT_EQ(U8(MOXGetGraphicExtensions()[1]), ".png");
}

TEST_F(tLoaderTest, BareNamePrefersPngOverBmp)
{
    // The two files differ in their pixel, so the result names its source: the XY word keeps its
    // own alpha 0x80, while the 24-bit BMP has none and comes out as 0xff.
    PutFile(u"bg.png", MakeXY(1, 1, {0x80abcdef}));
    PutFile(u"bg.bmp", BMP24(1, 1, [](int, int) { return 0x123456u; }));
    tMOXBaseBitmap bitmap(1, 1, 32);
    Load(bitmap, u"bg");
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{0x80abcdef}));
    Remove(u"bg.png");
    Load(bitmap, u"bg");
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{0xff123456}));
}

TEST_F(tLoaderTest, LaterRegistrationWinsUntilRemoved)
{
    PutFile(u"a.xyz", MakeXY(1, 1, {1}));
    tMOXBaseBitmap bitmap(1, 1, 32);
    // The same extension and reader are registered twice, with only the format data different. The
    // newer one hides the older, and removing it brings FormatA back without another registration.
    MOXRegisterGraphicHandler(u".xyz", LoadXY, &FormatB);
    Load(bitmap, u"a.xyz");
    EXPECT_EQ(LastXYFormat, &FormatB);
    MOXUnregisterGraphicHandler(u".xyz", LoadXY, &FormatB);
    Load(bitmap, u"a.xyz");
    EXPECT_EQ(LastXYFormat, &FormatA);
    // The file is still in the storage, but no reader is left for its extension, so the load fails
    // on the format and not on the file.
    MOXUnregisterGraphicHandler(u".xyz", LoadXY, &FormatA);
    EXPECT_EQ(ErrorOf([&] { Load(bitmap, u"a.xyz"); }),
              U8(MOXFormatMessage(MOXUnknownGraphicFormat, u"mem://./game/a.xyz")));
    MOXRegisterGraphicHandler(u".xyz", LoadXY, &FormatA);
}

TEST_F(tLoaderTest, UnknownNames)
{
    // The content is irrelevant, as no reader is registered for .abc. The name without an
    // extension below fails with another message, because no file is found to suggest one.
    PutFile(u"a.abc", "x");
    tMOXBaseBitmap bitmap(1, 1, 32);
    EXPECT_EQ(ErrorOf([&] { Load(bitmap, u"a.abc"); }),
              U8(MOXFormatMessage(MOXUnknownGraphicFormat, u"mem://./game/a.abc")));
    EXPECT_EQ(ErrorOf([&] { Load(bitmap, u"nothing"); }),
              U8(MOXFormatMessage(MOXCannotSuggestGraphicExtension, u"mem://./game/nothing")));
    // A reader of a format still to come refuses with its format's error.
    PutFile(u"a.eri", "x");
    // The message made with an empty text serves as a prefix: rfind from position 0 gives 0 only
    // if the error starts with it, so the reader's detailed reason stays open.
    EXPECT_EQ(ErrorOf([&] {
                  Load(bitmap, u"a.eri");
              }).rfind(U8(MOXFormatMessage(MOXERILoadError, u"")), 0),
              0u);
}

TEST_F(tLoaderTest, MaskAndProvinceCompanions)
{
    PutFile(u"pic.xyz", MakeXY(2, 1, {0xff102030, 0xff405060}));
    // Both masks exist, with different values: 0x11 and 0x22 in the XY file, 0 and 0xff in the
    // BMP. The alphas of the result therefore tell which one was used.
    PutFile(u"pic_m.xyz", MakeXY(2, 1, {0x11, 0x22}));
    PutFile(u"pic_m.bmp", BMP24(2, 1, [](int x, int) { return x ? 0xffffffu : 0u; }));
    PutFile(u"pic_p.bmp", BMP24(2, 1, [](int, int) { return 0u; }));
    tMOXBaseBitmap bitmap(1, 1, 32);
    ZEL::tZELString province;
    tMOXGraphicMetaInfo meta;
    MOXLoadImageFromStorage(&bitmap, u"mem://./game/pic.xyz", clNone, 0, 0, glmNormal, &province,
                            &meta);
    // The mask of the main image's extension comes first.
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{0x11102030, 0x22405060}));
    EXPECT_EQ(U8(province), "mem://./game/pic_p.bmp");
    // The XY mask goes through the same reader, which pushes a pair whenever it is given a
    // callback, so a single pair means that only the main image's was kept.
    ASSERT_EQ(meta.size(), 1u);
    EXPECT_EQ(U8(meta[0].Name), "kind");
    EXPECT_EQ(U8(meta[0].Value), "xy");

    // Now the BMP mask is found: its black pixel gives alpha 0 and its white one 0xff, in place of
    // the alphas stored in pic.xyz.
    Remove(u"pic_m.xyz");
    Load(bitmap, u"pic.xyz");
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{0x00102030, 0xff405060}));

    // A mask of another size: nothing changes.
    PutFile(u"pic_m.bmp", BMP24(3, 1, [](int, int) { return 0u; }));
    // The mask is 3 pixels wide and the image 2. The bitmap must still hold the pixels of the load
    // before, which the next check compares.
    EXPECT_EQ(ErrorOf([&] { Load(bitmap, u"pic.xyz"); }), U8(Z(MOXMaskSizeMismatch.GetText())));
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{0x00102030, 0xff405060}));

    // Only 32-bit loads look for companions.
    tMOXBaseBitmap grey(1, 1, 8);
    // The text put in beforehand shows that the loader empties the province name. The mask of the
    // wrong size is still in the storage too, so this load would fail if it looked for one.
    province = u"x";
    MOXLoadImageFromStorage(&grey, u"mem://./game/pic.xyz", clNone, 0, 0, glmGrayscale, &province,
                            nullptr);
    EXPECT_EQ(Pixels(grey), (std::vector<uint32_t>{0x30, 0x60}));
    EXPECT_TRUE(province.IsEmpty());
}

TEST_F(tLoaderTest, DesiredSizeTilesTheImage)
{
    tBMPSpec spec;
    spec.Width = 10;
    spec.Height = 10;
    spec.BitCount = 8;
    spec.ClrUsed = 0;
    for (int i = 0; i < 256; ++i)
        spec.Palette.push_back(uint32_t(i));
    // Palette indices 0 to 99, each used once in the 10 x 10 image, so a pixel copied from the
    // wrong place cannot pass unnoticed.
    spec.Pixel = [](int x, int y) { return uint32_t(x * 10 + y); };
    PutFile(u"prov.bmp", MakeBMP(spec));
    tMOXBaseBitmap bitmap(1, 1, 32);
    // 30 x 20 makes three copies across and two down. Pixel (12, 15), for example, repeats (2, 5)
    // and must be 2 * 10 + 5 = 25. The 32-bit bitmap also has to become an 8-bit one that holds
    // the indices.
    Load(bitmap, u"prov.bmp", clNone, glmPalettized, 30, 20);
    ASSERT_EQ(bitmap.GetWidth(), 30);
    ASSERT_EQ(bitmap.GetHeight(), 20);
    EXPECT_EQ(bitmap.GetBPP(), 8);
    const std::vector<uint32_t> pixels = Pixels(bitmap);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(pixels[size_t(y * 30 + x)], uint32_t((x % 10) * 10 + y % 10))
                    << x << "," << y;

    // 32 bits, a desired size not a multiple, with a key applied before
    // the copies; a desired size below the image's does not crop.
    PutFile(u"t.bmp", BMP24(2, 2, [](int x, int y) {
                return x == y ? 0xff00ffu : 0x000001u * uint32_t(x + 2 * y);
            }));
    // The width grows from 2 to 3, so column 2 repeats column 0, while the height stays 2 although
    // 1 is asked for. Keyed pixels keep their colour and get alpha 0, in the copy as well.
    Load(bitmap, u"t.bmp", 0xff00ff, glmNormal, 3, 1);
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{0x00ff00ff, 0xff000001, 0x00ff00ff, 0xff000002,
                                                     0x00ff00ff, 0xff000002}));
}

TEST_F(tLoaderTest, ColourKeys)
{
    tMOXBaseBitmap bitmap(1, 1, 32);
    // The most frequent top-row colour; of two as frequent, the smaller.
    PutFile(u"ad.bmp", BMP24(5, 2, [](int x, int y) {
                return y ? 0x000300u
                         : std::vector<uint32_t>{0x30, 0x20, 0x30, 0x20, 0x10}[size_t(x)];
            }));
    // In the top row 0x30 and 0x20 both occur twice, so 0x20 becomes the key. 0x000300 occurs five
    // times, but only in the second row, and stays opaque.
    Load(bitmap, u"ad.bmp", clAdapt);
    EXPECT_EQ(Pixels(bitmap),
              (std::vector<uint32_t>{0xff000030, 0x00000020, 0xff000030, 0x00000020, 0xff000010,
                                     0xff000300, 0xff000300, 0xff000300, 0xff000300, 0xff000300}));
    // No colour repeats: black is the key.
    PutFile(u"nr.bmp", BMP24(3, 1, [](int x, int) { return uint32_t(x) * 0x10; }));
    // The colours 0, 0x10 and 0x20 occur once each, so only the black pixel turns transparent.
    Load(bitmap, u"nr.bmp", clAdapt);
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{0x00000000, 0xff000010, 0xff000020}));
    // clAdapt and RGB keys only in mode 0.
    Load(bitmap, u"nr.bmp", clAdapt, glmGrayscale);
    EXPECT_EQ(bitmap.GetBPP(), 8);

    // A matte under the alpha.
    tBMPSpec spec;
    spec.Width = 2;
    spec.BitCount = 32;
    // One fully transparent pixel and one opaque one. The first must show the matte alone, with
    // nothing left of its 0xabcdef, and both must come out opaque.
    spec.Pixel = [](int x, int) { return x ? 0xff123456u : 0x00abcdefu; };
    PutFile(u"mat.bmp", MakeBMP(spec));
    Load(bitmap, u"mat.bmp", clAlphaMat + 0x00ff00);
    const std::vector<uint32_t> matted = Pixels(bitmap);
    EXPECT_EQ(matted[0], 0xff00ff00u);
    EXPECT_EQ(matted[1] >> 24, 0xffu);

    // Readers see a palette index only for clPalIdx keys.
    PutFile(u"k.xyz", MakeXY(1, 1, {0}));
    // Only the low eight bits of a palette key reach the reader, so 0x1ff arrives as 0xff. The
    // other kinds of key arrive as -1, even clAlphaMat + 7, whose low bits look like an index.
    const std::pair<zel_uint32, zel_int> keys[] = {{clPalIdx + 7, 7},
                                                   {clPalIdx + 0x1ff, 0xff},
                                                   {clNone, -1},
                                                   {0xff00ff, -1},
                                                   {clAlphaMat + 7, -1}};
    for (const auto& [key, index] : keys) {
        Load(bitmap, u"k.xyz", key);
        EXPECT_EQ(LastXYKey, index) << key;
    }
}

TEST_F(tLoaderTest, FailedLoadLeavesDestinationAndCache)
{
    // The fixture leaves the cache off, so the test gives it a limit of its own. It also calls
    // MOXLoadGraphic directly, as the Load helper uses MOXLoadImageFromStorage.
    MOXSetGraphicCacheLimit(1 << 20);
    PutFile(u"good.xyz", MakeXY(2, 1, {1, 2}));
    // The header promises 16 pixels but three follow, so the reader has already announced the size
    // and begun the first row when its fourth read fails.
    PutFile(u"bad.xyz", MakeXY(4, 4, {1, 2, 3}));
    tMOXBaseBitmap bitmap(1, 1, 32);
    MOXLoadGraphic(&bitmap, u"mem://./game/good.xyz", clNone, 0, 0, glmNormal, nullptr, nullptr);
    // Taken while only the good image is cached. An equal count and size after the failure show
    // that the broken load neither added an entry nor pushed out the old one.
    const zel_uint64 bytes = MOXGetGraphicCacheBytes();
    EXPECT_EQ(ErrorOf([&] {
                  MOXLoadGraphic(&bitmap, u"mem://./game/bad.xyz", clNone, 0, 0, glmNormal, nullptr,
                                 nullptr);
              }),
              U8(Z(ZEL::ZELReadError.GetText())));
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(MOXGetGraphicCacheCount(), 1u);
    EXPECT_EQ(MOXGetGraphicCacheBytes(), bytes);
}

} // namespace
