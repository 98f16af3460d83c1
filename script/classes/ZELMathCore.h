// The engine-independent core of the script class `Math`: the rules of
// `round`, `max` and `min`, the constants, and the generator of `random`.
//
// `random` draws from a 64-bit linear congruential generator whose state
// belongs to the calling thread: state = state * 0x0000015A00004E35 + 1
// (mod 2^64); r = the high 32 bits with the top bit cleared; the result is r
// times the 64-bit-mantissa constant just below 1/2147483647, rounded to 64
// significant bits and then to a double (so r = 2147483647 gives exactly
// 1.0). The rounding is done in integers, so the result does not depend on
// the precision the x87 unit happens to be set to. The same state serves the
// run time's 15-bit generator step (`ZELRand15`), which other parts of the
// engine use for their own pseudo-random words, so that `random`'s sequence
// is shared with them as it always was.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <string_view>

namespace ZEL {

// ----- random

// The state a seed gives: low word seed * 0x015A4E35 + 1, high word 0 (the
// seeding spends one 15-bit step).
zel_uint64 ZELMathRandomStateOfSeed(zel_uint32 seed);
// Seeds the calling thread's generator (the class object does so with the
// current time in seconds when it is created).
void ZELSeedMathRandom(zel_uint32 seed);
zel_uint64 ZELGetMathRandomState();
void ZELSetMathRandomState(zel_uint64 state);
// `random()`: advances the calling thread's state; from 0 to 1, both included.
zel_real ZELMathRandom();
// One step of a given state and its result.
zel_real ZELMathRandomStep(zel_uint64& state);
// r (0 to 2147483647) scaled as `random` does.
zel_real ZELMathRandomScale(zel_uint32 r);
// The run time's 15-bit generator: the low word steps as in seeding and the
// result is its bits 16 to 30.
zel_int ZELRand15();

// ----- functions whose rules are the engine's own

// floor(x + 0.5) with the sum rounded to double first: -0.5 gives 0, -1.5
// gives -1, 0.49999999999999994 gives 1.
zel_real ZELMathRound(zel_real x);

// `max` and `min` over arguments fed one at a time: Add answers false at the
// first NaN, whose result is the quiet NaN 0x7FF8000000000000 (later
// arguments are then not converted at all). +0.0 beats -0.0 for `max`, -0.0
// beats +0.0 for `min`. With no argument `max` is -infinity and `min`
// +infinity.
class tZELMathExtremum
{
public:
    enum tKind
    {
        Max,
        Min
    };
    explicit tZELMathExtremum(tKind kind);
    [[nodiscard]] bool Add(zel_real value);
    zel_real GetResult() const { return Best; }

private:
    tKind Kind;
    zel_real Best;
};

// ----- constants (read-only static properties)

struct tZELMathConstant
{
    std::u16string_view Name;
    zel_real Value;
};

inline constexpr tZELMathConstant ZELMathConstants[] = {
        {u"E", 2.718281828459045},        {u"LOG2E", 1.4426950408889634},
        {u"LOG10E", 0.4342944819032518},  {u"LN10", 2.302585092994046},
        {u"LN2", 0.6931471805599453},     {u"PI", 3.141592653589793},
        {u"SQRT1_2", 0.7071067811865476}, {u"SQRT2", 1.4142135623730951},
};

} // namespace ZEL
