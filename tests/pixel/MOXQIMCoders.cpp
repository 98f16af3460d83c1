/*
 * Builds compressed test input for the LZSS and Golomb coders and for whole QIM5 and QIM6 images,
 * and drives the QIM6 decoder over the result. For QIM6, pixels are predicted from their
 * neighbours, the residuals reordered per band of eight rows and Golomb coded, one stream per
 * channel; the resulting image struct can be written as a file or decoded directly. Filter codes
 * and QIM5 channel blocks go through the LZSS encoder, which must start from the same ring
 * contents and position as its reader. Random choices come from seeded generators, so a seed
 * reproduces its output.
 */
#include "tests/pixel/MOXQIMCoders.h"

#include <algorithm>
#include <cstdlib>

namespace MOXTest {

using namespace MOX;

// ---- LZSS ------------------------------------------------------------------------------

namespace {

// Items in groups of eight behind a flag byte, bit 0 first.
class tItemWriter
{
public:
    void Literal(zel_uint8 c)
    {
        Flag(false);
        Out.push_back(c);
    }
    // Takes lengths 3 to 273. Lengths 3 to 17 fit the high nibble as length - 3; from 18 on the
    // nibble is 15 and a third byte holds length - 18. Position 0x123 with length 20 gives 0x23,
    // 0xF1, 0x02.
    void Reference(zel_uint32 position, zel_uint32 length)
    {
        Flag(true);
        const zel_uint32 nibble = length >= 18 ? 15 : length - 3;
        Out.push_back(static_cast<zel_uint8>(position & 0xFF));
        Out.push_back(static_cast<zel_uint8>(((position >> 8) & 0x0F) | (nibble << 4)));
        if (length >= 18) Out.push_back(static_cast<zel_uint8>(length - 18));
    }
    std::vector<zel_uint8> Out;

private:
    // Must run before the item's own bytes are pushed, since every eighth item opens a new flag
    // byte that has to precede its group.
    void Flag(bool reference)
    {
        if (Count % 8 == 0) {
            FlagAt = Out.size();
            Out.push_back(0);
        }
        if (reference) Out[FlagAt] |= static_cast<zel_uint8>(1 << (Count % 8));
        ++Count;
    }
    // An index rather than a pointer, because Out may reallocate while the group is still being
    // filled.
    size_t FlagAt = 0;
    size_t Count = 0;
};

} // namespace

// Greedy encoder with hash chains over three-byte strings. The ring must hold 4096 bytes and
// position is the slot the next byte goes to; neither is changed here, so a caller that continues
// the stream has to advance both itself. Effort caps the candidates tried per position, and 0
// yields literals only.
std::vector<zel_uint8> MOXEncodeLZSS(const std::vector<zel_uint8>& data,
                                     const std::vector<zel_uint8>& ring, zel_int position,
                                     int effort)
{
    // The window: the ring's old bytes from the ring position on, then data.
    std::vector<zel_uint8> window(4096 + data.size());
    // The slot at position is the next to be overwritten, so it holds the oldest byte and lands at
    // window[0], 4096 back from the first data byte.
    for (size_t t = 0; t < 4096; ++t)
        window[t] = ring[(position + t) & 4095];
    std::copy(data.begin(), data.end(), window.begin() + 4096);

    constexpr size_t kHashSize = 1 << 15;
    // head holds the newest window index for each hash and previous links it to the next older
    // one; -1 ends a chain. Hash collisions do no harm, as candidates are compared byte by byte.
    std::vector<std::int64_t> head(kHashSize, -1), previous(window.size(), -1);
    auto hash = [&](size_t t) {
        return ((window[t] << 10) ^ (window[t + 1] << 5) ^ window[t + 2]) & (kHashSize - 1);
    };
    // The last two window positions have no full three-byte string to hash and are left out.
    auto insert = [&](size_t t) {
        if (t + 2 >= window.size()) return;
        const size_t h = hash(t);
        previous[t] = head[h];
        head[h] = static_cast<std::int64_t>(t);
    };
    // Entering the old ring contents first lets even the first data bytes refer back to them.
    for (size_t t = 0; t < 4096; ++t)
        insert(t);

    tItemWriter items;
    size_t t = 4096;
    while (t < window.size()) {
        // 273 is the longest codable length, 18 plus 255 from the extra byte. A limit below 3 also
        // rules out the search, as hash() would read past the window.
        const size_t limit = std::min<size_t>(273, window.size() - t);
        size_t bestLength = 0, bestDistance = 0;
        if (limit >= 3) {
            int chain = effort;
            for (std::int64_t c = head[hash(t)]; c >= 0 && chain-- > 0; c = previous[c]) {
                const size_t distance = t - static_cast<size_t>(c);
                // Chains run from newest to oldest, so once one candidate is out of the ring's
                // reach, the rest are too.
                if (distance > 4096) break;
                size_t length = 0;
                // A match may run past t into the bytes being coded: distance 1 with length 10
                // repeats one byte ten times. This relies on the reader copying one byte at a
                // time.
                while (length < limit && window[c + length] == window[t + length])
                    ++length;
                // A strict comparison keeps the nearest candidate among equally long ones.
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                    if (length == limit) break;
                }
            }
        }
        if (bestLength >= 3) {
            const size_t o = t - 4096;
            // Data byte o goes to ring slot position + o, so its match starts bestDistance slots
            // earlier, modulo 4096. With position 0, o = 5 and distance 8 the slot is 4093.
            items.Reference(static_cast<zel_uint32>((position + o - bestDistance) & 4095),
                            static_cast<zel_uint32>(bestLength));
            // Positions inside the match are entered as well, or later strings could not refer to
            // them.
            for (size_t k = 0; k < bestLength; ++k)
                insert(t + k);
            t += bestLength;
        } else {
            items.Literal(window[t]);
            insert(t);
            ++t;
        }
    }
    return items.Out;
}

