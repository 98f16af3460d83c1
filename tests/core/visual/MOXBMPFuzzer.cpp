// libFuzzer target: any bytes loaded as a ".bmp" storage through the image
// loader. Whatever they hold, the load raises the engine's error and leaves
// the destination as it was, or gives a bitmap of at least the image's size
// in the mode's depth, with no guard around its pixels damaged. A 32-bit
// result also goes through the writer and reads back the same when asked.
//
// The input: byte 0 the load mode (its low 7 bits modulo 3) and in its top
// bit whether to write the result and read it back, byte 1 the colour key's kind
// and byte 2 its value, bytes 3 and 4 the desired width and height (0-15),
// then the file. Images are limited to 2^16 pixels, so that a header cannot
// ask for a gigabyte.

#include "core/visual/GraphicsLoaderIntf.h"
#include "core/visual/MOXBitmapMemory.h"
#include "core/visual/MOXLoadBMP.h"
#include "pixel/MOXPixelRoutines.h"
#include "script/runtime/ZELError.h"
#include "tests/core/common/MOXMemoryMedia.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace MOX;

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

zel_uint32 Key(uint8_t kind, uint8_t value)
{
    switch (kind % 6) {
    case 0: return clNone;
    case 1: return clAdapt;
    case 2: return clPalIdx + value;
    case 3: return clAlphaMat + value * 0x010203u;
    case 4: return value * 0x010101u;
    default: return 0x3f000000u + value;
    }
}

bool SamePixels(const tMOXBaseBitmap& a, const tMOXBaseBitmap& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    for (zel_int y = 0; y < a.GetHeight(); ++y)
        if (std::memcmp(a.GetScanLine(y), b.GetScanLine(y), size_t(a.GetWidth()) * 4) != 0)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MOXInitPixelRoutines();
    (void)MOXExchangeOverrides(tMOXImageLoadOverrides{1 << 16});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MOXTest::tMOXMemoryMedia& media = MOXTest::tMOXMemoryMedia::Registered(u"mem");
    if (size < 5) return 0;
    const auto mode = static_cast<tMOXGraphicLoadMode>((data[0] & 0x7f) % 3);
    const bool roundTrip = data[0] & 0x80;
    const zel_uint32 key = Key(data[1], data[2]);
    const zel_int desw = data[3] % 16, desh = data[4] % 16;
    // Put behind the storage system's back: the name stays found, and the
    // companions stay missing, in the placed-path cache.
    media.Put(u"./f/x.bmp", std::string(reinterpret_cast<const char*>(data) + 5, size - 5));

    {
        tMOXBaseBitmap bitmap(3, 2, 32);
        *static_cast<zel_uint32*>(bitmap.GetScanLineForWrite(1)) = 0x12345678;
        ZEL::tZELString province;
        tMOXGraphicMetaInfo meta;
        bool loaded = false;
        try {
            MOXLoadImageFromStorage(&bitmap, u"mem://./f/x.bmp", key, desw, desh, mode, &province,
                                    &meta);
            loaded = true;
        } catch (const ZEL::eZEL&) {
        }
        if (!loaded) {
            Check(bitmap.GetWidth() == 3 && bitmap.GetHeight() == 2 && bitmap.Is32BPP());
            Check(*static_cast<const zel_uint32*>(bitmap.GetScanLine(1)) == 0x12345678);
        } else {
            Check(bitmap.GetWidth() >= desw && bitmap.GetHeight() >= desh);
            Check(bitmap.GetBPP() == (mode == glmNormal ? 32 : 8));
            Check(province.IsEmpty() && meta.empty());
            if (roundTrip && mode == glmNormal) {
                MOXSaveAsBMP(u"mem://./f/y.bmp", u"bmp32", &bitmap);
                tMOXBaseBitmap back(1, 1, 32);
                MOXLoadImageFromStorage(&back, u"mem://./f/y.bmp", clNone, 0, 0, glmNormal, nullptr,
                                        nullptr);
                Check(SamePixels(bitmap, back));
            }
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
