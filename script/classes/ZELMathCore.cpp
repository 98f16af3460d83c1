#include "script/classes/ZELMathCore.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace ZEL {

namespace {

constexpr zel_uint64 Multiplier = 0x0000015A00004E35ull;
constexpr zel_uint32 SeedMultiplier = 0x015A4E35u;
// The 64-bit mantissa of the constant just below 1/2147483647, whose value
// is Scale * 2^-94.
constexpr zel_uint64 Scale = 0x8000000100000002ull;

// The state of the seed 0 until the class seeds it.
thread_local zel_uint64 RandomState = 1;

// A 128-bit unsigned number as two halves.
struct tWide
{
    zel_uint64 Hi;
    zel_uint64 Lo;
};

int BitLength(tWide v)
{
    return v.Hi ? 64 + std::bit_width(v.Hi) : std::bit_width(v.Lo);
}

// v shifted right by 1 to 64 bits, rounded to nearest with ties to even.
// The result fits 64 bits whenever v has at most 64 + shift bits; a carry
// out of the rounding is reported through `carried` instead.
zel_uint64 ShiftRounded(tWide v, int shift, bool& carried)
{
    const zel_uint64 kept =
            shift == 64 ? v.Hi : (v.Lo >> shift) | (shift ? v.Hi << (64 - shift) : 0);
    const zel_uint64 lost = shift == 64 ? v.Lo : v.Lo << (64 - shift);
    const zel_uint64 half = zel_uint64(1) << 63;
    const bool up = lost > half || (lost == half && (kept & 1));
    carried = up && kept == std::numeric_limits<zel_uint64>::max();
    return kept + (up ? 1 : 0);
}

// m (exactly `bits` significant bits) rounded to 53 bits, times 2^exponent.
zel_real ToDouble(zel_uint64 m, int bits, int exponent)
{
    if (bits > 53) {
        bool carried = false;
        m = ShiftRounded({0, m}, bits - 53, carried);
        exponent += bits - 53;
    }
    return std::ldexp(static_cast<zel_real>(m), exponent);
}

} // namespace

zel_uint64 ZELMathRandomStateOfSeed(zel_uint32 seed)
{
    return zel_uint32(seed * SeedMultiplier + 1);
}

void ZELSeedMathRandom(zel_uint32 seed)
{
    RandomState = ZELMathRandomStateOfSeed(seed);
}

zel_uint64 ZELGetMathRandomState()
{
    return RandomState;
}

void ZELSetMathRandomState(zel_uint64 state)
{
    RandomState = state;
}

zel_real ZELMathRandomScale(zel_uint32 r)
{
    if (r == 0) return 0.0;
    // r * Scale, up to 95 bits, as an extended-precision product would hold
    // it (64 significant bits), then as a double.
    const zel_uint64 high = zel_uint64(r) * (Scale >> 32);
    const zel_uint64 low = zel_uint64(r) * (Scale & 0xFFFFFFFFu);
    tWide product{high >> 32, (high << 32) + low};
    if (product.Lo < low) ++product.Hi;
    const int bits = BitLength(product);
    if (bits <= 64) return ToDouble(product.Lo, bits, -94);
    bool carried = false;
    const zel_uint64 extended = ShiftRounded(product, bits - 64, carried);
    if (carried) return ToDouble(zel_uint64(1) << 63, 64, bits - 64 + 1 - 94);
    return ToDouble(extended, 64, bits - 64 - 94);
}

zel_real ZELMathRandomStep(zel_uint64& state)
{
    state = state * Multiplier + 1;
    return ZELMathRandomScale(static_cast<zel_uint32>(state >> 32) & 0x7FFFFFFFu);
}

zel_real ZELMathRandom()
{
    return ZELMathRandomStep(RandomState);
}

zel_int ZELRand15()
{
    const zel_uint32 low = static_cast<zel_uint32>(RandomState) * SeedMultiplier + 1;
    RandomState = (RandomState & 0xFFFFFFFF00000000ull) | low;
    return static_cast<zel_int>((low >> 16) & 0x7FFF);
}

zel_real ZELMathRound(zel_real x)
{
    // The x87 unit of the 32-bit build would keep the sum in extended
    // precision; the store rounds it to double as the rule wants.
    volatile zel_real sum = x + 0.5;
    return std::floor(sum);
}

tZELMathExtremum::tZELMathExtremum(tKind kind)
    : Kind(kind), Best(kind == Max ? -std::numeric_limits<zel_real>::infinity()
                                   : std::numeric_limits<zel_real>::infinity())
{}

bool tZELMathExtremum::Add(zel_real value)
{
    if (std::isnan(value)) {
        const zel_uint64 quietNaN = 0x7FF8000000000000ull;
        std::memcpy(&Best, &quietNaN, sizeof Best);
        return false;
    }
    if (Kind == Max) {
        if (value == 0.0 && !std::signbit(value)) {
            if (std::signbit(Best)) Best = value;
        } else if (Best < value) {
            Best = value;
        }
    } else {
        if (value == 0.0 && std::signbit(value)) {
            if (!std::signbit(Best)) Best = value;
        } else if (value < Best) {
            Best = value;
        }
    }
    return true;
}

} // namespace ZEL
