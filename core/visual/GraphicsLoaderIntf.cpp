/*
 * Loads images from storage into bitmaps, using format readers looked up by file extension.
 * MOXLoadGraphic asks the graphic cache first and on a miss calls MOXLoadImageFromStorage, whose
 * result it stores there. That function picks a reader, which drives the callbacks: the size
 * first, then for each row one call to get its buffer and one with a negative row to finish it.
 * The state of one reader run lives in a tMOXLoadGraphicData, and a mask image is a second run
 * onto the same bitmap. The reader table is built once on first use and emptied at exit.
 */
#include "core/visual/GraphicsLoaderIntf.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXPlacedPath.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"
#include "core/base/MOXStorageOpen.h"
#include "core/base/SystemIntf.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/utils/TickCount.h"
#include "core/visual/MOXBitmapMemory.h"
#include "core/visual/MOXGraphicCache.h"
#include "core/visual/MOXImageReaderTable.h"
#include "pixel/MOXPixelRoutines.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELDispatchIntf.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELHashTable.h"
#include "script/runtime/ZELRef.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

namespace MOX {

using ZEL::iZELDispatch2;
using ZEL::tZELBinaryStream;
using ZEL::tZELRef;
using ZEL::tZELString;

namespace {

// ----- the reader table

struct tMOXGraphicHandlerType
{
    tZELString Extension;
    tMOXImageReader Reader = nullptr;
    void* FormatData = nullptr;

    // All three fields count, so unregistering removes exactly the registration meant even when
    // several readers share an extension.
    bool operator==(const tMOXGraphicHandlerType& other) const
    {
        return Reader == other.Reader && FormatData == other.FormatData &&
               Extension == other.Extension;
    }
};

// Handlers is the authority; Hash is derived from it and must be rebuilt after every change to the
// list.
struct tMOXGraphicType
{
    // In registration order.
    std::vector<tMOXGraphicHandlerType> Handlers;
    // By extension; its recency list holds the latest registered first.
    ZEL::tZELHashTable<tZELString, tMOXGraphicHandlerType> Hash;
    // False again once the exit handler has run; registering and unregistering then do nothing.
    bool Avail = false;

