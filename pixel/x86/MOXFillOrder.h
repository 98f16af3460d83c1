// How the processor versions of the fills visit a row. Internal linkage: see
// MOXAlphaBlendKernels.h.

#pragma once

#include "pixel/MOXFill.h"
#include "pixel/MOXPixelTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace MOX {
namespace {

// Single pixels until the destination address is a multiple of 64, then
// 64-byte blocks (16 pixels, aligned) while more than 15 pixels remain, then
// single pixels. A destination that is not 4-byte aligned never reaches a
// boundary and is filled pixel by pixel. The streaming fill keeps this order:
// its stores must be aligned.
template <class tSingle, class tBlock>
void MOXFillInBlocks(zel_uint32* dest, zel_int len, const tSingle& single, const tBlock& block)
{
    for (; len > 0 && (reinterpret_cast<std::uintptr_t>(dest) & 63) != 0; --len, ++dest)
        *dest = single(*dest);
    for (; len > 15; len -= 16, dest += 16)
        block(dest);
    for (; len > 0; --len, ++dest)
        *dest = single(*dest);
}

// The fills that write through the cache give the same bytes in fewer
// stores: vectors of N pixels from both ends of the row, overlapping in the
// middle where the row is not a multiple of N, which is harmless because
// writing a pixel again gives it the same value (each fill is idempotent).
// Rows of up to sixteen vectors take no loop: two, four, eight or sixteen
// vectors, half from each end. Longer rows take eight vectors at the start,
// then eight a pass from an aligned address on, then eight ending at the
// row's end. Rows shorter than a vector go pixel by pixel.
template <int N, class tSingle, class tVector>
inline void MOXFillInVectors(zel_uint32* dest, zel_int len, const tSingle& single,
                             const tVector& vector)
{
    if (len < N) {
        for (; len > 0; --len, ++dest)
            *dest = single(*dest);
        return;
    }
    zel_uint32* const end = dest + len;
    // k vectors from p on.
    const auto run = [&vector](zel_uint32* p, int k) {
        for (int i = 0; i < k; ++i)
            vector(p + i * N);
    };
    if (len <= 2 * N) {
        run(dest, 1);
        run(end - N, 1);
        return;
    }
    if (len <= 4 * N) {
        run(dest, 2);
        run(end - 2 * N, 2);
        return;
    }
    if (len <= 8 * N) {
        run(dest, 4);
        run(end - 4 * N, 4);
        return;
    }
    run(dest, 8);
    if (len > 16 * N) {
        // The last N * 4-byte boundary within the vectors written (an
        // address that is not a whole number of pixels from one goes on
        // where they end).
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(dest + 8 * N);
        zel_uint32* p =
                (address & 3) == 0 ? dest + 8 * N - (address & (N * 4 - 1)) / 4 : dest + 8 * N;
        for (; end - p > 8 * N; p += 8 * N)
            run(p, 8);
    }
    run(end - 8 * N, 8);
}

// Rows of 1 to 7 pixels, each written once or twice: two 16-byte stores from
// both ends for 4 or more, two 8-byte ones for 2 or 3.
inline void MOXFillShort(zel_uint32* dest, zel_int len, zel_uint32 value)
{
    zel_uint32* const end = dest + len;
    if (len >= 4) {
        const __m128i v = _mm_set1_epi32(static_cast<int>(value));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 4), v);
    } else if (len >= 2) {
        const zel_uint64 pair = value | (zel_uint64(value) << 32);
        std::memcpy(dest, &pair, 8);
        std::memcpy(end - 2, &pair, 8);
    } else if (len == 1) {
        *dest = value;
    }
}

