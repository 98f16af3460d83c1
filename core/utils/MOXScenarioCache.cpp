#include "core/utils/MOXScenarioCache.h"

#include "core/base/MOXStorageNames.h"
#include "core/base/MOXTextStream.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELHashTable.h"
#include "script/runtime/ZELTextStream.h"

#include <algorithm>

namespace MOX {

using namespace ZEL;

namespace {

constexpr zel_char kCR = u'\r';
constexpr zel_char kLF = u'\n';
constexpr zel_char kTab = u'\t';

struct tTextReaderClose
{
    void operator()(iZELTextReadStream* reader) const { reader->Destruct(); }
};

} // namespace

// ----- the buffer

void tMOXCharHolder::Set(std::u16string_view text)
{
    auto chars = std::make_unique<zel_char[]>(text.size() + 1);
    std::copy(text.begin(), text.end(), chars.get());
    chars[text.size()] = 0;
    Chars = std::move(chars);
    Length = text.size() + 1;
}

// ----- the item

tZELRef<tMOXScenarioCacheItem> tMOXScenarioCacheItem::Create(const tZELString& name, bool isText)
{
    auto item = tZELRef<tMOXScenarioCacheItem>::Adopt(new tMOXScenarioCacheItem);
    item->LoadText(name, isText);
    return item;
}

void tMOXScenarioCacheItem::LoadText(const tZELString& name, bool isText)
{
    if (isText) {
        Buffer.Set(MOXView(name));
    } else {
        std::unique_ptr<iZELTextReadStream, tTextReaderClose> reader(
                MOXCreateTextStreamForRead(name, tZELString()));
        tZELString text;
        (void)reader->Read(text, 0);
        reader.reset();
        Buffer.Set(MOXView(text));
    }
    SplitLines(name);
}

void tMOXScenarioCacheItem::SplitLines(const tZELString& name)
{
    zel_char* const text = Buffer.Get();
    const size_t length = Buffer.GetLength() - 1;

    // Count first, so the records are allocated once: every LF and every CR
    // not followed by LF ends a line, and so does the end of a text that
    // does not end in a line break. The text is terminated, so text[i + 1]
    // is always there; the sum without branches goes as fast as memory.
    size_t count = 0;
    for (size_t i = 0; i < length; ++i)
        count += static_cast<size_t>((text[i] == kLF) | ((text[i] == kCR) & (text[i + 1] != kLF)));
    if (length > 0 && text[length - 1] != kCR && text[length - 1] != kLF) ++count;
    Lines.reserve(count);

    size_t i = 0;
    auto skipTabs = [&] {
        while (i < length && text[i] == kTab)
            ++i;
    };
    skipTabs();
    size_t start = i;
    while (i < length) {
        // Most characters lie above the line breaks; the terminator stops
        // the scan at the end.
        while (text[i] > kCR)
            ++i;
        if (i >= length) break;
        const zel_char c = text[i];
        if (c != kCR && c != kLF) {
            ++i;
            continue;
        }
        Lines.push_back({text + start, static_cast<zel_int>(i - start)});
        text[i] = 0;
        ++i;
        if (c == kCR && i < length && text[i] == kLF) ++i;
        skipTabs();
        start = i;
    }
    if (start < length) Lines.push_back({text + start, static_cast<zel_int>(length - start)});

    // A text of nothing but TABs counts a line that holds nothing to start
    // at: it is as empty as an empty file.
    if (Lines.empty()) MOXThrowExceptionMessage(MOXNOVNoLine, name);
}

// ----- the label table

tMOXScenarioCacheItem::tSlot* tMOXScenarioCacheItem::FindSlot(std::u16string_view name,
                                                              zel_uint32 hash) const
{
    const size_t mask = LabelCache.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const tSlot& slot = LabelCache[at];
        if (slot.Data.Line < 0) return const_cast<tSlot*>(&slot);
        if (slot.Hash == hash && MOXView(LineLabels[slot.Data.Line]) == name)
            return const_cast<tSlot*>(&slot);
    }
}

void tMOXScenarioCacheItem::InsertLabel(std::u16string_view name, zel_uint32 hash, zel_int line)
{
    tSlot* slot = FindSlot(name, hash);
    if (slot->Data.Line < 0) ++LabelCount;
    *slot = {hash, {line, 1}};
}

