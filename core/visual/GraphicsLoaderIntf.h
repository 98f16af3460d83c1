// The image loader: every image that reaches a bitmap from a storage comes
// through here. A reader, chosen by the storage's extension, knows nothing of
// bitmaps: it reports the image's size, asks for row buffers and pushes
// meta-information pairs through three callbacks of the loader, which size
// the result, apply colour keys, bind a mask image into the alpha channel and
// repeat the image up to a requested size. After the main image the loader
// looks for companion storages, the name without its extension plus "_p"
// (province image) or "_m" (mask image).
//
// Every load decodes into a bitmap of its own; the destination takes it only
// when the whole load succeeded, so a failed load leaves the destination as
// it was and caches nothing.
//
// GUI thread only; the reader table has no lock.

#pragma once

#include "core/visual/MOXBaseBitmap.h"
#include "script/runtime/ZELBinaryStream.h"
#include "script/runtime/ZELString.h"

#include <vector>

namespace ZEL {
class iZELDispatch2;
}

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

// Adds a reader for an extension (with its dot, as normalised names carry
// it); of two readers of one extension the later registered answers.
void MOXRegisterGraphicHandler(const ZEL::tZELString& extension, tMOXImageReader reader,
                               void* formatdata);
// Removes the latest registration of exactly these three.
void MOXUnregisterGraphicHandler(const ZEL::tZELString& extension, tMOXImageReader reader,
                                 void* formatdata);
// The registered extensions, the latest registered first: the order in
// which a name without extension and the companions are looked for.
std::vector<ZEL::tZELString> MOXGetGraphicExtensions();

// The reader table's start-up, with the built-in readers; made on first use.
// The exit handler (priority 32) clears the image cache and empties the
// table; registrations after it are ignored.
void MOXInitGraphicHandlers();
void MOXUninitGraphicHandlers();

// One load without the cache. An empty extension takes the first registered
// extension whose storage exists. provincename (may be null) receives the
// first existing province companion, or empty; metainfo (may be null) the
// pairs the reader pushed. desw and desh, when above the image's size, tile
// the image up to them.
void MOXLoadImageFromStorage(tMOXBaseBitmap* dest, const ZEL::tZELString& name, zel_uint32 keyidx,
                             zel_int desw, zel_int desh, tMOXGraphicLoadMode mode,
                             ZEL::tZELString* provincename, tMOXGraphicMetaInfo* metainfo);

// A load through the image cache (MOXGraphicCache.h) when it is on. metainfo
// (may be null) receives a new Dictionary of the meta information with one
// reference for the caller, or null when the image has none.
void MOXLoadGraphic(tMOXBaseBitmap* dest, const ZEL::tZELString& name, zel_uint32 keyidx,
                    zel_int desw, zel_int desh, tMOXGraphicLoadMode mode,
                    ZEL::tZELString* provincename, ZEL::iZELDispatch2** metainfo);

// A Dictionary holding the pairs as string members; null for no pairs.
ZEL::iZELDispatch2* MOXCreateMetaInfoDictionary(const tMOXGraphicMetaInfo& metainfo);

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