// Emits items without regard to any data: about half are literals, and references may name any
// ring slot, including ones no earlier item has written.
std::vector<zel_uint8> MOXRandomLZSSItems(std::mt19937& rng, int items)
{
    tItemWriter writer;
    for (int i = 0; i < items; ++i) {
        if (rng() % 2) {
            writer.Literal(static_cast<zel_uint8>(rng()));
        } else {
            const zel_uint32 kind = rng() % 4;
            // About a quarter of the references use the three-byte form, lengths 18 to 273; the
            // others stay within 3 to 17.
            const zel_uint32 length = kind == 0 ? 18 + rng() % 256 : 3 + rng() % 15;
            writer.Reference(rng() % 4096, length);
        }
    }
    return writer.Out;
}

// ---- Golomb ----------------------------------------------------------------------------

namespace {

// Bits from the least significant bit of each byte up.
class tBitWriter
{
public:
    void Bit(bool one)
    {
        if (Position % 8 == 0) Bytes.push_back(0);
        if (one) Bytes.back() |= static_cast<zel_uint8>(1 << (Position % 8));
        ++Position;
    }
    // Lowest bit first: the value 6 in three bits goes out as 0, 1, 1.
    void Bits(zel_uint32 value, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            Bit((value >> i) & 1);
    }
    void Zeros(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            Bit(false);
    }
    // Bits already used in the current byte; 0 means the next bit opens a new one.
    unsigned Offset() const { return static_cast<unsigned>(Position % 8); }
    std::vector<zel_uint8> Bytes;
    size_t Position = 0;
};

// Writes a run length of at least 1 as z zeros, a one, and the z bits below the leading one, where
// z is the floor of log2(length). Length 5 has z = 2 and leaves 1, giving 0, 0, 1, 1, 0.
void Gamma(tBitWriter& out, size_t length)
{
    unsigned z = 0;
    while ((size_t(2) << z) <= length)
        ++z;
    out.Zeros(z);
    out.Bit(true);
    out.Bits(static_cast<zel_uint32>(length - (size_t(1) << z)), z);
}

// The adaptive parameter, restated from the format: column n of the counts
// expanded, the sum growing by m >> 1 and halving after every fourth value.
struct tGolombState
{
    zel_uint32 A = 0;
    int N = 3;
    // The smallest k for which A is below the sum of the first k + 1 counts in column N, or 8 if
    // none is.
    unsigned K() const
    {
        zel_uint32 row = 0;
        for (unsigned k = 0; k <= 8; ++k) {
            row += MOXQIM6GolombKCounts[N][k];
            if (A < row) return k;
        }
        return 8;
    }
    // Call once after each coded value, with K() read before it, so that the parameter depends
    // only on values a reader already has. N falls from 3 to 0 and the fourth call halves A; the
    // cap keeps A at 1023 or less.
    void Next(zel_uint32 m)
    {
        A = std::min<zel_uint32>(A + (m >> 1), 1023);
        if (--N < 0) {
            A >>= 1;
            N = 3;
        }
    }
};

} // namespace

