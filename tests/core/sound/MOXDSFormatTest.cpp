// Device formats: their descriptions, the four makers, and the layout of
// the blocks written for the device.

#include "core/sound/MOXDSFormat.h"
#include "core/sound/MOXSampleConvert.h"
#include "core/sound/MOXWaveOutput.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

// The sizes are derived as the device expects them: 16 bits and 2 channels give a block of 16 / 8
// * 2 = 4 bytes, and at 44100 Hz 176400 bytes a second. The fields of the extension stay zero.
tMOXWaveFormatExtensible Format(zel_uint16 tag, zel_uint16 channels, zel_uint32 rate,
                                zel_uint16 bits)
{
    tMOXWaveFormatExtensible w{};
    w.Format.wFormatTag = tag;
    w.Format.nChannels = channels;
    w.Format.nSamplesPerSec = rate;
    w.Format.wBitsPerSample = bits;
    w.Format.nBlockAlign = static_cast<zel_uint16>(bits / 8 * channels);
    w.Format.nAvgBytesPerSec = w.Format.nBlockAlign * rate;
    return w;
}

// The container is fixed at stereo, 48000 Hz and 32 bits. The valid bits may be fewer, as with 24
// in 32, which is why they are given separately.
tMOXWaveFormatExtensible Extensible(zel_uint16 valid, zel_uint32 mask, const tMOXGUID& sub)
{
    tMOXWaveFormatExtensible w = Format(kMOXWaveFormatExtensible, 2, 48000, 32);
    w.Format.cbSize = kMOXExtensibleSize;
    w.wValidBitsPerSample = valid;
    w.dwChannelMask = mask;
    w.SubFormat = sub;
    return w;
}

} // namespace

TEST(DSFormat, Descriptions)
{
    // The small parts show the padding with zeros, 0xC becoming 000C, and the bytes 0xA3 and 0xF8
    // the capital hex letters.
    const tMOXGUID odd = {0x12AB, 0xC, 0xD0, {1, 2, 0xA3, 4, 5, 6, 7, 0xF8}};
    // The valid bits, the mask and the sub type are described only for the extensible tag; an
    // unknown tag or sub type is written out in hex instead of a name.
    const std::pair<tMOXWaveFormatExtensible, std::string> rows[] = {
            {Format(kMOXWaveFormatPCM, 2, 44100, 16),
             "format container = WAVE_FORMAT_PCM, frequency = 44100Hz, bits = 16bits, channels "
             "= 2"},
            {Format(kMOXWaveFormatFloat, 1, 22050, 32),
             "format container = WAVE_FORMAT_IEEE_FLOAT, frequency = 22050Hz, bits = 32bits, "
             "channels = 1"},
            {Format(0x55, 2, 8000, 8),
             "format container = unknown format tag 0x00000055, frequency = 8000Hz, bits = "
             "8bits, channels = 2"},
            {Extensible(24, 0x3, kMOXSubtypePCM),
             "format container = WAVE_FORMAT_EXTENSIBLE, frequency = 48000Hz, bits = 32bits, "
             "channels = 2, valid bits = 24bits, channel mask = 0x00000003, sub type = "
             "KSDATAFORMAT_SUBTYPE_PCM"},
            {Extensible(32, 0x3F, kMOXSubtypeFloat),
             "format container = WAVE_FORMAT_EXTENSIBLE, frequency = 48000Hz, bits = 32bits, "
             "channels = 2, valid bits = 32bits, channel mask = 0x0000003F, sub type = "
             "KSDATAFORMAT_SUBTYPE_IEEE_FLOAT"},
            {Extensible(32, 0x3, odd),
             "format container = WAVE_FORMAT_EXTENSIBLE, frequency = 48000Hz, bits = 32bits, "
             "channels = 2, valid bits = 32bits, channel mask = 0x00000003, unknown sub type "
             "{000012AB-000C-00D0-0102-A304050607F8}"},
    };
    for (const auto& [format, text] : rows)
        EXPECT_EQ(U8(MOXDescribeWaveFormat(format)), text);
}

