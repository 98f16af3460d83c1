#pragma once
// The choice between two ways of taking a row that give the same bytes,
// made from the time rows took: the plain way (tests the processor may have
// learnt) and the other (fewer tests to guess). The hint is one 64-bit word:
// the plain way's bound in bits 0-15, the other's in bits 16-31 (cycles per
// 64 pixels, kUnknown until timed), and above them the rows counted.
//
// The cheaper way is taken; the other for kTrial rows in every kPeriod, of
// which the last half are timed (the tests of rows drawn again are learnt by
// then); and one row in every kEvery of the others is timed. Other work on
// the machine only ever slows rows down, so a bound follows faster rows at
// once and slower ones by a sixteenth a row: a stretch of slowed rows does
// not turn the hint to the dearer way. The functions are pure, so that the
// choice can be followed on made-up timings; the routine keeps the word.

#include <atomic>
#include <cstdint>

namespace MOX {

struct tMOXRowWayHint
{
    static constexpr unsigned kPeriod = 4096, kTrial = 128, kEvery = 16, kUnknown = 0xFFFF;
    // The first rows take the plain way, 32 of them timed, up to the first
    // trial.
    static constexpr std::uint64_t kStart =
            std::uint64_t(kPeriod - 32 * kEvery) << 32 | kUnknown * 0x10001ull;

    // What a row does.
    struct tWay
    {
        bool Other; // the other way rather than the plain one
        bool Timed;
    };

    static constexpr unsigned Row(std::uint64_t h) { return unsigned(h >> 32); }
    static constexpr unsigned Bound(std::uint64_t h, bool other)
    {
        return unsigned(h >> (other ? 16 : 0)) & 0xFFFF;
    }
    // Whether the other way is the cheaper by an eighth: the way of a trial
    // has more rows timed to find its bound in.
    static constexpr bool OtherCheaper(std::uint64_t h)
    {
        const unsigned plain = Bound(h, false), other = Bound(h, true);
        return other + other / 8 < plain;
    }
    // Whether a row is timed or of a trial: the rare rows that go through
    // Way and After rather than the routine's straight path.
    static constexpr bool Special(std::uint64_t h)
    {
        return Row(h) % kEvery == 0 || Row(h) % kPeriod < kTrial;
    }
    static constexpr tWay Way(std::uint64_t h)
    {
        const unsigned row = Row(h) % kPeriod;
        const bool trial = row < kTrial;
        return {OtherCheaper(h) != trial, trial ? row >= kTrial / 2 : Row(h) % kEvery == 0};
    }
    // The word after a row; a timed one's cycles per 64 pixels move its
    // way's bound.
    static constexpr std::uint64_t After(std::uint64_t h, tWay way, std::uint64_t cycles = 0)
    {
        h += std::uint64_t(1) << 32;
        if (!way.Timed) return h;
        const unsigned shift = way.Other ? 16 : 0, bound = Bound(h, way.Other);
        const unsigned sample = cycles < kUnknown - 1 ? unsigned(cycles) : kUnknown - 1;
        const unsigned slower = bound + bound / 16 + 1;
        const unsigned next = bound == kUnknown ? sample : sample < slower ? sample : slower;
        return (h & ~(std::uint64_t(0xFFFF) << shift)) | std::uint64_t(next) << shift;
    }
};

// The word of one routine (tRoutine tells it apart). A lost update between
// threads only costs time.
template <class tRoutine>
struct tMOXRowWayState
{
    static inline std::atomic<std::uint64_t> Word{tMOXRowWayHint::kStart};
};

} // namespace MOX