const tMOXScenarioCacheItem::tLabelCacheData*
tMOXScenarioCacheItem::FindLabel(std::u16string_view name) const
{
    if (LabelCache.empty()) return nullptr;
    const tSlot* slot = FindSlot(name, ZELHashString(name.data(), name.size()));
    return slot->Data.Line < 0 ? nullptr : &slot->Data;
}

void tMOXScenarioCacheItem::BuildLabelTable()
{
    if (LabelTableBuilt) return;

    // Room for every label line at a load of at most one half.
    size_t labels = 0;
    for (const tLine& line : Lines)
        if (line.Length > 1 && line.Start[0] == u'*') ++labels;
    size_t slots = 16;
    while (slots < labels * 2)
        slots *= 2;
    std::vector<tSlot> table(slots, tSlot{0, {-1, 0}});
    std::vector<tZELString> lineLabels(Lines.size());
    LabelCache.swap(table);
    LineLabels.swap(lineLabels);
    LabelCount = 0;

    std::u16string_view previous;
    const zel_int count = GetLineCount();
    for (zel_int i = 0; i < count; ++i) {
        const tLine& line = Lines[i];
        if (line.Length <= 1 || line.Start[0] != u'*') continue;
        std::u16string_view base(line.Start, static_cast<size_t>(line.Length));
        base = base.substr(0, base.find(u'|'));
        if (base == u"*") {
            if (previous.empty()) {
                LabelCache.clear();
                LineLabels.clear();
                MOXThrowExceptionMessage(MOXNOVCannotOmmitFirstLabelName);
            }
            base = previous;
        }
        previous = base;

        tZELString finalName;
        const zel_uint32 baseHash = ZELHashString(base.data(), base.size());
        tSlot* found = FindSlot(base, baseHash);
        if (found->Data.Line >= 0) {
            ++found->Data.Count;
            finalName = tZELString(base.data(), static_cast<int>(base.size())) + u":" +
                        tZELString(found->Data.Count);
        } else {
            finalName = tZELString(base.data(), static_cast<int>(base.size()));
        }
        LineLabels[i] = finalName;
        const std::u16string_view finalView = MOXView(LineLabels[i]);
        InsertLabel(finalView, ZELHashString(finalView.data(), finalView.size()), i);
    }
    LabelTableBuilt = true;
}

// ----- the cache

namespace {

constexpr zel_uint kCacheLimit = 8;

using tScenarioCache = tZELHashCache<tZELString, tZELRefHolder<tMOXScenarioCacheItem>,
                                     tZELHashFunc<tZELString>, 16>;

// Lives as long as the process; its items are let go by MOXClearScenarioCache
// and by the engine's own end of strings.
tScenarioCache& ScenarioCache()
{
    static tScenarioCache* cache = new tScenarioCache(kCacheLimit);
    return *cache;
}

void RegisterCompactHook()
{
    static tMOXClearScenarioCacheCallback* hook = [] {
        auto* callback = new tMOXClearScenarioCacheCallback;
        MOXAddCompactEventHook(callback);
        return callback;
    }();
    (void)hook;
}

} // namespace

tZELRef<tMOXScenarioCacheItem> MOXGetScenarioCacheItem(const tZELString& name, bool isText)
{
    RegisterCompactHook();
    if (isText) return tMOXScenarioCacheItem::Create(name, true);

    tScenarioCache& cache = ScenarioCache();
    const zel_uint32 hash = ZELHashString(name);
    if (tZELRefHolder<tMOXScenarioCacheItem>* hit = cache.FindAndTouchWithHash(name, hash))
        return tZELRef<tMOXScenarioCacheItem>::Retain(hit->GetObjectNoAddRef());

    tZELRef<tMOXScenarioCacheItem> item = tMOXScenarioCacheItem::Create(name, false);
    cache.InsertWithHash(name, hash, tZELRefHolder<tMOXScenarioCacheItem>(item.Get()));
    return item;
}

void MOXClearScenarioCache()
{
    ScenarioCache().Clear();
}

zel_uint MOXGetScenarioCacheCount()
{
    return ScenarioCache().GetCount();
}

void tMOXClearScenarioCacheCallback::OnCompact(zel_int level)
{
    if (level > 9) MOXClearScenarioCache();
}

} // namespace MOX
