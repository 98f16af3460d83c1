/*
 * Runs a pixel routine and a model of it on the same random rows and reports where their bytes
 * part. For each length, alpha mix and placement, the check fills plain input rows, copies them
 * between guard bytes at chosen offsets, calls the routine there, then gives the model fresh
 * copies of the same inputs. The order matters: filling must precede placing, and the model sees
 * the addresses that the placing recorded. One seeded generator serves all cases, so an extra draw
 * in one changes the random rows after it. Smaller functions find routines by name and hash bytes.
 */
#include "tests/pixel/MOXPixelHarness.h"

#include "pixel/MOXCPU.h"
#include "pixel/MOXPixelRoutines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace MOXTest {

const char* Describe(tAlphaMix mix)
{
    switch (mix) {
    case tAlphaMix::Transparent: return "alphas 0";
    case tAlphaMix::Opaque: return "alphas 255";
    case tAlphaMix::MixedPairs: return "mixed alphas";
    case tAlphaMix::Random: return "random alphas";
    case tAlphaMix::Sprite: return "sprite runs";
    }
    return "";
}

zel_uint32 tPixelRandom::Pixel(tAlphaMix mix)
{
    // The colour is drawn whatever the alpha, so a pixel of alpha 0 can still carry colour, and
    // channels may exceed the alpha, unlike in premultiplied pixels.
    const zel_uint32 color = Next() & 0x00FFFFFF;
    zel_uint32 alpha = 0;
    switch (mix) {
    case tAlphaMix::Transparent: alpha = 0; break;
    case tAlphaMix::Opaque: alpha = 255; break;
    case tAlphaMix::MixedPairs: {
        // Neighbours of 0, 255 and anything between, so that pairs of every
        // kind occur.
        const int kind = Below(3);
        alpha = kind == 0 ? 0 : kind == 1 ? 255 : Next() & 0xFF;
        break;
    }
    case tAlphaMix::Random:
    case tAlphaMix::Sprite: alpha = Next() & 0xFF; break;
    }
    return (alpha << 24) | color;
}

zel_int tPixelRandom::Opacity()
{
    static constexpr zel_int kEdges[] = {0, 1, 127, 128, 254, 255};
    // One call in four takes an edge value, so each of the six comes up in about 4.5% of calls
    // instead of 0.4%.
    if (Below(4) == 0) return kEdges[Below(6)];
    return static_cast<zel_int>(Next() & 0xFF);
}

namespace {

constexpr size_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;

// One row's memory: a guard zone, up to 32 bytes of offset, the row, and a
// guard zone again; the row's start is offset bytes past a 32-byte boundary.
class tPlacedRow
{
public:
    // The extra 64 bytes cover at most 31 bytes of alignment and the harness's largest offset of
    // 28, so a row of full capacity still has more than kGuard bytes behind it.
    tPlacedRow(size_t capacity) : Storage(capacity + 2 * kGuard + 64) {}

    std::uint8_t* Place(size_t offset, const std::vector<std::uint8_t>& bytes)
    {
        std::uint8_t* base = Storage.data();
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(base) + kGuard;
        // The outer remainder keeps an aligned address where it is: a remainder of 20 adds 12,
        // while 0 adds 0 and not 32.
        std::uint8_t* aligned = base + kGuard + ((32 - at % 32) % 32);
        Start = aligned + offset;
        Size = bytes.size();
        // Painting everything first also wipes the previous, perhaps longer, row, which would
        // otherwise count as a change outside this one.
        std::memset(base, kGuardByte, Storage.size());
        if (Size) std::memcpy(Start, bytes.data(), Size);
        return Start;
    }

    // The first byte outside the row that changed, or -1.
    long FirstGuardChange() const
    {
        // Both zones are first compared as blocks, because this runs for the rows of every case;
        // the slower search by byte is for zones that differ or exceed 16384 bytes.
        static const std::vector<std::uint8_t> guards(16384, kGuardByte);
        const std::uint8_t* base = Storage.data();
        const size_t before = size_t(Start - base), after = Storage.size() - before - Size;
        if (before <= guards.size() && after <= guards.size() &&
            std::memcmp(base, guards.data(), before) == 0 &&
            std::memcmp(Start + Size, guards.data(), after) == 0)
            return -1;
        for (size_t i = 0; i < Storage.size(); ++i) {
            const std::uint8_t* p = Storage.data() + i;
            if (p >= Start && p < Start + Size) continue;
            if (*p != kGuardByte) return static_cast<long>(p - Start);
        }
        return -1;
    }

