// The image loader: every image that reaches a bitmap from a storage comes
// through here. A reader (MOXImageReader.h), chosen by the storage's
// extension, knows nothing of bitmaps: it reports the image's size, asks for
// row buffers and pushes meta-information pairs through three callbacks of
// the loader, which size the result, apply colour keys, bind a mask image
// into the alpha channel and repeat the image up to a requested size. After
// the main image the loader looks for companion storages, the name without
// its extension plus "_p" (province image) or "_m" (mask image).
//
// Every load decodes into a bitmap of its own; the destination takes it only
// when the whole load succeeded, so a failed load leaves the destination as
// it was and caches nothing.
//
// GUI thread only; the reader table has no lock.

#pragma once

#include "core/visual/MOXImageReader.h"

#include <vector>

namespace ZEL {
class iZELDispatch2;
}

namespace MOX {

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

} // namespace MOX