// Codes alternating runs of zero and nonzero residuals. A run of zeros is just its length; a
// nonzero run is its length followed by one adaptive Golomb code per value. Empty input gives the
// four padding bytes alone.
std::vector<zel_uint8> MOXEncodeGolomb(const std::vector<zel_int8>& residuals,
                                       const tGolombOptions& options)
{
    std::mt19937 rng(options.Seed);
    tBitWriter out;
    tGolombState state;
    const size_t n = residuals.size();
    // One bit states the kind of the first run; the later ones alternate, so they need no such
    // bit.
    if (n > 0) out.Bit(residuals[0] != 0);
    size_t i = 0;
    while (i < n) {
        const bool nonZero = residuals[i] != 0;
        size_t end = i;
        while (end < n && (residuals[end] != 0) == nonZero)
            ++end;
        Gamma(out, end - i);
        if (nonZero) {
            for (; i < end; ++i) {
                const int e = residuals[i];
                zel_uint32 m;
                // Positive values map to odd numbers and negative ones to even: -1, 1, -2, 2
                // become 0, 1, 2, 3. Zero needs no number inside a nonzero run. The byte 0x80 can
                // be read as -128 or +128, hence 254 or 255; both add 127 to the state, so later
                // parameters do not depend on the choice.
                if (e == -128)
                    m = options.PlusFor0x80 ? 255 : 254;
                else
                    m = e > 0 ? 2 * zel_uint32(e - 1) + 1 : 2 * zel_uint32(-e - 1);
                const unsigned k = state.K();
                const zel_uint32 q = m >> k;
                const bool forced =
                        options.EscapeOneIn > 0 && rng() % zel_uint32(options.EscapeOneIn) == 0;
                // The unary part takes q zeros and a one, and must end within 32 bits of the start
                // of the current byte. At offset 5 there are 27 bits left, so q = 26 still fits
                // and 27 needs the escape. A forced escape uses the long form for a q that may
                // well fit.
                if (q > 31 - out.Offset() || forced) {
                    // The rest of the 32-bit window all zero, q as the byte
                    // after it, the field from the next byte on.
                    out.Zeros(32 - out.Offset());
                    // The zeros end on a byte boundary, so q fills exactly one byte; m is at most
                    // 255, so it fits.
                    out.Bits(q, 8);
                } else {
                    out.Zeros(q);
                    out.Bit(true);
                }
                // The low k bits of m follow either form. With m = 13 and k = 2, q is 3 and the
                // field is 1.
                out.Bits(m & ((1u << k) - 1), k);
                state.Next(m);
            }
        }
        i = end;
    }
    // Four bytes of padding end the stream. MOXWriteQIM6File removes exactly these four, so the
    // two must change together.
    out.Bytes.insert(out.Bytes.end(), 4, 0);
    return out.Bytes;
}

// ---- QIM6 --------------------------------------------------------------------------------

namespace {

int ByteOf(zel_uint32 w, int c)
{
    return (w >> (8 * c)) & 0xFF;
}

// Masks each entry, so callers may pass negative or oversized values and get them modulo 256.
zel_uint32 Word(const int b[4])
{
    return zel_uint32(b[0] & 0xFF) | (zel_uint32(b[1] & 0xFF) << 8) |
           (zel_uint32(b[2] & 0xFF) << 16) | (zel_uint32(b[3] & 0xFF) << 24);
}

// The steps of each colour transform: channel `to` += times * channel `from`
// (0 blue, 1 green, 2 red), in order.
struct tStep
{
    int To, From, Times;
};
// Indexed by the filter code shifted right by one, codes 0 to 31. The fourth byte takes part in
// none of the steps, and no step has To equal to From, which is what makes each one reversible.
const std::vector<std::vector<tStep>> kTransforms = {
        {},
        {{0, 1, 1}, {2, 1, 1}},
        {{1, 0, 1}, {2, 1, 1}},
        {{1, 2, 1}, {0, 1, 1}},
        {{0, 2, 1}, {1, 0, 1}, {2, 1, 1}},
        {{0, 2, 1}, {1, 0, 1}},
        {{0, 1, 1}},
        {{1, 0, 1}},
        {{2, 1, 1}},
        {{2, 0, 1}, {1, 2, 1}, {0, 1, 1}},
        {{0, 2, 1}, {1, 2, 1}},
        {{1, 0, 1}, {2, 0, 1}},
        {{2, 0, 1}, {1, 2, 1}},
        {{0, 1, 1}, {2, 0, 1}, {1, 2, 1}},
        {{1, 2, 1}, {0, 1, 1}, {2, 0, 1}},
        {{1, 0, 2}, {2, 0, 2}},
};

} // namespace

