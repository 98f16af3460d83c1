/*
 * Pooled text records sit here on top of two allocators: long buffers from malloc that carry their
 * own capacity, and a heap of record blocks shared by every thread. The creation functions check
 * the length, take a record through NewString, which also sizes its buffer, and then fill in the
 * text; Release hands the record back once its last holder is gone. The first Take makes the heap
 * and the Return that brings the live count to 0 deletes it. The lock covers the heap's
 * bookkeeping, not edits of a text, so changing a text in place needs a sole holder. Replacing or
 * growing a text obtains the new buffer before the old one is dropped, so a refused allocation
 * leaves the text as it was.
 */
#include "script/runtime/ZELVariantString.h"

#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELConsoleOutput.h"
#include "script/runtime/ZELCriticalSection.h"
#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELSerialReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace ZEL {

// ----- Long buffers --------------------------------------------------------

namespace {

constexpr zel_uint kSpareUnits = 16;
constexpr zel_uint64 kLinearGrowthFrom = 4000000;

// The address handed out lies 4 bytes past the one malloc gave, so free and realloc must go
// through this step back.
void* BufferBase(const zel_char* p)
{
    return const_cast<char*>(reinterpret_cast<const char*>(p) - sizeof(zel_uint32));
}

zel_char* BufferText(void* base, zel_uint32 capacity)
{
    std::memcpy(base, &capacity, sizeof capacity);
    return reinterpret_cast<zel_char*>(static_cast<char*>(base) + sizeof(zel_uint32));
}

// With 2-byte code units, a capacity of 39 takes 4 + 78 = 82 bytes.
size_t BufferBytes(zel_uint64 capacity)
{
    return sizeof(zel_uint32) + static_cast<size_t>(capacity) * sizeof(zel_char);
}

[[noreturn]] void ThrowAllocError()
{
    ZELThrowVariantError(ZELStringAllocError);
}

// The length of a text of a + b code units, refused past the maximum.
zel_uint CheckedLength(zel_uint64 a, zel_uint64 b = 0)
{
    // The sum is formed in 64 bits, so two 32-bit lengths cannot wrap round and slip under the
    // limit.
    if (a + b > ZELMaxStringLength) ThrowAllocError();
    return static_cast<zel_uint>(a + b);
}

} // namespace

zel_char* ZELVS_malloc(zel_uint n)
{
    // n includes the terminator, hence one more than the longest text is allowed. A text of 22
    // code units asks for n = 23 and gets a capacity of 39.
    if (n > ZELMaxStringLength + 1) ThrowAllocError();
    zel_uint64 capacity = zel_uint64(n) + kSpareUnits;
    if (ZELAllocationRefused(BufferBytes(capacity))) ThrowAllocError();
    void* base = std::malloc(BufferBytes(capacity));
    if (!base) ThrowAllocError();
    return BufferText(base, static_cast<zel_uint32>(capacity));
}

zel_char* ZELVS_realloc(zel_char* p, zel_uint n)
{
    if (!p) return ZELVS_malloc(n);
    if (n <= ZELVS_GetCapacity(p)) return p;
    if (n > ZELMaxStringLength + 1) ThrowAllocError();
    // Computed in 64 bits and stored in 32: the largest n, 2^30, plus 4,000,000 still fits the
    // capacity word. A buffer of capacity 39 asked for 40 grows to 80, so repeated short appends
    // seldom reach realloc.
    zel_uint64 capacity = n < kLinearGrowthFrom ? zel_uint64(n) * 2 : n + kLinearGrowthFrom;
    if (ZELAllocationRefused(BufferBytes(capacity))) ThrowAllocError();
    void* base = std::realloc(BufferBase(p), BufferBytes(capacity));
    if (!base) ThrowAllocError(); // p stays valid
    // The block may have moved and its copied capacity word is out of date, so the word is written
    // again and callers must use the returned address.
    return BufferText(base, static_cast<zel_uint32>(capacity));
}

void ZELVS_free(zel_char* p)
{
    if (p) std::free(BufferBase(p));
}

