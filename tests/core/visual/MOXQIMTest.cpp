// The QIM reader on files the test writes: version 5 built by hand (raw and
// LZSS channels, 3 and 4 channels, bands that do not divide the height, the
// LZSS ring running on across channels and bands) against the image rebuilt
// from its channel bytes by the format's rule; version 6 from the tests'
// encoder over widths, heights, channel counts and every filter type, and
// one tiny file worked out by hand; the wrapper with its chunks and tags;
// and every refusal, in the order the header is read.

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELMessages.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXImageTestSupport.h"
#include "tests/core/visual/MOXPNGBuilder.h"
#include "tests/pixel/MOXQIMCoders.h"

#include <gtest/gtest.h>

#include <random>

using namespace MOX;
using namespace MOXTest;

namespace {

using tBytes = std::vector<zel_uint8>;

// Files are written to the memory storage under ./game/ and loaded by name, so each test runs the
// path from storage to bitmap and not the decoder alone.
class tQIMTest : public tImageTest
{
protected:
    static void PutFile(std::u16string_view name, const tBytes& bytes)
    {
        Put(u"./game/" + std::u16string(name), std::string(bytes.begin(), bytes.end()));
    }
    static std::string QIMError(const char16_t* text)
    {
        // The complete message with the reason put in, as the loader reports it, so that a test
        // sees a wrong reason as well as a missing one.
        return U8(MOXFormatMessage(MOXQIMLoadError, text));
    }
    // The error of loading the bytes as x.qim in a mode, "" when it loads.
    static std::string LoadError(const tBytes& bytes, tMOXGraphicLoadMode mode = glmNormal)
    {
        PutFile(u"x.qim", bytes);
        // The 2 x 1 size serves as a mark: after a failed load the width must still be 2, which
        // shows that the target was not resized before the file was refused. Modes other than
        // glmNormal get an 8-bit bitmap.
        tMOXBaseBitmap bitmap(2, 1, mode == glmNormal ? 32 : 8);
        const std::string error = ErrorOf([&] { Load(bitmap, u"x.qim", clNone, mode); });
        if (!error.empty()) {
            EXPECT_EQ(bitmap.GetWidth(), 2) << error;
        }
        return error;
    }
};

void Put32(tBytes& out, zel_uint32 v)
{
    // Lowest byte first, the order of every 32-bit number in these files: 0x01020304 is written as
    // 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(zel_uint8(v >> (8 * i)));
}

void Append(tBytes& out, const tBytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// ---- version 5 -----------------------------------------------------------------------------

const tBytes kQIM5Magic = {'Q', 'I', 'M', '5', '.', '0', 0, 'r', 'a', 'w', 0x1a};

// Width, height, channels and bytes determine the image. BlockHeight and Compressed only decide
// how it is stored, so RebuildQIM5 does not look at them and a change in either must give the same
// pixels.
struct tQIM5Spec
{
    int Width = 1, Height = 1, Channels = 3, BlockHeight = 1;
    std::vector<tBytes> Bytes; // [channel][y * width + x]
    std::vector<bool> Compressed = {true};
};

tBytes MakeQIM5(const tQIM5Spec& spec)
{
    return MOXWriteQIM5File(spec.Bytes, spec.Width, spec.Height, spec.BlockHeight, spec.Compressed);
}

// The format's rule: running sums along the row, green added into blue and
// red, plus the pixel above; alpha 0xff for three channels.
std::vector<uint32_t> RebuildQIM5(const tQIM5Spec& spec)
{
    std::vector<uint32_t> pixels(size_t(spec.Width) * spec.Height);
    for (int y = 0; y < spec.Height; ++y) {
        // The sums start from 0 in every row; what carries over from one row to the next is the
        // pixel above.
        uint8_t sb = 0, sg = 0, sr = 0, sa = 0;
        for (int x = 0; x < spec.Width; ++x) {
            const size_t i = size_t(y) * spec.Width + x;
            auto c = [&](int channel) { return spec.Bytes[size_t(channel)][i]; };
            // All sums wrap at 256. With first bytes of blue 10, green 20 and red 250, the sums
            // are sb = 30, sg = 20 and sr = 270 - 256 = 14.
            sb = uint8_t(sb + c(0) + c(1));
            sg = uint8_t(sg + c(1));
            sr = uint8_t(sr + c(2) + c(1));
            if (spec.Channels == 4) sa = uint8_t(sa + c(3));
            // The first row has no row above and adds 0, also when it lies in the same band as the
            // next; later bands go on from the last row of the band before.
            const uint32_t above = y ? pixels[i - size_t(spec.Width)] : 0;
            auto add = [&](uint8_t s, int shift) {
                // The cast keeps the low 8 bits, so the higher channels of the pixel above need no
                // mask and no carry reaches the neighbouring channel.
                return uint32_t(uint8_t(s + (above >> shift)));
            };
            const uint32_t alpha = spec.Channels == 4 ? add(sa, 24) : 0xff;
            pixels[i] = alpha << 24 | add(sr, 16) << 16 | add(sg, 8) << 8 | add(sb, 0);
        }
    }
    return pixels;
}

// Channel bytes with repeats within and across channels, so that LZSS
// references reach back into earlier channels and bands through the ring.
std::vector<tBytes> ChannelBytes(int width, int height, int channels, uint32_t seed)
{
    // The standard lays down the output of mt19937 for a given seed, so a failing case gives the
    // same bytes again on every platform.
    std::mt19937 rng(seed);
    tBytes pattern(37);
    for (zel_uint8& b : pattern)
        b = zel_uint8(rng());
    std::vector<tBytes> bytes(size_t(channels), tBytes(size_t(width) * height));
    // About three bytes in four come from the pattern, shifted by 5 for each channel, so byte 0 of
    // channel 1 is pattern[5]. The rest are random and break the repeats into pieces of differing
    // length.
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < bytes[size_t(c)].size(); ++i)
            bytes[size_t(c)][i] =
                    rng() % 4 ? pattern[(i + size_t(c) * 5) % pattern.size()] : zel_uint8(rng());
    return bytes;
}

TEST_F(tQIMTest, QIM5BandsAgainstTheFormatsRule)
{
    // The block heights cover the ways a band can end: 5 rows by 2 give bands of 2, 2 and 1; 10 by
    // 3 end with a single row; 41 by 16 end with 9; and a block height of 100 holds all 4 rows in
    // one short band.
    const struct
    {
        int Width, Height, Channels, BlockHeight;
        std::vector<bool> Compressed;
    } cases[] = {
            {1, 1, 3, 1, {false}}, {7, 5, 3, 2, {true}},           {33, 10, 4, 3, {true, false}},
            {40, 9, 4, 4, {true}}, {16, 4, 3, 100, {false, true}}, {130, 41, 3, 16, {true}},
    };
    uint32_t seed = 1;
    for (const auto& k : cases) {
        tQIM5Spec spec;
        spec.Width = k.Width;
        spec.Height = k.Height;
        spec.Channels = k.Channels;
        spec.BlockHeight = k.BlockHeight;
        spec.Compressed = k.Compressed;
        spec.Bytes = ChannelBytes(k.Width, k.Height, k.Channels, seed++);
        // The same bytes must load under either extension.
        for (const char16_t* name : {u"x.qim", u"x.qim5"}) {
            PutFile(name, MakeQIM5(spec));
            // Starts at 1 x 1, so for all but the smallest case the size checked below must come
            // from the file.
            tMOXBaseBitmap bitmap(1, 1, 32);
            Load(bitmap, name);
            ASSERT_EQ(bitmap.GetWidth(), k.Width);
            ASSERT_EQ(bitmap.GetHeight(), k.Height);
            EXPECT_EQ(Pixels(bitmap), RebuildQIM5(spec)) << k.Width << "x" << k.Height;
        }
    }
}

// ---- version 6 -----------------------------------------------------------------------------

// Pixels a QIM6 file of the channel count can hold: one channel lives in
// byte 0 alone, three have alpha 0xff.
std::vector<zel_uint32> QIM6Pixels(int width, int height, int channels, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<zel_uint32> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A gradient that wraps within each byte, with 0 to 2 added to all four, keeps
            // residuals small; about one pixel in seven is replaced by a random value to bring in
            // large ones.
            zel_uint32 p = zel_uint32(x * 9 + y * 5) * 0x01030507u + (rng() % 3) * 0x01010101u;
            if (rng() % 7 == 0) p = rng();
            // The limits for the channel count come after the random replacement, or a random
            // pixel could hold bytes that the file cannot store and the comparison would fail.
            if (channels == 1) p &= 0xff;
            if (channels == 3) p |= 0xff000000;
            pixels[size_t(y) * width + x] = p;
        }
    return pixels;
}