// Later steps read channels already changed by earlier ones. Transform 3 on blue 30, green 20, red
// 10 first makes green 30, then blue 60.
zel_uint32 MOXQIM6ApplyTransform(int transform, zel_uint32 residual)
{
    int b[4] = {ByteOf(residual, 0), ByteOf(residual, 1), ByteOf(residual, 2), ByteOf(residual, 3)};
    for (const tStep& s : kTransforms[transform])
        b[s.To] = (b[s.To] + s.Times * b[s.From]) & 0xFF;
    return Word(b);
}

// Exact inverse of MOXQIM6ApplyTransform: the same steps subtracted in reverse order, so that each
// subtracts the value that was added. Blue 60, green 30, red 10 under transform 3 gives back blue
// 30, then green 20.
zel_uint32 MOXQIM6UndoTransform(int transform, zel_uint32 difference)
{
    int b[4] = {ByteOf(difference, 0), ByteOf(difference, 1), ByteOf(difference, 2),
                ByteOf(difference, 3)};
    const std::vector<tStep>& steps = kTransforms[transform];
    for (auto s = steps.rbegin(); s != steps.rend(); ++s)
        b[s->To] = (b[s->To] - s->Times * b[s->From]) & 0xFF;
    return Word(b);
}

// Predicts each byte on its own. Bit 0 of the code selects the average, rounded up; otherwise it
// is left + up - upperLeft, limited to the range of the two. For left 10 and up 20, an upperLeft
// of 5 gives 20, 12 gives 18 and 25 gives 10. The code's higher bits are ignored here, as they
// select the transform.
zel_uint32 MOXQIM6Predict(int code, zel_uint32 left, zel_uint32 up, zel_uint32 upperLeft)
{
    int p[4];
    for (int c = 0; c < 4; ++c) {
        const int l = ByteOf(left, c), u = ByteOf(up, c), ul = ByteOf(upperLeft, c);
        if (code & 1) {
            p[c] = (l + u + 1) >> 1;
        } else {
            const int lo = std::min(l, u), hi = std::max(l, u);
            p[c] = ul >= hi ? lo : ul <= lo ? hi : l + u - ul;
        }
    }
    return Word(p);
}

namespace {

// Subtracts per byte modulo 256, with no borrow into the next channel as a plain subtraction would
// have.
zel_uint32 SubtractBytes(zel_uint32 a, zel_uint32 b)
{
    int d[4];
    for (int c = 0; c < 4; ++c)
        d[c] = ByteOf(a, c) - ByteOf(b, c);
    return Word(d);
}

// Sums the magnitudes of the bytes taken as signed, so 0xFF costs 1 and 0x80 costs 128.
int Cost(zel_uint32 r)
{
    int cost = 0;
    for (int c = 0; c < 4; ++c)
        cost += std::abs(static_cast<zel_int8>(ByteOf(r, c)));
    return cost;
}

// Stands in for neighbours outside the image. With three channels no stream carries the fourth
// byte; starting it at 0xFF keeps its prediction at 0xFF in both modes of MOXQIM6Predict.
zel_uint32 InitialPixel(int channels)
{
    return channels == 3 ? 0xFF000000u : 0u;
}

} // namespace

