// The differential harness for pixel routines: a routine under test and a
// model of its stated arithmetic run on the same seeded random rows, and
// every byte they write must agree.
//
// A check names its rows (element size, whether the routine writes them),
// how to call the routine, and a model that computes the expected rows from
// plain copies. The harness runs every length from 0 to 67, each alpha mix
// of the sources (all 0, all 255, mixed pairs, random), and places the
// destination and the sources at every 4-byte offset within 32 bytes (the
// alignment rules of the processor versions depend on it; the model is told
// where the rows lay). Each row sits between guard zones that must stay
// untouched, and rows the routine only reads must keep their bytes.
//
// The model receives the placed addresses (Address) with the copies, so a
// model of a processor version can reproduce a grouping that depends on the
// destination's alignment.
//
// A family's test, for a routine of (dest, src, len, opa):
//
//   tDifferential check;
//   check.Name = "MOXSomeBlend_o";
//   check.Rows = {{4, true}, {4, false}};   // dest written, src read
//   check.Run = [](const tRowCase& c) {
//       MOXSomeBlend_o_portable(c.Row<zel_uint32>(0), c.Row<zel_uint32>(1), c.Len, c.Opa);
//   };
//   check.Model = [](const tRowCase& c) { ... c.Row<zel_uint32>(0)[i] = ...; };
//   MOXCheckDifferential(check);
//
// and a processor version is taken from the installation table
// (MOXFindVersion) and checked once for each of MOXImplementationsOf.

#pragma once

#include "pixel/MOXPixelInstall.h"
#include "script/runtime/ZELTypes.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace MOXTest {

enum class tAlphaMix
{
    Transparent,
    Opaque,
    MixedPairs,
    Random,
    // Runs of alpha 0 and of alpha 255 of every length 0-40, two edge
    // pixels of other alphas between them, at every phase; not in
    // kAllAlphaMixes, checks ask for it.
    Sprite
};
const char* Describe(tAlphaMix mix);
inline constexpr tAlphaMix kAllAlphaMixes[] = {tAlphaMix::Transparent, tAlphaMix::Opaque,
                                               tAlphaMix::MixedPairs, tAlphaMix::Random};

class tPixelRandom
{
public:
    explicit tPixelRandom(std::uint32_t seed) : Engine(seed) {}
    zel_uint32 Next() { return Engine(); }
    int Below(int n) { return static_cast<int>(Engine() % static_cast<std::uint32_t>(n)); }
    // A random colour whose alpha follows the mix.
    zel_uint32 Pixel(tAlphaMix mix);
    // An opacity of 0-255, with 0, 127, 128 and 255 more often than chance.
    zel_int Opacity();

private:
    std::mt19937 Engine;
};

struct tRowSpec
{
    size_t ElementSize; // 1, 2 or 4
    bool Output;        // the routine writes the row
    // Elements regardless of the case's length (a source image, parameters
    // of the call); -1: Len.
    zel_int Count = -1;
};

// The rows and the parameters of one case. During the call under test Row()
// gives the placed rows; during the model, plain copies with the same bytes.
class tRowCase
{
public:
    zel_int Len = 0;
    tAlphaMix Mix = tAlphaMix::Random;
    zel_int Opa = 0;
    zel_uint32 Value = 0;

    template <class T>
    T* Row(size_t i) const
    {
        return reinterpret_cast<T*>(Rows[i]);
    }
    // Where row i lay for the routine under test.
    std::uintptr_t Address(size_t i) const { return Addresses[i]; }

    std::vector<std::uint8_t*> Rows;
    std::vector<std::uintptr_t> Addresses;
};

struct tDifferential
{
    std::string Name;
    std::vector<tRowSpec> Rows;
    // Calls the routine on the rows of the case.
    std::function<void(const tRowCase&)> Run;
    // Writes the expected bytes into the rows of the case (copies).
    std::function<void(const tRowCase&)> Model;
    // Optional: fills the rows (Len or Count elements each) and sets Opa and Value.
    // By default the destination (row 0) gets random pixels, 4-byte sources
    // pixels of the case's mix (transparent ones all 0 in half of the
    // cases), other rows random bytes, Opa a random opacity and Value a
    // random pixel.
    std::function<void(tRowCase&, tPixelRandom&)> Fill;
    // Lengths 0 to MaxLen, then ExtraLengths.
    zel_int MaxLen = 67;
    std::vector<zel_int> ExtraLengths;
    std::vector<tAlphaMix> Mixes{std::begin(kAllAlphaMixes), std::end(kAllAlphaMixes)};
};

// Runs the check; failures are reported through GoogleTest, at most a few
// per check.
void MOXCheckDifferential(const tDifferential& check, std::uint32_t seed = 1);

// The implementations of a processor version that this machine can run: its
// SSE2 (or baseline) code, and its AVX2 code when there is one and the
// processor runs AVX2. Each comes with a label for messages.
struct tImplementation
{
    std::string Label;
    MOX::tMOXAnyRoutine Routine;
};
std::vector<tImplementation> MOXImplementationsOf(const MOX::tMOXPixelVersion& version);

// A routine as the table holds it, back in its slot's type.
template <class tRoutine>
tRoutine MOXRoutineAs(MOX::tMOXAnyRoutine routine)
{
    return reinterpret_cast<tRoutine>(routine);
}

// The row of the installation table with this name; fails the test and
// returns nullptr when there is none.
const MOX::tMOXPixelVersion* MOXFindVersion(const std::string& name);

// The routine now in the slot with this name; fails the test and returns
// nullptr when there is none.
MOX::tMOXAnyRoutine MOXFindSlotRoutine(const std::string& name);

// FNV-1a (64 bits) of the bytes: the fingerprint of a table.
std::uint64_t MOXHashBytes(const void* data, size_t size);

// Pixel helpers for models: channel k (0 blue ... 3 alpha), and a pixel made
// of four channels.
inline int Channel(zel_uint32 p, int k)
{
    return static_cast<int>((p >> (8 * k)) & 0xFF);
}
inline zel_uint32 Pixel(int a, int r, int g, int b)
{
    return (zel_uint32(a) << 24) | (zel_uint32(r) << 16) | (zel_uint32(g) << 8) | zel_uint32(b);
}
// floor(n / 256), also for negative n.
inline int FloorDiv256(int n)
{
    return n >= 0 ? n / 256 : -((-n + 255) / 256);
}
// blend(d, s, w) on one channel.
inline int BlendChannel(int d, int s, int w)
{
    return d + FloorDiv256((s - d) * w);
}

} // namespace MOXTest
