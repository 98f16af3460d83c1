// What an image reader is: a function that decodes one stream and knows
// nothing of bitmaps. It reports the image's size, asks for row buffers and
// pushes meta-information pairs through three callbacks of the loader
// (GraphicsLoaderIntf.h), which size the result and apply colour keys,
// masks and tiling. A reader claims file extensions through a row of the
// built-in table (MOXImageReaderTable.h) or through
// MOXRegisterGraphicHandler; readers include this header and never the
// loader's.

#pragma once

#include "core/visual/MOXBaseBitmap.h"
#include "script/runtime/ZELBinaryStream.h"
#include "script/runtime/ZELString.h"

#include <vector>

namespace MOX {

// Colour keys: below 0x1000000 an RGB colour that becomes transparent (every
// other pixel opaque); clNone no key; clAdapt the most frequent colour of the
// top row; clPalIdx + index a palette index the reader makes transparent;
// clAlphaMat + RGB the image composited onto that colour after loading.
constexpr zel_uint32 clNone = 0x1fffffff;
constexpr zel_uint32 clAdapt = 0x01ffffff;
constexpr zel_uint32 clPalIdx = 0x03000000;
constexpr zel_uint32 clAlphaMat = 0x04000000;

// What a load makes: 32-bit ARGB, 8-bit palette indices, or 8-bit grey.
enum tMOXGraphicLoadMode : zel_int8
{
    glmNormal = 0,
    glmPalettized = 1,
    glmGrayscale = 2,
};

// The size of the image, once, before any row.
using tMOXGraphicSizeCallback = void (*)(void* callbackdata, zel_int width, zel_int height);
// For a row of 0 or more, the buffer the reader writes that row into (width
// ARGB pixels in mode 0, width bytes otherwise); a negative row says that the
// row last handed out is complete, and answers null.
using tMOXGraphicScanLineCallback = void* (*)(void* callbackdata, zel_int row);
// One name and value of meta information.
using tMOXGraphicMetaInfoPushCallback = void (*)(void* callbackdata, const ZEL::tZELString& name,
                                                 const ZEL::tZELString& value);
// A reader: format data as registered, the callbacks' data, the callbacks
// (the meta-information one null when none is wanted), the stream, the
// palette index to make transparent (-1 for none) and the mode.
using tMOXImageReader = void (*)(void* formatdata, void* callbackdata,
                                 tMOXGraphicSizeCallback sizecallback,
                                 tMOXGraphicScanLineCallback scanlinecallback,
                                 tMOXGraphicMetaInfoPushCallback metainfopushcallback,
                                 ZEL::tZELBinaryStream* src, zel_int keyidx,
                                 tMOXGraphicLoadMode mode);

struct tMOXGraphicMetaInfoPair
{
    ZEL::tZELString Name;
    ZEL::tZELString Value;
};
using tMOXGraphicMetaInfo = std::vector<tMOXGraphicMetaInfoPair>;

// Raises MOXImageLoadError with "Too large image" unless a bitmap of the
// size and depth can be made (and the size is within the limit below);
// readers call it with the sizes of their headers before the size callback.
void MOXCheckImageSize(zel_int64 width, zel_int64 height, zel_int bpp);
// What tests and fuzzers may change in the image readers; the empty record
// is the real thing. Installed and restored whole through tMOXOverrideScope.
struct tMOXImageLoadOverrides
{
    // The most pixels an image may have; 0 leaves only the bitmap's own
    // limits.
    zel_int64 PixelLimit = 0;
};
// Installs a record and answers the one it replaces.
tMOXImageLoadOverrides MOXExchangeOverrides(tMOXImageLoadOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXImageLoadOverrides& record);

} // namespace MOX
