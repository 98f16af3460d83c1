#include "core/visual/MOXGraphicCache.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/SystemIntf.h"
#include "core/utils/TickCount.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELHashTable.h"

#include <algorithm>
#include <exception>

namespace MOX {

using ZEL::tZELString;

namespace {

struct tHashSearchData
{
    static zel_uint32 Make(const tMOXGraphicsSearchData& key)
    {
        return MOXHashGraphicsSearchData(key);
    }
};

using tCacheTable =
        ZEL::tZELHashTable<tMOXGraphicsSearchData, std::shared_ptr<const tMOXGraphicImageData>,
                           tHashSearchData, 64>;

struct tGraphicCache
{
    tCacheTable Table;
    zel_uint32 Limit = 0;
    zel_uint32 MaxLimit = 0;
    bool Enabled = false;
    // Wider than the limit: the newest entry may pass it.
    zel_uint64 Bytes = 0;
};

tGraphicCache& GraphicCache()
{
    // Kept for the whole process; the loader's exit handler empties it.
    static tGraphicCache* cache = new tGraphicCache;
    return *cache;
}

// Drops the least recently used entries while the bytes exceed the limit.
void Purge()
{
    tGraphicCache& cache = GraphicCache();
    while (cache.Bytes > cache.Limit && cache.Table.GetCount() > 0) {
        auto* oldest = cache.Table.GetOldest();
        cache.Bytes -= oldest->GetValue()->Size;
        cache.Table.DropOldest(1);
    }
}

} // namespace

zel_uint32 MOXHashGraphicsSearchData(const tMOXGraphicsSearchData& key)
{
    const zel_uint32 k = key.KeyIdx;
    const zel_uint32 w = key.DesW;
    const zel_uint32 h = key.DesH;
    zel_uint32 v = ZEL::ZELHashString(key.Name);
    v ^= k + static_cast<zel_uint32>(static_cast<zel_int32>(k) >> 23);
    v ^= static_cast<zel_uint32>(key.Mode) << 30;
    v ^= w + (w >> 8);
    v ^= h + (h >> 8);
    return v;
}

tMOXGraphicImageData::tMOXGraphicImageData(const tMOXBaseBitmap& bitmap)
    : Bitmap(bitmap), Width(bitmap.GetWidth()), Height(bitmap.GetHeight()),
      BytesPerPixel(bitmap.Is32BPP() ? 4 : 1),
      Size(static_cast<zel_uint32>(Width) * static_cast<zel_uint32>(Height) *
           static_cast<zel_uint32>(BytesPerPixel))
{}

void tMOXGraphicImageData::CopyTo(tMOXBaseBitmap* dest) const
{
    dest->AssignBitmap(Bitmap);
}

bool MOXIsGraphicCacheEnabled()
{
    return GraphicCache().Enabled;
}

std::shared_ptr<const tMOXGraphicImageData> MOXFindGraphicCache(const tMOXGraphicsSearchData& key)
{
    auto* found = GraphicCache().Table.FindAndTouch(key);
    return found ? *found : nullptr;
}

void MOXPushGraphicCache(const tMOXGraphicsSearchData& key, const tMOXBaseBitmap& bitmap,
                         const tZELString& provincename, tMOXGraphicMetaInfo&& metainfo)
{
    auto data = std::make_shared<tMOXGraphicImageData>(bitmap);
    data->ProvinceName = provincename;
    data->MetaInfo = std::move(metainfo);
    tGraphicCache& cache = GraphicCache();
    // A replaced entry's bytes go before the purge counts them.
    if (auto* old = cache.Table.Lookup(key)) {
        cache.Bytes -= old->GetValue()->Size;
        cache.Table.Delete(key);
    }
    Purge();
    cache.Bytes += data->Size;
    cache.Table.Insert(key, std::move(data));
}

zel_uint MOXGetGraphicCacheCount()
{
    return GraphicCache().Table.GetCount();
}

zel_uint64 MOXGetGraphicCacheBytes()
{
    return GraphicCache().Bytes;
}

void tMOXClearGraphicCacheCallback::OnCompact(zel_int level)
{
    if (level >= MOX_COMPACT_MINIMIZE) MOXClearGraphicCache();
}

void MOXClearGraphicCache()
{
    tGraphicCache& cache = GraphicCache();
    cache.Table.Clear();
    cache.Bytes = 0;
}

void MOXSetGraphicCacheLimit(zel_uint32 limit)
{
    tGraphicCache& cache = GraphicCache();
    if (limit == 0) {
        cache.Limit = 0;
        cache.Enabled = false;
    } else if (limit == 0xffffffff) {
        cache.Limit = cache.MaxLimit;
        cache.Enabled = true;
    } else {
        cache.Limit = std::min(limit, cache.MaxLimit);
        cache.Enabled = true;
    }
    Purge();
}

zel_uint32 MOXGetGraphicCacheLimit()
{
    return GraphicCache().Limit;
}

void MOXSetGraphicCacheMaxLimit(zel_uint32 limit)
{
    tGraphicCache& cache = GraphicCache();
    cache.MaxLimit = limit;
    if (cache.Limit > limit) {
        cache.Limit = limit;
        Purge();
    }
}

void MOXTouchImages(const std::vector<tZELString>& names, zel_int limit, zel_int64 timeout)
{
    const zel_uint32 cacheLimit = MOXGetGraphicCacheLimit();
    if (cacheLimit == 0) return;

    zel_int64 budget;
    if (limit < 0) {
        if (-zel_int64(limit) >= cacheLimit) return;
        budget = zel_int64(cacheLimit) + limit;
    } else if (limit > 0 && zel_uint32(limit) <= cacheLimit) {
        budget = limit;
    } else {
        budget = cacheLimit;
    }

    const zel_uint64 start = MOXGetTickCount();
    const zel_uint64 deadline = start + zel_uint64(timeout);
    tMOXBaseBitmap scratch(32, 32, 32);
    tZELString text = u"(info) Touching ";
    zel_int64 loaded = 0;
    size_t attempted = 0;
    for (const tZELString& name : names) {
        if (timeout != 0 && MOXGetTickCount() >= deadline) {
            text += u" ... aborted [timed out]";
            break;
        }
        if (loaded >= budget) {
            text += u" ... aborted [limit bytes exceeded]";
            break;
        }
        if (attempted) text += u", ";
        text += name;
        ++attempted;
        try {
            MOXLoadGraphic(&scratch, name, clNone, 0, 0, glmNormal, nullptr, nullptr);
            loaded += zel_int64(scratch.GetWidth()) * scratch.GetHeight() *
                      (scratch.Is32BPP() ? 4 : 1);
        } catch (const ZEL::eZEL& e) {
            text += tZELString(u"(error!:") + e.GetMessage() + u")";
        } catch (const std::exception& e) {
            text += tZELString(u"(error!:") + MOXDescribeForeignError(e) + u")";
        }
    }

    // The first name ends up the most recent.
    tGraphicCache& cache = GraphicCache();
    for (size_t i = attempted; i-- > 0;) {
        tMOXGraphicsSearchData key;
        try {
            key.Name = MOXNormalizeStorageName(names[i]);
        } catch (const ZEL::eZEL&) {
            continue;
        }
        if (auto* e = cache.Table.Lookup(key)) cache.Table.MoveToFront(e);
    }

    text += tZELString(u" (elapsed ") +
            tZELString(static_cast<zel_int>(MOXGetTickCount() - start)) + u"ms)";
    MOXAddLog(text);
}

} // namespace MOX
