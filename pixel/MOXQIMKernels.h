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

template <bool Bounded>
struct tMOXBitReader
{
    const zel_uint8* Data;
    size_t Size; // bytes; not used unbounded
    size_t Byte = 0;
    unsigned Bit = 0; // 0-7

    // The 32 bits from the current position on, the first in bit 0; the top
    // Bit bits are zero.
    zel_uint32 Peek() const
    {
        if (!Bounded || Byte + 4 <= Size) return MOXLoadLE32(Data + Byte) >> Bit;
        zel_uint32 w = 0;
        for (size_t i = Byte; i < Size; ++i)
            w |= zel_uint32(Data[i]) << (8 * (i - Byte));
        return w >> Bit;
    }
    void Skip(unsigned bits)
    {
        Bit += bits;
        Byte += Bit >> 3;
        Bit &= 7;
    }
    size_t Position() const { return Byte * 8 + Bit; }
    // Whether the bits taken so far go past the stream's end.
    bool Overrun() const { return Bounded && Position() > Size * 8; }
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
    static zel_uint32 Mask(unsigned n) { return MOXQIM6LowBitMasks[n]; }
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
    const unsigned first = 32 - in.Bit;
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
    const unsigned available = 32 - in.Bit;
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

// Whole words: the residual in byte 0, zero in bytes 1-3 (ForFirst).
struct tMOXWordStore
{
    zel_int8* Band;
    void Value(size_t j, zel_uint32 v) const
    {
        zel_int8* p = Band + 4 * j;
        p[0] = static_cast<zel_int8>(v);
        p[1] = p[2] = p[3] = 0;
    }
    void Zeros(size_t j, size_t n) const { std::memset(Band + 4 * j, 0, 4 * n); }
};

// One byte a word (a channel of the band buffer).
struct tMOXByteStore
{
    zel_int8* Channel;
    void Value(size_t j, zel_uint32 v) const { Channel[4 * j] = static_cast<zel_int8>(v); }
    void Zeros(size_t j, size_t n) const
    {
        for (size_t i = 0; i < n; ++i)
            Channel[4 * (j + i)] = 0;
    }
};

struct tMOXNoPrefetch
{
    static void Ahead(const zel_uint8*, size_t) {}
};

// ---- The decoder ------------------------------------------------------------------------

template <class tScan, class tPrefetch, bool Bounded, class tStore>
tMOXQIMStatus MOXDecodeGolomb(const tStore& store, zel_int count, const zel_uint8* stream,
                              size_t size)
{
    if (count <= 0) return tMOXQIMStatus::Ok;
    if (Bounded && size == 0) return tMOXQIMStatus::Truncated;
    tMOXBitReader<Bounded> in{stream, size};
    bool nonZero = (in.Peek() & 1) != 0;
    in.Skip(1);
    const size_t total = static_cast<size_t>(count);
    size_t j = 0;
    zel_uint32 a = 0;
    int n = 3;
    while (j < total) {
        tPrefetch::Ahead(stream, in.Byte);
        const size_t start = in.Position();
        const int z = MOXZerosThenOne<tScan>(in);
        if (z < 0) {
            // 32 zero bits: no run is that long. Where they pass the end, the
            // stream was cut short.
            if (Bounded && start + 32 > size * 8) return tMOXQIMStatus::Truncated;
            return tMOXQIMStatus::Corrupt;
        }
        size_t length = (size_t(1) << z) + MOXReadBits<tScan>(in, static_cast<unsigned>(z));
        if (in.Overrun()) return tMOXQIMStatus::Truncated;
        if (length > total - j) {
            if (Bounded) return tMOXQIMStatus::Corrupt;
            length = total - j;
        }
        if (!nonZero) {
            store.Zeros(j, length);
            j += length;
        } else {
            for (const size_t end = j + length; j < end; ++j) {
                tPrefetch::Ahead(stream, in.Byte);
                const unsigned k = MOXQIM6GolombKTable[a][n];
                const zel_uint32 window = in.Peek();
                zel_uint32 q;
                if (window == 0) {
                    if (Bounded && in.Byte + 5 > size) return tMOXQIMStatus::Truncated;
                    q = stream[in.Byte + 4];
                    in.Byte += 5;
                    in.Bit = 0;
                } else {
                    q = tScan::FirstOne(window);
                    in.Skip(q + 1);
                }
                const zel_uint32 m = (q << k) | MOXReadBits<tScan>(in, k);
                if (in.Overrun()) return tMOXQIMStatus::Truncated;
                store.Value(j, (m & 1) ? (m >> 1) + 1 : ~(m >> 1));
                a += m >> 1;
                if (a > 1023) a = 1023;
                if (--n < 0) {
                    a >>= 1;
                    n = 3;
                }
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