zel_uint ZELVS_GetCapacity(const zel_char* p)
{
    zel_uint32 capacity;
    std::memcpy(&capacity, BufferBase(p), sizeof capacity);
    return capacity;
}

// ----- The heap ------------------------------------------------------------

// Plug-ins of the 32-bit program see the record's layout.
static_assert(sizeof(void*) != 4 || sizeof(tZELVariantString) == 64);

namespace {
constexpr size_t kRecordsPerBlock = 4096;
constexpr size_t kInitialBlockRoom = 256;
// Bounds the sorting done in one compaction, however long the free stack is.
constexpr size_t kCompactionSortLimit = 1000;
constexpr size_t kCompactionScanLimit = 50;
// In use is tested as a bit, so a marked record counts as not in use. Free must be 0 because new
// blocks arrive zero-filled.
constexpr zel_uint32 kFree = 0, kInUse = 1, kMarked = 2;
} // namespace

// The heap exists while records are in use; the permanent string below keeps
// it alive from static initialisation to static finalisation. Creation and
// destruction happen under the lock, which itself lives for the whole process.
struct tZELStringHeap
{
    std::vector<tZELVariantString*> Blocks;
    // Invariant: its room is at least kRecordsPerBlock for each block, which lets Return push
    // without allocating.
    std::vector<tZELVariantString*> FreeStack; // top = back
    zel_uint Live = 0;
    // Index of the block where the next compaction resumes; it persists between calls.
    zel_uint Cursor = 0;

    static tZELStringHeap* Instance;

    static tZELCriticalSection& Lock()
    {
        // Allocated once and never deleted, so strings released during static finalisation still
        // find a working lock.
        static tZELCriticalSection* cs = new tZELCriticalSection(tZELLockRank::StringPool);
        return *cs;
    }

    tZELStringHeap() { Blocks.reserve(kInitialBlockRoom); }

    ~tZELStringHeap()
    {
        // Records are raw memory without constructors or destructors, so long buffers still held
        // by records in use are freed by hand before their block.
        for (size_t b = Blocks.size(); b-- > 0;) {
            tZELVariantString* block = Blocks[b];
            for (size_t i = 0; i < kRecordsPerBlock; ++i)
                if (block[i].HeapFlag & kInUse) ZELVS_free(block[i].LongString);
            std::free(block);
        }
    }

    // Only while the free stack is empty: the new block's records become the
    // whole stack, its last record on top.
    void AddBlock()
    {
        // Out of memory here cannot be reported with a string of our own.
        if (ZELAllocationRefused(kRecordsPerBlock * sizeof(tZELVariantString)))
            throw std::bad_alloc();
        // Zero filling matters: scans visit records that were never taken and must find them free.
        auto* block = static_cast<tZELVariantString*>(
                std::calloc(kRecordsPerBlock, sizeof(tZELVariantString)));
        if (!block) throw std::bad_alloc();
        try {
            Blocks.push_back(block);
            // A separate stack with room for all blocks is built and swapped in. With a third
            // block it holds 4096 entries but has room for 12288, enough for every record to come
            // back.
            std::vector<tZELVariantString*> stack;
            stack.reserve(Blocks.size() * kRecordsPerBlock);
            for (size_t i = 0; i < kRecordsPerBlock; ++i)
                stack.push_back(block + i);
            FreeStack.swap(stack);
        } catch (...) {
            // The block is in the list only if push_back succeeded; it is taken out before being
            // freed so that no dangling pointer stays behind.
            if (!Blocks.empty() && Blocks.back() == block) Blocks.pop_back();
            std::free(block);
            throw;
        }
    }

    static tZELVariantString* Take()
    {
        tZELCriticalSectionHolder hold(Lock());
        if (!Instance) Instance = new tZELStringHeap;
        tZELStringHeap& heap = *Instance;
        if (heap.FreeStack.empty()) heap.AddBlock();
        tZELVariantString* s = heap.FreeStack.back();
        heap.FreeStack.pop_back();
        // Needed on every reuse, since the last Release leaves the count at -1.
        s->RefCount = 0;
        s->Length = 0;
        s->LongString = nullptr;
        s->HeapFlag = kInUse;
        // The hash cached for the record's previous text must not be taken for that of the next
        // one.
        s->Hint = 0;
        ++heap.Live;
        return s;
    }

