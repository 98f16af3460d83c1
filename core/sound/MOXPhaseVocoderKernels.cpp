// The portable phase-vocoder kernels and the choice between the two sets.
//
// The real DFT of n floats runs a complex FFT of m = n/2 points over the
// pairs (a[2j], a[2j+1]) and splits its result into the spectrum of the real
// sequence. The complex FFT works in place in radix-4 steps of decimation in
// frequency (two radix-2 steps at a time, so the result comes out in
// bit-reversed order, and one radix-2 step ends an odd power of two), then
// the bit-reversal swaps restore the natural order.
//
// Tables (trig): the first nw floats hold e^(i 2 pi k / mt) for k < mt/4,
// mt = 2 nw the complex length they were built for; the next nc floats hold
// cos(2 pi k / (4 nc)) for k < nc. A shorter transform reads them at a
// stride. bitReverse[0] and [1] record nw and nc.

#include "core/sound/MOXPhaseVocoderKernels.h"

#include "pixel/MOXCPU.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace MOX {

namespace {

constexpr float kPi4F = 0.785398185f; // pi/4 as a float
constexpr float k3Pi4F = 2.3561945f;  // 3 pi/4 as a float
constexpr float kInv2PiF = 0.159154937f;

void BuildTwiddles(zel_int32* ip, float* w, zel_uint32 nw)
{
    ip[0] = static_cast<zel_int32>(nw);
    const zel_uint32 mt = 2 * nw;
    for (zel_uint32 k = 0; k < nw / 2; ++k) {
        const double angle = kMOXTwoPi * k / mt;
        w[2 * k] = static_cast<float>(std::cos(angle));
        w[2 * k + 1] = static_cast<float>(std::sin(angle));
    }
}

void BuildCosines(zel_int32* ip, float* c, zel_uint32 nc)
{
    ip[1] = static_cast<zel_int32>(nc);
    for (zel_uint32 k = 0; k < nc; ++k)
        c[k] = static_cast<float>(std::cos(kMOXTwoPi * k / (4.0 * nc)));
}

// Complex (re, im) arithmetic in double for the portable transform.
struct tC
{
    double Re, Im;
};
inline tC Mul(tC a, tC b)
{
    return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
}
inline tC Load(const float* a, zel_uint32 k)
{
    return {a[2 * k], a[2 * k + 1]};
}
inline void Store(float* a, zel_uint32 k, tC v)
{
    a[2 * k] = static_cast<float>(v.Re);
    a[2 * k + 1] = static_cast<float>(v.Im);
}

// Decimation in frequency over m complex values; sign +1 uses e^(+i...).
void ComplexDIF(zel_uint32 m, float* a, const float* w, zel_uint32 mt, int sign)
{
    zel_uint32 len = m;
    for (; len >= 4; len >>= 2) {
        const zel_uint32 q = len / 4, stride = mt / len;
        for (zel_uint32 j = 0; j < q; ++j) {
            const tC w1{w[2 * j * stride], sign * static_cast<double>(w[2 * j * stride + 1])};
            const tC w2 = Mul(w1, w1), w3 = Mul(w2, w1);
            for (zel_uint32 s = 0; s < m; s += len) {
                const zel_uint32 i0 = s + j;
                const tC x0 = Load(a, i0), x1 = Load(a, i0 + q), x2 = Load(a, i0 + 2 * q),
                         x3 = Load(a, i0 + 3 * q);
                const tC t0{x0.Re + x2.Re, x0.Im + x2.Im}, t1{x0.Re - x2.Re, x0.Im - x2.Im};
                const tC t2{x1.Re + x3.Re, x1.Im + x3.Im}, t3{x1.Re - x3.Re, x1.Im - x3.Im};
                // +-i times t3
                const tC it3{-sign * t3.Im, sign * t3.Re};
                Store(a, i0, {t0.Re + t2.Re, t0.Im + t2.Im});
                Store(a, i0 + q, Mul({t0.Re - t2.Re, t0.Im - t2.Im}, w2));
                Store(a, i0 + 2 * q, Mul({t1.Re + it3.Re, t1.Im + it3.Im}, w1));
                Store(a, i0 + 3 * q, Mul({t1.Re - it3.Re, t1.Im - it3.Im}, w3));
            }
        }
    }
    if (len == 2) {
        for (zel_uint32 s = 0; s < m; s += 2) {
            const tC x0 = Load(a, s), x1 = Load(a, s + 1);
            Store(a, s, {x0.Re + x1.Re, x0.Im + x1.Im});
            Store(a, s + 1, {x0.Re - x1.Re, x0.Im - x1.Im});
        }
    }
}

} // namespace

