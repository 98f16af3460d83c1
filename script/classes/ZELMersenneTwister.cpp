/*
 * Generates pseudo-random numbers with the Mersenne Twister, and saves and restores its position.
 * Seeding fills State and leaves it due for regeneration; Next32 then hands out one tempered word
 * per call, and NextReal and Next64 each combine two. The core class at the end holds the current
 * generator, puts a new one in its place on each seeding or successful restore, and answers 0
 * while it has none. The state text is complete only together with Left and Next.
 */
#include "script/classes/ZELMersenneTwister.h"

#include "script/classes/ZELLocalTime.h"

#include <algorithm>
#include <cstring>

namespace ZEL {

namespace {

constexpr int kWords = ZELMersenneTwisterWords;
constexpr int M = 397;
constexpr zel_uint32 MatrixA = 0x9908B0DFu;
constexpr zel_uint32 UpperMask = 0x80000000u;
constexpr zel_uint32 LowerMask = 0x7FFFFFFFu;

// Joins the top bit of u to the low 31 bits of v, shifts right by one and applies MatrixA if the
// bit shifted out was 1. Mix(0x80000000, 1) forms 0x80000001 and gives 0x40000000 ^ 0x9908B0DF =
// 0xD908B0DF.
zel_uint32 Mix(zel_uint32 u, zel_uint32 v)
{
    const zel_uint32 y = (u & UpperMask) | (v & LowerMask);
    return (y >> 1) ^ ((y & 1u) ? MatrixA : 0u);
}

int HexDigit(zel_char c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

} // namespace

void tZELMersenneTwister::SeedWithNumber(zel_uint32 seed)
{
    State[0] = seed;
    for (int i = 1; i < kWords; ++i)
        State[i] = 1812433253u * (State[i - 1] ^ (State[i - 1] >> 30)) + zel_uint32(i);
    // Next32 decrements Left before testing it, so 1 makes the very next draw regenerate; the
    // seeded words are never handed out themselves.
    Left = 1;
    Next = 0;
}

void tZELMersenneTwister::SeedWithArray(const zel_uint32* key, size_t length)
{
    static constexpr zel_uint32 Zero = 0;
    // An empty key counts as the single word 0, since the loop below reads key[0] in any case.
    if (length == 0) {
        key = &Zero;
        length = 1;
    }
    SeedWithNumber(19650218u);
    size_t i = 1;
    size_t j = 0;
    // The longer of the two lengths sets the number of rounds, so a key longer than the state is
    // still used to its end and a shorter one repeats.
    for (size_t k = std::max<size_t>(kWords, length); k; --k) {
        State[i] = (State[i] ^ ((State[i - 1] ^ (State[i - 1] >> 30)) * 1664525u)) + key[j] +
                   zel_uint32(j);
        if (++i >= kWords) {
            // Index 0 is skipped on wrapping, so it takes a copy of the last word to serve as
            // State[i - 1] for i = 1.
            State[0] = State[kWords - 1];
            i = 1;
        }
        if (++j >= length) j = 0;
    }
    // i goes on from where the first loop left it; resetting it would change the sequence of every
    // seed.
    for (int k = kWords - 1; k; --k) {
        State[i] =
                (State[i] ^ ((State[i - 1] ^ (State[i - 1] >> 30)) * 1566083941u)) - zel_uint32(i);
        if (++i >= kWords) {
            State[0] = State[kWords - 1];
            i = 1;
        }
    }
    // Regeneration uses only the top bit of this word. Setting it keeps the state from being all
    // zero, which would yield zeros forever.
    State[0] = 0x80000000u;
    Left = 1;
    Next = 0;
}

void tZELMersenneTwister::Regenerate()
{
    int k = 0;
    // Works in place, so the ascending order matters: here the word M ahead is still an old one,
    // while the second loop wraps round to words already renewed in this pass.
    for (; k < kWords - M; ++k)
        State[k] = State[k + M] ^ Mix(State[k], State[k + 1]);
    for (; k < kWords - 1; ++k)
        State[k] = State[k + M - kWords] ^ Mix(State[k], State[k + 1]);
    State[kWords - 1] = State[M - 1] ^ Mix(State[kWords - 1], State[0]);
    Left = kWords;
    Next = 0;
}

zel_uint32 tZELMersenneTwister::Next32()
{
    if (--Left == 0) Regenerate();
    zel_uint32 y = State[Next++];
    // Tempering changes only the returned word; State keeps the raw value for the recurrence.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

zel_real tZELMersenneTwister::NextReal()
{
    const zel_uint32 a = Next32();
    const zel_uint32 b = Next32();
    // The exponent 0x3FF with 52 random mantissa bits is a double from 1 up to but not including
    // 2, so the result is never 1.0. With a = 0 and b = 0x80000 the value is 1.5 and the result
    // 0.5.
    const zel_uint64 bits = (zel_uint64(0x3FF) << 52) | (zel_uint64(b & 0xFFFFFu) << 32) | a;
    zel_real value;
    std::memcpy(&value, &bits, sizeof value);
    return value - 1.0;
}

zel_uint64 tZELMersenneTwister::Next64()
{
    // Separate statements fix the order of the draws: the first word is the low half.
    const zel_uint32 low = Next32();
    const zel_uint32 high = Next32();
    return (zel_uint64(high) << 32) | low;
}

tZELString ZELMersenneTwisterStateText(const tZELMersenneTwisterData& data)
{
    static constexpr char16_t Digits[] = u"0123456789abcdef";
    tZELString text;
    zel_char* p = text.AllocBuffer(ZELMersenneTwisterStateTextLength);
    for (zel_uint32 word : data.State) {
        for (int shift = 28; shift >= 0; shift -= 4)
            *p++ = Digits[(word >> shift) & 0xF];
    }
    return text;
}

bool ZELReadMersenneTwisterState(std::u16string_view stateText, zel_int64 left, zel_int64 next,
                                 tZELMersenneTwisterData& data)
{
    if (stateText.size() != static_cast<size_t>(ZELMersenneTwisterStateTextLength)) return false;
    // Left - 1 more words are read before a regeneration, the last at index next + left - 2, so
    // the limit on the sum keeps reads inside State. After a draw the sum is exactly kWords + 1.
    if (left < 1 || left > kWords || next < 0 || next > kWords || left + next > kWords + 1)
        return false;
    // Parsed into a local, so that a bad digit leaves the caller's data untouched.
    tZELMersenneTwisterData read;
    for (int k = 0; k < kWords; ++k) {
        zel_uint32 word = 0;
        for (int d = 0; d < 8; ++d) {
            const int digit = HexDigit(stateText[size_t(k) * 8 + size_t(d)]);
            if (digit < 0) return false;
            word = (word << 4) | zel_uint32(digit);
        }
        read.State[size_t(k)] = word;
    }
    read.Left = static_cast<zel_int32>(left);
    read.Next = static_cast<zel_uint32>(next);
    data = read;
    return true;
}

void tZELRandomGeneratorCore::SeedWithRandomBits(const std::array<zel_uint8, 32>& bits)
{
    // Each byte is repeated four times to fill a key word: 0xAB becomes 0xABABABAB.
    std::array<zel_uint32, 32> key;
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = bits[i] * 0x01010101u;
    Generator = std::make_unique<tZELMersenneTwister>(key.data(), key.size());
}

void tZELRandomGeneratorCore::SeedWithTime()
{
    Generator = std::make_unique<tZELMersenneTwister>(static_cast<zel_uint32>(ZELGetCurrentTime()));
}

void tZELRandomGeneratorCore::SeedWithInteger(zel_int64 seed)
{
    const zel_uint64 value = static_cast<zel_uint64>(seed);
    // Low word first, and always two words: 1 gives {1, 0}, -1 gives 0xFFFFFFFF twice.
    const zel_uint32 key[2] = {static_cast<zel_uint32>(value),
                               static_cast<zel_uint32>(value >> 32)};
    Generator = std::make_unique<tZELMersenneTwister>(key, 2);
}

bool tZELRandomGeneratorCore::Restore(std::u16string_view stateText, zel_int64 left, zel_int64 next)
{
    tZELMersenneTwisterData data;
    // On failure the current generator stays in place and continues its sequence.
    if (!ZELReadMersenneTwisterState(stateText, left, next, data)) return false;
    Generator = std::make_unique<tZELMersenneTwister>(data);
    return true;
}

zel_real tZELRandomGeneratorCore::Random()
{
    return Generator ? Generator->NextReal() : 0.0;
}

zel_uint32 tZELRandomGeneratorCore::Random32()
{
    return Generator ? Generator->Next32() : 0;
}

zel_uint64 tZELRandomGeneratorCore::Random63()
{
    return Generator ? Generator->Next63() : 0;
}

zel_uint64 tZELRandomGeneratorCore::Random64()
{
    return Generator ? Generator->Next64() : 0;
}

bool tZELRandomGeneratorCore::Serialize(tZELString& stateText, zel_int32& left,
                                        zel_int32& next) const
{
    if (!Generator) return false;
    stateText = ZELMersenneTwisterStateText(*Generator);
    left = Generator->Left;
    next = static_cast<zel_int32>(Generator->Next);
    return true;
}

} // namespace ZEL