namespace {

// Bits and bytes are separate because a sample may fill only part of its container: 24 bits in 4
// bytes, for instance. A mask of 0 means that the source does not name its speakers.
tMOXWaveFormat Source(zel_uint32 channels, zel_uint32 bits, zel_uint32 bytes, bool isFloat = false,
                      zel_uint32 mask = 0)
{
    tMOXWaveFormat f{};
    f.SamplesPerSec = 44100;
    f.Channels = channels;
    f.BitsPerSample = bits;
    f.BytesPerSample = bytes;
    f.IsFloat = isFloat;
    f.ChannelMask = mask;
    return f;
}

// "tag channels bits/valid mask sub cbSize align avg".
std::string Summary(const tMOXWaveFormatExtensible& w)
{
    const tMOXGUID sub = w.SubFormat;
    char text[160];
    // Tag and mask are written in hex, so a row reads FFFE for the extensible tag and mask 3F for
    // six speakers.
    std::snprintf(text, sizeof text, "%X %uch %u/%u mask %X %s cb %u align %u avg %u",
                  w.Format.wFormatTag, w.Format.nChannels, w.Format.wBitsPerSample,
                  w.wValidBitsPerSample, static_cast<unsigned>(w.dwChannelMask),
                  sub == kMOXSubtypeFloat ? "float"
                  : sub == kMOXSubtypePCM ? "pcm"
                                          : "?",
                  w.Format.cbSize, w.Format.nBlockAlign,
                  static_cast<unsigned>(w.Format.nAvgBytesPerSec));
    return text;
}

using tMaker = void (*)(const tMOXWaveFormat&, tMOXWaveFormatExtensible&, bool);

// One source with its two switches, and the four results expected for it. A result is either a
// summary or the text of the error that the maker throws.
struct tMakerRow
{
    const char* Name;
    tMOXWaveFormat Source;
    bool ExpandQuad, Use3D;
    // What MOXMakeDSFormat, ...Plain, ...16 and ...16Mono make.
    std::string Made[4];
};

// Without a mask, three channels have no speaker layout, so this text is expected from each of the
// four makers; with mask 7 the same source is accepted.
const std::string kUnsupported3 = "Unsupported channel count : 3";

// Widening turns mono and stereo into four channels in the first and third maker: 16-bit stereo
// gets blocks of 8 instead of 4 bytes. The plain maker keeps the channels but still carries mask
// 33, and the mono maker stays at one channel. With 3D sound the widening is off altogether. The
// two 16-bit makers give 16 bits and the pcm sub type even for float sources.
const tMakerRow kMakerRows[] = {
        {"16-bit stereo",
         Source(2, 16, 2),
         false,
         false,
         {"1 2ch 16/16 mask 0 pcm cb 0 align 4 avg 176400",
          "1 2ch 16/16 mask 0 pcm cb 0 align 4 avg 176400",
          "1 2ch 16/16 mask 0 pcm cb 0 align 4 avg 176400",
          "1 1ch 16/16 mask 0 pcm cb 0 align 2 avg 88200"}},
        {"16-bit stereo, widened",
         Source(2, 16, 2),
         true,
         false,
         {"FFFE 4ch 16/16 mask 33 pcm cb 22 align 8 avg 352800",
          "FFFE 2ch 16/16 mask 33 pcm cb 22 align 4 avg 176400",
          "FFFE 4ch 16/16 mask 33 pcm cb 22 align 8 avg 352800",
          "1 1ch 16/16 mask 33 pcm cb 0 align 2 avg 88200"}},
        {"16-bit mono, widened",
         Source(1, 16, 2),
         true,
         false,
         {"FFFE 4ch 16/16 mask 33 pcm cb 22 align 8 avg 352800",
          "FFFE 1ch 16/16 mask 33 pcm cb 22 align 2 avg 88200",
          "FFFE 4ch 16/16 mask 33 pcm cb 22 align 8 avg 352800",
          "1 1ch 16/16 mask 33 pcm cb 0 align 2 avg 88200"}},
        {"16-bit mono, widened, 3D",
         Source(1, 16, 2),
         true,
         true,
         {"1 1ch 16/16 mask 0 pcm cb 0 align 2 avg 88200",
          "1 1ch 16/16 mask 0 pcm cb 0 align 2 avg 88200",
          "1 1ch 16/16 mask 0 pcm cb 0 align 2 avg 88200",
          "1 1ch 16/16 mask 0 pcm cb 0 align 2 avg 88200"}},
        {"8-bit mono",
         Source(1, 8, 1),
         false,
         false,
         {"1 1ch 8/8 mask 0 pcm cb 0 align 1 avg 44100",
          "1 1ch 8/8 mask 0 pcm cb 0 align 1 avg 44100",
          "1 1ch 16/16 mask 0 pcm cb 0 align 2 avg 88200",
          "1 1ch 16/16 mask 0 pcm cb 0 align 2 avg 88200"}},
        {"24-bit mono",
         Source(1, 24, 3),
         false,
         false,
         {"FFFE 1ch 24/24 mask 4 pcm cb 22 align 3 avg 132300",
          "1 1ch 24/24 mask 4 pcm cb 0 align 3 avg 132300",
          "FFFE 1ch 16/16 mask 4 pcm cb 22 align 2 avg 88200",
          "1 1ch 16/16 mask 4 pcm cb 0 align 2 avg 88200"}},
        {"24 valid bits in 32, stereo",
         Source(2, 24, 4),
         false,
         false,
         {"FFFE 2ch 32/24 mask 3 pcm cb 22 align 8 avg 352800",
          "FFFE 2ch 32/24 mask 3 pcm cb 22 align 8 avg 352800",
          "FFFE 2ch 16/16 mask 3 pcm cb 22 align 4 avg 176400",
          "1 1ch 16/16 mask 3 pcm cb 0 align 2 avg 88200"}},
        {"24 valid bits in 32, stereo, mask 3",
         Source(2, 24, 4, false, 0x3),
         false,
         false,
         {"FFFE 2ch 32/24 mask 3 pcm cb 22 align 8 avg 352800",
          "FFFE 2ch 32/24 mask 3 pcm cb 22 align 8 avg 352800",
          "FFFE 2ch 16/16 mask 3 pcm cb 22 align 4 avg 176400",
          "1 1ch 16/16 mask 3 pcm cb 0 align 2 avg 88200"}},
        {"float stereo",
         Source(2, 32, 4, true),
         false,
         false,
         {"FFFE 2ch 32/32 mask 3 float cb 22 align 8 avg 352800",
          "3 2ch 32/32 mask 3 float cb 0 align 8 avg 352800",
          "FFFE 2ch 16/16 mask 3 pcm cb 22 align 4 avg 176400",
          "1 1ch 16/16 mask 3 pcm cb 0 align 2 avg 88200"}},
        {"six channels",
         Source(6, 16, 2),
         false,
         false,
         {"FFFE 6ch 16/16 mask 3F pcm cb 22 align 12 avg 529200",
          "FFFE 6ch 16/16 mask 3F pcm cb 22 align 12 avg 529200",
          "FFFE 6ch 16/16 mask 3F pcm cb 22 align 12 avg 529200",
          "1 1ch 16/16 mask 3F pcm cb 0 align 2 avg 88200"}},
        {"four channels",
         Source(4, 16, 2),
         true,
         false,
         {"FFFE 4ch 16/16 mask 33 pcm cb 22 align 8 avg 352800",
          "FFFE 4ch 16/16 mask 33 pcm cb 22 align 8 avg 352800",
          "FFFE 4ch 16/16 mask 33 pcm cb 22 align 8 avg 352800",
          "1 1ch 16/16 mask 33 pcm cb 0 align 2 avg 88200"}},
        {"three channels with a mask",
         Source(3, 16, 2, false, 0x7),
         false,
         false,
         {"FFFE 3ch 16/16 mask 7 pcm cb 22 align 6 avg 264600",
          "FFFE 3ch 16/16 mask 7 pcm cb 22 align 6 avg 264600",
          "FFFE 3ch 16/16 mask 7 pcm cb 22 align 6 avg 264600",
          "1 1ch 16/16 mask 7 pcm cb 0 align 2 avg 88200"}},
        {"three channels",
         Source(3, 16, 2),
         false,
         false,
         {kUnsupported3, kUnsupported3, kUnsupported3, kUnsupported3}},
};

class tDSFormat : public testing::Test
{
protected:
    // Starts from default options and changes only this one, so a call does not depend on what an
    // earlier call has set.
    void SetExpandQuad(bool on)
    {
        tMOXWaveSoundBufferOptions o;
        o.ExpandQuad = on;
        MOXSetWaveSoundBufferOptions(o);
    }
    // The options outlive a test, so they are dropped here and the next test does not inherit the
    // widening.
    void TearDown() override { MOXForgetWaveSoundBufferOptions(); }
};

} // namespace

