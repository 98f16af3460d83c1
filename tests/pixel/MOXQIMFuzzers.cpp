// libFuzzer targets of the QIM decoders' bounded forms, over buffers of
// exactly the sizes they are given (so the address sanitizer sees any access
// beyond them), comparing every version: the portable and the processor
// versions give the same bytes and results for any input. Inputs that decode
// are also run through the slot forms, which must agree. A failed
// comparison aborts.

#include "tests/pixel/MOXQIMFuzzers.h"

#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPixelRoutines.h"
#include "pixel/MOXQIM.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace MOXTest {

using namespace MOX;

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

void Init()
{
    static const bool done = (MOXInitPixelRoutines(), true);
    (void)done;
}

// The input as fields: bytes and little-endian words, zero past its end.
class tFields
{
public:
    tFields(const uint8_t* data, size_t size) : Data(data), Size(size) {}
    uint8_t Byte() { return At < Size ? Data[At++] : (At++, 0); }
    zel_uint32 Word()
    {
        zel_uint32 w = 0;
        for (int i = 0; i < 4; ++i)
            w |= zel_uint32(Byte()) << (8 * i);
        return w;
    }
    // The rest of the input.
    std::vector<zel_uint8> Rest() const
    {
        return At < Size ? std::vector<zel_uint8>(Data + At, Data + Size)
                         : std::vector<zel_uint8>();
    }

private:
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
};

// The routines of a slot: the portable one first, then the processor
// versions.
std::vector<tMOXAnyRoutine> RoutinesOf(tMOXPixelSlotId slot, tMOXAnyRoutine portable)
{
    std::vector<tMOXAnyRoutine> routines = {portable};
    for (const tMOXPixelVersion& v : MOXPixelVersions())
        if (v.Slot == slot) routines.push_back(v.Routine);
    return routines;
}

} // namespace

int MOXFuzzQIM5Slide(const uint8_t* data, size_t size)
{
    Init();
    tFields in(data, size);
    const zel_int position = in.Byte() | ((in.Byte() & 0x0F) << 8);
    const size_t capacity = in.Byte() | (size_t(in.Byte() & 0x3F) << 8);
    const zel_uint8 ringSeed = in.Byte();
    const std::vector<zel_uint8> stream = in.Rest();

    // One buffer of each kind, of exactly its size, refilled for every
    // version: fresh allocations would cost more than the decoding.
    std::vector<zel_uint8> initial(4096);
    for (int i = 0; i < 4096; ++i)
        initial[i] = zel_uint8(i * ringSeed + (i >> 8));
    std::vector<zel_uint8> input(stream), ring(4096), out(capacity), firstOut, firstRing;
    tMOXQIM5SlideResult first{};
    const auto routines =
            RoutinesOf(tMOXPixelSlotId::MOXQIM5DecompressSlide,
                       reinterpret_cast<tMOXAnyRoutine>(MOXQIM5DecompressSlide_portable));
    for (size_t v = 0; v < routines.size(); ++v) {
        const tMOXQIM5SlideBoundedRoutine bounded = MOXQIM5BoundedSlideOf(routines[v]);
        Check(bounded != nullptr);
        ring = initial;
        std::fill(out.begin(), out.end(), zel_uint8(0xCD));
        const tMOXQIM5SlideResult r =
                bounded(out.data(), capacity, input.data(), input.size(), ring.data(), position);
        Check(r.Written <= capacity);
        Check(r.RingPosition == zel_int((position + r.Written) & 4095));
        if (v == 0) {
            first = r, firstOut = out, firstRing = ring;
            continue;
        }
        Check(r.Status == first.Status && r.Written == first.Written);
        Check(out == firstOut && ring == firstRing);
    }
    Check(input == stream);
    // A stream that decodes whole is well formed: the slot forms read and
    // write exactly what the bounded forms did.
    if (first.Status != tMOXQIMStatus::Ok || stream.empty()) return 0;
    std::vector<zel_uint8> exact(first.Written);
    for (tMOXAnyRoutine routine : routines) {
        using tSlide = zel_int (*)(zel_uint8*, const zel_uint8*, zel_int, zel_uint8*, zel_int);
        ring = initial;
        const zel_int result = reinterpret_cast<tSlide>(routine)(
                exact.data(), input.data(), zel_int(input.size()), ring.data(), position);
        Check(result == first.RingPosition);
        Check(std::memcmp(exact.data(), firstOut.data(), first.Written) == 0 && ring == firstRing);
    }
    return 0;
}