    static void Return(tZELVariantString* s)
    {
        // The long buffer belongs to this record alone.
        ZELVS_free(s->LongString);
        s->LongString = nullptr;
        tZELCriticalSectionHolder hold(Lock());
        // Cannot be null here: the record being returned is still counted in Live.
        tZELStringHeap& heap = *Instance;
        s->HeapFlag = kFree;
        heap.FreeStack.push_back(s); // never grows: the room covers every record
        // Deleting the heap frees the block that holds s as well, so s must not be touched from
        // here on. The lock lives outside the heap and is still valid when the holder lets go.
        if (--heap.Live == 0) {
            delete Instance;
            Instance = nullptr;
        }
    }

    // Last block first, records in order.
    static std::vector<std::u16string> CopyLiveTexts()
    {
        std::vector<std::u16string> texts;
        tZELCriticalSectionHolder hold(Lock());
        if (!Instance) return texts;
        for (size_t b = Instance->Blocks.size(); b-- > 0;)
            for (size_t i = 0; i < kRecordsPerBlock; ++i) {
                const tZELVariantString& s = Instance->Blocks[b][i];
                if (s.HeapFlag & kInUse)
                    texts.emplace_back(s.GetText(), static_cast<size_t>(s.GetLength()));
            }
        return texts;
    }

    void Compact()
    {
        // The lowest addresses on top, so that low blocks fill first and high
        // blocks tend to empty.
        size_t sortFrom = FreeStack.size() > kCompactionSortLimit
                                  ? FreeStack.size() - kCompactionSortLimit
                                  : 0;
        // Descending order puts the lowest address at the back, which Take pops first. With 1500
        // free records, only entries 500 to 1499 are sorted.
        std::sort(FreeStack.begin() + static_cast<std::ptrdiff_t>(sortFrom), FreeStack.end(),
                  std::greater<tZELVariantString*>());

        if (Blocks.empty()) return;
        // The previous call may have removed blocks, leaving the index past the end.
        if (Cursor >= Blocks.size()) Cursor = 0;
        const zel_uint start = Cursor;
        size_t marked = 0;
        // Stops after 50 blocks or one full round. With 3 blocks and the cursor at 2, blocks 2, 0
        // and 1 are scanned and the cursor ends at 2 again.
        for (size_t scanned = 0; scanned < kCompactionScanLimit; ++scanned) {
            tZELVariantString* block = Blocks[Cursor];
            bool empty =
                    std::none_of(block, block + kRecordsPerBlock,
                                 [](const tZELVariantString& s) { return s.HeapFlag & kInUse; });
            if (empty) {
                // Every record is marked, not just the first, so that the free stack can be
                // filtered by looking at each entry's own flag.
                for (size_t i = 0; i < kRecordsPerBlock; ++i)
                    block[i].HeapFlag = kMarked;
                ++marked;
            }
            Cursor = static_cast<zel_uint>((Cursor + 1) % Blocks.size());
            if (Cursor == start) break;
        }
        if (!marked) return;

        std::vector<tZELVariantString*> stack;
        // Room for all records of the remaining blocks keeps the promise Return relies on: 10
        // blocks with 2 marked leave room for 32768.
        stack.reserve((Blocks.size() - marked) * kRecordsPerBlock);
        for (tZELVariantString* s : FreeStack)
            if (s->HeapFlag != kMarked) stack.push_back(s);
        // The stack must lose its pointers into marked blocks before those blocks are freed; the
        // filter above also reads flags inside them.
        FreeStack.swap(stack);
        std::erase_if(Blocks, [](tZELVariantString* block) {
            // Blocks are marked as a whole, so the first record's flag speaks for all 4096.
            if (block->HeapFlag != kMarked) return false;
            std::free(block);
            return true;
        });
    }
};

tZELStringHeap* tZELStringHeap::Instance = nullptr;

void ZELCompactStringHeap()
{
    tZELCriticalSectionHolder hold(tZELStringHeap::Lock());
    if (tZELStringHeap::Instance) tZELStringHeap::Instance->Compact();
}