TEST_F(tQIMTest, QIM6FromTheEncoder)
{
    // The seed goes up with each of the 27 images, so each has pixels and random filter choices of
    // its own.
    uint32_t seed = 1;
    for (int channels : {1, 3, 4})
        for (int width : {5, 12, 16})
            for (int height : {1, 8, 13}) {
                const std::vector<zel_uint32> pixels = QIM6Pixels(width, height, channels, seed);
                const tQIM6Image image = MOXEncodeQIM6(pixels, width, height, channels,
                                                       tFilterChoice::Random, 0, seed++);
                PutFile(u"x.qim6", MOXWriteQIM6File(image));
                tMOXBaseBitmap bitmap(1, 1, 32);
                Load(bitmap, u"x.qim6");
                ASSERT_EQ(bitmap.GetWidth(), width);
                ASSERT_EQ(bitmap.GetHeight(), height);
                EXPECT_EQ(Pixels(bitmap), std::vector<uint32_t>(pixels.begin(), pixels.end()))
                        << channels << " channels, " << width << "x" << height;
            }
    // Every filter type over a whole image.
    const std::vector<zel_uint32> pixels = QIM6Pixels(21, 11, 4, 99);
    // The codes 0 to 31 are all the valid ones; 32 is refused in RefusedFiles. Four channels are
    // used so that alpha goes through each filter as well.
    for (int code = 0; code < 32; ++code) {
        PutFile(u"x.qim6",
                MOXWriteQIM6File(MOXEncodeQIM6(pixels, 21, 11, 4, tFilterChoice::Fixed, code)));
        tMOXBaseBitmap bitmap(1, 1, 32);
        Load(bitmap, u"x.qim6");
        EXPECT_EQ(Pixels(bitmap), std::vector<uint32_t>(pixels.begin(), pixels.end())) << code;
    }
}

