#include "pixel/MOXBoxBlur.h"

#include "pixel/MOXPixelTables.h"

namespace MOX {

namespace {

// The four counts a pixel adds to a sum entry, blue first: its channels, or
// for the _d forms its colours weighted by its raised alpha and its alpha.
template <bool kWeighted>
void Counts(zel_uint32 p, zel_uint32 counts[4])
{
    const zel_uint32 a = p >> 24;
    const zel_uint32 weight = a + (a >> 7);
    for (int k = 0; k < 3; ++k) {
        const zel_uint32 c = (p >> (8 * k)) & 0xFF;
        counts[k] = kWeighted ? (c * weight) >> 8 : c;
    }
    counts[3] = a;
}

template <bool kWeighted, class T>
void AddSubVertSum(T* sums, const zel_uint32* entering, const zel_uint32* leaving, zel_int len)
{
    for (zel_int i = 0; i < len; ++i) {
        zel_uint32 in[4], out[4];
        Counts<kWeighted>(entering[i], in);
        Counts<kWeighted>(leaving[i], out);
        T* sum = sums + 4 * i;
        for (int k = 0; k < 4; ++k)
            sum[k] = static_cast<T>(sum[k] + in[k] - out[k]);
    }
}

// The 16-bit mean: the window sum times the truncated reciprocal of n. The
// product stays below 2^32 for every n and every 16-bit sum.
struct tReciprocalMean
{
    zel_uint32 R, H;
    explicit tReciprocalMean(zel_int n) : R(65536 / zel_uint32(n)), H(zel_uint32(n) >> 1) {}
    zel_uint32 operator()(zel_uint32 w) const { return ((w + H) * R) >> 16; }
};

// The 32-bit mean: an exact division, half up. A division per channel would
// double the cost of a pixel, so it is the multiplication by a 33-bit
// reciprocal (M + 2^32) that gives the exact quotient of every 32-bit
// dividend: q = (t + ((x - t) >> S1)) >> S2 with t = (M x) >> 32.
struct tExactMean
{
    zel_uint32 H, M;
    int S1 = 0, S2 = 0;
    explicit tExactMean(zel_int n) : H(zel_uint32(n) >> 1)
    {
        const zel_uint64 d = zel_uint32(n);
        int l = 0; // ceil(log2 n)
        while ((zel_uint64(1) << l) < d)
            ++l;
        M = zel_uint32((((zel_uint64(1) << l) - d) << 32) / d + 1);
        S1 = l < 1 ? l : 1;
        S2 = l > 1 ? l - 1 : 0;
    }
    zel_uint32 operator()(zel_uint32 w) const
    {
        const zel_uint32 x = w + H;
        const zel_uint32 t = zel_uint32((zel_uint64(M) * x) >> 32);
        return (t + ((x - t) >> S1)) >> S2;
    }
};

template <bool kWeighted, class T, class tMean>
void WindowAverage(zel_uint32* dest, T* sum, const T* entering, const T* leaving, zel_int len,
                   const tMean& mean)
{
    if (len <= 0) return;
    T w[4] = {sum[0], sum[1], sum[2], sum[3]};
    for (zel_int i = 0; i < len; ++i) {
        zel_uint32 m[4];
        for (int k = 0; k < 4; ++k)
            m[k] = mean(w[k]) & 0xFF;
        if constexpr (kWeighted) {
            const zel_uint8* div = MOXDivisionTable[m[3]];
            for (int k = 0; k < 3; ++k)
                m[k] = div[m[k]];
        }
        dest[i] = m[0] | (m[1] << 8) | (m[2] << 16) | (m[3] << 24);
        for (int k = 0; k < 4; ++k)
            w[k] = static_cast<T>(w[k] + entering[4 * i + k] - leaving[4 * i + k]);
    }
    for (int k = 0; k < 4; ++k)
        sum[k] = w[k];
}

} // namespace

void MOXAddSubVertSum16_portable(zel_uint16* sums, const zel_uint32* entering,
                                 const zel_uint32* leaving, zel_int len)
{
    AddSubVertSum<false>(sums, entering, leaving, len);
}

void MOXAddSubVertSum16_d_portable(zel_uint16* sums, const zel_uint32* entering,
                                   const zel_uint32* leaving, zel_int len)
{
    AddSubVertSum<true>(sums, entering, leaving, len);
}

void MOXAddSubVertSum32_portable(zel_uint32* sums, const zel_uint32* entering,
                                 const zel_uint32* leaving, zel_int len)
{
    AddSubVertSum<false>(sums, entering, leaving, len);
}

void MOXAddSubVertSum32_d_portable(zel_uint32* sums, const zel_uint32* entering,
                                   const zel_uint32* leaving, zel_int len)
{
    AddSubVertSum<true>(sums, entering, leaving, len);
}

void MOXDoBoxBlurAvg16_portable(zel_uint32* dest, zel_uint16* sum, const zel_uint16* entering,
                                const zel_uint16* leaving, zel_int n, zel_int len)
{
    WindowAverage<false>(dest, sum, entering, leaving, len, tReciprocalMean(n));
}

void MOXDoBoxBlurAvg16_d_portable(zel_uint32* dest, zel_uint16* sum, const zel_uint16* entering,
                                  const zel_uint16* leaving, zel_int n, zel_int len)
{
    WindowAverage<true>(dest, sum, entering, leaving, len, tReciprocalMean(n));
}

void MOXDoBoxBlurAvg32_portable(zel_uint32* dest, zel_uint32* sum, const zel_uint32* entering,
                                const zel_uint32* leaving, zel_int n, zel_int len)
{
    WindowAverage<false>(dest, sum, entering, leaving, len, tExactMean(n));
}

void MOXDoBoxBlurAvg32_d_portable(zel_uint32* dest, zel_uint32* sum, const zel_uint32* entering,
                                  const zel_uint32* leaving, zel_int n, zel_int len)
{
    WindowAverage<true>(dest, sum, entering, leaving, len, tExactMean(n));
}

} // namespace MOX