bool ZELDumpStringHeap(iZELConsoleOutput* out)
{
    if (!out) return false;
    // Copies are taken under the lock and written after it, so that the
    // output may make strings of its own.
    std::vector<std::u16string> lines = tZELStringHeap::CopyLiveTexts();
    for (const std::u16string& line : lines)
        out->WriteLine(line.c_str());
    return true;
}

tZELStringHeapStatus ZELGetStringHeapStatus()
{
    tZELCriticalSectionHolder hold(tZELStringHeap::Lock());
    const tZELStringHeap* heap = tZELStringHeap::Instance;
    if (!heap) return {0, 0, 0, 0};
    // Live and free records together make up all blocks: one block with 3 strings in use shows
    // 4093 free.
    return {static_cast<zel_uint>(heap->Blocks.size()), heap->Live,
            static_cast<zel_uint>(heap->FreeStack.size()), heap->Cursor};
}

namespace {

// Keeps the heap from being made and unmade over and over while the program
// runs: it lives from static initialisation to static finalisation.
struct tPermanentString
{
    tZELVariantString* String = ZELAllocVariantString(u"This is a dummy.");
    // If other strings are still held at this point, the heap outlives this release and goes with
    // the last of them.
    ~tPermanentString() { String->Release(); }
} gPermanentString;

// A new record of length n with a terminator; the record goes back to the
// heap when its buffer cannot be made.
tZELVariantString* NewString(zel_uint n)
{
    tZELVariantString* s = tZELStringHeap::Take();
    try {
        s->AllocBuffer(n);
    } catch (...) {
        tZELStringHeap::Return(s);
        throw;
    }
    return s;
}

tZELVariantString* NewString(const zel_char* text, zel_uint n)
{
    tZELVariantString* s = NewString(n);
    // The terminator is already in place from AllocBuffer, so just the n code units are copied.
    std::memcpy(s->GetBuffer(), text, n * sizeof(zel_char));
    return s;
}

} // namespace

// ----- String objects ------------------------------------------------------

void tZELVariantString::Release()
{
    // The holder that takes the count below 0 was the last one; the record's
    // next use sets the count again.
    if (std::atomic_ref<zel_int>(RefCount).fetch_sub(1, std::memory_order_acq_rel) > 0) return;
    // With two holders the count is 1: the first Release reads 1 and leaves, the second reads 0
    // and arrives here.
    tZELStringHeap::Return(this);
}

zel_uint tZELVariantString::GetCapacity() const
{
    return LongString ? ZELVS_GetCapacity(LongString) : ZELShortStringLength + 1;
}

zel_char* tZELVariantString::Reserve(zel_uint n, zel_uint keep)
{
    if (LongString) {
        // If this raises, the assignment does not happen and LongString still points to the valid
        // old buffer.
        LongString = ZELVS_realloc(LongString, n + 1);
    } else if (n > static_cast<zel_uint>(ZELShortStringLength)) {
        zel_char* buf = ZELVS_malloc(n + 1);
        // Only the move from inline to long storage needs `keep`; realloc carries the contents
        // over by itself. The terminator is not copied, so callers write it at the new length.
        // Growing from 20 to 25 code units asks for 26 and gets a capacity of 42.
        std::memcpy(buf, ShortString, keep * sizeof(zel_char));
        LongString = buf;
    }
    return GetBuffer();
}

void tZELVariantString::SetString(const zel_char* text, zel_int n)
{
    size_t len = text ? (n < 0 ? ZEL_strlen(text) : ZEL_strnlen(text, static_cast<size_t>(n))) : 0;
    zel_uint length = CheckedLength(len);
    // The new text is in place before the old buffer goes: the text may lie in it.
    zel_char* old = LongString;
    if (length > static_cast<zel_uint>(ZELShortStringLength)) {
        zel_char* buf = ZELVS_malloc(length + 1);
        std::memcpy(buf, text, length * sizeof(zel_char));
        buf[length] = 0;
        LongString = buf;
    } else {
        // memmove, because the text may be a later part of this same inline array.
        if (length) std::memmove(ShortString, text, length * sizeof(zel_char));
        ShortString[length] = 0;
        LongString = nullptr;
    }
    Length = static_cast<zel_int>(length);
    ZELVS_free(old);
}