// A fill of MOXLargeFillPixels() pixels or more would push everything else
// out of the cache and be pushed out itself before it is read: it streams
// past the cache in aligned 64-byte blocks (stream(p) writes one), with
// vectors through the cache for the ends. The streamed stores are ordered
// before the ones that follow. Returns false, having done nothing, for a
// shorter fill (rows of a bitmap never ask for the length) or a destination
// that is not 4-byte aligned.
template <int N, class tVector, class tStream>
bool MOXFillStreaming(zel_uint32* dest, zel_int len, const tVector& vector, const tStream& stream)
{
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(dest);
    if (len < 1024 || len < MOXLargeFillPixels() || (address & 3) != 0) return false;
    zel_uint32* const end = dest + len;
    zel_uint32* p = dest + ((0 - address) & 63) / 4;
    for (zel_uint32* q = dest; q < p; q += N)
        vector(q);
    for (; end - p >= 16; p += 16)
        stream(p);
    _mm_sfence();
    for (; end - p >= N; p += N)
        vector(p);
    if (p < end) vector(end - N);
    return true;
}

// Fills of a few kilobytes and more, short of the streamed ones, through the
// processor's string store: its microcode writes whole cache lines at the
// widest width the processor has, which 16-byte vectors cannot reach.
// Returns false, having done nothing, for a shorter fill or a destination
// that is not 4-byte aligned.
inline bool MOXFillString(zel_uint32* dest, zel_int len, zel_uint32 value)
{
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(dest);
    if (len < 1024 || (address & 3) != 0) return false;
#if defined(__x86_64__)
    if ((address & 4) != 0) {
        *dest++ = value;
        --len;
    }
    if ((len & 1) != 0) dest[len - 1] = value;
    void* p = dest;
    std::size_t words = std::size_t(len) / 2;
    const zel_uint64 pair = value | (zel_uint64(value) << 32);
    asm volatile("rep stosq" : "+D"(p), "+c"(words) : "a"(pair) : "memory");
#else
    void* p = dest;
    std::size_t words = std::size_t(len);
    asm volatile("rep stosl" : "+D"(p), "+c"(words) : "a"(value) : "memory");
#endif
    return true;
}

// Rows from kLongFill pixels on: the streamed fill, then with kString the
// string store (the 32-byte vectors keep up with it, the 16-byte ones do
// not), else vectors. Out of line, so that the short rows' path stays a leaf
// that saves no register.
constexpr zel_int kLongFill = 1024;

template <class V, bool kString>
[[gnu::noinline]] void MOXFillARGBLong(zel_uint32* dest, zel_int len, zel_uint32 value)
{
    const auto v = V::Set32(value);
    const auto vector = [v](zel_uint32* p) { V::Store(p, v); };
    const auto stream = [v](zel_uint32* p) {
        for (int k = 0; k < 16; k += V::kPixels)
            V::Stream(p + k, v);
    };
    if (MOXFillStreaming<V::kPixels>(dest, len, vector, stream)) return;
    if (kString && MOXFillString(dest, len, value)) return;
    MOXFillInVectors<V::kPixels>(
            dest, len, [value](zel_uint32) { return value; }, vector);
}

// The fills of the MMX versions for a vector type V (MOXVectorSSE2.h,
// MOXVectorAVX2.h); with kString, long rows through MOXFillString.
template <class V, bool kString = false>
inline void MOXFillARGBVectors(zel_uint32* dest, zel_int len, zel_uint32 value)
{
    if (len < V::kPixels) {
        MOXFillShort(dest, len, value);
        return;
    }
    if (len >= kLongFill) {
        MOXFillARGBLong<V, kString>(dest, len, value);
        return;
    }
    const auto v = V::Set32(value);
    MOXFillInVectors<V::kPixels>(
            dest, len, [value](zel_uint32) { return value; },
            [v](zel_uint32* p) { V::Store(p, v); });
}

template <class V>
void MOXFillColorVectors(zel_uint32* dest, zel_int len, zel_uint32 color)
{
    const zel_uint32 c = color & 0x00FFFFFF;
    const auto vc = V::Set32(c), alpha = V::Set32(0xFF000000);
    MOXFillInVectors<V::kPixels>(
            dest, len, [c](zel_uint32 d) { return (d & 0xFF000000) | c; },
            [vc, alpha](zel_uint32* p) { V::Store(p, V::Or(V::And(V::Load(p), alpha), vc)); });
}

} // namespace
} // namespace MOX
