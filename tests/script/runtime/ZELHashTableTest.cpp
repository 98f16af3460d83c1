// The string and pointer hashes against vectors computed from the written
// rule by hash_vectors.py, and the table's buckets, chains and recency list.

#include "script/runtime/ZELHashTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using namespace ZEL;

namespace {

struct tHashVector
{
    std::initializer_list<zel_char> units;
    zel_uint32 hash;
};

struct tPointerHashVector
{
    zel_uint32 pointer;
    zel_uint32 hash4; // with 4-byte pointers
    zel_uint32 hash8; // with 8-byte pointers
};

#include "ZELHashVectors.inc"

TEST(ZELHash, StringVectors)
{
    int index = 0;
    for (const tHashVector& v : kStringHashVectors) {
        SCOPED_TRACE(testing::Message() << "vector " << index++);
        std::u16string text(v.units.begin(), v.units.end());
        EXPECT_EQ(ZELHashString(tZELString(text.c_str())), v.hash);
        EXPECT_EQ(ZELHashString(text.data(), text.size()), v.hash);
    }
    EXPECT_EQ(ZELHashString(tZELString()), 0u);
}

TEST(ZELHash, PointerVectors)
{
    for (const tPointerHashVector& v : kPointerHashVectors) {
        auto* p = reinterpret_cast<void*>(static_cast<std::uintptr_t>(v.pointer));
        EXPECT_EQ(ZELHashPointer(p), sizeof(void*) == 4 ? v.hash4 : v.hash8) << v.pointer;
    }
}

// A hash function that puts every key into the bucket its number names.
struct tBucketOf
{
    static zel_uint32 Make(const tZELString& key) { return key.c_str()[0] - u'0'; }
};

// Counts its live copies, to show that the table releases what it holds.
struct tCounted
{
    static inline int Live = 0;
    int Value = 0;
    tCounted(int v = 0) : Value(v) { ++Live; }
    tCounted(const tCounted& o) : Value(o.Value) { ++Live; }
    tCounted& operator=(const tCounted&) = default;
    ~tCounted() { --Live; }
};

using tTable = tZELHashTable<tZELString, tCounted, tBucketOf, 8>;

std::vector<std::u16string> RecencyOrder(const tTable& table)
{
    std::vector<std::u16string> keys;
    for (auto* e = table.GetNewest(); e; e = e->GetOlder())
        keys.emplace_back(e->GetKey().c_str());
    return keys;
}

TEST(ZELHashTable, InsertReplaceAndLookup)
{
    tTable table;
    table.Insert(u"1a", 1);
    table.Insert(u"2a", 2);
    table.Insert(u"1b", 3); // same bucket: a chained entry
    EXPECT_EQ(table.GetCount(), 3u);
    EXPECT_EQ(RecencyOrder(table), (std::vector<std::u16string>{u"1b", u"2a", u"1a"}));

    table.Insert(u"1a", 10); // replaces and becomes the newest
    EXPECT_EQ(table.GetCount(), 3u);
    EXPECT_EQ(table.Lookup(u"1a")->GetValue().Value, 10);
    EXPECT_EQ(RecencyOrder(table), (std::vector<std::u16string>{u"1a", u"1b", u"2a"}));

    // A plain lookup leaves the order alone; a touch moves the entry.
    ASSERT_NE(table.Lookup(u"2a"), nullptr);
    EXPECT_EQ(RecencyOrder(table).front(), u"1a");
    EXPECT_EQ(table.FindAndTouch(u"2a")->Value, 2);
    EXPECT_EQ(RecencyOrder(table).front(), u"2a");
    EXPECT_EQ(table.Lookup(u"3a"), nullptr);
    EXPECT_EQ(table.Lookup(u"1c"), nullptr);
    EXPECT_EQ(table.Lookup(u"1a")->GetHash(), 1u);
}

TEST(ZELHashTable, DroppingABucketsOwnEntryKeepsItsChain)
{
    tTable table;
    table.Insert(u"1a", 1);
    table.Insert(u"1b", 2);
    table.Insert(u"1c", 3);
    EXPECT_EQ(table.DropOldest(1), 1u); // "1a", the bucket's own entry
    EXPECT_EQ(table.Lookup(u"1a"), nullptr);
    ASSERT_NE(table.Lookup(u"1b"), nullptr);
    ASSERT_NE(table.Lookup(u"1c"), nullptr);
    // The free own entry takes the next key of the bucket.
    table.Insert(u"1d", 4);
    EXPECT_EQ(table.GetCount(), 3u);
    EXPECT_TRUE(table.Delete(u"1c"));
    EXPECT_FALSE(table.Delete(u"1c"));
    EXPECT_EQ(table.Lookup(u"1b")->GetValue().Value, 2);
    EXPECT_EQ(table.Lookup(u"1d")->GetValue().Value, 4);
    EXPECT_EQ(RecencyOrder(table), (std::vector<std::u16string>{u"1d", u"1b"}));
}

TEST(ZELHashTable, DropBeyondTheCountAndClearReleaseEverything)
{
    int live = tCounted::Live;
    {
        tTable table;
        for (char16_t c = u'a'; c <= u'z'; ++c)
            table.Insert(std::u16string{static_cast<char16_t>(u'0' + c % 8), c}.c_str(), c);
        EXPECT_EQ(table.DropOldest(100), 26u);
        EXPECT_EQ(table.GetCount(), 0u);
        EXPECT_EQ(table.GetNewest(), nullptr);
        EXPECT_EQ(table.GetOldest(), nullptr);
        EXPECT_EQ(tCounted::Live, live);

        table.Insert(u"5x", 1);
        table.Insert(u"5y", 2);
        table.Clear();
        EXPECT_EQ(table.GetCount(), 0u);
        EXPECT_EQ(tCounted::Live, live);
        table.Insert(u"5z", 3); // usable again after Clear
        EXPECT_EQ(table.GetCount(), 1u);
    }
    EXPECT_EQ(tCounted::Live, live) << "the destructor clears";
}

TEST(ZELHashTable, StringKeysShareTheirObjects)
{
    tZELHashTable<tZELString, int> table;
    tZELString key(u"a key");
    table.Insert(key, 1);
    EXPECT_EQ(key.AsVariantStringNoAddRef()->GetRefCount(), 1);
    tZELString equal(u"a key");
    ASSERT_NE(table.Lookup(equal), nullptr);
    EXPECT_EQ(table.Lookup(equal)->GetKey().AsVariantStringNoAddRef(),
              key.AsVariantStringNoAddRef());
    table.Insert(tZELString(), 2); // the empty string is a key like any other
    EXPECT_EQ(table.Lookup(tZELString())->GetValue(), 2);
}

TEST(ZELHashCache, DropsTheLeastRecentlyUsed)
{
    tZELHashCache<tZELString, int> cache(64);
    for (int i = 0; i < 64; ++i)
        cache.Insert(tZELString(i), i);
    // Key 0 was inserted first but used since; key 1 is now the oldest.
    ASSERT_NE(cache.FindAndTouch(tZELString(0)), nullptr);
    cache.Insert(tZELString(64), 64);
    EXPECT_EQ(cache.GetCount(), 64u);
    EXPECT_NE(cache.Lookup(tZELString(0)), nullptr);
    EXPECT_EQ(cache.Lookup(tZELString(1)), nullptr);
    EXPECT_NE(cache.Lookup(tZELString(64)), nullptr);

    cache.SetMaxCount(10);
    EXPECT_EQ(cache.GetCount(), 10u);
    EXPECT_NE(cache.Lookup(tZELString(0)), nullptr) << "still among the ten newest";
    EXPECT_EQ(cache.Lookup(tZELString(2)), nullptr);
}

struct tRefCounted
{
    int Refs = 1;
    void AddRef() { ++Refs; }
    void Release() { --Refs; }
};

TEST(ZELHashTable, RefHolderValuesHoldOneReference)
{
    tRefCounted object;
    {
        tZELHashTable<void*, tZELRefHolder<tRefCounted>> table;
        table.Insert(&object, tZELRefHolder<tRefCounted>(&object));
        EXPECT_EQ(object.Refs, 2);
        EXPECT_EQ(table.Lookup(&object)->GetValue().GetObjectNoAddRef(), &object);
        table.Insert(&object, tZELRefHolder<tRefCounted>(&object)); // replaced
        EXPECT_EQ(object.Refs, 2);
    }
    EXPECT_EQ(object.Refs, 1);
}

} // namespace