TEST_F(tDSFormat, MakersTable)
{
    // The order must be that of the strings in Made, since m indexes both.
    const tMaker makers[] = {MOXMakeDSFormat, MOXMakeDSFormatPlain, MOXMakeDSFormat16,
                             MOXMakeDSFormat16Mono};
    for (const tMakerRow& row : kMakerRows) {
        // Set before the makers run, because they take this option from the settings and not from
        // a parameter.
        SetExpandQuad(row.ExpandQuad);
        for (int m = 0; m < 4; ++m) {
            tMOXWaveFormatExtensible w;
            // The block is filled with a pattern first, so a summarised field that a maker forgets
            // to set shows up as a wrong number and not as a chance zero.
            std::memset(&w, 0xCD, sizeof w);
            std::string made;
            try {
                makers[m](row.Source, w, row.Use3D);
                made = Summary(w);
            } catch (const ZEL::tZELString& e) {
                // A refused source is thrown as a string; its text takes the place of the summary
                // and is compared in the same way.
                made = U8(e);
            }
            EXPECT_EQ(made, row.Made[m]) << row.Name << ", maker " << m;
        }
    }
}

namespace {

// count frames of width bytes per sample, each sample's bytes from its
// value (the low byte first).
std::vector<zel_uint8> Samples(const std::vector<zel_uint32>& values, int bytes)
{
    std::vector<zel_uint8> out;
    // The bytes come out lowest first: 0x0201 at two bytes becomes 01, 02. Higher bytes of the
    // value that do not fit the width are dropped.
    for (zel_uint32 v : values)
        for (int b = 0; b < bytes; ++b)
            out.push_back(static_cast<zel_uint8>(v >> (8 * b)));
    return out;
}

// Runs the conversion into a block of exactly the size that the device format asks for and returns
// that block without its guard byte.
std::vector<zel_uint8> Convert(const tMOXWaveFormat& s, const tMOXWaveFormatExtensible& w,
                               const std::vector<zel_uint8>& in)
{
    // A count of frames, not of samples: 12 bytes of 16-bit stereo are 12 / (2 * 2) = 3.
    const zel_int count = static_cast<zel_int>(in.size() / (s.BytesPerSample * s.Channels));
    // One guard byte behind the block must stay as it was.
    std::vector<zel_uint8> out(static_cast<size_t>(count) * w.Format.nBlockAlign + 1, 0xEE);
    MOXConvertWaveToDSFormat(out.data(), in.data(), count, s, w);
    EXPECT_EQ(out.back(), 0xEE);
    out.pop_back();
    return out;
}

} // namespace