// Works in bands of eight rows: picks a filter code per block of eight columns, lays the residuals
// out in coded order, then codes each channel as its own stream. The last band and the last block
// may be smaller.
tQIM6Image MOXEncodeQIM6(const std::vector<zel_uint32>& pixels, int width, int height, int channels,
                         tFilterChoice choice, int fixedCode, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    tQIM6Image image;
    image.Width = width;
    image.Height = height;
    image.Channels = channels;
    const zel_uint32 initial = InitialPixel(channels);
    const int blocks = (width + 7) / 8;
    auto at = [&](int x, int y) { return pixels[size_t(y) * width + x]; };
    // The residual word of pixel (x, y) under a code: the neighbours as the
    // line decoder takes them.
    auto residual = [&](int code, int x, int y) {
        // Neighbours come from the source pixels, which equal the decoded ones because the coding
        // is lossless. In column 0 both left and upperLeft are the initial pixel, even below the
        // first row, while up is a real pixel there.
        const zel_uint32 up = y > 0 ? at(x, y - 1) : initial;
        const zel_uint32 left = x > 0 ? at(x - 1, y) : initial;
        const zel_uint32 upperLeft = x > 0 ? (y > 0 ? at(x - 1, y - 1) : initial) : initial;
        const zel_uint32 p = MOXQIM6Predict(code, left, up, upperLeft);
        // A decoder applies the transform and then adds the prediction, so the encoder subtracts
        // first and undoes the transform second.
        return MOXQIM6UndoTransform(code >> 1, SubtractBytes(at(x, y), p));
    };
    for (int y0 = 0; y0 < height; y0 += 8) {
        const int h = std::min(8, height - y0);
        std::vector<zel_uint8> filters(blocks);
        for (int b = 0; b < blocks; ++b) {
            if (channels == 1) {
                // One channel: the transforms would move it into the others.
                filters[b] = static_cast<zel_uint8>(
                        (choice == tFilterChoice::Random ? rng() : fixedCode) & 1);
            } else if (choice == tFilterChoice::Fixed) {
                filters[b] = static_cast<zel_uint8>(fixedCode);
            } else if (choice == tFilterChoice::Random) {
                filters[b] = static_cast<zel_uint8>(rng() % 32);
            } else {
                // Tries all 32 codes on the block and keeps the cheapest; on a tie the lower code
                // wins. A bestCost of -1 means nothing has been tried yet.
                int best = 0, bestCost = -1;
                for (int code = 0; code < 32; ++code) {
                    int cost = 0;
                    for (int y = y0; y < y0 + h; ++y)
                        for (int x = 8 * b; x < std::min(width, 8 * b + 8); ++x)
                            cost += Cost(residual(code, x, y));
                    if (bestCost < 0 || cost < bestCost) {
                        best = code;
                        bestCost = cost;
                    }
                }
                filters[b] = static_cast<zel_uint8>(best);
            }
        }
        // The band buffer in the coded order.
        std::vector<zel_uint32> band(size_t(h) * width);
        for (int b = 0; b < blocks; ++b) {
            const int w = std::min(8, width - 8 * b);
            for (int j = 0; j < h; ++j) {
                // Odd blocks are stored bottom row first, and odd rows right to left. With h = 8,
                // pixel (8, 0) lies in block 1 at stored row 7, so at index 64 + 56 = 120.
                const int stored = (b & 1) ? h - 1 - j : j;
                for (int k = 0; k < w; ++k) {
                    const int along = (j & 1) ? w - 1 - k : k;
                    // Blocks before b are all eight wide, so block b starts at 8 * h * b even if
                    // it is itself narrower; rows inside it are w apart.
                    band[size_t(8) * h * b + size_t(stored) * w + along] =
                            residual(filters[b], 8 * b + k, y0 + j);
                }
            }
        }
        std::vector<std::vector<zel_uint8>> streams;
        for (int c = 0; c < channels; ++c) {
            std::vector<zel_int8> values(band.size());
            for (size_t i = 0; i < band.size(); ++i)
                values[i] = static_cast<zel_int8>(ByteOf(band[i], c));
            tGolombOptions options;
            options.Seed = rng();
            streams.push_back(MOXEncodeGolomb(values, options));
        }
        image.Filters.push_back(std::move(filters));
        image.Streams.push_back(std::move(streams));
    }
    return image;
}

