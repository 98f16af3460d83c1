// The fills of the SSE versions, with the SSE instructions alone (no SSE2):
// the pixel travels as the bits of four floats, which no arithmetic touches.

#include "pixel/x86/MOXFillOrder.h"
#include "pixel/x86/MOXPixelX86.h"

#include <xmmintrin.h>

namespace MOX {

namespace {

__m128 Broadcast(zel_uint32 value)
{
    const zel_uint32 lanes[4] = {value, value, value, value};
    return _mm_loadu_ps(reinterpret_cast<const float*>(lanes));
}

// Rows from kLongFill pixels on, out of line as in MOXFillOrder.h.
[[gnu::noinline]] void FillLong(zel_uint32* dest, zel_int len, zel_uint32 value)
{
    const __m128 v = Broadcast(value);
    const auto vector = [v](zel_uint32* p) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); };
    const auto stream = [v](zel_uint32* block) {
        float* p = reinterpret_cast<float*>(block);
        for (int k = 0; k < 16; k += 4)
            _mm_stream_ps(p + k, v);
    };
    if (MOXFillStreaming<4>(dest, len, vector, stream)) return;
    if (MOXFillString(dest, len, value)) return;
    MOXFillInVectors<4>(
            dest, len, [value](zel_uint32) { return value; }, vector);
}

} // namespace

void MOXFillARGB_sse(zel_uint32* dest, zel_int len, zel_uint32 value)
{
    if (len >= kLongFill) {
        FillLong(dest, len, value);
        return;
    }
    const __m128 v = Broadcast(value);
    MOXFillInVectors<4>(
            dest, len, [value](zel_uint32) { return value; },
            [v](zel_uint32* p) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); });
}

void MOXFillARGB_NC_sse(zel_uint32* dest, zel_int len, zel_uint32 value)
{
    const __m128 v = Broadcast(value);
    MOXFillInBlocks(
            dest, len, [value](zel_uint32) { return value; },
            [v](zel_uint32* block) {
                float* p = reinterpret_cast<float*>(block);
                _mm_stream_ps(p, v);
                _mm_stream_ps(p + 4, v);
                _mm_stream_ps(p + 8, v);
                _mm_stream_ps(p + 12, v);
            });
    // The streamed stores become visible in order with the ones that follow.
    _mm_sfence();
}

} // namespace MOX