void LumoBitReverse(zel_uint32 m, float* a, zel_int32* ip)
{
    // The k index bits split into h low, 1 or 2 middle and h high bits; a
    // table of the h-bit reversals (at most sqrt(m/2) of them) turns the
    // swap into two lookups.
    zel_uint32 k = 0;
    while ((1u << k) < m)
        ++k;
    const zel_uint32 h = k > 0 ? (k - 1) / 2 : 0, mid = k - 2 * h, side = 1u << h;
    zel_int32* r = ip + 2;
    r[0] = 0;
    for (zel_uint32 i = 1; i < side; ++i)
        r[i] = static_cast<zel_int32>((static_cast<zel_uint32>(r[i >> 1]) >> 1) |
                                      ((i & 1) << (h - 1)));
    static constexpr zel_uint32 kMiddle[2][4] = {{0, 1, 0, 0}, {0, 2, 1, 3}};
    const zel_uint32 high = h + mid;
    for (zel_uint32 hi = 0; hi < side; ++hi)
        for (zel_uint32 md = 0; md < (1u << mid); ++md) {
            const zel_uint32 iBase = (hi << high) | (md << h);
            const zel_uint32 jBase = (kMiddle[mid - 1][md] << h) | static_cast<zel_uint32>(r[hi]);
            for (zel_uint32 lo = 0; lo < side; ++lo) {
                const zel_uint32 i = iBase | lo;
                const zel_uint32 j = jBase | (static_cast<zel_uint32>(r[lo]) << high);
                if (i < j) {
                    // A complex value moves as one 8-byte word.
                    std::uint64_t x, y;
                    std::memcpy(&x, a + 2 * i, 8);
                    std::memcpy(&y, a + 2 * j, 8);
                    std::memcpy(a + 2 * i, &y, 8);
                    std::memcpy(a + 2 * j, &x, 8);
                }
            }
        }
}

void LumoBuildDFTTables(zel_uint32 n, zel_int32* ip, float* w)
{
    if (n > static_cast<zel_uint32>(ip[0]) * 4) BuildTwiddles(ip, w, n / 4);
    if (n > static_cast<zel_uint32>(ip[1]) * 4) BuildCosines(ip, w + ip[0], n / 4);
}

void LumoRealDFT(zel_uint32 n, int direction, float* a, zel_int32* ip, float* w)
{
    LumoBuildDFTTables(n, ip, w);
    const zel_uint32 nw = static_cast<zel_uint32>(ip[0]);
    const float* c = w + nw;
    const zel_uint32 cstride = static_cast<zel_uint32>(ip[1]) * 4 / n;
    const zel_uint32 m = n / 2, q = n / 4;
    if (direction >= 0) {
        ComplexDIF(m, a, w, 2 * nw, 1);
        LumoBitReverse(m, a, ip);
        for (zel_uint32 k = 1; k < m - k; ++k) {
            const tC zk = Load(a, k), zm = Load(a, m - k);
            const tC e{(zk.Re + zm.Re) * 0.5, (zk.Im - zm.Im) * 0.5};
            const tC d{(zk.Re - zm.Re) * 0.5, (zk.Im + zm.Im) * 0.5};
            const tC wd = Mul({c[k * cstride], c[(q - k) * cstride]}, d);
            // X[k] = E - i W D, X[m-k] = conj(E + i W D)
            Store(a, k, {e.Re + wd.Im, e.Im - wd.Re});
            Store(a, m - k, {e.Re - wd.Im, -(e.Im + wd.Re)});
        }
        const double r = a[0], i = a[1];
        a[0] = static_cast<float>(r + i);
        a[1] = static_cast<float>(r - i);
    } else {
        const double r0 = a[0], rn = a[1];
        a[0] = static_cast<float>((r0 + rn) * 0.5);
        a[1] = static_cast<float>((r0 - rn) * 0.5);
        for (zel_uint32 k = 1; k < m - k; ++k) {
            const tC xk = Load(a, k), xm = Load(a, m - k);
            const tC e{(xk.Re + xm.Re) * 0.5, (xk.Im - xm.Im) * 0.5};
            const tC d{(xk.Re - xm.Re) * 0.5, (xk.Im + xm.Im) * 0.5};
            const tC o = Mul({c[k * cstride], -static_cast<double>(c[(q - k) * cstride])}, d);
            // Z[k] = E + i O, Z[m-k] = conj(E - i O)
            Store(a, k, {e.Re - o.Im, e.Im + o.Re});
            Store(a, m - k, {e.Re + o.Im, -(e.Im - o.Re)});
        }
        ComplexDIF(m, a, w, 2 * nw, -1);
        LumoBitReverse(m, a, ip);
    }
}

