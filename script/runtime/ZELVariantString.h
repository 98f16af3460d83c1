// String objects and the string heap.
//
// Every ZEL text value is a `tZELVariantString`: a pooled, reference-counted
// record of UTF-16 text. The empty text has no object at all: a null pointer
// is the empty string, and every creation function answers null rather than
// an object of length 0 (`ZELAllocVariantStringBuffer(0)` is the one
// exception; its callers finish it with `FixLength`).
//
// A record holds texts of up to 21 code units inline. A longer text lives in
// a long buffer made by `ZELVS_malloc`: a 32-bit capacity word (in code units)
// followed by that many code units; the record keeps the address just after
// the capacity word. A fresh long buffer for n code units (terminator
// included) has room for n + 16; growing beyond the room doubles the request
// below 4,000,000 code units and adds 4,000,000 from there on. A text never
// moves back inline while it is appended to.
//
// Records come from the string heap: blocks of 4096 zero-filled records and a
// stack of free records, guarded by one lock, so that making and dropping the
// many short strings of a running script costs no general heap call. Strings
// are made and freed on any thread.
//
// The reference count is changed atomically: a string object is shared
// between threads wherever a text crosses them (a storage name kept in a
// cache that the GUI thread clears while a reader thread drops its copy, a
// label name handed from the decode thread to the fill thread, a log line),
// and a plain counter changed by two threads at once loses a change, freeing
// the record twice or never. Adding a holder needs no ordering (the adder
// holds one already); dropping one orders every earlier use of the text
// before the last holder frees it. Measured with callgrind on the string
// benchmarks, the atomic count adds 0.5% instructions to B6 (string building:
// 64.40 to 64.70 million) and 0.16% to B7 (string scanning: 1914.8 to 1917.8
// million): the count changes once per holder, never per code unit. Private
// copies at every crossing instead would rely on every crossing being known.
//
// The reference count counts holders beyond the first: 0 means exactly one
// holder, and only then may the text be changed in place.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <atomic>

namespace ZEL {

class iZELConsoleOutput;
class tZELVariant;

// The longest text a string may hold, in code units. Requests beyond it raise
// ZELStringAllocError instead of wrapping the size arithmetic.
inline constexpr zel_uint ZELMaxStringLength = (1u << 30) - 1;

// Texts up to this many code units live inside the record.
inline constexpr zel_int ZELShortStringLength = 21;

class tZELVariantString
{
public:
    void AddRef() { std::atomic_ref<zel_int>(RefCount).fetch_add(1, std::memory_order_relaxed); }
    // Drops a holder; the last one returns the record to the heap.
    void Release();
    zel_int GetRefCount() const
    {
        return std::atomic_ref<zel_int>(const_cast<zel_int&>(RefCount))
                .load(std::memory_order_acquire);
    }
    zel_int GetLength() const { return Length; }
    const zel_char* GetText() const { return LongString ? LongString : ShortString; }
    operator const zel_char*() const { return GetText(); }
    // The cached hash of the text, 0 while not computed.
    zel_uint32* GetHint() { return &Hint; }

    // Writable text, for callers that hold the only reference.
    zel_char* GetBuffer() { return LongString ? LongString : ShortString; }

    // Replace the text: the first n code units (-1: all; fewer when a
    // terminator comes first).
    void SetString(const zel_char* text, zel_int n = -1);
    // Narrow text in the system code page.
    void SetString(const zel_nchar* text);
    void ResetString(const zel_char* text) { SetString(text, -1); }
    // Length n with undefined text and a terminator at n; returns the text.
    zel_char* AllocBuffer(zel_uint n);
    // Lengthens the text by n undefined code units; returns the whole text.
    zel_char* AppendBuffer(zel_uint n);
    void Append(const zel_char* text);
    // Exactly n code units (0 units included).
    void Append(const zel_char* text, zel_int n);
    // After a direct write: the length up to the first 0 code unit. Frees the
    // object and answers null when that length is 0; raises
    // ZELStringDeallocError on a shared object.
    [[nodiscard]] tZELVariantString* FixLength();

    // Room of the current buffer in code units, terminator included.
    zel_uint GetCapacity() const;

    // The text read as a number (as script literals are read): the integer or
    // real value, 0 when the text is not a number. ToNumber stores the number
    // read, or the integer 0.
    zel_int64 ToInteger() const;
    zel_real ToReal() const;
    void ToNumber(tZELVariant& out) const;

private:
    friend struct tZELStringHeap;

    // Makes room for n code units plus a terminator, keeping the first
    // `keep` code units of the text; returns the text buffer.
    zel_char* Reserve(zel_uint n, zel_uint keep);

    zel_int RefCount;
    zel_char* LongString;
    zel_char ShortString[ZELShortStringLength + 1];
    zel_int Length;
    zel_uint32 HeapFlag; // 0 free, 1 in use, 2 marked for release by compaction
    zel_uint32 Hint;
};

// New objects (null for an empty result).
tZELVariantString* ZELAllocVariantString(const zel_char* a, const zel_char* b);
tZELVariantString* ZELAllocVariantString(const zel_char* text);
tZELVariantString* ZELAllocVariantString(const zel_char* text, zel_int n);
// Narrow text in the system code page; raises ZELNarrowToWideConversionError
// when it holds a sequence invalid there.
tZELVariantString* ZELAllocVariantString(const zel_nchar* text);
// A serialised string: a little-endian 32-bit count n; for n > 0 a second
// 32-bit word (skipped) and n UTF-16LE code units. Advances the position.
// ZELReadVariantString is for data from outside: it raises ZELReadError rather
// than read past end. ZELAllocVariantString trusts its caller's buffer (a
// plug-in's own data).
tZELVariantString* ZELReadVariantString(const zel_uint8** stream, const zel_uint8* end);
tZELVariantString* ZELAllocVariantString(const zel_uint8** stream);
tZELVariantString* ZELAllocVariantStringBuffer(zel_uint n);
// Exactly la code units of a followed by lb of b, U+0000 included (the other
// creators stop at a terminator); null when both are empty.
tZELVariantString* ZELAllocVariantStringUnits(const zel_char* a, size_t la,
                                              const zel_char* b = nullptr, size_t lb = 0);

// Append in place (s must be unshared); a null s gives a new object.
tZELVariantString* ZELAppendVariantString(tZELVariantString* s, const zel_char* text);
tZELVariantString* ZELAppendVariantString(tZELVariantString* s, const tZELVariantString* t);

// Long buffers, also a general allocator of wide-text buffers. n counts code
// units, terminator included. They raise ZELStringAllocError rather than
// answer null.
[[nodiscard]] zel_char* ZELVS_malloc(zel_uint n);
[[nodiscard]] zel_char* ZELVS_realloc(zel_char* p, zel_uint n);
void ZELVS_free(zel_char* p);
zel_uint ZELVS_GetCapacity(const zel_char* p);

// Releases heap blocks that hold no string, a bounded step at a time.
void ZELCompactStringHeap();

// Writes every string in use, one line each, to the given output (the host's
// dump output). Answers false when there is no output to write to.
[[nodiscard]] bool ZELDumpStringHeap(iZELConsoleOutput* out);

// The heap's bookkeeping, for diagnostics and tests.
struct tZELStringHeapStatus
{
    zel_uint BlockCount;
    zel_uint LiveCount;
    zel_uint FreeCount;
    zel_uint CompactionCursor;
};
tZELStringHeapStatus ZELGetStringHeapStatus();

} // namespace ZEL