// The same layouts are checked at 8, 16, 24 and 32 bits, since moving samples about depends on
// their width in bytes.
TEST_F(tDSFormat, LayoutsAtEveryWidth)
{
    for (int bytes : {1, 2, 3, 4}) {
        SCOPED_TRACE("width " + std::to_string(bytes * 8));
        // Distinct values whose every byte differs from the next sample's.
        auto v = [bytes](zel_uint32 n) {
            // The number is repeated in each byte and cut to the width: at two bytes v(2) is
            // 0x02020202 & 0xFFFF = 0x0202. A shift by the wrong number of bytes therefore mixes
            // two numbers and is seen.
            return (n * 0x01010101u) & (0xFFFFFFFFu >> (32 - 8 * bytes));
        };
        tMOXWaveFormatExtensible w;

        SetExpandQuad(true);
        const tMOXWaveFormat mono = Source(1, bytes * 8, bytes);
        // The format is made anew before each conversion, because Convert takes the block size and
        // the channels from w.
        MOXMakeDSFormat(mono, w, false);
        // A mono sample goes to all four speakers of its frame.
        EXPECT_EQ(Convert(mono, w, Samples({v(1), v(2), v(3)}, bytes)),
                  Samples({v(1), v(1), v(1), v(1), v(2), v(2), v(2), v(2), v(3), v(3), v(3), v(3)},
                          bytes));
        const tMOXWaveFormat stereo = Source(2, bytes * 8, bytes);
        MOXMakeDSFormat(stereo, w, false);
        // A stereo pair is written twice, front and back, so a frame 1, 2 becomes 1, 2, 1, 2.
        EXPECT_EQ(Convert(stereo, w, Samples({v(1), v(2), v(3), v(4)}, bytes)),
                  Samples({v(1), v(2), v(1), v(2), v(3), v(4), v(3), v(4)}, bytes));

        SetExpandQuad(false);
        const tMOXWaveFormat six = Source(6, bytes * 8, bytes);
        MOXMakeDSFormat(six, w, false);
        const std::vector<zel_uint8> frames = Samples(
                {v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9), v(10), v(11), v(12)}, bytes);
        // Without a mask the channels are put into the order of the speaker bits in mask 3F: front
        // left, front right, centre, low frequency, back left, back right. The source has the
        // centre second and the low frequency last, so 1 2 3 4 5 6 becomes 1 3 2 6 4 5.
        EXPECT_EQ(Convert(six, w, frames), Samples({v(1), v(3), v(2), v(6), v(4), v(5), v(7), v(9),
                                                    v(8), v(12), v(10), v(11)},
                                                   bytes));
        // A source that names its speakers is in their order already.
        const tMOXWaveFormat sixMasked = Source(6, bytes * 8, bytes, false, 0x3F);
        MOXMakeDSFormat(sixMasked, w, false);
        EXPECT_EQ(Convert(sixMasked, w, frames), frames);
    }
}

