// What the image tests share: a storage fixture with the pixel routines in
// place and the image cache off, loads and error texts, and a reader of a
// small format of the tests' own ("XY", width and height as 16-bit words,
// then ARGB words from the top row down) that also pushes one meta pair.

#pragma once

#include "core/visual/GraphicsLoaderIntf.h"
#include "tests/core/base/MOXStorageTestFixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace MOXTest {

class tImageTest : public tStorageTest
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // MOXLoadImageFromStorage of mem://./game/<name> into the bitmap.
    static void Load(MOX::tMOXBaseBitmap& bitmap, std::u16string_view name,
                     zel_uint32 key = MOX::clNone, MOX::tMOXGraphicLoadMode mode = MOX::glmNormal,
                     zel_int desw = 0, zel_int desh = 0);
    // The pixels of a bitmap, rows from the top, 32-bit or 8-bit values.
    static std::vector<uint32_t> Pixels(const MOX::tMOXBaseBitmap& bitmap);
    // The message MOXImageLoadError makes of the text, in UTF-8.
    static std::string ImageError(const char16_t* text);
};

// A file of the tests' own format.
std::string MakeXY(int width, int height, const std::vector<uint32_t>& pixels);
// The reader of that format; every load adds 10 to the clock below.
void LoadXY(void* formatdata, void* callbackdata, MOX::tMOXGraphicSizeCallback sizecallback,
            MOX::tMOXGraphicScanLineCallback scanlinecallback,
            MOX::tMOXGraphicMetaInfoPushCallback metainfopushcallback, ZEL::tZELBinaryStream* src,
            zel_int keyidx, MOX::tMOXGraphicLoadMode mode);
// The last palette-index key and format data the test reader saw.
extern zel_int LastXYKey;
extern void* LastXYFormat;
// A clock the tests can put in place of the real one (tMOXClockOverrides).
extern zel_uint64 TestNow;

} // namespace MOXTest