    // Replays the registrations in order, which also restores the recency order. If an extension
    // was registered twice, removing the later entry leaves the earlier one in the hash, which
    // erasing the key alone would not ensure.
    void ReCreateHash()
    {
        Hash.Clear();
        for (const tMOXGraphicHandlerType& h : Handlers)
            Hash.Insert(h.Extension, h);
    }
};

tMOXGraphicType& GraphicType()
{
    // Kept for the whole process: the exit handler empties it, and loads
    // after that find no reader.
    static tMOXGraphicType* type = [] {
        auto* t = new tMOXGraphicType;
        for (const tMOXImageReaderRow& row : MOXBuiltinImageReaders())
            for (const zel_char* extension : row.Extensions)
                if (extension) t->Handlers.push_back({extension, row.Reader, nullptr});
        t->ReCreateHash();
        t->Avail = true;
        MOXAddAtExitHandler(tMOXAtExitRow::GraphicHandlers, MOXUninitGraphicHandlers);
        return t;
    }();
    return *type;
}

// ----- one reader run

enum tTargetKind : zel_uint8
{
    tkImage32 = 0,
    tkImage8 = 1,
    // Rows go into MaskBuffer and are then bound to Dest, which must already hold the finished
    // 32-bit main image.
    tkMask = 2,
};

struct tMOXLoadGraphicData
{
    tMOXBaseBitmap* Dest = nullptr;
    tTargetKind Type = tkImage32;
    // A value below 0x1000000 is a plain colour applied row by row; larger values are special keys
    // that ScanLineCallback ignores.
    zel_uint32 ColorKey = clNone;
    std::vector<zel_uint8> MaskBuffer;
    // The row last handed to the reader, which the finishing call works on; -1 before the first.
    zel_int ScanLineNum = -1;
    // DesW and DesH are the least size wanted, OrgW and OrgH the image's own size, BufW and BufH
    // the larger of the two in each direction. The space beyond the original is filled by tiling.
    zel_int DesW = 0;
    zel_int DesH = 0;
    zel_int OrgW = 0;
    zel_int OrgH = 0;
    zel_int BufW = 0;
    zel_int BufH = 0;
    bool Sized = false;
    tMOXGraphicMetaInfo* MetaInfo = nullptr; // null: none wanted
};

// Copies the first `unit` elements of a row over the rest of it.
void RepeatAcross(zel_uint8* row, size_t unit, size_t total)
{
    // With unit 3 and total 8 this copies 3 bytes to offset 3 and the last 2 to offset 6. The unit
    // must be above 0, or x would never advance.
    for (size_t x = unit; x < total; x += unit)
        std::memcpy(row + x, row, std::min(unit, total - x));
}

void SizeCallback(void* callbackdata, zel_int width, zel_int height)
{
    auto& data = *static_cast<tMOXLoadGraphicData*>(callbackdata);
    MOXCheckImageSize(width, height, data.Type == tkImage32 ? 32 : 8);
    data.OrgW = width;
    data.OrgH = height;
    // The wanted size only enlarges: a 100 pixel wide image with DesW 256 gets a 256 pixel buffer,
    // with DesW 50 it stays at 100.
    data.BufW = std::max(width, data.DesW);
    data.BufH = std::max(height, data.DesH);
    if (data.Type == tkMask) {
        // The sizes are compared after enlarging, so a small mask is accepted when tiling to the
        // wanted size brings it to the main image's size.
        if (data.BufW != data.Dest->GetWidth() || data.BufH != data.Dest->GetHeight())
            MOXThrowExceptionMessage(MOXMaskSizeMismatch);
        data.MaskBuffer.assign(size_t(data.BufW), 0);
    } else {
        data.Dest->Recreate(data.BufW, data.BufH, data.Type == tkImage32 ? 32 : 8);
    }
    // Set last, so a size that was refused by an exception never counts as an image.
    data.Sized = true;
}

void* ScanLineCallback(void* callbackdata, zel_int row)
{
    auto& data = *static_cast<tMOXLoadGraphicData*>(callbackdata);
    // A row number asks for the buffer to write that row into; a negative one says that the row
    // handed out last is complete.
    if (row >= 0) {
        data.ScanLineNum = row;
        // The buffer is empty until the size is known, and the reader then gets null. One buffer
        // serves all mask rows, so each must be finished before the next is asked for.
        if (data.Type == tkMask) return data.MaskBuffer.empty() ? nullptr : data.MaskBuffer.data();
        return data.Dest->GetScanLineForWrite(row);
    }

    const zel_int current = data.ScanLineNum;
    if (current < 0 || !data.Sized) return nullptr;
    tMOXBaseBitmap& dest = *data.Dest;
    switch (data.Type) {
    case tkImage32: {
        auto* line = static_cast<zel_uint32*>(dest.GetScanLineForWrite(current));
        // Only the image's own pixels are keyed; the tiling below copies the result along with the
        // colours.
        if (data.ColorKey < 0x1000000) MOXMakeAlphaFromKey(line, data.OrgW, data.ColorKey);
        const size_t bytes = size_t(data.BufW) * 4;
        RepeatAcross(reinterpret_cast<zel_uint8*>(line), size_t(data.OrgW) * 4, bytes);
        // The row is first widened, then copied down: with OrgH 100 and BufH 250, row 20 also
        // fills rows 120 and 220. The copies land below the image's own rows, so the reader may
        // deliver rows in any order.
        for (zel_int y = current + data.OrgH; y < data.BufH; y += data.OrgH)
            std::memcpy(dest.GetScanLineForWrite(y), line, bytes);
        break;
    }
    case tkImage8: {
        // Without tiling the reader has already written the row in place and nothing is left to
        // do.
        if (data.OrgW == data.BufW && data.OrgH == data.BufH) break;
        auto* line = static_cast<zel_uint8*>(dest.GetScanLineForWrite(current));
        RepeatAcross(line, size_t(data.OrgW), size_t(data.BufW));
        for (zel_int y = current + data.OrgH; y < data.BufH; y += data.OrgH)
            std::memcpy(dest.GetScanLineForWrite(y), line, size_t(data.BufW));
        break;
    }
    case tkMask:
        RepeatAcross(data.MaskBuffer.data(), size_t(data.OrgW), size_t(data.BufW));
        // Starts at the current row itself, unlike the image cases, because the mask row is still
        // only in the buffer and has to be bound to every main row it covers.
        for (zel_int y = current; y < data.BufH; y += data.OrgH)
            MOXBindMaskToMain(static_cast<zel_uint32*>(dest.GetScanLineForWrite(y)),
                              data.MaskBuffer.data(), data.BufW);
        break;
    }
    return nullptr;
}

void MetaInfoPushCallback(void* callbackdata, const tZELString& name, const tZELString& value)
{
    auto& data = *static_cast<tMOXLoadGraphicData*>(callbackdata);
    if (data.MetaInfo) data.MetaInfo->push_back({name, value});
}

// The most frequent colour of the top row becomes transparent, every other
// colour opaque; of equally frequent colours the smallest wins, and with no
// colour repeated the key is black.
void ApplyAdaptiveColorKey(tMOXBaseBitmap& bitmap)
{
    const zel_int width = bitmap.GetWidth();
    const zel_int height = bitmap.GetHeight();
    if (width <= 0 || height <= 0) return;
    const auto* top = static_cast<const zel_uint32*>(bitmap.GetScanLine(0));
    std::vector<zel_uint32> colors(size_t(width) + 1);
    // The top byte is dropped, so pixels that differ only in alpha count as one colour.
    for (zel_int x = 0; x < width; ++x)
        colors[size_t(x)] = top[x] & 0xffffff;
    // No 24-bit colour equals this end mark, so the last run of equal colours is closed inside the
    // loop. The sort leaves it out to keep it last.
    colors[size_t(width)] = 0xffffffff;
    std::sort(colors.begin(), colors.begin() + width);

    zel_uint32 key = 0;
    zel_int best = 0;
    zel_int count = 0;
    for (size_t i = 1; i < colors.size(); ++i) {
        if (colors[i] == colors[i - 1]) {
            // Counts repeats, one less than the run's length: sorted colours 5 5 5 9 9 give 2 for
            // 5 and 1 for 9, so the key is 5.
            ++count;
            continue;
        }
        // The strict comparison keeps the earlier and thus smaller colour on a tie, and a colour
        // seen once, with count 0, never replaces the initial black.
        if (count > best) {
            best = count;
            key = colors[i - 1];
        }
        count = 0;
    }
    for (zel_int y = height - 1; y >= 0; --y)
        MOXMakeAlphaFromKey(static_cast<zel_uint32*>(bitmap.GetScanLineForWrite(y)), width, key);
}

// The first registered extension X (latest first) for which base + X
// exists; false when there is none.
bool FindWithAnyExtension(tMOXGraphicType& type, const tZELString& base, tZELString& found,
                          tMOXGraphicHandlerType* handler)
{
    for (auto* e = type.Hash.GetNewest(); e; e = e->GetOlder()) {
        const tZELString candidate = base + e->GetKey();
        if (MOXIsExistentStorage(candidate)) {
            found = candidate;
            // Callers that only need the name pass null for the handler.
            if (handler) *handler = e->GetValue();
            return true;
        }
    }
    return false;
}

void RunReader(const tMOXGraphicHandlerType& handler, tMOXLoadGraphicData& data,
               tZELBinaryStream* stream, zel_int keyidx, tMOXGraphicLoadMode mode)
{
    // Name and value pairs are taken from the main image only; a mask run gets no callback for
    // them.
    handler.Reader(handler.FormatData, &data, SizeCallback, ScanLineCallback,
                   data.Type == tkMask ? nullptr : MetaInfoPushCallback, stream, keyidx, mode);
    // A reader that ends without an image must not leave an empty one.
    if (!data.Sized) MOXThrowExceptionMessage(MOXImageLoadError, u"No image data.");
}

tMOXClearGraphicCacheCallback* CacheHook = nullptr;

} // namespace

void MOXRegisterGraphicHandler(const tZELString& extension, tMOXImageReader reader,
                               void* formatdata)
{
    tMOXGraphicType& type = GraphicType();
    if (!type.Avail) return;
    type.Handlers.push_back({extension, reader, formatdata});
    type.ReCreateHash();
}

void MOXUnregisterGraphicHandler(const tZELString& extension, tMOXImageReader reader,
                                 void* formatdata)
{
    tMOXGraphicType& type = GraphicType();
    if (!type.Avail) return;
    const tMOXGraphicHandlerType wanted{extension, reader, formatdata};
    // Searched from the back and stopped at the first match, so of several equal registrations
    // only the latest goes.
    for (auto i = type.Handlers.size(); i-- > 0;) {
        if (type.Handlers[i] == wanted) {
            type.Handlers.erase(type.Handlers.begin() + ptrdiff_t(i));
            break;
        }
    }
    type.ReCreateHash();
}

std::vector<tZELString> MOXGetGraphicExtensions()
{
    std::vector<tZELString> extensions;
    // The same order in which FindWithAnyExtension tries the extensions.
    for (auto* e = GraphicType().Hash.GetNewest(); e; e = e->GetOlder())
        extensions.push_back(e->GetKey());
    return extensions;
}

void MOXInitGraphicHandlers()
{
    (void)GraphicType();
}

void MOXUninitGraphicHandlers()
{
    MOXClearGraphicCache();
    tMOXGraphicType& type = GraphicType();
    // The table object stays, so GraphicType does not build it again; with the flag down no later
    // registration can refill it.
    type.Avail = false;
    type.Hash.Clear();
    type.Handlers.clear();
}

void MOXLoadImageFromStorage(tMOXBaseBitmap* dest, const tZELString& name, zel_uint32 keyidx,
                             zel_int desw, zel_int desh, tMOXGraphicLoadMode mode,
                             tZELString* provincename, tMOXGraphicMetaInfo* metainfo)
{
    // Made on the first load and kept, so the hook is added once however many images are loaded.
    if (!CacheHook) {
        CacheHook = new tMOXClearGraphicCacheCallback;
        MOXAddCompactEventHook(CacheHook);
    }
    tMOXGraphicType& type = GraphicType();

    const tZELString ext = MOXExtractStorageExt(name);
    tZELString file = name;
    tMOXGraphicHandlerType handler;
    // A name without an extension is completed from the table, and the match also decides the
    // reader. A name with one is taken as it stands and must have a registered extension.
    if (ext.IsEmpty()) {
        if (!FindWithAnyExtension(type, name, file, &handler))
            MOXThrowExceptionMessage(MOXCannotSuggestGraphicExtension, name);
    } else {
        const auto* found = type.Hash.Lookup(ext);
        if (!found) MOXThrowExceptionMessage(MOXUnknownGraphicFormat, name);
        handler = found->GetValue();
    }

    std::unique_ptr<tZELBinaryStream> stream(MOXCreateStream(file, MOX_BS_READ));

    // The image is made apart and handed over only when everything worked.
    tMOXBaseBitmap image(0, 0, mode == glmNormal ? 32 : 8);
    tMOXGraphicMetaInfo pairs;
    tMOXLoadGraphicData data;
    data.Dest = &image;
    data.Type = mode == glmNormal ? tkImage32 : tkImage8;
    data.ColorKey = keyidx;
    data.DesW = desw;
    data.DesH = desh;
    data.MetaInfo = &pairs;
    // A top byte of 0x03 marks a palette index in the low byte: 0x03000010 gives 16. All other
    // keys give the reader -1.
    const zel_int paletteKey = (keyidx >> 24) == 0x03 ? zel_int(keyidx & 0xff) : -1;
    RunReader(handler, data, stream.get(), paletteKey, mode);

    // Needs the finished top row, so it cannot run row by row like a plain key. It must come
    // before the mask, which would otherwise have its alpha overwritten.
    if (keyidx == clAdapt && mode == glmNormal) ApplyAdaptiveColorKey(image);

    tZELString province;
    if (mode == glmNormal) {
        // The extension is cut off, so "title.png" gives "title", to which the suffixes _p and _m
        // are added.
        const tZELString base =
                ext.IsEmpty() ? name : tZELString(name.c_str(), name.GetLen() - ext.GetLen());
        // The province image is only located here, not read, and only when the caller wants its
        // name.
        if (provincename) FindWithAnyExtension(type, base + u"_p", province, nullptr);

        tZELString maskName;
        tMOXGraphicHandlerType maskHandler;
        bool mask = false;
        // A mask with the main image's own extension wins and uses the same reader; otherwise the
        // registered extensions are tried, latest first.
        if (!ext.IsEmpty() && MOXIsExistentStorage(base + u"_m" + ext)) {
            maskName = base + u"_m" + ext;
            maskHandler = handler;
            mask = true;
        } else {
            mask = FindWithAnyExtension(type, base + u"_m", maskName, &maskHandler);
        }
        if (mask) {
            // Closes the main image's stream before the mask's is opened, so that two are never
            // open at once.
            stream.reset();
            stream.reset(MOXCreateStream(maskName, MOX_BS_READ));
            tMOXLoadGraphicData maskData;
            maskData.Dest = &image;
            maskData.Type = tkMask;
            // The mask gets the same wanted size as the image, or the size check would refuse one
            // that has to be tiled.
            maskData.DesW = desw;
            maskData.DesH = desh;
            RunReader(maskHandler, maskData, stream.get(), -1, glmGrayscale);
        }

        // A top byte of 0x04 marks a matte colour in the low 24 bits: 0x04FF8000 gives 0xFF8000.
        // It runs after the mask, so the mask's alpha takes part.
        if ((keyidx >> 24) == 0x04) {
            const zel_uint32 matte = keyidx & 0xffffff;
            for (zel_int y = 0; y < image.GetHeight(); ++y)
                MOXAlphaColorMat(static_cast<zel_uint32*>(image.GetScanLineForWrite(y)), matte,
                                 image.GetWidth());
        }
    }
    stream.reset();

    dest->AssignBitmap(image);
    if (provincename) *provincename = province;
    if (metainfo) *metainfo = std::move(pairs);
}

iZELDispatch2* MOXCreateMetaInfoDictionary(const tMOXGraphicMetaInfo& metainfo)
{
    if (metainfo.empty()) return nullptr;
    // Held by a reference until Leak hands it to the caller, so a failing SetMember does not leave
    // the dictionary behind.
    auto dict = tZELRef<iZELDispatch2>::Adopt(ZEL::ZELCreateDictionaryObject());
    for (const tMOXGraphicMetaInfoPair& pair : metainfo) {
        const ZEL::tZELVariant value(pair.Value);
        const zel_int result = dict->SetMember(ZEL::ZEL_F_CREATE, pair.Name.c_str(),
                                               pair.Name.GetHint(), &value, dict.Get());
        if (result < 0) ZEL::ZELThrowFromResultCode(result, pair.Name.c_str());
    }
    return dict.Leak();
}

void MOXLoadGraphic(tMOXBaseBitmap* dest, const tZELString& name, zel_uint32 keyidx, zel_int desw,
                    zel_int desh, tMOXGraphicLoadMode mode, tZELString* provincename,
                    iZELDispatch2** metainfo)
{
    // The wanted size and the colour key change the pixels, so they belong to the key: one file
    // loaded with two sizes makes two entries.
    const tMOXGraphicsSearchData key{MOXNormalizeStorageName(name), keyidx, mode,
                                     static_cast<zel_uint32>(desw), static_cast<zel_uint32>(desh)};
    if (MOXIsGraphicCacheEnabled()) {
        if (const auto entry = MOXFindGraphicCache(key)) {
            entry->CopyTo(dest);
            if (provincename) *provincename = entry->ProvinceName;
            // Each hit builds a new dictionary, so a script that changes its own does not alter
            // the cached pairs.
            if (metainfo) *metainfo = MOXCreateMetaInfoDictionary(entry->MetaInfo);
            return;
        }
    }

    tZELString province;
    tMOXGraphicMetaInfo pairs;
    // Province name and pairs are fetched even when this caller wants neither, because the cached
    // entry may later serve one who does.
    MOXLoadImageFromStorage(dest, key.Name, keyidx, desw, desh, mode, &province, &pairs);
    // Must be built before the next step, which moves the pairs into the cache.
    auto dict =
            tZELRef<iZELDispatch2>::Adopt(metainfo ? MOXCreateMetaInfoDictionary(pairs) : nullptr);
    if (MOXIsGraphicCacheEnabled()) MOXPushGraphicCache(key, *dest, province, std::move(pairs));
    if (provincename) *provincename = province;
    if (metainfo) *metainfo = dict.Leak();
}

void MOXTouchImages(const std::vector<tZELString>& names, zel_int limit, zel_int64 timeout)
{
    const zel_uint32 cacheLimit = MOXGetGraphicCacheLimit();
    if (cacheLimit == 0) return;

    zel_int64 budget;
    if (limit < 0) {
        // A negative limit leaves that much of the cache free: with a cache of 100 bytes, -30
        // gives a budget of 70, and -100 leaves nothing to do. Zero, or more than the cache holds,
        // means the whole cache.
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
        // Time and bytes are tested only between images, so a load that has begun is completed and
        // may overshoot either bound. A timeout of 0 means no deadline.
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
        // A name that fails is noted in the log text and adds no bytes; the remaining names are
        // still loaded.
        try {
            MOXLoadGraphic(&scratch, name, clNone, 0, 0, glmNormal, nullptr, nullptr);
            // Counts the pixels' size, so 800 x 600 at 32 bits adds 1,920,000 bytes, whether the
            // image was read or came from the cache.
            loaded += zel_int64(scratch.GetWidth()) * scratch.GetHeight() *
                      (scratch.Is32BPP() ? 4 : 1);
        } catch (const ZEL::eZEL& e) {
            text += tZELString(u"(error!:") + e.GetMessage() + u")";
        } catch (const std::exception& e) {
            text += tZELString(u"(error!:") + MOXDescribeForeignError(e) + u")";
        }
    }

    // The first name ends up the most recent.
    for (size_t i = attempted; i-- > 0;) {
        // Only the name is set, so the lookup relies on the key's default fields matching the
        // arguments of the load above.
        tMOXGraphicsSearchData key;
        try {
            key.Name = MOXNormalizeStorageName(names[i]);
        } catch (const ZEL::eZEL&) {
            // The load above normalizes the same name, so its failure is already in the log text.
            continue;
        }
        (void)MOXFindGraphicCache(key);
    }

    text += tZELString(u" (elapsed ") +
            tZELString(static_cast<zel_int>(MOXGetTickCount() - start)) + u"ms)";
    MOXAddLog(text);
}

} // namespace MOX