// Produces one plane per channel: the vertical difference, then its horizontal difference, and for
// blue and red also minus the green result. Everything is modulo 256. Channels 0 to 2 are filled
// unconditionally, so channels must be 3 or 4; the fourth is not tied to green.
std::vector<std::vector<zel_uint8>> MOXQIM5ChannelBytes(const std::vector<zel_uint32>& pixels,
                                                        int width, int height, int channels)
{
    std::vector<std::vector<zel_uint8>> bytes(size_t(channels),
                                              std::vector<zel_uint8>(size_t(width) * height));
    // Channel c of the difference of pixel x of row y to the pixel above.
    auto difference = [&](int x, int y, int c) -> int {
        if (x < 0) return 0;
        const int above = y > 0 ? ByteOf(pixels[size_t(y - 1) * width + x], c) : 0;
        return ByteOf(pixels[size_t(y) * width + x], c) - above;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            const int green = difference(x, y, 1) - difference(x - 1, y, 1);
            bytes[1][i] = zel_uint8(green);
            for (int c : {0, 2})
                bytes[size_t(c)][i] =
                        zel_uint8(difference(x, y, c) - difference(x - 1, y, c) - green);
            if (channels == 4)
                bytes[3][i] = zel_uint8(difference(x, y, 3) - difference(x - 1, y, 3));
        }
    return bytes;
}

// Writes the header, a size table with one entry per block of rows, then each block's channels in
// turn. blockHeight must be positive and compressed must not be empty. The flags are reused
// cyclically over channel blocks: {true, false} with three channels packs the first and third of
// block 0 and the second of block 1.
std::vector<zel_uint8> MOXWriteQIM5File(const std::vector<std::vector<zel_uint8>>& channels,
                                        int width, int height, int blockHeight,
                                        const std::vector<bool>& compressed)
{
    std::vector<zel_uint8> out = {'Q', 'I', 'M', '5', '.', '0', 0, 'r', 'a', 'w', 0x1a};
    auto put32 = [&](zel_uint32 v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(zel_uint8(v >> (8 * i)));
    };
    out.push_back(zel_uint8(channels.size()));
    put32(zel_uint32(width));
    put32(zel_uint32(height));
    put32(zel_uint32(blockHeight));
    // The block sizes, which the reader skips.
    for (int top = 0; top < height; top += blockHeight)
        put32(0x5a5a5a5a);
    // One ring and position serve all channels and blocks, so a packed block can refer to data of
    // earlier packed ones.
    std::vector<zel_uint8> ring(4096, 0);
    zel_int position = 0;
    size_t item = 0;
    for (int top = 0; top < height; top += blockHeight) {
        const int rows = std::min(blockHeight, height - top);
        for (const std::vector<zel_uint8>& channel : channels) {
            const auto first = channel.begin() + ptrdiff_t(top) * width;
            const std::vector<zel_uint8> values(first, first + ptrdiff_t(rows) * width);
            const bool packed = compressed[item++ % compressed.size()];
            const std::vector<zel_uint8> data =
                    packed ? MOXEncodeLZSS(values, ring, position) : values;
            // Updated only after encoding, which needs the ring as it was before this block. Raw
            // blocks leave both ring and position alone.
            if (packed)
                for (zel_uint8 v : values) {
                    ring[size_t(position)] = v;
                    position = (position + 1) & 4095;
                }
            out.push_back(packed ? 0 : 1);
            put32(zel_uint32(data.size()));
            out.insert(out.end(), data.begin(), data.end());
        }
    }
    return out;
}

// Starting ring for the filter codes: 32 * 16 groups of eight bytes, exactly the 4096 that
// MOXEncodeLZSS needs.
std::vector<zel_uint8> MOXQIM6FilterRing()
{
    std::vector<zel_uint8> ring;
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 16; ++j)
            ring.insert(ring.end(), {zel_uint8(i), zel_uint8(i), zel_uint8(i), zel_uint8(i),
                                     zel_uint8(j), zel_uint8(j), zel_uint8(j), zel_uint8(j)});
    return ring;
}