float LumoApproxAtan2(float y, float x)
{
    const double ay = std::fabs(static_cast<double>(y)) + 1e-10;
    double a;
    if (x < 0)
        a = k3Pi4F - ((x + ay) / (ay - x)) * kPi4F;
    else
        a = kPi4F - ((x - ay) / (ay + x)) * kPi4F;
    if (y < 0) a = -a;
    return static_cast<float>(a);
}

std::pair<float, float> LumoApproxSinCos(float p)
{
    const float t = p * kInv2PiF;
    const float n = t <= 0 ? std::trunc(t - 0.5f) : std::trunc(t + 0.5f);
    const float x = t - n, x2 = x * x;
    const float s =
            (((-0.00460757501f * x2 + 0.0796819776f) * x2 - 0.645963609f) * x2 + 1.57079637f) * x;
    const float c = ((-0.0204391629f * x2 + 0.253608614f) * x2 - 1.23369777f) * x2 + 1.0f;
    const float c2 = c * c - s * s, s2 = 2.0f * s * c;
    const float g = 2.0f - (c2 * c2 + s2 * s2);
    return {(c2 * c2 - s2 * s2) * g, (2.0f * s2 * c2) * g};
}

namespace {

// The difference of the phases unwrapped into [-pi, pi]: k = trunc(d / pi),
// odd k one step further from zero, d - k pi.
float Unwrap(double d)
{
    auto k = static_cast<zel_int64>(d * (1.0 / kMOXPi));
    if (k & 1) k += k > 0 ? 1 : -1;
    return static_cast<float>(d - static_cast<double>(k) * kMOXPi);
}

// The magnitude and the unwrapped phase difference of bin b; P[b] takes the
// new phase.
std::pair<float, float> Analyse(const tLumoSpectralStep& step, const float* A, float* P,
                                zel_uint32 b)
{
    const float re = A[2 * b], im = A[2 * b + 1];
    const auto mag = static_cast<float>(
            std::sqrt(static_cast<double>(re) * re + static_cast<double>(im) * im));
    const float ph = LumoApproxAtan2(im, re);
    const double d = (static_cast<double>(P[b]) - ph) - static_cast<double>(b) * step.HopPhaseStep;
    P[b] = ph;
    return {mag, Unwrap(d)};
}

} // namespace

