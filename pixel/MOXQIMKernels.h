// The QIM6 decoding steps that the portable and the processor versions share,
// written once over the parts in which the versions differ. Internal linkage:
// see MOXPixelMath.h.
//
// Golomb decoding (one channel of one band). Bits are taken from the least
// significant bit of each byte up. Bit 0 says whether the first run holds
// zeros (0) or non-zero values (1); runs then alternate. A run length is
// Elias-gamma coded: z zero bits, a one bit, then a z-bit field v, and the
// length is 2^z + v. Each value of a non-zero run is m = q * 2^k + r, with k
// from MOXQIM6GolombKTable by the running sum a and the countdown n, q in
// unary (q zero bits and a one bit) or, when the 32 bits from the current
// position are all zero, escaped (q is the byte four bytes on and reading
// goes on at the start of the byte after it), and r a k-bit field. An odd m
// is the residual (m >> 1) + 1, an even m -(m >> 1) - 1; a grows by m >> 1
// and halves after every fourth value.
//
// The versions differ in how they find a one bit (twelve bits at a time
// through MOXQIM6BitPositionTable, or a bit scan), in how they store and
// fill runs, and in a prefetch; those are template parameters here.
//
// Every version keeps the two limits of the format for any stream: no run
// goes past the value count and the running sum stays below 1024. A bounded
// decoder also reads nothing past the stream's end (bits beyond it read as
// zero) and reports a stream that breaks the rules.

#pragma once

#include "pixel/MOXQIM.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

