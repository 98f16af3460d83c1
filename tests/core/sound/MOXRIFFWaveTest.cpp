// The RIFF wave decoder and the decoder manager, on generated WAV files in
// memory: which layouts open with which format and which are declined, the
// end cases of rendering and seeking, and the order in which creators are
// asked.

#include "core/sound/MOXRIFFWave.h"
#include "core/base/MOXStorageOpen.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXWaveDecoderRegistry.h"
#include "script/runtime/ZELMessages.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/base/MOXStorageTestFixture.h"
#include "tests/core/common/MOXWaveFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using ZEL::tZELString;

namespace {

// Every test here goes through the decoder manager by storage name, so what is checked is the
// manager's choice of creator together with the RIFF decoder, not the decoder alone.
class tRIFFTest : public tStorageTest
{
protected:
    // The decoder of the file stored as ./game/<name>.
    std::unique_ptr<tMOXWaveDecoder> Open(const tMOXWaveFixture& fixture,
                                          std::u16string_view name = u"a.wav")
    {
        Put(u"./game/" + std::u16string(name), fixture.Build());
        return MOXCreateWaveDecoder(Z(u"mem://./game/" + std::u16string(name)));
    }

    // Builds the expected text from the same full storage name that Open passes in, so a declined
    // file must be reported under the name the caller used.
    static std::string Unknown(std::u16string_view name)
    {
        return U8(
                MOXFormatMessage(MOXUnknownWaveFormat, Z(u"mem://./game/" + std::u16string(name))));
    }
};

// Each case applies Change to a fresh default fixture, which is 16-bit stereo at 44100 Hz with 100
// frames, as the first case shows.
struct tCase
{
    const char* Name;
    std::function<void(tMOXWaveFixture&)> Change;
    // The format expected, or "declined" / "read error".
    const char* Expect;
    // Read only when Expect is empty; the declined and read error cases leave it zeroed.
    tMOXWaveFormat Format{};
};

tMOXWaveFormat F(zel_uint32 rate, zel_uint32 channels, zel_uint32 bits, zel_uint32 bytes,
                 zel_uint64 total, zel_uint32 mask = 0, bool isFloat = false)
{
    // TotalTime is whole milliseconds, rounded down in 64-bit arithmetic: 44100 frames at 44100 Hz
    // give 1000, 44099 give 999 and 100 give 2. The rate must not be 0 here, which is why the 0 Hz
    // case carries no format. The last value marks the format as seekable.
    return tMOXWaveFormat{rate, channels, bits, bytes, total, total * 1000 / rate,
                          mask, isFloat,  true};
}

// The default data chunk holds 100 frames of 4 bytes, 400 in all. A declared size of 401 runs past
// the end and is declined, while 399 holds 99 whole frames. The cut cases count 12 bytes of RIFF
// header, 8 of chunk header, then an offset into the fmt payload. A cut at offset 3 (channels) or
// 13 (block align) surfaces as a read error, but one at offset 10 (average bytes) only declines
// the file.
const tCase kCases[] = {
        {"pcm16 stereo", [](tMOXWaveFixture&) {}, "", F(44100, 2, 16, 2, 100)},
        {"16-byte fmt", [](tMOXWaveFixture& f) { f.FmtSize = 16; }, "", F(44100, 2, 16, 2, 100)},
        {"18-byte fmt", [](tMOXWaveFixture& f) { f.ExtensionSize = 0; }, "",
         F(44100, 2, 16, 2, 100)},
        {"odd chunk without pad",
         [](tMOXWaveFixture& f) {
             // The chunk search moves on by the declared size alone. With 3 payload bytes and no
             // pad, the next chunk header sits exactly where the search looks.
             f.BeforeData = {{"LIST", "abc"}};
         },
         "", F(44100, 2, 16, 2, 100)},
        {"chunk before fmt",
         [](tMOXWaveFixture& f) {
             f.BeforeFmt = {{"JUNK", "1234"}};
         },
         "", F(44100, 2, 16, 2, 100)},
        {"odd chunk with pad",
         [](tMOXWaveFixture& f) {
             // With the pad byte present the search lands one byte before the next header,
             // misreads the id and finds no data chunk, so the file is declined.
             f.BeforeData = {{"LIST", "abc", true}};
         },
         "declined"},
        {"pcm8 stereo", [](tMOXWaveFixture& f) { f.ContainerBits = 8; }, "",
         F(44100, 2, 8, 1, 100)},
        {"pcm24 mono 8 kHz",
         [](tMOXWaveFixture& f) { f.ContainerBits = 24, f.Channels = 1, f.SamplesPerSec = 8000; },
         "", F(8000, 1, 24, 3, 100)},
        {"pcm12 plain", [](tMOXWaveFixture& f) { f.ContainerBits = 12; }, "declined"},
        {"ext 12 in 16",
         [](tMOXWaveFixture& f) { f.Tag = 0xFFFE, f.ValidBits = 12, f.ChannelMask = 3; }, "",
         F(44100, 2, 12, 2, 100, 3)},
        {"ext 24 in 32, 8000 bytes",
         [](tMOXWaveFixture& f) {
             // 1000 frames of 2 channels at 4 bytes make the 8000 bytes of the case's name.
             // BitsPerSample is expected to be the 24 valid bits, BytesPerSample the 4 bytes of
             // the container.
             f.Tag = 0xFFFE, f.ContainerBits = 32, f.ValidBits = 24, f.ChannelMask = 3,
             f.Frames = 1000;
         },
         "", F(44100, 2, 24, 4, 1000, 3)},
        {"ext float",
         [](tMOXWaveFixture& f) { f.Tag = 0xFFFE, f.ContainerBits = 32, f.FloatSubtype = true; },
         "", F(44100, 2, 32, 4, 100, 0, true)},
        {"ext size 0", [](tMOXWaveFixture& f) { f.Tag = 0xFFFE, f.ExtensionSize = 0; }, "declined"},
        {"ext float 16",
         [](tMOXWaveFixture& f) { f.Tag = 0xFFFE, f.ContainerBits = 16, f.FloatSubtype = true; },
         "declined"},
        {"ext valid 33",
         [](tMOXWaveFixture& f) { f.Tag = 0xFFFE, f.ContainerBits = 32, f.ValidBits = 33; },
         "declined"},
        {"ext valid above container", [](tMOXWaveFixture& f) { f.Tag = 0xFFFE, f.ValidBits = 20; },
         "declined"},
        {"ext 12 in 128",
         [](tMOXWaveFixture& f) { f.Tag = 0xFFFE, f.ContainerBits = 128, f.ValidBits = 12; },
         "declined"},
        {"float 32", [](tMOXWaveFixture& f) { f.Tag = 3, f.ContainerBits = 32; }, "",
         F(44100, 2, 32, 4, 100, 0, true)},
        {"float 64", [](tMOXWaveFixture& f) { f.Tag = 3, f.ContainerBits = 64; }, "declined"},
        {"tag 2", [](tMOXWaveFixture& f) { f.Tag = 2; }, "declined"},
        {"block align", [](tMOXWaveFixture& f) { f.BlockAlign = 3; }, "declined"},
        {"data past the end", [](tMOXWaveFixture& f) { f.DataSizeField = 401; }, "declined"},
        {"data to the end", [](tMOXWaveFixture& f) { f.DataSizeField = 399; }, "",
         F(44100, 2, 16, 2, 99)},
        {"0 channels", [](tMOXWaveFixture& f) { f.Channels = 0; }, "declined"},
        {"0 Hz", [](tMOXWaveFixture& f) { f.SamplesPerSec = 0; }, "declined"},
        {"no data chunk", [](tMOXWaveFixture& f) { f.TruncateAt = 12 + 8 + 18; }, "declined"},
        {"cut in WAVE", [](tMOXWaveFixture& f) { f.TruncateAt = 10; }, "declined"},
        {"cut in fmt's channels", [](tMOXWaveFixture& f) { f.TruncateAt = 12 + 8 + 3; },
         "read error"},
        {"cut in average bytes", [](tMOXWaveFixture& f) { f.TruncateAt = 12 + 8 + 10; },
         "declined"},
        {"cut in block align", [](tMOXWaveFixture& f) { f.TruncateAt = 12 + 8 + 13; },
         "read error"},
        {"cut in the GUID", [](tMOXWaveFixture& f) { f.Tag = 0xFFFE, f.TruncateAt = 12 + 8 + 30; },
         "declined"},
        {"not RIFF", [](tMOXWaveFixture& f) { f.TruncateAt = 0; }, "declined"},
        {"44100 frames",
         [](tMOXWaveFixture& f) { f.Channels = 1, f.ContainerBits = 8, f.Frames = 44100; }, "",
         F(44100, 1, 8, 1, 44100)},
        {"44099 frames",
         [](tMOXWaveFixture& f) { f.Channels = 1, f.ContainerBits = 8, f.Frames = 44099; }, "",
         F(44100, 1, 8, 1, 44099)},
};

// Runs the whole table through three outcomes. A declined file yields the manager's unknown-format
// message, a read error passes through with the stream's own text, and an accepted file has its
// format compared field by field and one frame rendered.
TEST_F(tRIFFTest, FormatsAcceptedAndDeclined)
{
    for (const tCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        tMOXWaveFixture fixture;
        c.Change(fixture);
        std::unique_ptr<tMOXWaveDecoder> decoder;
        // If Open throws, decoder stays null, so the error text is looked at before the decoder is
        // touched.
        const std::string error = ErrorOf([&] { decoder = Open(fixture); });
        if (std::string(c.Expect) == "declined") {
            EXPECT_EQ(error, Unknown(u"a.wav"));
            continue;
        }
        if (std::string(c.Expect) == "read error") {
            // The exact ZEL text is required: a failed read must not be turned into the
            // unknown-format message.
            EXPECT_EQ(error, U8(tZELString(ZEL::ZELReadError.GetText())));
            continue;
        }
        ASSERT_EQ(error, "");
        ASSERT_TRUE(decoder);
        tMOXWaveFormat format;
        decoder->GetFormat(format);
        EXPECT_EQ(format.SamplesPerSec, c.Format.SamplesPerSec);
        EXPECT_EQ(format.Channels, c.Format.Channels);
        EXPECT_EQ(format.BitsPerSample, c.Format.BitsPerSample);
        EXPECT_EQ(format.BytesPerSample, c.Format.BytesPerSample);
        EXPECT_EQ(format.TotalSamples, c.Format.TotalSamples);
        EXPECT_EQ(format.TotalTime, c.Format.TotalTime);
        EXPECT_EQ(format.ChannelMask, c.Format.ChannelMask);
        EXPECT_EQ(format.IsFloat, c.Format.IsFloat);
        EXPECT_TRUE(format.Seekable);
        // The first frame rendered is frame 0 of the file.
        std::vector<unsigned char> frame(format.BytesPerSample * format.Channels);
        // Accepted cases have at least 99 frames, so a request for one is met in full and Render
        // returns true.
        zel_uint32 got = 0;
        EXPECT_TRUE(decoder->Render(frame.data(), 1, got));
        EXPECT_EQ(got, 1u);
        EXPECT_TRUE(fixture.FrameConsistent(frame.data()));
        EXPECT_EQ(fixture.FrameOf(frame.data()), 0u);
    }
}

// The extension decides, not the content: the same valid WAV data opens as UP.WAV, whatever the
// case of the letters, but is declined as a.wave or without an extension.
TEST_F(tRIFFTest, ExtensionsAndTotalTimes)
{
    tMOXWaveFixture fixture;
    EXPECT_TRUE(Open(fixture, u"UP.WAV"));
    EXPECT_EQ(ErrorOf([&] { Open(fixture, u"a.wave"); }), Unknown(u"a.wave"));
    EXPECT_EQ(ErrorOf([&] { Open(fixture, u"noext"); }), Unknown(u"noext"));
    // A storage that is not there: the storage layer's error, not ours.
    const std::string missing =
            ErrorOf([] { (void)MOXCreateWaveDecoder(Z(u"mem://./game/none.wav")); });
    EXPECT_NE(missing, "");
    EXPECT_EQ(missing.find("Wave"), std::string::npos);
}

// Render returns true only when it delivers every frame asked for, and SetPosition accepts frames
// 0 to total - 1. A short or refused call must not prevent a later seek.
TEST_F(tRIFFTest, RenderAndSeekAtTheEnd)
{
    tMOXWaveFixture fixture;
    fixture.Frames = 140;
    const std::unique_ptr<tMOXWaveDecoder> decoder = Open(fixture);
    ASSERT_TRUE(decoder->SetPosition(100));
    // Room for 100 frames of 4 bytes, 16-bit stereo.
    std::vector<unsigned char> buffer(100 * 4, 0xEE);
    // A value that no correct call here leaves behind, so a Render that forgets to set the count
    // is noticed.
    zel_uint32 got = 7;
    // From frame 100 of 140 only 40 frames are left, so 100 are asked for, frames 100 to 139
    // arrive and the result is false.
    EXPECT_FALSE(decoder->Render(buffer.data(), 100, got));
    EXPECT_EQ(got, 40u);
    for (zel_uint32 i = 0; i < got; ++i) {
        EXPECT_TRUE(fixture.FrameConsistent(&buffer[i * 4]));
        EXPECT_EQ(fixture.FrameOf(&buffer[i * 4]), 100 + i);
    }
    EXPECT_FALSE(decoder->Render(buffer.data(), 100, got));
    EXPECT_EQ(got, 0u);
    // 140 is one past the last frame and is refused, although rendering has already come to rest
    // there; 139 is the last valid target.
    EXPECT_FALSE(decoder->SetPosition(140));
    ASSERT_TRUE(decoder->SetPosition(139));
    EXPECT_FALSE(decoder->Render(buffer.data(), 2, got));
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(fixture.FrameOf(&buffer[0]), 139u);
    ASSERT_TRUE(decoder->SetPosition(3));
    EXPECT_TRUE(decoder->Render(buffer.data(), 2, got));
    // Byte 4 starts the second frame of the buffer, which is frame 4 after the seek to 3.
    EXPECT_EQ(fixture.FrameOf(&buffer[4]), 4u);
}

TEST_F(tRIFFTest, FindChunkWithoutPadBytes)
{
    // "ab" (odd, 1 byte) then "cd": found right after the declared payload.
    const std::string bytes = std::string("ab  \x01\0\0\0Xcd  \0\0\0\0", 17);
    // The length is given because the text contains zero bytes: 4 of id, 4 of size, 1 of payload,
    // then 4 and 4 again make 17.
    Put(u"./game/chunks", bytes);
    std::unique_ptr<ZEL::tZELBinaryStream> stream(
            MOXCreateStream(Z(u"mem://./game/chunks"), MOX_BS_READ));
    EXPECT_TRUE(MOXFindRIFFChunk(*stream, "cd  "));
    // The first chunk ends at 8 + 1 = 9 and the id found takes bytes 9 to 12. The stream is thus
    // left on the size field, ready for the caller to read it.
    EXPECT_EQ(stream->GetPosition(), 13u);
    // The search runs forward from the current position, so without the rewind it would start in
    // the middle of the second chunk.
    stream->SetPosition(0);
    EXPECT_FALSE(MOXFindRIFFChunk(*stream, "ef  "));
}

// Creators of the tests' own, for extensions no real decoder claims.
class tTagDecoder final : public tMOXWaveDecoder
{
public:
    explicit tTagDecoder(zel_uint32 tag) : Tag(tag) {}
    void GetFormat(tMOXWaveFormat& format) override
    {
        format = tMOXWaveFormat{};
        // The tag travels in the sample rate, the one field TagOf reads back to tell which creator
        // answered.
        format.SamplesPerSec = Tag;
    }
    // The comma expression first sets the count to 0, then yields false.
    bool Render(void*, zel_uint32, zel_uint32& rendered) override { return rendered = 0, false; }
    bool SetPosition(zel_uint64) override { return false; }

private:
    zel_uint32 Tag;
};

// Answers only for its own extension and for names containing "tagged", and returns null otherwise
// so that the manager goes on to the next creator.
class tTagCreator final : public tMOXWaveDecoderCreator
{
public:
    tTagCreator(zel_uint32 tag, std::u16string extension, bool throws = false)
        : Tag(tag), Extension(std::move(extension)), Throws(throws)
    {}
    std::unique_ptr<tMOXWaveDecoder> Create(const tZELString& name,
                                            const tZELString& extension) override
    {
        // Logged before the match is tested, so Asked also shows the calls this creator declined.
        Asked.push_back(U8(extension));
        // Only names of these tests, so that other tests meet the real creators.
        if (!(extension == Extension.c_str()) || U8(name).find("tagged") == std::string::npos)
            return nullptr;
        if (Throws) throw std::runtime_error("creator failed for " + U8(name));
        return std::make_unique<tTagDecoder>(Tag);
    }
    std::vector<std::string> Asked;

private:
    zel_uint32 Tag;
    std::u16string Extension;
    bool Throws;
};

// Takes a bare pointer; the callers' temporary unique_ptr keeps the decoder alive until the full
// expression ends.
zel_uint32 TagOf(tMOXWaveDecoder* decoder)
{
    tMOXWaveFormat format{};
    decoder->GetFormat(format);
    return format.SamplesPerSec;
}

TEST_F(tRIFFTest, ManagerAsksTheLastRegisteredFirst)
{
    // Static because the test registers their addresses and never takes them back, so they have to
    // outlive it.
    static tTagCreator first(1, u".tsa"), second(2, u".tsa"), thrower(3, u".tsx", true),
            overWav(4, u".wav");
    // Registered as first, thrower, second, so they are asked as second, thrower, first. Both .tsa
    // creators could answer, which makes the order visible.
    MOXRegisterWaveDecoderCreator(&first);
    MOXRegisterWaveDecoderCreator(&thrower);
    MOXRegisterWaveDecoderCreator(&second);
    // The plug-in registrations add nothing yet, however often they run.
    MOXRegisterQMDWaveDecoderCreator();
    MOXRegisterWaveUnpackerCreator();
    MOXRegisterKMPWaveDecoderCreator();

    // No such file is stored: these creators judge by name only. The upper-case extension reaches
    // them as .tsa.
    EXPECT_EQ(TagOf(MOXCreateWaveDecoder(Z(u"tagged.TSA")).get()), 2u);
    EXPECT_EQ(second.Asked, std::vector<std::string>{".tsa"});
    EXPECT_TRUE(first.Asked.empty());
    // A throwing creator ends the search with its error.
    EXPECT_THROW((void)MOXCreateWaveDecoder(Z(u"tagged.tsx")), std::runtime_error);
    // The search did reach the thrower but not first, which was registered before it. Its log must
    // still be empty.
    EXPECT_EQ(first.Asked, std::vector<std::string>{});
    // The RIFF creator is asked last.
    MOXRegisterWaveDecoderCreator(&overWav);
    // Both overWav and the RIFF creator claim .wav, so the tag 4 shows that a later registration
    // takes precedence.
    EXPECT_EQ(TagOf(MOXCreateWaveDecoder(Z(u"tagged.wav")).get()), 4u);
    EXPECT_EQ(ErrorOf([] { (void)MOXCreateWaveDecoder(Z(u"tagged.tsb")); }),
              U8(MOXFormatMessage(MOXUnknownWaveFormat, Z(u"tagged.tsb"))));
    // Nobody claims .tsb, so the search runs through to first. This is the only extension it has
    // seen, since the earlier searches ended before its turn.
    EXPECT_EQ(first.Asked, std::vector<std::string>{".tsb"});
}

} // namespace