// Lays out the header, the filter codes of all bands as one LZSS block, then each band's streams,
// each preceded by its length in bits.
std::vector<zel_uint8> MOXWriteQIM6File(const tQIM6Image& image)
{
    std::vector<zel_uint8> out = {'Q', 'I', 'M', '6', '.', '0', 0, 'r', 'a', 'w', 0x1a};
    auto put32 = [&](zel_uint32 v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(zel_uint8(v >> (8 * i)));
    };
    put32(zel_uint8(image.Channels)); // the channel count's byte, then three zero bytes
    put32(zel_uint32(image.Width));
    put32(zel_uint32(image.Height));
    zel_uint32 maxBits = 0;
    // The header holds the longest stream's bit count, so the streams are scanned before any is
    // written. Lengths are whole bytes without the padding: 14 stored bytes count as 80 bits.
    for (const auto& band : image.Streams)
        for (const auto& stream : band)
            maxBits = std::max(maxBits, zel_uint32(stream.size() - 4) * 8);
    put32(maxBits);
    std::vector<zel_uint8> filters;
    for (const auto& band : image.Filters)
        filters.insert(filters.end(), band.begin(), band.end());
    const std::vector<zel_uint8> packed = MOXEncodeLZSS(filters, MOXQIM6FilterRing(), 0);
    put32(zel_uint32(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
    for (const auto& band : image.Streams)
        for (const auto& stream : band) {
            put32(zel_uint32(stream.size() - 4) * 8);
            out.insert(out.end(), stream.begin(), stream.end() - 4);
        }
    return out;
}

// Decodes band by band, first all channel streams into the band buffer, then the rows top to
// bottom, since each row is predicted from the one above. Stops at the first status other than Ok,
// leaving rows not yet reached at zero.
tMOXQIMStatus MOXDecodeQIM6(const tQIM6Image& image, std::vector<zel_uint32>& pixels)
{
    const int width = image.Width, height = image.Height;
    const zel_uint32 initial = InitialPixel(image.Channels);
    pixels.assign(size_t(width) * height, 0);
    // Plays the row above the image, matching the initial pixel the encoder uses for y = 0.
    std::vector<zel_uint32> first(width, initial);
    std::vector<zel_uint32> band(size_t(8) * width);
    for (int y0 = 0, index = 0; y0 < height; y0 += 8, ++index) {
        const int h = std::min(8, height - y0);
        const zel_int count = h * width;
        zel_int8* bytes = reinterpret_cast<zel_int8*>(band.data());
        // The buffer is reused between bands, and a single channel does not go through the
        // ForFirst decoder, so old values are cleared here.
        if (image.Channels == 1) std::fill(band.begin(), band.end(), 0);
        for (int c = 0; c < image.Channels; ++c) {
            const std::vector<zel_uint8>& s = image.Streams[index][c];
            const tMOXQIMStatus status =
                    c == 0 && image.Channels > 1
                            ? MOXQIM6DecodeGolombValuesForFirstBounded(bytes, band.size(), count,
                                                                       s.data(), s.size())
                            : MOXQIM6DecodeGolombValuesBounded(bytes, band.size(), c, count,
                                                               s.data(), s.size());
            if (status != tMOXQIMStatus::Ok) return status;
        }
        zel_uint8* filters = const_cast<zel_uint8*>(image.Filters[index].data());
        const tMOXQIM6Band buffer{band.data(), size_t(count)};
        for (int j = 0; j < h; ++j) {
            const int y = y0 + j;
            zel_uint32* cur = pixels.data() + size_t(y) * width;
            zel_uint32* prev = y > 0 ? cur - width : first.data();
            // Even rows run left to right and odd rows right to left, as the encoder stored them;
            // y and j have the same parity because bands start at multiples of 8.
            const zel_int direction = (y & 1) ? 0 : 1;
            // Rows from where an even block keeps row j to where an odd block keeps it, (h - 1 -
            // j) - j: for h = 8 it is 7 at j = 0 and -7 at j = 7.
            const zel_int odd = h - 1 - 2 * j;
            if (width / 8 > 0) {
                const tMOXQIMStatus status = MOXQIM6DecodeLineBounded(
                        prev, cur, width, width / 8, filters, 8 * h, band.data() + 8 * j, initial,
                        odd, direction, buffer);
                if (status != tMOXQIMStatus::Ok) return status;
            }
            // The narrow last block comes after the full ones, whose last pixel is its left
            // neighbour. Its rows are width % 8 apart, hence the different band offset. For width
            // 20 the full blocks are 0 and 1, and this call covers block 2 up to an end of 3.
            if (width % 8) {
                const tMOXQIMStatus status = MOXQIM6DecodeLineGenericBounded(
                        prev, cur, width, width / 8, (width - 1) / 8 + 1, filters, 8 * h,
                        band.data() + j * (width % 8), initial, odd, direction, buffer);
                if (status != tMOXQIMStatus::Ok) return status;
            }
        }
    }
    return tMOXQIMStatus::Ok;
}

} // namespace MOXTest