const tBytes kQIM6Magic = {'Q', 'I', 'M', '6', '.', '0', 0, 'r', 'a', 'w', 0x1a};

// Two pixels 0xff000001 in three channels, filter 0 (median predictor, no
// colour transform). The first pixel's prediction from the all-0xff000000
// row above is 0xff000000, so its blue residual is +1; the second is
// predicted from its left neighbour exactly, residual 0.
//   blue:  bit 0 = 1 (a run of non-zero values), run length 1 = "1",
//          +1 is m = 1 with k = 0: quotient 1 = "01"; then a run of zeros
//          of length 1 = "1": bits 1, 1, 0, 1, 1 -> byte 0x1b, 5 bits;
//   green, red: bit 0 = 0 (zeros), run length 2 = "01" "0": 0x04, 4 bits.
// The filter byte 0 is one literal: flag byte 0, then 0.
tBytes TinyQIM6()
{
    tBytes out = kQIM6Magic;
    // The four bytes are channel count, data flag, colour type and external table flag; the last
    // three must be 0.
    Append(out, {3, 0, 0, 0});
    Put32(out, 2);
    Put32(out, 1);
    // The largest bit length of any channel, here blue's 5. A channel that claims more is refused.
    Put32(out, 5);
    // The size in bytes of the packed filter types that follow, the flag byte and its one literal.
    Put32(out, 2);
    Append(out, {0, 0});
    // Each channel is its length in bits as a 32-bit number, followed by the bits in whole bytes,
    // filled from the lowest bit up. Blue's bits 1, 1, 0, 1, 1 give 1 + 2 + 8 + 16 = 0x1b.
    for (const auto& [bits, byte] : {std::pair{5, 0x1b}, {4, 0x04}, {4, 0x04}}) {
        Put32(out, zel_uint32(bits));
        out.push_back(zel_uint8(byte));
    }
    return out;
}

TEST_F(tQIMTest, QIM6WorkedOutByHand)
{
    PutFile(u"x.qim", TinyQIM6());
    tMOXBaseBitmap bitmap(1, 1, 32);
    Load(bitmap, u"x.qim");
    // Both pixels are equal although only the first has a residual, so the second shows that the
    // prediction from the left neighbour works.
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{0xff000001, 0xff000001}));
}

// ---- the wrapper ---------------------------------------------------------------------------