void tZELVariantString::SetString(const zel_nchar* text)
{
    zel_int len = text ? ZEL_mbstowcs(nullptr, text, 0) : 0;
    // Measured and checked before AllocBuffer, so text that cannot be converted leaves the old
    // value untouched.
    if (len < 0) ZELThrowVariantError(ZELNarrowToWideConversionError);
    zel_char* buf = AllocBuffer(static_cast<zel_uint>(len));
    if (len > 0) {
        zel_int written = ZEL_mbstowcs(buf, text, len + 1);
        if (written < 0) ZELThrowVariantError(ZELNarrowToWideConversionError);
        Length = written;
        buf[written] = 0;
    }
}

// The old contents are not carried over. n = 21 still fits inline, while n = 22 gets a long
// buffer.
zel_char* tZELVariantString::AllocBuffer(zel_uint n)
{
    zel_uint length = CheckedLength(n);
    zel_char* old = LongString;
    LongString = length > static_cast<zel_uint>(ZELShortStringLength) ? ZELVS_malloc(length + 1)
                                                                      : nullptr;
    ZELVS_free(old);
    Length = static_cast<zel_int>(length);
    zel_char* buf = GetBuffer();
    buf[length] = 0;
    return buf;
}

zel_char* tZELVariantString::AppendBuffer(zel_uint n)
{
    zel_uint length = CheckedLength(static_cast<zel_uint>(Length), n);
    // The old text is kept, so new code units belong at the previous length: after growing 20 by
    // 5, the caller fills positions 20 to 24 of the returned buffer.
    zel_char* buf = Reserve(length, static_cast<zel_uint>(Length));
    Length = static_cast<zel_int>(length);
    buf[length] = 0;
    return buf;
}

void tZELVariantString::Append(const zel_char* text)
{
    if (text) Append(text, static_cast<zel_int>(CheckedLength(ZEL_strlen(text))));
}

void tZELVariantString::Append(const zel_char* text, zel_int n)
{
    if (!text || n <= 0) return;
    zel_uint length = CheckedLength(static_cast<zel_uint>(Length), static_cast<zel_uint>(n));
    // Appending a piece of this very string: the buffer may move.
    const zel_char* own = GetBuffer();
    // The function objects give an order even for pointers into unrelated arrays, where the plain
    // operators promise none.
    bool inside = std::less_equal<const zel_char*>()(own, text) &&
                  std::less<const zel_char*>()(text, own + GetCapacity());
    size_t offset = inside ? static_cast<size_t>(text - own) : 0;
    zel_char* buf = Reserve(length, static_cast<zel_uint>(Length));
    // Reserve may have freed the memory text pointed into. A piece starting 10 units into the
    // string is found again at buf + 10.
    if (inside) text = buf + offset;
    std::memmove(buf + Length, text, static_cast<size_t>(n) * sizeof(zel_char));
    Length = static_cast<zel_int>(length);
    buf[length] = 0;
}

tZELVariantString* tZELVariantString::FixLength()
{
    if (GetRefCount() != 0) ZELThrowVariantError(ZELStringDeallocError);
    zel_char* buf = GetBuffer();
    // The search stops one short of the room, so the terminator below stays inside the buffer: at
    // most 21 for inline text. After AllocBuffer(260) and a write of "abc" with its terminator,
    // the length becomes 3 and the long buffer stays.
    size_t len = ZEL_strnlen(buf, GetCapacity() - 1);
    buf[len] = 0;
    Length = static_cast<zel_int>(len);
    if (len == 0) {
        // The count is known to be 0, so this returns the record and the caller's pointer is dead;
        // only the returned value may be used.
        Release();
        return nullptr;
    }
    return this;
}

// ----- Creation ------------------------------------------------------------

tZELVariantString* ZELAllocVariantString(const zel_char* a, const zel_char* b)
{
    return ZELAllocVariantStringUnits(a, a ? ZEL_strlen(a) : 0, b, b ? ZEL_strlen(b) : 0);
}

