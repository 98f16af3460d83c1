// String objects and the string heap: inline and long storage, growth,
// the size limit, blocks, compaction and the dump, strings made and freed on
// many threads at once, and one string object shared by many threads.

#include "script/runtime/ZELConsoleOutput.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELString.h"
#include "script/runtime/ZELVariantString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace ZEL;

namespace {

// Checks the string heap from two sides: what a string object holds (length, capacity, text) and
// what the heap counts (live records, free records, blocks). The heap is shared by the whole
// process and may already hold strings, so tests that count take a snapshot first and compare
// against it, not against zero. Objects made through the allocation functions carry a reference
// that the test gives back, either through a holder that releases them at scope end or by hand
// where a call may end the object's life. The threaded tests join their workers before they read
// the counters.
constexpr zel_uint kBlock = 4096;

// The letters run through the alphabet and start again after 26, so Text(30) ends in "abcd". A
// shorter text is always a prefix of a longer one with the same start, which lets a cut text be
// compared with Text(5).
std::u16string Text(size_t n, char16_t first = u'a')
{
    std::u16string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char16_t>(first + i % 26);
    return s;
}

// Reads as many code units as the object's length says and does not stop at a terminator, so a
// wrong length shows up in a comparison. The object must not be null.
std::u16string Of(const tZELVariantString* s)
{
    return {s->GetText(), static_cast<size_t>(s->GetLength())};
}

// Releases what a test made, also when it fails early.
class tStrings
{
public:
    ~tStrings() { ReleaseAll(); }
    // Takes over the caller's reference and returns the same pointer, so an allocation can be
    // wrapped in place. Null is accepted and skipped on release. A test that releases an entry
    // itself must set its place in Held to null, or it is released twice.
    tZELVariantString* Add(tZELVariantString* s)
    {
        Held.push_back(s);
        return s;
    }
    void ReleaseAll()
    {
        for (tZELVariantString* s : Held)
            if (s) s->Release();
        // Without this the destructor would release the same objects again after an explicit call.
        Held.clear();
    }
    std::vector<tZELVariantString*> Held;
};

TEST(ZELStringHeap, EmptyTextsMakeNoObject)
{
    zel_uint live = ZELGetStringHeapStatus().LiveCount;
    // The cast picks the overload for one text; a bare nullptr would fit several pointer types.
    EXPECT_EQ(ZELAllocVariantString(static_cast<const zel_char*>(nullptr)), nullptr);
    EXPECT_EQ(ZELAllocVariantString(u""), nullptr);
    EXPECT_EQ(ZELAllocVariantString(u"abc", 0), nullptr);
    EXPECT_EQ(ZELAllocVariantString(nullptr, nullptr), nullptr);
    EXPECT_EQ(ZELAllocVariantString(u"", u""), nullptr);
    EXPECT_EQ(ZELAllocVariantString(static_cast<const zel_nchar*>("")), nullptr);
    EXPECT_EQ(ZELAppendVariantString(nullptr, u""), nullptr);
    EXPECT_EQ(ZELGetStringHeapStatus().LiveCount, live);

    // The one exception: a buffer of length 0, finished by FixLength.
    tZELVariantString* s = ZELAllocVariantStringBuffer(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetLength(), 0);
    // An empty result gives the record back and returns null, so s is dead after this call.
    EXPECT_EQ(s->FixLength(), nullptr);
    EXPECT_EQ(ZELGetStringHeapStatus().LiveCount, live);
}

TEST(ZELStringHeap, InlineAndLongStorage)
{
    tStrings held;
    tZELVariantString* s21 = held.Add(ZELAllocVariantString(Text(21).c_str()));
    EXPECT_EQ(s21->GetCapacity(), 22u) << "21 code units stay inline";
    tZELVariantString* s22 = held.Add(ZELAllocVariantString(Text(22).c_str()));
    EXPECT_EQ(s22->GetCapacity(), 39u) << "22 + 1 + 16";
    EXPECT_EQ(Of(s22), Text(22));

    // Appending to a full inline text moves all of it into a long buffer.
    s21->Append(u"x");
    // The text now has 22 code units, so the sum is the same as for s22: 22 + 1 + 16.
    EXPECT_EQ(s21->GetCapacity(), 39u);
    EXPECT_EQ(Of(s21), Text(21) + u"x");

    // The count is an upper bound: the copy stops at the terminator after three code units
    // although five are asked for.
    tZELVariantString* s3 = held.Add(ZELAllocVariantString(u"abc", 5));
    EXPECT_EQ(Of(s3), u"abc");
    tZELVariantString* two = held.Add(ZELAllocVariantString(u"ab", u"cd"));
    EXPECT_EQ(Of(two), u"abcd");
    EXPECT_EQ(two->GetText()[4], 0);
}

TEST(ZELStringHeap, AppendingAndSettingTexts)
{
    tStrings held;
    tZELVariantString* s = held.Add(ZELAllocVariantString(u"abc"));
    s->Append(u"defg", 2);
    EXPECT_EQ(Of(s), u"abcde");
    s->Append(s->GetText(), s->GetLength()); // a piece of itself
    EXPECT_EQ(Of(s), u"abcdeabcde");
    // The length goes 10, 20, 40, 80. The step from 20 to 40 passes the 21 code units that fit
    // inline, so the source text lies in the storage that is being left.
    for (int i = 0; i < 3; ++i)
        s->Append(s->GetText(), s->GetLength()); // across the move to a long buffer
    EXPECT_EQ(s->GetLength(), 80);
    EXPECT_EQ(Of(s).substr(70), u"abcdeabcde");

    s->SetString(s->GetText() + 2, 3); // the new text lies in the old buffer
    EXPECT_EQ(Of(s), u"cde");
    EXPECT_EQ(s->GetCapacity(), 22u) << "setting a short text goes back inline";
    s->ResetString(Text(30).c_str());
    EXPECT_EQ(Of(s), Text(30));

    zel_char* buf = s->AppendBuffer(2);
    // The returned pointer is the start of the whole text, not of the added part, so the two new
    // places are 30 and 31.
    buf[30] = u'!';
    buf[31] = u'?';
    EXPECT_EQ(Of(s), Text(30) + u"!?");

    tZELVariantString* joined = ZELAppendVariantString(nullptr, s);
    held.Add(joined);
    EXPECT_NE(joined, s) << "a copy, not a share";
    EXPECT_EQ(Of(joined), Of(s));
    // Appending nothing returns the same object without a new reference, so it is not added to the
    // holder again.
    EXPECT_EQ(ZELAppendVariantString(joined, static_cast<const tZELVariantString*>(nullptr)),
              joined);
}

TEST(ZELStringHeap, FixLength)
{
    zel_uint live = ZELGetStringHeapStatus().LiveCount;
    tZELVariantString* s = ZELAllocVariantString(Text(40).c_str());
    s->GetBuffer()[5] = 0;
    ASSERT_EQ(s->FixLength(), s);
    EXPECT_EQ(Of(s), Text(5));
    // The capacity still comes from the first text: 40 + 1 + 16.
    EXPECT_EQ(s->GetCapacity(), 57u) << "a shortened text keeps its long buffer";

    s->AddRef();
    EXPECT_THROW((void)s->FixLength(), eZELVariantError) << "a shared object";
    EXPECT_EQ(Of(s), Text(5));
    // The extra reference has to go before the next FixLength, which would throw again otherwise.
    s->Release();

    s->GetBuffer()[0] = 0;
    EXPECT_EQ(s->FixLength(), nullptr);
    EXPECT_EQ(ZELGetStringHeapStatus().LiveCount, live);

    // A direct write that leaves no terminator stops at the buffer's room.
    s = ZELAllocVariantStringBuffer(3);
    std::fill(s->GetBuffer(), s->GetBuffer() + s->GetCapacity(), u'z');
    ASSERT_EQ(s->FixLength(), s);
    // The fill covers all 22 places of the inline buffer. One is kept for the terminator, which
    // leaves 21.
    EXPECT_EQ(s->GetLength(), 21);
    s->Release();
}

TEST(ZELStringHeap, LongBufferGrowth)
{
    zel_char* p = ZELVS_malloc(10);
    // A first allocation gets 16 places more than requested: 10 + 16.
    EXPECT_EQ(ZELVS_GetCapacity(p), 26u);
    EXPECT_EQ(ZELVS_realloc(p, 26), p) << "room enough: unchanged";
    p = ZELVS_realloc(p, 100);
    // Growth below the linear range doubles the request, not the old capacity: 100 gives 200, and
    // 4,000,000 gives 8,000,000.
    EXPECT_EQ(ZELVS_GetCapacity(p), 200u);
    p = ZELVS_realloc(p, 4000000);
    EXPECT_EQ(ZELVS_GetCapacity(p), 8000000u);
    p = ZELVS_realloc(p, 8000001);
    // Here the request grows by a fixed 4,000,000: 8,000,001 + 4,000,000.
    EXPECT_EQ(ZELVS_GetCapacity(p), 12000001u) << "linear growth from 4,000,000 on";
    ZELVS_free(p);

    tStrings held;
    tZELVariantString* s = held.Add(ZELAllocVariantString(Text(30).c_str()));
    s->AppendBuffer(70); // 100 code units: the request is 101
    // The request counts the terminator, 30 + 70 + 1, and is then doubled.
    EXPECT_EQ(s->GetCapacity(), 202u);
}

TEST(ZELStringHeap, SizesBeyondTheLimitFail)
{
    zel_uint live = ZELGetStringHeapStatus().LiveCount;
    EXPECT_THROW(ZELAllocVariantStringBuffer(ZELMaxStringLength + 1), eZELVariantError);
    EXPECT_THROW((void)ZELVS_malloc(0xFFFFFFFFu), eZELVariantError);
    EXPECT_EQ(ZELGetStringHeapStatus().LiveCount, live) << "no record is lost";

    tStrings held;
    tZELVariantString* s = held.Add(ZELAllocVariantString(Text(30).c_str()));
    // In 32 bits 30 + 0xFFFFFFF0 comes out as 14, which would pass a check made on the sum alone.
    EXPECT_THROW(s->AppendBuffer(0xFFFFFFF0u), eZELVariantError) << "the sum would wrap";
    EXPECT_THROW(s->AppendBuffer(ZELMaxStringLength), eZELVariantError);
    EXPECT_EQ(Of(s), Text(30)) << "the object is left as it was";
    zel_char* p = ZELVS_malloc(4);
    // Requests to the buffer functions include the terminator, so this is what a text one code
    // unit over the limit would need.
    EXPECT_THROW((void)ZELVS_realloc(p, ZELMaxStringLength + 2), eZELVariantError);
    ZELVS_free(p);

    try {
        ZELAllocVariantStringBuffer(0xFFFFFFFFu);
        FAIL();
    } catch (const eZELVariantError& e) {
        EXPECT_EQ(e.GetMessage(), ZELStringAllocError);
    }
}

TEST(ZELStringHeap, SerialisedStrings)
{
    const zel_uint8 empty[] = {0, 0, 0, 0, 0xEE};
    const zel_uint8* p = empty;
    EXPECT_EQ(ZELAllocVariantString(&p), nullptr);
    // An empty string takes up its four length bytes and nothing more; the pointer stops before
    // the byte that follows.
    EXPECT_EQ(p, empty + 4);

    const zel_uint8 abc[] = {3, 0, 0, 0, 9, 9, 9, 9, 'a', 0, 'b', 0, 0x5E, 0x65, 0xEE};
    p = abc;
    tZELVariantString* s = ZELAllocVariantString(&p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Of(s), u"ab\u655E");
    // Four bytes of length, four bytes that leave no trace in the text, and three code units of
    // two bytes each: 4 + 4 + 6 = 14.
    EXPECT_EQ(p, abc + 14);
    s->Release();
}

TEST(ZELStringHeap, NewBlockForThe4097thRecord)
{
    tZELStringHeapStatus before = ZELGetStringHeapStatus();
    // Each record of each block is either live or free. The test relies on this to know how many
    // allocations use up the heap.
    ASSERT_EQ(before.BlockCount * kBlock, before.LiveCount + before.FreeCount);
    tStrings held;
    // Uses up exactly the free records, so the next allocation has to open a new block and leaves
    // 4095 of its records free.
    for (zel_uint i = 0; i < before.FreeCount; ++i)
        held.Add(ZELAllocVariantString(u"x"));
    EXPECT_EQ(ZELGetStringHeapStatus().BlockCount, before.BlockCount);
    EXPECT_EQ(ZELGetStringHeapStatus().FreeCount, 0u);
    held.Add(ZELAllocVariantString(u"x"));
    tZELStringHeapStatus after = ZELGetStringHeapStatus();
    EXPECT_EQ(after.BlockCount, before.BlockCount + 1);
    EXPECT_EQ(after.FreeCount, kBlock - 1);
}

TEST(ZELStringHeap, CompactionFreesEmptyBlocksFiftyAtATime)
{
    tZELStringHeapStatus before = ZELGetStringHeapStatus();
    {
        tStrings held;
        // Allocates until the block count itself has risen by 55, however many records were free
        // at the start. That is more than one compaction call can scan.
        while (ZELGetStringHeapStatus().BlockCount < before.BlockCount + 55)
            held.Add(ZELAllocVariantString(u"filler"));
    }
    tZELStringHeapStatus released = ZELGetStringHeapStatus();
    EXPECT_EQ(released.BlockCount, before.BlockCount + 55) << "blocks stay until compaction";
    EXPECT_EQ(released.LiveCount, before.LiveCount);

    ZELCompactStringHeap();
    zel_uint freed = released.BlockCount - ZELGetStringHeapStatus().BlockCount;
    EXPECT_LE(freed, 50u) << "one call scans at most 50 blocks";
    // The scan may meet blocks that still hold strings.
    EXPECT_GE(freed + before.BlockCount, 50u);

    for (int i = 0; i < 3; ++i)
        ZELCompactStringHeap();
    tZELStringHeapStatus after = ZELGetStringHeapStatus();
    // The count may fall below the start, since blocks that were already empty can go as well.
    EXPECT_LE(after.BlockCount, before.BlockCount);
    EXPECT_EQ(after.BlockCount * kBlock, after.LiveCount + after.FreeCount);
}

TEST(ZELStringHeap, CompactionHandsOutLowAddressesFirst)
{
    tStrings held, kept;
    for (int i = 0; i < 3000; ++i)
        held.Add(ZELAllocVariantString(u"y"));
    // Free every other record in a scrambled order, so that no block
    // empties and the free stack holds more than 1000 entries out of order.
    std::vector<size_t> order;
    for (size_t i = 0; i < held.Held.size(); i += 2)
        order.push_back(i);
    // A fixed seed gives the same shuffle on each run. The index is taken from the higher bits
    // because the low bits of such a generator repeat after short periods.
    unsigned state = 12345;
    for (size_t i = order.size(); i > 1; --i) {
        state = state * 1103515245u + 12345u;
        std::swap(order[i - 1], order[(state >> 8) % i]);
    }
    for (size_t i : order) {
        held.Held[i]->Release();
        // Keeps the holder from releasing this record a second time.
        held.Held[i] = nullptr;
    }
    ZELCompactStringHeap();
    std::vector<tZELVariantString*> handedOut;
    for (int i = 0; i < 1000; ++i)
        handedOut.push_back(kept.Add(ZELAllocVariantString(u"z")));
    // std::less orders pointers into different blocks reliably, which the plain < operator does
    // not promise.
    EXPECT_TRUE(
            std::is_sorted(handedOut.begin(), handedOut.end(), std::less<tZELVariantString*>()));
}

class tCapture : public iZELConsoleOutput
{
public:
    // Each call becomes an entry of its own, so the search in the dump test matches only a text
    // that was written whole in one call.
    void Write(const zel_char* text) override { Lines.emplace_back(text); }
    void WriteLine(const zel_char* line) override { Lines.emplace_back(line); }
    std::vector<std::u16string> Lines;
};

TEST(ZELStringHeap, DumpGoesToTheGivenOutput)
{
    tZELString mine(u"a string to find in the dump: 日本語");
    tCapture out;
    EXPECT_TRUE(ZELDumpStringHeap(&out));
    auto has = [&](const std::u16string& line) {
        return std::find(out.Lines.begin(), out.Lines.end(), line) != out.Lines.end();
    };
    EXPECT_TRUE(has(mine.c_str()));
    EXPECT_TRUE(has(u"This is a dummy.")) << "the permanent string";
    EXPECT_FALSE(ZELDumpStringHeap(nullptr));
}

// Strings made, grown, shared and dropped on eight threads while another
// compacts the heap; ASan sees every record and buffer.
TEST(ZELStringHeap, ManyThreads)
{
    zel_uint live = ZELGetStringHeapStatus().LiveCount;
    auto worker = [](int seed) {
        // Each worker has its own pool, so no tZELString is touched by two threads; what they
        // share is the heap. The pool ends with the worker and drops its strings.
        std::vector<tZELString> pool(64);
        unsigned state = static_cast<unsigned>(seed) * 2654435761u + 1;
        for (int i = 0; i < 20000; ++i) {
            state = state * 1103515245u + 12345u;
            tZELString& slot = pool[(state >> 8) % pool.size()];
            switch ((state >> 20) % 5) {
            case 0: slot = tZELString(u"short"); break;
            case 1: slot += u"appended text"; break;
            // The source may be the slot itself, so assignment to itself can occur too.
            case 2: slot = pool[(state >> 12) % pool.size()]; break;
            case 3: slot.Clear(); break;
            case 4:
                // Long texts are replaced here, as repeated appending and copying would otherwise
                // keep lengthening them.
                if (slot.GetLen() > 2000) slot = tZELString(slot, 10);
                slot = slot + tZELString(static_cast<zel_int>(i));
                break;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(worker, t);
    for (int i = 0; i < 200; ++i) {
        ZELCompactStringHeap();
        std::this_thread::yield();
    }
    for (std::thread& t : threads)
        t.join();
    ZELCompactStringHeap();
    tZELStringHeapStatus after = ZELGetStringHeapStatus();
    EXPECT_EQ(after.LiveCount, live);
    EXPECT_EQ(after.BlockCount * kBlock, after.LiveCount + after.FreeCount);
}

// One string object held by many threads at once, copied and dropped by all
// of them together: every holder counts, and the last one frees the record.
TEST(ZELStringHeap, OneObjectSharedByManyThreads)
{
    const zel_uint live = ZELGetStringHeapStatus().LiveCount;
    {
        std::vector<tZELString> shared(8, tZELString(u"a text that all the threads share"));
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // The index is captured by value because the loop changes it while threads start. The
            // vector is captured by reference and has to outlive the threads, which the joins
            // inside the block ensure.
            threads.emplace_back([&shared, t] {
                // Each thread takes a different element, so the threads compete only for the
                // reference count of the one object behind them.
                tZELString mine = std::move(shared[static_cast<size_t>(t)]);
                for (int i = 0; i < 20000; ++i) {
                    tZELString copy = mine;
                    // Both sides already hold the same object, so the assignment must leave the
                    // count as it was.
                    copy = mine;
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
    }
    // Read after the block, when the vector and the threads' copies are gone. A lost decrement
    // would leave the record live.
    EXPECT_EQ(ZELGetStringHeapStatus().LiveCount, live);
}

} // namespace