tBytes Chunk(const std::string& name, const std::string& data)
{
    // The size counts the data alone, without the name and the size itself.
    tBytes out(name.begin(), name.end());
    Put32(out, zel_uint32(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

tBytes Wrap(const tBytes& inner, const std::vector<tBytes>& chunks, const tBytes& tail = {})
{
    tBytes out = {'Q', 'I', 'M', '0', '.', '0', 0, 's', 'd', 's', 0x1a};
    // The size of the inner file comes before it, and that tells the reader where the chunks
    // begin. The tail is added as it stands, so a test can end the file in the middle of a chunk's
    // name.
    Put32(out, zel_uint32(inner.size()));
    Append(out, inner);
    for (const tBytes& c : chunks)
        Append(out, c);
    Append(out, tail);
    return out;
}

TEST_F(tQIMTest, WrapperChunksAndTags)
{
    const tBytes inner = TinyQIM6();
    // Lengths rule, not separators: in "2:bc=3:d,e," the comma inside the value belongs to it, and
    // a length of 0 gives an empty value. In the last case the value claims 9 bytes where only
    // "add," is left. The pair in the abcd chunk must not turn up.
    const struct
    {
        const char* Name;
        tBytes File;
        std::vector<std::string> Pairs;
        std::string Error;
    } cases[] = {
            {"abcd then tags",
             Wrap(inner, {Chunk("abcd", "4:mode=3:xyz,"), Chunk("tags", "4:mode=3:add,")}),
             {"mode=add"},
             ""},
            {"two pairs and a name cut short",
             Wrap(inner, {Chunk("tags", "1:a=0:,2:bc=3:d,e,")}, {'t', 'a', 'g'}),
             {"a=", "bc=d,e"},
             ""},
            {"no chunks", Wrap(inner, {}), {}, ""},
            {"missing colon after name length",
             Wrap(inner, {Chunk("tags", "4mode=3:add,")}),
             {},
             QIMError(u"Malformed QIM SDS tag structure, missing colon after name length")},
            {"missing equals",
             Wrap(inner, {Chunk("tags", "4:mode-3:add,")}),
             {},
             QIMError(u"Malformed QIM SDS tag structure, missing equals after name")},
            {"missing colon after value length",
             Wrap(inner, {Chunk("tags", "4:mode=3add,")}),
             {},
             QIMError(u"Malformed QIM SDS tag structure, missing colon after value length")},
            {"missing comma",
             Wrap(inner, {Chunk("tags", "4:mode=3:add")}),
             {},
             QIMError(u"Malformed QIM SDS tag structure, missing comma after a tag")},
            {"too many digits",
             Wrap(inner, {Chunk("tags", "0000000004:mode=3:add,")}),
             {},
             QIMError(u"Malformed QIM SDS tag structure, too many digits in a length")},
            {"past the chunk",
             Wrap(inner, {Chunk("tags", "4:mode=9:add,")}),
             {},
             QIMError(u"Malformed QIM SDS tag structure, a name or value runs past the end of "
                      u"the chunk")},
    };
    for (const auto& c : cases) {
        PutFile(u"w.qim", c.File);
        tMOXBaseBitmap bitmap(1, 1, 32);
        tMOXGraphicMetaInfo meta;
        const std::string error = ErrorOf([&] {
            MOXLoadImageFromStorage(&bitmap, u"mem://./game/w.qim", clNone, 0, 0, glmNormal,
                                    nullptr, &meta);
        });
        EXPECT_EQ(error, c.Error) << c.Name;
        // After an error there is nothing more to compare; the cases without one go on to the
        // pairs and the pixels.
        if (!c.Error.empty()) continue;
        std::vector<std::string> got;
        // The pairs are compared as a list, so they must also come in the order of the file.
        for (const auto& pair : meta)
            got.push_back(U8(pair.Name) + "=" + U8(pair.Value));
        EXPECT_EQ(got, c.Pairs) << c.Name;
        // The image must come out as it does without the wrapper, also when the bytes after it are
        // cut short.
        EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{0xff000001, 0xff000001})) << c.Name;
    }
}

// ---- refusals ------------------------------------------------------------------------------

tBytes QIM5Header(int channels, zel_uint32 w, zel_uint32 h, zel_uint32 bh)
{
    tBytes out = kQIM5Magic;
    out.push_back(zel_uint8(channels));
    // The fourth word, a 0, stands between the block height and the first channel block, so
    // QIM5Block can add its blocks directly.
    for (zel_uint32 v : {w, h, bh, 0u})
        Put32(out, v);
    return out;
}

// A 4 x 2 QIM5 image of one band and three channels, each channel block
// given as mark, size and bytes.
tBytes QIM5Block(zel_uint8 mark, zel_uint32 size, const tBytes& data)
{
    // One band of 4 x 2 pixels needs exactly 8 bytes in each channel. The size is written as given
    // and not taken from the data, so the caller has to keep the two in step unless they are meant
    // to differ.
    tBytes out = QIM5Header(3, 4, 2, 2);
    for (int c = 0; c < 3; ++c) {
        out.push_back(mark);
        Put32(out, size);
        Append(out, data);
    }
    return out;
}

tBytes QIM6Header(std::initializer_list<zel_uint8> flags, zel_uint32 w, zel_uint32 h,
                  zel_uint32 maxBits)
{
    // The file ends right after the maximum bit length. A case built from this alone must
    // therefore be refused by the header checks, before any filter types are read.
    tBytes out = kQIM6Magic;
    out.insert(out.end(), flags);
    for (zel_uint32 v : {w, h, maxBits})
        Put32(out, v);
    return out;
}

// The tiny QIM6 file with bytes from `at` on replaced.
tBytes TinyWith(size_t at, const tBytes& bytes)
{
    tBytes out = TinyQIM6();
    // Overwrites in place and does not make the file longer, so the new bytes must fit between the
    // offset and the end of its 48 bytes.
    std::copy(bytes.begin(), bytes.end(), out.begin() + ptrdiff_t(at));
    return out;
}

TEST_F(tQIMTest, RefusedFiles)
{
    // A flag byte gives the kind of the next items, lowest bit first: 0 is a literal, 1 a
    // reference of two bytes or three. So literal7 yields 7 bytes where 8 are needed, and lzssCut
    // fills the band with 8 literals but then stops after the first byte of a reference.
    const tBytes literal7 = {0, 1, 2, 3, 4, 5, 6, 7};         // seven literals
    const tBytes lzssLong = {1, 0, 0xf0, 0xff};               // a reference of 273 bytes
    const tBytes lzssCut = {0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0}; // a reference cut short
    // 11 bytes of magic, 4 flags and three 32-bit numbers make 27. From there, the size of the
    // filter types is at +0, their packed bytes at +4, blue's bit length at +6 and blue's bits at
    // +10.
    const size_t afterHeader = 11 + 4 + 12;                   // the tiny file's F
    // A raw block that announces 8 bytes and has 5. The stream runs out before the reader can
    // judge the block, so the expected error is the stream's own.
    tBytes cut = QIM5Header(3, 4, 2, 2);
    cut.push_back(1);
    Put32(cut, 8);
    Append(cut, tBytes(5));
    // Several headers carry more than one fault to show the order of the checks. The QIM6 flags
    // {2, 1, 1, 1} fail on the colours, {1, 1, 1, 1} on the data flag, {3, 0, 5, 1} on the colour
    // type and {4, 0, 0, 1} on the table flag. A maximum of 800 bits is 100 bytes, more than the
    // 27 of that whole file.
    const struct
    {
        const char* Name;
        tBytes File;
        tMOXGraphicLoadMode Mode;
        std::u16string Text; // empty: the stream's read error
    } cases[] = {
            {"not QIM",
             {'Q', 'I', 'M', '7', '.', '0', 0, 'r', 'a', 'w', 0x1a, 0},
             glmNormal,
             u"Invalid QIM header or unsupported QIM version."},
            {"province", TinyQIM6(), glmPalettized,
             u"QIM cannot be used as universal transition rule, province(_p) or mask(_m) images."},
            {"mask", QIM5Header(3, 1, 1, 1), glmGrayscale,
             u"QIM cannot be used as universal transition rule, province(_p) or mask(_m) images."},
            {"QIM5 colours", QIM5Header(2, 0, 0, 0), glmNormal, u"Unsupported color type."},
            {"QIM5 width 0", QIM5Header(3, 0, 1, 1), glmNormal,
             u"QIM image width, height or block height is 0."},
            {"QIM5 height 0", QIM5Header(4, 1, 0, 1), glmNormal,
             u"QIM image width, height or block height is 0."},
            {"QIM5 block height 0", QIM5Header(3, 1, 1, 0), glmNormal,
             u"QIM image width, height or block height is 0."},
            {"QIM5 too wide", QIM5Header(3, 32768, 1, 1), glmNormal, u"Too large image"},
            {"QIM5 too large", QIM5Header(3, 32767, 32767, 1), glmNormal, u"Too large image"},
            {"raw short", QIM5Block(1, 7, tBytes(7)), glmNormal,
             u"QIM raw channel block is shorter than its band."},
            {"raw long", QIM5Block(1, 19, tBytes(19)), glmNormal,
             u"QIM channel block is longer than its buffer."},
            {"LZSS short", QIM5Block(0, 8, literal7), glmNormal,
             u"QIM compressed channel block is shorter than its band."},
            {"LZSS long", QIM5Block(0, 4, lzssLong), glmNormal,
             u"QIM compressed channel block is longer than its buffer."},
            {"LZSS cut", QIM5Block(0, 11, lzssCut), glmNormal,
             u"QIM compressed channel block ends inside an item."},
            {"QIM5 cut short", cut, glmNormal, u""},
            {"QIM6 colours before flags", QIM6Header({2, 1, 1, 1}, 1, 1, 0), glmNormal,
             u"Unsupported color count : 2"},
            {"data flag before colour type", QIM6Header({1, 1, 1, 1}, 1, 1, 0), glmNormal,
             u"Data flag must be 0 (any flags are not yet supported)"},
            {"colour type before table flag", QIM6Header({3, 0, 5, 1}, 1, 1, 0), glmNormal,
             u"Unsupported color type : 5"},
            {"table flag", QIM6Header({4, 0, 0, 1}, 1, 1, 0), glmNormal,
             u"External golomb bit length table is not yet supported."},
            {"QIM6 height 0", QIM6Header({3, 0, 0, 0}, 1, 0, 0), glmNormal,
             u"QIM image width, height or block height is 0."},
            {"QIM6 too high", QIM6Header({3, 0, 0, 0}, 1, 40000, 0), glmNormal, u"Too large image"},
            {"maximum past the file", QIM6Header({3, 0, 0, 0}, 1, 1, 800), glmNormal,
             u"QIM maximum bit length is larger than the file."},
            {"filter types short", TinyWith(afterHeader, {1, 0, 0, 0, 0}), glmNormal,
             u"QIM filter types do not match the image's blocks."},
            {"filter types long", TinyWith(afterHeader, {3, 0, 0, 0, 0, 0, 0}), glmNormal,
             u"QIM filter types do not match the image's blocks."},
            {"filter type 32", TinyWith(afterHeader + 4, {0, 32}), glmNormal,
             u"QIM filter type is out of range."},
            {"coding method", TinyWith(afterHeader + 6, {5, 0, 0, 0x40}), glmNormal,
             u"Unsupported entropy coding method"},
            {"bits past the maximum", TinyWith(afterHeader + 6, {6}), glmNormal,
             u"QIM channel bit length is larger than the maximum bit length."},
            {"bad bit stream", TinyWith(afterHeader + 6 + 4, {0}), glmNormal,
             u"QIM channel bit stream is malformed."},
    };
    for (const auto& c : cases) {
        // LoadError also checks that the target bitmap kept its size, so every case here covers
        // that too.
        const std::string error = LoadError(c.File, c.Mode);
        if (c.Text.empty())
            EXPECT_EQ(error, U8(ZEL::tZELString(ZEL::ZELReadError.GetText()))) << c.Name;
        else
            EXPECT_EQ(error, QIMError(c.Text.c_str())) << c.Name;
    }
}

// A QIM companion fails the whole load: QIM loads in mode 0 alone.
TEST_F(tQIMTest, CompanionsFailTheLoad)
{
    tPNGSpec spec;
    spec.Width = 2;
    // The main image is sound and 2 pixels wide; only its mask, found by the _m in the name, is a
    // QIM file, and masks are loaded in a mode that QIM refuses.
    Put(u"./game/pic.png", MakePNG(spec));
    PutFile(u"pic_m.qim", TinyQIM6());
    tMOXBaseBitmap bitmap(1, 1, 32);
    EXPECT_EQ(ErrorOf([&] { Load(bitmap, u"pic.png"); }),
              QIMError(u"QIM cannot be used as universal transition rule, province(_p) or mask(_m) "
                       u"images."));
    // Still 1 and not 2: the main image does not reach the bitmap when its mask fails.
    EXPECT_EQ(bitmap.GetWidth(), 1);
}

} // namespace