    const std::uint8_t* Data() const { return Start; }

private:
    std::vector<std::uint8_t> Storage;
    // Points into this object's Storage and is null until Place runs; a copy of the object would
    // still point into the first one's memory.
    std::uint8_t* Start = nullptr;
    size_t Size = 0;
};

zel_int ElementsOf(const tRowSpec& spec, zel_int len)
{
    return spec.Count >= 0 ? spec.Count : len;
}

// Sprite rows: a transparent run, two edge pixels, an opaque run, two edge
// pixels, and so on. The run lengths count up through 0-40 from a random
// start, so that over the cases every length meets every position in a
// vector; transparent runs are empty pixels half of the time.
void FillSprite(zel_uint32* row, zel_int count, tPixelRandom& rng)
{
    constexpr int kLongestRun = 40;
    int length = rng.Below(kLongestRun + 1);
    const bool empty = rng.Below(2) == 0;
    zel_int i = 0;
    auto edge = [&] {
        for (int k = 0; k < 2 && i < count; ++k)
            row[i++] = rng.Pixel(tAlphaMix::Random);
    };
    // With a start of 3 the row gets 3 transparent pixels, 2 edges, 4 opaque, 2 edges, 5
    // transparent and so on. A run of length 0 still adds its edges, so the loop moves on, and
    // four edge pixels then stand together.
    while (i < count) {
        for (int k = 0; k < length && i < count; ++k)
            row[i++] = empty ? 0 : rng.Pixel(tAlphaMix::Transparent);
        length = (length + 1) % (kLongestRun + 1);
        edge();
        for (int k = 0; k < length && i < count; ++k)
            row[i++] = rng.Pixel(tAlphaMix::Opaque);
        length = (length + 1) % (kLongestRun + 1);
        edge();
    }
}

void DefaultFill(const tDifferential& check, tRowCase& c, tPixelRandom& rng)
{
    for (size_t r = 0; r < check.Rows.size(); ++r) {
        const tRowSpec& spec = check.Rows[r];
        const zel_int count = ElementsOf(spec, c.Len);
        if (spec.ElementSize == 4) {
            zel_uint32* row = c.Row<zel_uint32>(r);
            const tAlphaMix mix = r == 0 ? tAlphaMix::Random : c.Mix;
            // Transparent sources are empty (all four channels 0) half of
            // the time, as premultiplied images have them.
            const bool empty = r > 0 && mix == tAlphaMix::Transparent && rng.Below(2) == 0;
            if (mix == tAlphaMix::Sprite) {
                FillSprite(row, count, rng);
                continue;
            }
            for (zel_int i = 0; i < count; ++i)
                row[i] = empty ? 0 : rng.Pixel(mix);
        } else {
            std::uint8_t* row = c.Row<std::uint8_t>(r);
            for (size_t i = 0; i < count * spec.ElementSize; ++i)
                row[i] = static_cast<std::uint8_t>(rng.Next());
        }
    }
    c.Opa = rng.Opacity();
    c.Value = rng.Pixel(tAlphaMix::Random);
}

// Little-endian bytes as one hexadecimal number.
std::string Hex(const void* bytes, size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::ostringstream text;
    text << "0x" << std::hex << std::uppercase << std::setfill('0');
    // From the last byte down, so the bytes 78 56 34 12 read 0x12345678; the cast to int makes the
    // stream print a number and not a character.
    for (size_t i = size; i-- > 0;)
        text << std::setw(2) << int(p[i]);
    return text.str();
}

// What is wrong with a row after the call: its first wrong element (with the
// inputs at that place) or a write outside it; empty when nothing is.
std::string CompareRow(const tDifferential& check, size_t r, const tPlacedRow& placed,
                       const std::vector<std::uint8_t>& want,
                       const std::vector<std::vector<std::uint8_t>>& inputs)
{
    std::ostringstream problem;
    const size_t e = check.Rows[r].ElementSize;
    const bool same = want.empty() || std::memcmp(placed.Data(), want.data(), want.size()) == 0;
    for (size_t i = 0; !same && i < want.size(); i += e) {
        if (std::memcmp(placed.Data() + i, want.data() + i, e) == 0) continue;
        const size_t index = i / e;
        problem << " [" << index << "] is " << Hex(placed.Data() + i, e) << ", expected "
                << Hex(want.data() + i, e) << "; inputs";
        // The index counts elements, not bytes: at index 5 a 4-byte row shows bytes 20 to 23 and a
        // 1-byte row shows byte 5. Rows too short to have that element are left out.
        for (size_t k = 0; k < inputs.size(); ++k) {
            const size_t ek = check.Rows[k].ElementSize;
            if (index * ek < inputs[k].size())
                problem << ' ' << Hex(inputs[k].data() + index * ek, ek);
        }
        return problem.str();
    }
    const long guard = placed.FirstGuardChange();
    if (guard != -1) problem << " changed at byte " << guard << " outside the row";
    return problem.str();
}

} // namespace

