// libFuzzer targets: any bytes loaded through the image loader as a storage
// of the extension MOX_FUZZ_IMAGE_EXTENSION names (png, jpg or qim, one
// target each). Whatever they hold, the load raises the engine's error and leaves
// the destination as it was, or gives a bitmap of at least the image's size
// in the mode's depth, with no guard around its pixels damaged.
//
// The input: byte 0 the load mode (modulo 3), byte 1 the palette key (255
// for none), bytes 2 and 3 the desired width and height (0-15), then the
// file. Images are limited to 2^20 pixels, so that a header cannot ask for a
// gigabyte.

#include "core/base/MOXPlacedPath.h"
#include "core/visual/GraphicsLoaderIntf.h"
#include "core/visual/MOXBitmapMemory.h"
#include "pixel/MOXPixelRoutines.h"
#include "script/runtime/ZELError.h"
#include "tests/core/common/MOXMemoryMedia.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#ifndef MOX_FUZZ_IMAGE_EXTENSION
#error "MOX_FUZZ_IMAGE_EXTENSION names the extension of the reader under test"
#endif
#define MOX_FUZZ_TEXT(x) #x
#define MOX_FUZZ_NAME(x) u"x." MOX_FUZZ_TEXT(x)

using namespace MOX;

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MOXInitPixelRoutines();
    (void)MOXExchangeOverrides(tMOXImageLoadOverrides{1 << 20});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MOXTest::tMOXMemoryMedia& media = MOXTest::tMOXMemoryMedia::Registered(u"mem");
    if (size < 4) return 0;
    const auto mode = static_cast<tMOXGraphicLoadMode>(data[0] % 3);
    const zel_uint32 key = data[1] == 255 ? clNone : clPalIdx + data[1];
    const zel_int desw = data[2] % 16, desh = data[3] % 16;
    media.Put(u"./f/" MOX_FUZZ_NAME(MOX_FUZZ_IMAGE_EXTENSION),
              std::string(reinterpret_cast<const char*>(data) + 4, size - 4));
    MOXClearStorageCaches();

    {
        tMOXBaseBitmap bitmap(3, 2, 32);
        *static_cast<zel_uint32*>(bitmap.GetScanLineForWrite(1)) = 0x12345678;
        // Every vpAg chunk and every QIM tag adds its pairs again, so they are
        // not counted.
        tMOXGraphicMetaInfo meta;
        bool loaded = false;
        try {
            MOXLoadImageFromStorage(&bitmap, u"mem://./f/" MOX_FUZZ_NAME(MOX_FUZZ_IMAGE_EXTENSION),
                                    key, desw, desh, mode, nullptr, &meta);
            loaded = true;
        } catch (const ZEL::eZEL&) {
        }
        if (!loaded) {
            Check(bitmap.GetWidth() == 3 && bitmap.GetHeight() == 2 && bitmap.Is32BPP());
            Check(*static_cast<const zel_uint32*>(bitmap.GetScanLine(1)) == 0x12345678);
        } else {
            Check(bitmap.GetWidth() >= desw && bitmap.GetHeight() >= desh);
            Check(bitmap.GetBPP() == (mode == glmNormal ? 32 : 8));
        }
    }
    // No guard of any pixel block was damaged.
    try {
        MOXRaisePendingBitmapGuardError();
    } catch (const ZEL::eZEL&) {
        std::abort();
    }
    return 0;
}
