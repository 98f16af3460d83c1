// MT19937 for the script class `RandomGenerator`, and the generator core
// its instances hold.
//
// The generator follows the reference algorithms: seeding from a number or
// from an array of words, regeneration of all 624 state words, tempering.
// `left` counts the outputs before the next regeneration and `next` is the
// index of the word the next output tempers: seeding leaves left 1 and next 0
// (the first output regenerates), regeneration left 624 and next 0.
//
// Saved state (the dictionary of `serialize`): "state" is 4992 characters,
// the 624 words in order as 8 lower-case hexadecimal digits each, most
// significant first; "left" and "next" are integers. Restoring accepts
// either case, and only a state that `serialize` can produce (1 <= left <=
// 624, 0 <= next <= 624, left + next <= 625), so that a damaged or forged
// save can never make an output read outside the state. Every rejection is
// the message `ZELNotReconstructiveRandomizeData`, and the generator in use
// stays as it was.

#pragma once

#include "script/runtime/ZELString.h"

#include <array>
#include <memory>
#include <string_view>

namespace ZEL {

inline constexpr int ZELMersenneTwisterWords = 624;
inline constexpr int ZELMersenneTwisterStateTextLength = ZELMersenneTwisterWords * 8;

struct tZELMersenneTwisterData
{
    zel_int32 Left = 1;
    zel_uint32 Next = 0;
    std::array<zel_uint32, ZELMersenneTwisterWords> State{};
};

class tZELMersenneTwister : public tZELMersenneTwisterData
{
public:
    explicit tZELMersenneTwister(zel_uint32 seed) { SeedWithNumber(seed); }
    tZELMersenneTwister(const zel_uint32* key, size_t length) { SeedWithArray(key, length); }
    explicit tZELMersenneTwister(const tZELMersenneTwisterData& data)
        : tZELMersenneTwisterData(data)
    {}

    void SeedWithNumber(zel_uint32 seed);
    void SeedWithArray(const zel_uint32* key, size_t length);

    // One output.
    zel_uint32 Next32();
    // From 0 up to but excluding 1, of 52 bits: the low 32 mantissa bits from
    // the first output, the high 20 from the low bits of the second.
    zel_real NextReal();
    // First output the low word, second the high word; `Next63` clears bit 63.
    zel_uint64 Next64();
    zel_uint64 Next63() { return Next64() & 0x7FFFFFFFFFFFFFFFull; }

private:
    void Regenerate();
};

// The "state" text of a generator.
tZELString ZELMersenneTwisterStateText(const tZELMersenneTwisterData& data);
// A saved state read back; false when it is no state `serialize` could have
// written.
[[nodiscard]] bool ZELReadMersenneTwisterState(std::u16string_view stateText, zel_int64 left,
                                               zel_int64 next, tZELMersenneTwisterData& data);

// The native part of a `RandomGenerator` instance: a generator, or none
// before the first seeding (outputs are then 0).
class tZELRandomGeneratorCore
{
public:
    // `randomize()` with 32 bytes of the random-bits hook (two calls):
    // word i is byte i repeated in all four bytes.
    void SeedWithRandomBits(const std::array<zel_uint8, 32>& bits);
    // `randomize()` when the hook is not set: the current time in seconds.
    void SeedWithTime();
    // `randomize(number)`: the array of its low and high 32 bits (void is 0).
    void SeedWithInteger(zel_int64 seed);
    // `randomize(dictionary)`: false for a state that cannot be restored
    // (`ZELNotReconstructiveRandomizeData`), keeping the generator.
    [[nodiscard]] bool Restore(std::u16string_view stateText, zel_int64 left, zel_int64 next);

    bool HasGenerator() const { return static_cast<bool>(Generator); }
    // `random`, `random32`, `random63`, `random64` (the last as a signed
    // integer by the caller).
    zel_real Random();
    zel_uint32 Random32();
    zel_uint64 Random63();
    zel_uint64 Random64();

    // `serialize`: the three members; false without a generator.
    [[nodiscard]] bool Serialize(tZELString& stateText, zel_int32& left, zel_int32& next) const;

private:
    std::unique_ptr<tZELMersenneTwister> Generator;
};

} // namespace ZEL
