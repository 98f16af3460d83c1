// The image cache: decoded images keyed by everything that shapes decoding,
// so that MOXLoadGraphic hands out a repeated image without reading its
// storage again. Entries share their pixels with the bitmaps loaded from
// them until either side writes. The cache is bounded by a byte limit
// (System.graphicCacheLimit, within a maximum chosen at start-up) counted on
// nominal sizes (width x height x bytes per pixel), drops the least recently
// used images first, empties itself on a compact event above level 14 and
// when a BMP is saved, and is off until a script sets a limit.
//
// MOXSetGraphicCacheLimit, MOXGetGraphicCacheLimit, MOXSetGraphicCacheMaxLimit
// and MOXClearGraphicCache are declared with the System class
// (core/base/SystemIntf.h) and defined here; MOXTouchImages, declared there
// too, loads through the loader (GraphicsLoaderIntf.cpp), which uses the
// cache and never the other way round.
//
// GUI thread only; the cache has no lock.

#pragma once

#include "core/base/MOXCompactHook.h"
#include "core/visual/MOXImageReader.h"

#include <memory>

namespace MOX {

struct tMOXGraphicsSearchData
{
    ZEL::tZELString Name; // normalised
    zel_uint32 KeyIdx = clNone;
    tMOXGraphicLoadMode Mode = glmNormal;
    zel_uint32 DesW = 0;
    zel_uint32 DesH = 0;

    bool operator==(const tMOXGraphicsSearchData& other) const
    {
        return KeyIdx == other.KeyIdx && Mode == other.Mode && DesW == other.DesW &&
               DesH == other.DesH && Name == other.Name;
    }
};

zel_uint32 MOXHashGraphicsSearchData(const tMOXGraphicsSearchData& key);

// One cached image; never changed once made.
struct tMOXGraphicImageData
{
    explicit tMOXGraphicImageData(const tMOXBaseBitmap& bitmap);

    tMOXBaseBitmap Bitmap; // shares the decoded pixels
    zel_int Width;
    zel_int Height;
    zel_int BytesPerPixel;
    ZEL::tZELString ProvinceName;
    tMOXGraphicMetaInfo MetaInfo;
    zel_uint32 Size; // nominal: Width x Height x BytesPerPixel

    // The destination shares the cached pixels.
    void CopyTo(tMOXBaseBitmap* dest) const;
};

// Whether a limit other than 0 was set.
bool MOXIsGraphicCacheEnabled();
// The entry, made the most recent; null when there is none.
std::shared_ptr<const tMOXGraphicImageData> MOXFindGraphicCache(const tMOXGraphicsSearchData& key);
// Purges down to the limit, then adds the image as the most recent entry
// (replacing one of the same key); the pairs move into the entry.
void MOXPushGraphicCache(const tMOXGraphicsSearchData& key, const tMOXBaseBitmap& bitmap,
                         const ZEL::tZELString& provincename, tMOXGraphicMetaInfo&& metainfo);
// The entries and the bytes they count; for tests and benchmarks.
zel_uint MOXGetGraphicCacheCount();
zel_uint64 MOXGetGraphicCacheBytes();

// The cache's compact hook: empties the cache above level 14.
class tMOXClearGraphicCacheCallback : public iMOXCompactEventCallback
{
public:
    void OnCompact(zel_int level) override;
};

} // namespace MOX
