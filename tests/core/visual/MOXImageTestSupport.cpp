/*
 * Gives the image tests a known starting state and a reader whose files and results can be written
 * out by hand. The fixture clears the storage caches and turns the image cache off before each
 * test, Load fills a bitmap through the loader, and Pixels flattens it for comparison. MakeXY and
 * LoadXY must agree on the byte layout. LoadXY also leaves its key and format data in globals,
 * which keep their values from one test to the next.
 */
#include "tests/core/visual/MOXImageTestSupport.h"

#include "core/base/MOXPlacedPath.h"
#include "core/base/SystemIntf.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/core/MOXTestSupport.h"

namespace MOXTest {

using namespace MOX;

// Starts at -2, which differs from the -1 a reader gets when there is no index key.
zel_int LastXYKey = -2;
void* LastXYFormat = nullptr;
zel_uint64 TestNow = 0;

void tImageTest::SetUpTestSuite()
{
    MOXInitPixelRoutines();
}

void tImageTest::SetUp()
{
    tStorageTest::SetUp();
    MOXClearStorageCaches();
    MOXSetGraphicCacheMaxLimit(64 * 1048576);
    MOXSetGraphicCacheLimit(0);
}

void tImageTest::TearDown()
{
    // Undoes any limit a test has set, before the storage fixture is taken down.
    MOXSetGraphicCacheLimit(0);
    MOXSetGraphicCacheMaxLimit(0);
    tStorageTest::TearDown();
}

void tImageTest::Load(tMOXBaseBitmap& bitmap, std::u16string_view name, zel_uint32 key,
                      tMOXGraphicLoadMode mode, zel_int desw, zel_int desh)
{
    MOXLoadImageFromStorage(&bitmap, Z(u"mem://./game/" + std::u16string(name)), key, desw, desh,
                            mode, nullptr, nullptr);
}

std::vector<uint32_t> tImageTest::Pixels(const tMOXBaseBitmap& bitmap)
{
    std::vector<uint32_t> pixels;
    for (zel_int y = 0; y < bitmap.GetHeight(); ++y) {
        const void* row = bitmap.GetScanLine(y);
        for (zel_int x = 0; x < bitmap.GetWidth(); ++x)
            pixels.push_back(bitmap.Is32BPP() ? static_cast<const uint32_t*>(row)[x]
                                              : static_cast<const uint8_t*>(row)[x]);
    }
    return pixels;
}

std::string tImageTest::ImageError(const char16_t* text)
{
    return U8(MOXFormatMessage(MOXImageLoadError, text));
}

// Numbers are stored low byte first, so 0x80abcdef becomes ef cd ab 80. The pixel count is not
// compared with the size, which lets a test make a file that ends early.
std::string MakeXY(int width, int height, const std::vector<uint32_t>& pixels)
{
    std::string out = "XY";
    for (int v : {width, height}) {
        out.push_back(char(v));
        out.push_back(char(v >> 8));
    }
    for (uint32_t p : pixels)
        for (int i = 0; i < 4; ++i)
            out.push_back(char(p >> (8 * i)));
    return out;
}

void LoadXY(void* formatdata, void* callbackdata, tMOXGraphicSizeCallback sizecallback,
            tMOXGraphicScanLineCallback scanlinecallback,
            tMOXGraphicMetaInfoPushCallback metainfopushcallback, ZEL::tZELBinaryStream* src,
            zel_int keyidx, tMOXGraphicLoadMode mode)
{
    // Recorded before the signature is checked, so a refused file counts as well.
    TestNow += 10;
    LastXYKey = keyidx;
    LastXYFormat = formatdata;
    zel_uint8 magic[2];
    src->ReadExact(magic, 2);
    if (magic[0] != 'X' || magic[1] != 'Y') MOXThrowExceptionMessage(MOXImageLoadError, u"not XY");
    const zel_int width = src->ReadInt16LE();
    const zel_int height = src->ReadInt16LE();
    if (metainfopushcallback) metainfopushcallback(callbackdata, u"kind", u"xy");
    sizecallback(callbackdata, width, height);
    for (zel_int y = 0; y < height; ++y) {
        void* row = scanlinecallback(callbackdata, y);
        for (zel_int x = 0; x < width; ++x) {
            // The 8-bit modes keep the low byte: 0xff405060 gives 0x60.
            const zel_uint32 p = src->ReadInt32LE();
            if (mode == glmNormal)
                static_cast<zel_uint32*>(row)[x] = p;
            else
                static_cast<zel_uint8*>(row)[x] = zel_uint8(p);
        }
        // Line -1 reports the row just written as finished, before the next is asked for.
        scanlinecallback(callbackdata, -1);
    }
}

} // namespace MOXTest