int MOXFuzzQIM6Golomb(const uint8_t* data, size_t size)
{
    Init();
    tFields in(data, size);
    const uint8_t mode = in.Byte();
    const bool forFirst = mode & 1;
    const int channel = forFirst ? 0 : (mode >> 1) & 3;
    const zel_int count = zel_int((in.Byte() | (in.Byte() << 8)) % 4096);
    // Usually a band of the count's size, sometimes one word short.
    const size_t bandWords = (mode & 0x80) && count > 0 ? size_t(count) - 1 : size_t(count);
    const std::vector<zel_uint8> stream = in.Rest();

    const tMOXPixelSlotId slot = forFirst ? tMOXPixelSlotId::MOXQIM6DecodeGolombValuesForFirst
                                          : tMOXPixelSlotId::MOXQIM6DecodeGolombValues;
    const tMOXAnyRoutine portable =
            forFirst ? reinterpret_cast<tMOXAnyRoutine>(MOXQIM6DecodeGolombValuesForFirst_portable)
                     : reinterpret_cast<tMOXAnyRoutine>(MOXQIM6DecodeGolombValues_portable);
    const std::vector<tMOXAnyRoutine> routines = RoutinesOf(slot, portable);

    // Through the entry point (the version the slot holds) with its checks.
    // One band and one stream buffer of exactly their sizes serve every
    // version, refilled in between.
    std::vector<zel_uint8> input(stream);
    std::vector<zel_int8> band(4 * bandWords);
    const tMOXQIMStatus entry =
            forFirst ? MOXQIM6DecodeGolombValuesForFirstBounded(band.data(), bandWords, count,
                                                                input.data(), input.size())
                     : MOXQIM6DecodeGolombValuesBounded(band.data(), bandWords, channel, count,
                                                        input.data(), input.size());
    if (size_t(count) > bandWords) Check(entry == tMOXQIMStatus::Overflow);
    // No values: nothing to compare (and no band to point into).
    if (count == 0 || size_t(count) > bandWords) return 0;

    std::vector<zel_int8> firstBand;
    tMOXQIMStatus first = tMOXQIMStatus::Ok;
    for (size_t v = 0; v < routines.size(); ++v) {
        const tMOXQIM6GolombBoundedRoutine bounded = MOXQIM6BoundedGolombOf(routines[v]);
        Check(bounded != nullptr);
        std::fill(band.begin(), band.end(), zel_int8(0x5A));
        const tMOXQIMStatus status =
                bounded(band.data() + channel, count, input.data(), input.size());
        if (v == 0) {
            first = status, firstBand = band;
            continue;
        }
        Check(status == first && band == firstBand);
    }
    Check(input == stream);
    if (first != tMOXQIMStatus::Ok) return 0;
    // The slot forms, given the stream's look-ahead bytes.
    input.resize(input.size() + 8);
    for (tMOXAnyRoutine routine : routines) {
        using tGolomb = void (*)(zel_int8*, zel_int, zel_uint8*);
        std::fill(band.begin(), band.end(), zel_int8(0x5A));
        reinterpret_cast<tGolomb>(routine)(band.data() + channel, count, input.data());
        Check(band == firstBand);
    }
    return 0;
}

int MOXFuzzQIM6Line(const uint8_t* data, size_t size)
{
    Init();
    tFields in(data, size);
    const zel_int width = in.Byte() % 64 + 1;
    const uint8_t shape = in.Byte();
    const zel_int height = shape % 8 + 1, j = (shape >> 3) % height;
    const uint8_t mode = in.Byte();
    const zel_int direction = mode & 1;
    const int change = (mode >> 1) & 7;
    const zel_int delta = static_cast<int8_t>(in.Byte());
    const zel_uint32 initial = in.Word();
    const zel_int blocks = (width + 7) / 8;
    std::vector<zel_uint8> filters(blocks);
    for (zel_uint8& f : filters)
        f = in.Byte() % 40;
    std::vector<zel_uint32> prev(width);
    for (zel_uint32& p : prev)
        p = in.Word();
    const size_t count = size_t(height) * width;
    std::vector<zel_uint32> band(count);
    for (zel_uint32& r : band)
        r = in.Word();

    // The reader's arguments, one of them changed by delta in half of the
    // modes.
    zel_int skip = 8 * height, odd = height - 1 - 2 * j, whole = width / 8;
    zel_int limit = (width - 1) / 8 + 1;
    ptrdiff_t wholeBase = 8 * j, restBase = j * (width % 8);
    switch (change) {
    case 4: skip += delta; break;
    case 5: odd += delta; break;
    case 6: wholeBase += delta, restBase += delta; break;
    case 7: limit += delta % 3, whole += delta % 2; break;
    default: break;
    }
    // A residual base outside the band is passed as a pointer into a second
    // buffer, never formed by arithmetic past the band's own ends.
    std::vector<zel_uint32> elsewhere(16);
    auto base = [&](ptrdiff_t at) {
        return at >= 0 && size_t(at) <= count ? band.data() + at : elsewhere.data() + 8;
    };
    const tMOXQIM6Band buffer{band.data(), count};

    using tLine = void (*)(zel_uint32*, zel_uint32*, zel_int, zel_int, zel_uint8*, zel_int,
                           zel_uint32*, zel_uint32, zel_int, zel_int);
    const auto saved = MOXQIM6DecodeLine;
    std::vector<zel_uint32> firstRow;
    tMOXQIMStatus firstWhole = tMOXQIMStatus::Ok, firstRest = tMOXQIMStatus::Ok;
    const auto routines = RoutinesOf(tMOXPixelSlotId::MOXQIM6DecodeLine,
                                     reinterpret_cast<tMOXAnyRoutine>(MOXQIM6DecodeLine_portable));
    for (size_t v = 0; v < routines.size(); ++v) {
        MOXQIM6DecodeLine = reinterpret_cast<tLine>(routines[v]);
        std::vector<zel_uint32> cur(width, 0x99999999);
        const tMOXQIMStatus w =
                whole > 0 ? MOXQIM6DecodeLineBounded(prev.data(), cur.data(), width, whole,
                                                     filters.data(), skip, base(wholeBase), initial,
                                                     odd, direction, buffer)
                          : tMOXQIMStatus::Ok;
        const tMOXQIMStatus r = width % 8 ? MOXQIM6DecodeLineGenericBounded(
                                                    prev.data(), cur.data(), width, width / 8,
                                                    limit, filters.data(), skip, base(restBase),
                                                    initial, odd, direction, buffer)
                                          : tMOXQIMStatus::Ok;
        if (change < 4) Check(w == tMOXQIMStatus::Ok && r == tMOXQIMStatus::Ok);
        if (v == 0) {
            firstRow = cur, firstWhole = w, firstRest = r;
            continue;
        }
        Check(w == firstWhole && r == firstRest && cur == firstRow);
    }
    MOXQIM6DecodeLine = saved;
    return 0;
}

} // namespace MOXTest