namespace MOX {
namespace {

// ---- Bits --------------------------------------------------------------------------

// The little-endian 32-bit word at p.
inline zel_uint32 MOXLoadLE32(const zel_uint8* p)
{
    zel_uint32 w;
    std::memcpy(&w, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        w = (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24);
    return w;
}

// The little-endian 64-bit word at p.
inline zel_uint64 MOXLoadLE64(const zel_uint8* p)
{
    return MOXLoadLE32(p) | (zel_uint64(MOXLoadLE32(p + 4)) << 32);
}

// The stream from a bit position on. It keeps the bits ahead in a 64-bit
// cache: a bounded reader loads eight bytes at a time (bytes past the end read
// as zero), an unbounded one four, so that it reads no further beyond the
// stream than its callers allow.
template <bool Bounded>
struct tMOXBitReader
{
    const zel_uint8* Data;
    size_t Size;     // bytes; not used unbounded
    size_t Bits = 0; // the position in bits
    zel_uint64 Cache = 0;
    int Cached = 0; // bits of Cache from the position on (the rest are 0); below 0 stale

    size_t Byte() const { return Bits >> 3; }
    unsigned Bit() const { return static_cast<unsigned>(Bits & 7); }
    // The 32-bit little-endian word at the current byte shifted right by the
    // bit offset: 32 - Bit() bits of the stream, the top Bit() bits zero.
    zel_uint32 Peek()
    {
        const unsigned offset = Bit();
        if (Cached < int(32 - offset)) Load();
        return zel_uint32(Cache) & (~zel_uint32(0) >> offset);
    }
    // Bits up to 63: no step takes more than 40.
    void Skip(unsigned bits)
    {
        Bits += bits;
        Cache >>= bits;
        Cached -= int(bits);
    }
    // To the start of the byte `bytes` on from the current one.
    void SkipBytes(size_t bytes)
    {
        Bits = (Byte() + bytes) * 8;
        Cached = 0;
    }
    // Whether the bits taken so far go past the stream's end.
    bool Overrun() const { return Bounded && Bits > Size * 8; }

private:
    void Load()
    {
        const size_t byte = Byte();
        const unsigned offset = Bit();
        if (!Bounded) {
            Cache = MOXLoadLE32(Data + byte) >> offset;
            Cached = int(32 - offset);
        } else if (byte + 8 <= Size) {
            Cache = MOXLoadLE64(Data + byte) >> offset;
            Cached = int(64 - offset);
        } else {
            zel_uint64 w = 0;
            for (size_t i = byte; i < Size && i < byte + 8; ++i)
                w |= zel_uint64(Data[i]) << (8 * (i - byte));
            Cache = w >> offset;
            Cached = int(64 - offset);
        }
    }
};

// Finding the first one bit of a non-zero word: twelve bits at a time through
// the bit-position table.
struct tMOXTableScan
{
    static unsigned FirstOne(zel_uint32 w)
    {
        unsigned base = 0;
        for (;;) {
            const unsigned e = MOXQIM6BitPositionTable[w & 0xFFF];
            if (e) return base + e - 1;
            w >>= 12;
            base += 12;
        }
    }
    static zel_uint32 Mask(unsigned n)
    {
        return n >= 32 ? ~zel_uint32(0) : (zel_uint32(1) << n) - 1;
    }
};

// The same with a bit scan and the mask table.
struct tMOXBitScan
{
    static unsigned FirstOne(zel_uint32 w) { return static_cast<unsigned>(std::countr_zero(w)); }
    static zel_uint32 Mask(unsigned n)
    {
        return n >= 32 ? ~zel_uint32(0) : (zel_uint32(1) << n) - 1;
    }
};

// The number of zero bits before the next one bit, the reader moved past that
// one bit; -1 when there is no one bit among the next 32.
template <class tScan, class tReader>
int MOXZerosThenOne(tReader& in)
{
    zel_uint32 w = in.Peek();
    if (w) {
        const unsigned z = tScan::FirstOne(w);
        in.Skip(z + 1);
        return static_cast<int>(z);
    }
    const unsigned first = 32 - in.Bit();
    in.Skip(first);
    w = in.Peek();
    if (!w) return -1;
    const unsigned rest = tScan::FirstOne(w);
    if (first + rest >= 32) return -1;
    in.Skip(rest + 1);
    return static_cast<int>(first + rest);
}

// An n-bit field (n up to 31), its first bit as the least significant.
template <class tScan, class tReader>
zel_uint32 MOXReadBits(tReader& in, unsigned n)
{
    const unsigned available = 32 - in.Bit();
    if (n <= available) {
        const zel_uint32 v = in.Peek() & tScan::Mask(n);
        in.Skip(n);
        return v;
    }
    const zel_uint32 low = in.Peek();
    in.Skip(available);
    const zel_uint32 high = in.Peek() & tScan::Mask(n - available);
    in.Skip(n - available);
    return low | (high << available);
}

// ---- Stores --------------------------------------------------------------------------

// A store writes the values of a channel into the band buffer of Count
// words. A zero run of up to eight values clears the next eight words when
// the band has them: the words past the run are written again by the values
// that follow, and a fixed number of stores spares a loop on the short runs
// that make up most of a stream. Every version keeps this rule, so that they
// all leave the same bytes, also of a stream that breaks off.

// Whole words: the residual in byte 0, zero in bytes 1-3 (ForFirst).
struct tMOXWordStore
{
    tMOXWordStore(zel_int8* band, size_t count) : Band(band), Count(count) {}
    zel_int8* Band;
    size_t Count;
    void Value(size_t j, zel_uint32 v) const
    {
        zel_uint32 word = v & 0xFF;
        if constexpr (std::endian::native == std::endian::big) word <<= 24;
        std::memcpy(Band + 4 * j, &word, 4);
    }
    void Zeros(size_t j, size_t n) const
    {
        if (n <= 8 && Count - j >= 8) n = 8;
        std::memset(Band + 4 * j, 0, 4 * n);
    }
};

// One byte a word (a channel of the band buffer).
struct tMOXByteStore
{
    tMOXByteStore(zel_int8* channel, size_t count) : Channel(channel), Count(count) {}
    zel_int8* Channel;
    size_t Count;
    void Value(size_t j, zel_uint32 v) const { Channel[4 * j] = static_cast<zel_int8>(v); }
    void Zeros(size_t j, size_t n) const
    {
        zel_int8* p = Channel + 4 * j;
        if (n <= 8 && Count - j >= 8) {
            p[0] = p[4] = p[8] = p[12] = p[16] = p[20] = p[24] = p[28] = 0;
            return;
        }
        for (size_t i = 0; i < n; ++i)
            p[4 * i] = 0;
    }
};

struct tMOXNoPrefetch
{
    static void Ahead(const zel_uint8*, size_t) {}
};

// ---- The decoder ------------------------------------------------------------------------

// The values of one channel into dest (the band buffer, or its channel byte)
// through a store of type tStore.
template <class tScan, class tPrefetch, bool Bounded, class tStore>
tMOXQIMStatus MOXDecodeGolomb(zel_int8* dest, zel_int count, const zel_uint8* stream, size_t size)
{
    if (count <= 0) return tMOXQIMStatus::Ok;
    if (Bounded && size == 0) return tMOXQIMStatus::Truncated;
    const size_t total = static_cast<size_t>(count);
    const tStore store(dest, total);
    tMOXBitReader<Bounded> in{stream, size};
    bool nonZero = (in.Peek() & 1) != 0;
    in.Skip(1);
    size_t j = 0;
    zel_uint32 a = 0;
    int n = 3;
    // Stores value j of code m and moves the running sum and the countdown on.
    auto next = [&](size_t at, zel_uint32 m) {
        store.Value(at, (m & 1) ? (m >> 1) + 1 : ~(m >> 1));
        a += m >> 1;
        if (a > 1023) a = 1023;
        if (--n < 0) {
            a >>= 1;
            n = 3;
        }
    };
    while (j < total) {
        tPrefetch::Ahead(stream, in.Byte());
        // Most run lengths (2z + 1 bits) lie in the window at hand: one look.
        const zel_uint32 look = in.Peek();
        const unsigned z = look ? tScan::FirstOne(look) : 32;
        size_t length;
        if (2 * z + 1 <= 32 - in.Bit()) {
            length = (size_t(1) << z) + ((look >> z >> 1) & tScan::Mask(z));
            in.Skip(2 * z + 1);
        } else {
            const size_t start = in.Bits;
            const int zeros = MOXZerosThenOne<tScan>(in);
            if (zeros < 0) {
                // 32 zero bits: no run is that long. Where they pass the
                // end, the stream was cut short.
                if (Bounded && start + 32 > size * 8) return tMOXQIMStatus::Truncated;
                return tMOXQIMStatus::Corrupt;
            }
            length = (size_t(1) << zeros) + MOXReadBits<tScan>(in, static_cast<unsigned>(zeros));
        }
        if (in.Overrun()) return tMOXQIMStatus::Truncated;
        if (length > total - j) {
            if (Bounded) return tMOXQIMStatus::Corrupt;
            length = total - j;
        }
        if (!nonZero) {
            store.Zeros(j, length);
            j += length;
        } else {
            const size_t end = j + length;
            while (j < end) {
                const unsigned k = MOXQIM6GolombKTable[a][n];
                const zel_uint32 window = in.Peek();
                zel_uint32 m;
                if (window != 0) {
                    const unsigned q = tScan::FirstOne(window);
                    if (q + 1 + k <= 32 - in.Bit()) {
                        // Quotient and field in the window at hand.
                        m = (q << k) | ((window >> q >> 1) & tScan::Mask(k));
                        in.Skip(q + 1 + k);
                    } else {
                        in.Skip(q + 1);
                        m = (q << k) | MOXReadBits<tScan>(in, k);
                    }
                } else {
                    if (Bounded && in.Byte() + 5 > size) return tMOXQIMStatus::Truncated;
                    const zel_uint32 q = stream[in.Byte() + 4];
                    in.SkipBytes(5);
                    m = (q << k) | MOXReadBits<tScan>(in, k);
                }
                if (in.Overrun()) return tMOXQIMStatus::Truncated;
                next(j, m);
                ++j;
            }
        }
        nonZero = !nonZero;
    }
    return tMOXQIMStatus::Ok;
}

// ---- Line decoding -----------------------------------------------------------------------

// The colour transforms of the residual words: steps channel To += Times *
// channel From, in order, each modulo 256 (0 blue, 1 green, 2 red); alpha is
// never touched.
struct tMOXTransformStep
{
    int To, From, Times;
};
struct tMOXTransform
{
    int Count;
    tMOXTransformStep Steps[3];
};
constexpr int kB = 0, kG = 1, kR = 2;
constexpr tMOXTransform kMOXQIM6Transforms[16] = {
        {0, {}},
        {2, {{kB, kG, 1}, {kR, kG, 1}}},
        {2, {{kG, kB, 1}, {kR, kG, 1}}},
        {2, {{kG, kR, 1}, {kB, kG, 1}}},
        {3, {{kB, kR, 1}, {kG, kB, 1}, {kR, kG, 1}}},
        {2, {{kB, kR, 1}, {kG, kB, 1}}},
        {1, {{kB, kG, 1}}},
        {1, {{kG, kB, 1}}},
        {1, {{kR, kG, 1}}},
        {3, {{kR, kB, 1}, {kG, kR, 1}, {kB, kG, 1}}},
        {2, {{kB, kR, 1}, {kG, kR, 1}}},
        {2, {{kG, kB, 1}, {kR, kB, 1}}},
        {2, {{kR, kB, 1}, {kG, kR, 1}}},
        {3, {{kB, kG, 1}, {kR, kB, 1}, {kG, kR, 1}}},
        {3, {{kG, kR, 1}, {kB, kG, 1}, {kR, kB, 1}}},
        {2, {{kG, kB, 2}, {kR, kB, 2}}},
};

template <int T>
zel_uint32 MOXTransformResidual(zel_uint32 w)
{
    zel_uint32 c[3] = {w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF};
    for (int i = 0; i < kMOXQIM6Transforms[T].Count; ++i) {
        const tMOXTransformStep& s = kMOXQIM6Transforms[T].Steps[i];
        c[s.To] = (c[s.To] + zel_uint32(s.Times) * c[s.From]) & 0xFF;
    }
    return (w & 0xFF000000) | (c[2] << 16) | (c[1] << 8) | c[0];
}

// Byte-parallel arithmetic on the four bytes of a word, each modulo 256.
constexpr zel_uint32 kMOXLow7 = 0x7F7F7F7F;
constexpr zel_uint32 kMOXHigh = 0x80808080;

inline zel_uint32 MOXAddBytes(zel_uint32 a, zel_uint32 b)
{
    return ((a & kMOXLow7) + (b & kMOXLow7)) ^ ((a ^ b) & kMOXHigh);
}

inline zel_uint32 MOXSubBytes(zel_uint32 a, zel_uint32 b)
{
    return ((a | kMOXHigh) - (b & kMOXLow7)) ^ ((a ^ ~b) & kMOXHigh);
}

// 0xFF in each byte where a < b: the borrow out of the byte's subtraction.
inline zel_uint32 MOXLessBytes(zel_uint32 a, zel_uint32 b)
{
    const zel_uint32 d = MOXSubBytes(a, b);
    const zel_uint32 borrow = ((~a & b) | (~(a ^ b) & d)) & kMOXHigh;
    return (borrow >> 7) * 0xFF;
}

// (a + b + 1) >> 1 in each byte.
inline zel_uint32 MOXAverageBytes(zel_uint32 a, zel_uint32 b)
{
    return (a | b) - (((a ^ b) >> 1) & kMOXLow7);
}

// The median edge detector in each byte: min(l, u) when ul >= max(l, u),
// max(l, u) when ul <= min(l, u), else l + u - ul.
inline zel_uint32 MOXMedianEdge(zel_uint32 l, zel_uint32 u, zel_uint32 ul)
{
    const zel_uint32 less = MOXLessBytes(l, u);
    const zel_uint32 lo = (l & less) | (u & ~less);
    const zel_uint32 hi = l ^ u ^ lo;
    const zel_uint32 atLeastHi = ~MOXLessBytes(ul, hi);
    const zel_uint32 atMostLo = ~MOXLessBytes(lo, ul);
    const zel_uint32 gradient = MOXSubBytes(MOXAddBytes(l, u), ul);
    return (atLeastHi & lo) | (~atLeastHi & ((atMostLo & hi) | (~atMostLo & gradient)));
}

// Where block b of a row reads its residuals, from the row's residual base:
// pixel k (from the left) at the first word plus step * k.
struct tMOXBlockResiduals
{
    ptrdiff_t First;
    ptrdiff_t Step;
};

inline tMOXBlockResiduals MOXBlockResidualsOf(zel_int block, zel_int blockWidth, zel_int skip,
                                              zel_int oddSkip, bool forward)
{
    const ptrdiff_t w = blockWidth;
    ptrdiff_t first = ptrdiff_t(skip) * block;
    if (block & 1) first += ptrdiff_t(oddSkip) * w;
    if (!forward) first += w - 1;
    return {first, forward ? 1 : -1};
}

} // namespace
} // namespace MOX