TEST_F(tDSFormat, ConvertedSamplesAreWidenedFromTheLastFrameBack)
{
    // Floats to 16 bits, then widened in the block itself.
    SetExpandQuad(true);
    const tMOXWaveFormat f = Source(2, 32, 4, true);
    tMOXWaveFormatExtensible w;
    // Both steps are needed for this pair of formats: float becomes 16 bits, and two channels
    // become four.
    MOXMakeDSFormat16(f, w, false);
    // Three stereo frames, with both ends of the float range among them.
    const float in[] = {0.5f, -0.5f, 0.25f, -1.0f, 0.0f, 1.0f};
    std::vector<zel_uint8> bytes(sizeof in);
    std::memcpy(bytes.data(), in, sizeof in);
    std::vector<zel_int16> expected(6);
    // The converter alone gives the values to expect, still in stereo, so the test checks the
    // widening and not the rounding.
    MOXConvertPCMTo16bits(expected.data(), in, f, 3, false);
    const std::vector<zel_uint8> out = Convert(f, w, bytes);
    // Three frames of four 16-bit channels: 3 * 4 * 2 bytes.
    ASSERT_EQ(out.size(), 24u);
    std::vector<zel_int16> got(12);
    std::memcpy(got.data(), out.data(), out.size());
    // The stereo samples lie at the start of the block that is widened. Going forward, frame 0
    // would write samples 0 to 3 and destroy frame 1, which lies at 2 and 3, before it is read;
    // from the last frame back, the samples still to be read survive.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[4 * i], expected[2 * i]);
        EXPECT_EQ(got[4 * i + 1], expected[2 * i + 1]);
        EXPECT_EQ(got[4 * i + 2], expected[2 * i]);
        EXPECT_EQ(got[4 * i + 3], expected[2 * i + 1]);
    }

    // 16-bit stereo: (100, -100) becomes (100, -100, 100, -100).
    const tMOXWaveFormat s16 = Source(2, 16, 2);
    // The widening is still switched on from above, so this source gets four channels too, but
    // needs no conversion of its samples.
    MOXMakeDSFormat(s16, w, false);
    const zel_int16 frame[] = {100, -100};
    std::vector<zel_uint8> one(4);
    std::memcpy(one.data(), frame, 4);
    const std::vector<zel_uint8> wide = Convert(s16, w, one);
    zel_int16 four[4];
    std::memcpy(four, wide.data(), 8);
    EXPECT_EQ(std::vector<zel_int16>(four, four + 4),
              (std::vector<zel_int16>{100, -100, 100, -100}));
}

