/*
 * Keeps decoded images in a hash table that remembers the order of use, beside a running sum of
 * their nominal sizes. A lookup makes its entry the newest; a push takes out an entry of the same
 * key, purges from the oldest end and then inserts. Whatever adds or removes an entry must also
 * adjust the sum, because the purge relies on it and does not recount the table.
 */
#include "core/visual/MOXGraphicCache.h"

#include "core/base/SystemIntf.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELHashTable.h"

#include <algorithm>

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
    // Find and push do not look at this flag; a caller that wants no caching asks
    // MOXIsGraphicCacheEnabled first.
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
        // The size is read while the entry still exists, since the drop below may free the image.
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
    // For clNone, 0x1fffffff, the shift gives 63 and the sum is 0x2000003e. A field mixed in here
    // must also be compared by the key's operator==, or equal keys could hash differently.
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
    // The copied pointer keeps the image alive for the caller even when a later push drops the
    // entry.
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
    // With a limit of 1000, 900 bytes held and 300 coming, nothing is dropped here and the sum
    // becomes 1200; the next push purges back to 1000 or less.
    Purge();
    // The size is taken before the move below empties data.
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
        // With a maximum of 1000, a request for 4000 gives 1000.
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
    // Raising the maximum leaves the limit as it is, even one set through 0xffffffff; only a lower
    // maximum cuts it.
    if (cache.Limit > limit) {
        cache.Limit = limit;
        Purge();
    }
}

} // namespace MOX
