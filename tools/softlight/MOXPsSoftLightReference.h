// The soft-light table as its definition computes it: entry [s][d] =
// floor(255 x^e) with x = d / 255, e = 128 / s for s >= 128 and 2 (1 - s /
// 255) below, in the x87 unit's extended precision: the factor 1/255 is the
// extended value nearest to it, x and s / 255 are formed in extended
// precision, x and e are rounded to double, the power is repeated
// multiplication for the whole exponents 2 and 1 and logarithm and
// exponential otherwise, and the product with 255 is extended again.
//
// Only where long double is that extended format (x86 outside Windows
// compilers) does this give the table; the library embeds its result
// (MOXPsSoftLightTable.inc, written by tools/softlight/main.cpp).

#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace MOXSoftLight {

// Whether this compiler's long double is the 64-bit-significand format.
inline constexpr bool kExtended = LDBL_MANT_DIG == 64;

inline std::uint8_t Entry(int s, int d)
{
    const long double k = 1.0L / 255;
    const double x = static_cast<double>(d * k);
    const double e =
            s >= 128 ? static_cast<double>(128.0L / s) : static_cast<double>(2 * (1.0L - s * k));
    long double p;
    if (e == 2)
        p = static_cast<long double>(x) * x;
    else if (e == 1)
        p = x;
    else if (x == 0)
        p = 0;
    else
        p = std::exp2(static_cast<long double>(e) * std::log2(static_cast<long double>(x)));
    const long double v = 255 * p;
    return static_cast<std::uint8_t>(v >= 255 ? 255 : static_cast<int>(v));
}

} // namespace MOXSoftLight