void MOXCheckDifferential(const tDifferential& check, std::uint32_t seed)
{
    const size_t rowCount = check.Rows.size();
    tPixelRandom rng(seed);
    std::vector<tPlacedRow> placed;
    std::vector<std::vector<std::uint8_t>> inputs(rowCount), expected(rowCount);
    std::vector<zel_int> lengths;
    for (zel_int len = 0; len <= check.MaxLen; ++len)
        lengths.push_back(len);
    lengths.insert(lengths.end(), check.ExtraLengths.begin(), check.ExtraLengths.end());
    const zel_int longest = *std::max_element(lengths.begin(), lengths.end());
    for (const tRowSpec& spec : check.Rows)
        placed.emplace_back(static_cast<size_t>(ElementsOf(spec, longest)) * spec.ElementSize);
    // Eight destination offsets times eight source offsets; a lone row has just its own eight.
    const int placements = rowCount > 1 ? 64 : 8;
    int failures = 0;

    for (zel_int len : lengths) {
        for (tAlphaMix mix : check.Mixes) {
            for (int placement = 0; placement < placements; ++placement) {
                tRowCase c;
                c.Len = len;
                c.Mix = mix;
                c.Rows.resize(rowCount);
                c.Addresses.resize(rowCount);
                for (size_t r = 0; r < rowCount; ++r) {
                    inputs[r].assign(ElementsOf(check.Rows[r], len) * check.Rows[r].ElementSize, 0);
                    c.Rows[r] = inputs[r].data();
                }
                if (check.Fill)
                    check.Fill(c, rng);
                else
                    DefaultFill(check, c, rng);

                // The destination at every offset; the sources together at
                // every offset, each 4 bytes past the one before.
                std::vector<size_t> offsets(rowCount);
                for (size_t r = 0; r < rowCount; ++r) {
                    // For placement 13 the destination has step 5, so 20 bytes; row 1 has step 1,
                    // so 4 bytes, and row 2 has 8. The remainder below wraps row 2 of placement 63
                    // back to 0.
                    const int step = r == 0 ? placement % 8 : placement / 8 + int(r) - 1;
                    offsets[r] = static_cast<size_t>(step % 8) * 4;
                    c.Rows[r] = placed[r].Place(offsets[r], inputs[r]);
                    c.Addresses[r] = reinterpret_cast<std::uintptr_t>(c.Rows[r]);
                }
                check.Run(c);

                for (size_t r = 0; r < rowCount; ++r) {
                    // The model starts from the untouched inputs, so nothing the routine wrote can
                    // reach the expected rows.
                    expected[r] = inputs[r];
                    c.Rows[r] = expected[r].data();
                }
                check.Model(c);

                for (size_t r = 0; r < rowCount && failures < 3; ++r) {
                    // A row declared read-only is held to its input, even if the model wrote to
                    // its copy.
                    const std::vector<std::uint8_t>& want =
                            check.Rows[r].Output ? expected[r] : inputs[r];
                    const std::string problem = CompareRow(check, r, placed[r], want, inputs);
                    if (problem.empty()) continue;
                    std::ostringstream where;
                    where << check.Name << ": length " << len << ", " << Describe(mix) << ", opa "
                          << c.Opa << ", value " << Hex(&c.Value, 4) << ", row offsets";
                    for (size_t o : offsets)
                        where << ' ' << o;
                    ADD_FAILURE() << where.str() << ": row " << r << problem;
                    ++failures;
                }
                // Rows count one by one, so a single case can use up the three reports; the rest
                // of the check is then skipped.
                if (failures >= 3) return;
            }
        }
    }
}

std::vector<tImplementation> MOXImplementationsOf(const MOX::tMOXPixelVersion& version)
{
    std::vector<tImplementation> implementations;
    implementations.push_back({version.Name, version.Routine});
    // Both conditions are needed: the table may hold no AVX2 code, and such code would crash on a
    // processor without AVX2 once a test calls it.
    if (version.RoutineAVX2 && MOX::MOXCPUHasAVX2())
        implementations.push_back({std::string(version.Name) + " (AVX2)", version.RoutineAVX2});
    return implementations;
}

const MOX::tMOXPixelVersion* MOXFindVersion(const std::string& name)
{
    for (const MOX::tMOXPixelVersion& version : MOX::MOXPixelVersions())
        if (name == version.Name) return &version;
    // ADD_FAILURE lets the test go on, so callers have to check for nullptr before they use the
    // row.
    ADD_FAILURE() << "no processor version " << name;
    return nullptr;
}

MOX::tMOXAnyRoutine MOXFindSlotRoutine(const std::string& name)
{
    // Reads the slot as it is now, so the answer can change with each installation.
    for (const MOX::tMOXPixelSlotInfo& slot : MOX::MOXPixelSlotList)
        if (name == slot.Name) return slot.Get();
    ADD_FAILURE() << "no slot " << name;
    return nullptr;
}

std::uint64_t MOXHashBytes(const void* data, size_t size)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Xor comes before the multiplication, which wraps modulo 2^64; with size 0 the start value is
    // returned unchanged.
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

} // namespace MOXTest