void LumoProcessChannel(const tLumoSpectralStep& step, float* A, float* S, float* P, float* Q)
{
    const zel_uint32 n = step.WindowSize, bins = n / 2;
    LumoRealDFT(n, 1, A, step.DFTBitReverse, step.DFTTrig);
    A[1] = 0;
    if (step.PitchRatio == 1.0f) {
        for (zel_uint32 b = 0; b < bins; ++b) {
            const auto [mag, d] = Analyse(step, A, P, b);
            Q[b] = static_cast<float>(Q[b] - (d + static_cast<double>(b) * step.HopPhaseStep) *
                                                     step.HopRatio);
            const auto [c, s] = LumoApproxSinCos(Q[b]);
            S[2 * b] = mag * c;
            S[2 * b + 1] = mag * s;
        }
    } else {
        for (zel_uint32 b = 0; b < bins; ++b) {
            const auto [mag, d] = Analyse(step, A, P, b);
            A[2 * b] = mag;
            A[2 * b + 1] = static_cast<float>(
                    (b + static_cast<double>(d) * step.HopPhaseStepInverse) * step.BinWidth);
        }
        const long double inverse = 1.0L / step.PitchRatio;
        for (zel_uint32 b = 0; b < bins; ++b) {
            const long double x = b * inverse;
            const auto whole = static_cast<zel_int64>(x);
            const auto g = static_cast<zel_uint32>(whole);
            const auto f = static_cast<float>(x - static_cast<long double>(whole));
            if (g + 1 < bins) {
                S[2 * b] = A[2 * g] + (A[2 * g + 2] - A[2 * g]) * f;
                S[2 * b + 1] = (A[2 * g + 1] + (A[2 * g + 3] - A[2 * g + 1]) * f) * step.PitchRatio;
            } else if (g < bins) {
                S[2 * b] = A[2 * g];
                S[2 * b + 1] = step.PitchRatio * A[2 * g + 1];
            } else {
                S[2 * b] = S[2 * b + 1] = 0;
            }
        }
        for (zel_uint32 b = 0; b < bins; ++b) {
            const float mag = S[2 * b], freq = S[2 * b + 1];
            const double bin = b;
            Q[b] = static_cast<float>(Q[b] - (bin * step.HopPhaseStep +
                                              (static_cast<double>(step.BinWidthInverse) * freq -
                                               bin) * step.HopPhaseStep) *
                                                     step.HopRatio);
            const auto [c, s] = LumoApproxSinCos(Q[b]);
            S[2 * b] = mag * c;
            S[2 * b + 1] = mag * s;
        }
    }
    S[1] = 0;
    LumoRealDFT(n, -1, S, step.DFTBitReverse, step.DFTTrig);
}

void LumoDeinterleaveWindowed(float* const* dest, const float* src, const float* win,
                              zel_uint32 channels, zel_uint32 start, zel_uint32 n)
{
    if (channels == 1) {
        float* d = dest[0] + start;
        for (zel_uint32 j = 0; j < n; ++j)
            d[j] = src[j] * win[j];
    } else if (channels == 2) {
        float *l = dest[0] + start, *r = dest[1] + start;
        for (zel_uint32 j = 0; j < n; ++j) {
            l[j] = src[2 * j] * win[j];
            r[j] = src[2 * j + 1] * win[j];
        }
    } else {
        for (zel_uint32 j = 0; j < n; ++j)
            for (zel_uint32 c = 0; c < channels; ++c)
                dest[c][start + j] = src[j * channels + c] * win[j];
    }
}

void LumoOverlapAddInterleaved(float* dest, const float* const* src, const float* win,
                               zel_uint32 channels, zel_uint32 start, zel_uint32 n)
{
    if (channels == 1) {
        const float* s = src[0] + start;
        for (zel_uint32 j = 0; j < n; ++j)
            dest[j] += s[j] * win[j];
    } else if (channels == 2) {
        const float *l = src[0] + start, *r = src[1] + start;
        for (zel_uint32 j = 0; j < n; ++j) {
            dest[2 * j] += l[j] * win[j];
            dest[2 * j + 1] += r[j] * win[j];
        }
    } else {
        for (zel_uint32 j = 0; j < n; ++j)
            for (zel_uint32 c = 0; c < channels; ++c)
                dest[j * channels + c] += src[c][start + j] * win[j];
    }
}

const tLumoVocoderKernels& MOXPlanVocoderKernels(zel_uint32 cpuWord)
{
    static const tLumoVocoderKernels portable{"portable", LumoDeinterleaveWindowed,
                                              LumoOverlapAddInterleaved, LumoProcessChannel,
                                              LumoRealDFT};
    constexpr zel_uint32 kNeeds = kMOXCPUMMX | kMOXCPUSSE | kMOXCPUCMOV | kMOXCPUSSE2;
    const tLumoVocoderKernels* simd = MOXVocoderSIMDKernels();
    return simd && (cpuWord & kNeeds) == kNeeds ? *simd : portable;
}

} // namespace MOX