tZELVariantString* ZELAllocVariantString(const zel_char* text)
{
    if (!text || !*text) return nullptr;
    return NewString(text, CheckedLength(ZEL_strlen(text)));
}

tZELVariantString* ZELAllocVariantString(const zel_char* text, zel_int n)
{
    if (!text || n == 0) return nullptr;
    size_t len = n < 0 ? ZEL_strlen(text) : ZEL_strnlen(text, static_cast<size_t>(n));
    if (!len) return nullptr;
    return NewString(text, CheckedLength(len));
}

tZELVariantString* ZELAllocVariantString(const zel_nchar* text)
{
    if (!text || !*text) return nullptr;
    zel_int len = ZEL_mbstowcs(nullptr, text, 0);
    if (len < 0) ZELThrowVariantError(ZELNarrowToWideConversionError);
    if (len == 0) return nullptr;
    tZELVariantString* s = NewString(CheckedLength(static_cast<zel_uint>(len)));
    // Room for len + 1 exists because NewString always adds space for a terminator.
    zel_int written = ZEL_mbstowcs(s->GetBuffer(), text, len + 1);
    if (written <= 0) {
        // Nobody else knows the new record yet, so it must go back to the heap before the error is
        // raised.
        s->Release();
        ZELThrowVariantError(ZELNarrowToWideConversionError);
    }
    return s;
}

tZELVariantString* ZELReadVariantString(const zel_uint8** stream, const zel_uint8* end)
{
    tZELSerialReader reader(stream, end);
    zel_uint32 n = reader.ReadUInt32LE();
    // An empty string is the count alone; the reserved word follows only a count above 0.
    if (n == 0) return nullptr;
    zel_uint length = CheckedLength(n);
    reader.Take(4); // a word the format reserves
    // Taken before the record is made, so an error raised by the reader leaves no record to clean
    // up.
    const zel_uint8* units = reader.Take(size_t(2) * length);
    tZELVariantString* s = NewString(length);
    zel_char* buf = s->GetBuffer();
    // Built byte by byte, so neither the machine's byte order nor the alignment of the stream
    // matters: bytes 34 12 give 0x1234.
    for (zel_uint i = 0; i < length; ++i)
        buf[i] = static_cast<zel_char>(units[2 * i] | units[2 * i + 1] << 8);
    return s;
}

tZELVariantString* ZELAllocVariantString(const zel_uint8** stream)
{
    return ZELReadVariantString(stream, nullptr);
}

tZELVariantString* ZELAllocVariantStringBuffer(zel_uint n)
{
    return NewString(CheckedLength(n));
}

tZELVariantString* ZELAllocVariantStringUnits(const zel_char* a, size_t la, const zel_char* b,
                                              size_t lb)
{
    zel_uint length = CheckedLength(la, lb);
    if (!length) return nullptr;
    tZELVariantString* s = NewString(length);
    zel_char* buf = s->GetBuffer();
    // The checks keep a null pointer with length 0 away from memcpy.
    if (la) std::memcpy(buf, a, la * sizeof(zel_char));
    if (lb) std::memcpy(buf + la, b, lb * sizeof(zel_char));
    return s;
}

tZELVariantString* ZELAppendVariantString(tZELVariantString* s, const zel_char* text)
{
    if (!text) return s;
    // The caller must go on with the returned pointer, since a null s is replaced by a new object,
    // or stays null for empty text.
    if (!s) return ZELAllocVariantString(text);
    s->Append(text);
    return s;
}

tZELVariantString* ZELAppendVariantString(tZELVariantString* s, const tZELVariantString* t)
{
    if (!t || t->GetLength() == 0) return s;
    // The stored length is used rather than a search for the terminator, so U+0000 inside t is
    // kept.
    if (!s) return NewString(t->GetText(), static_cast<zel_uint>(t->GetLength()));
    // s and t may be the same object: Append finds the source again if the buffer moves.
    s->Append(t->GetText(), t->GetLength());
    return s;
}

} // namespace ZEL
