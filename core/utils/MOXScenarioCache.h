// Scenario texts as the tag reader reads them, and the cache that shares them.
//
// A scenario item holds a whole scenario file in one buffer, split in place
// into lines: every line end (CR, LF or CR LF) is overwritten by a zero, and
// the TABs that begin a line are left out of it, so a line is a pointer into
// the buffer and a length. The labels the lines declare ("*name" up to the
// first "|") are put in a table the first time an operation needs them; a
// name met again is renamed "*name:2", "*name:3" ..., and a label line "*"
// with a page ("*|page") repeats the name before it.
//
// Items are counted references. Every parser that loads the same storage
// name shares one item from a process-wide cache of the 8 most recently used
// names (the name as given, compared exactly); a text handed to the parser as
// a scenario is never cached. The cache forgets everything on a compact event
// above level 9. A scenario file changed on disk is not read again while its
// item stays cached.
//
// GUI thread only.

#pragma once

#include "core/base/EventIntf.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELString.h"

#include <memory>
#include <string_view>
#include <vector>

namespace MOX {

// An owned array of characters and its length counting the terminating zero.
class tMOXCharHolder
{
public:
    // Copies the text and a terminator.
    void Set(std::u16string_view text);
    zel_char* Get() const { return Chars.get(); }
    size_t GetLength() const { return Length; }

private:
    std::unique_ptr<zel_char[]> Chars;
    size_t Length = 0;
};

class tMOXScenarioCacheItem
{
public:
    struct tLine
    {
        const zel_char* Start; // zero-terminated in place
        zel_int Length;
    };
    struct tLabelCacheData
    {
        zel_int Line;
        zel_int Count; // labels of this base name met so far
    };

    // Reads the storage (isText false) or takes the name as the text itself;
    // raises MOXNOVNoLine when there is no line, and what reading raises.
    // The item comes with one reference.
    [[nodiscard]] static ZEL::tZELRef<tMOXScenarioCacheItem> Create(const ZEL::tZELString& name,
                                                                    bool isText);
    tMOXScenarioCacheItem(const tMOXScenarioCacheItem&) = delete;
    tMOXScenarioCacheItem& operator=(const tMOXScenarioCacheItem&) = delete;

    void AddRef() { ++RefCount; }
    void Release()
    {
        if (--RefCount == 0) delete this;
    }

    const tLine* GetLines() const { return Lines.data(); }
    zel_int GetLineCount() const { return static_cast<zel_int>(Lines.size()); }

    // Builds the label table once; raises MOXNOVCannotOmmitFirstLabelName
    // (every time) when the first label line is "*" with a page.
    void BuildLabelTable();
    // After BuildLabelTable: the final label name of a label line (empty for
    // other lines), and the label of a final name (null when absent).
    const ZEL::tZELString& GetLineLabel(zel_int line) const { return LineLabels[line]; }
    [[nodiscard]] const tLabelCacheData* FindLabel(std::u16string_view name) const;

private:
    tMOXScenarioCacheItem() = default;
    ~tMOXScenarioCacheItem() = default;

    void LoadText(const ZEL::tZELString& name, bool isText);
    void SplitLines(const ZEL::tZELString& name);

    // The label table: open addressing over the line records, keyed by the
    // final names kept in LineLabels, so that a label costs no allocation
    // beyond its name.
    struct tSlot
    {
        zel_uint32 Hash;
        tLabelCacheData Data; // Data.Line < 0: free
    };
    tSlot* FindSlot(std::u16string_view name, zel_uint32 hash) const;
    void InsertLabel(std::u16string_view name, zel_uint32 hash, zel_int line);

    tMOXCharHolder Buffer;
    std::vector<tLine> Lines;
    std::vector<tSlot> LabelCache;
    zel_uint LabelCount = 0;
    std::vector<ZEL::tZELString> LineLabels;
    bool LabelTableBuilt = false;
    zel_int RefCount = 1;
};

// The item of a storage name from the cache (read and cached on a miss), or a
// new uncached item of a text; with one reference for the caller.
[[nodiscard]] ZEL::tZELRef<tMOXScenarioCacheItem>
MOXGetScenarioCacheItem(const ZEL::tZELString& name, bool isText);
// Forgets every cached item; items that parsers hold live on.
void MOXClearScenarioCache();
// Items cached now.
[[nodiscard]] zel_uint MOXGetScenarioCacheCount();

// Empties the cache on compact events above level 9; registered with the
// first use of the cache.
class tMOXClearScenarioCacheCallback final : public iMOXCompactEventCallback
{
public:
    void OnCompact(zel_int level) override;
};

} // namespace MOX