TEST_F(tDSFormat, MonoMixDownAndPartialSamplesGoThroughTheConversion)
{
    SetExpandQuad(false);
    // Six 16-bit channels mixed down to one.
    const tMOXWaveFormat six = Source(6, 16, 2);
    tMOXWaveFormatExtensible w;
    MOXMakeDSFormat16Mono(six, w, false);
    // Two frames of six samples; each must end as a single one.
    const zel_int16 frames[] = {600, 1200, -600, 0, 300, 30, -3000, 3000, 90, 90, 6, 6};
    std::vector<zel_uint8> bytes(sizeof frames);
    std::memcpy(bytes.data(), frames, sizeof frames);
    zel_int16 expected[2];
    // The last argument asks for the mix down to mono, so the expected values come from the same
    // converter that the block must have gone through.
    MOXConvertPCMTo16bits(expected, frames, six, 2, true);
    const std::vector<zel_uint8> out = Convert(six, w, bytes);
    // Two frames of one 16-bit sample.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(std::memcmp(out.data(), expected, 4), 0);

    // 12 valid bits of 16 keep only their top bits, also when widened.
    SetExpandQuad(true);
    // 12 valid bits in a container of two bytes.
    const tMOXWaveFormat partial = Source(1, 12, 2);
    MOXMakeDSFormat16(partial, w, false);
    // The low four bits lie outside the 12 valid ones and are set in both samples: 0x1237 ends in
    // 7, and its negative, 0xEDC9, in 9. A plain copy would keep them and differ from a converted
    // sample.
    const zel_int16 in[] = {0x1237, -0x1237};
    std::vector<zel_uint8> inBytes(4);
    std::memcpy(inBytes.data(), in, 4);
    zel_int16 narrow[2];
    MOXConvertPCMTo16bits(narrow, in, partial, 2, false);
    const std::vector<zel_uint8> wide = Convert(partial, w, inBytes);
    // Two frames of four 16-bit channels: 2 * 4 * 2 bytes.
    ASSERT_EQ(wide.size(), 16u);
    for (int i = 0; i < 8; ++i) {
        zel_int16 s;
        std::memcpy(&s, wide.data() + 2 * i, 2);
        // Samples 0 to 3 belong to the first source sample and 4 to 7 to the second, hence i / 4.
        EXPECT_EQ(s, narrow[i / 4]) << i;
    }
}

TEST_F(tDSFormat, Silence)
{
    tMOXWaveFormatExtensible w;
    MOXMakeDSFormat(Source(2, 8, 1), w, false);
    // Four frames of two bytes and one more byte, which must keep its 0x11 and so shows that the
    // fill stops in time.
    std::vector<zel_uint8> block(9, 0x11);
    MOXFillSilenceSamples(block.data(), 4, w);
    // 8-bit PCM is unsigned, so its silence is the middle value 0x80; zeros would be the lowest
    // level.
    EXPECT_EQ(block,
              (std::vector<zel_uint8>{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x11}));
    for (const tMOXWaveFormat& f : {Source(2, 16, 2), Source(2, 32, 4, true)}) {
        MOXMakeDSFormat(f, w, false);
        // The size comes from the format just made and not from the source, so it fits whatever
        // number of channels the maker chose.
        std::vector<zel_uint8> b(w.Format.nBlockAlign * 2 + 1, 0x11);
        MOXFillSilenceSamples(b.data(), 2, w);
        EXPECT_EQ(b.back(), 0x11);
        b.pop_back();
        // Signed 16-bit and float samples are silent at zero, which is zero in each byte for both.
        EXPECT_EQ(b, std::vector<zel_uint8>(b.size(), 0));
    }
}
