/*
 * Recognises a wave stream, checks that its format is one the sample converters can take, and then
 * serves its frames. Create filters by extension and opens the storage, Open parses the headers,
 * and the decoder it builds takes over the stream. From then on Render and SetPosition share the
 * stream's position and CurrentPos, which must describe the same frame. Format, DataStart and
 * FrameSize stay fixed after construction and turn frame numbers into byte offsets.
 */
#include "core/sound/MOXRIFFWave.h"

#include "core/base/MOXStorageOpen.h"

#include <cstring>

namespace MOX {

namespace {

constexpr zel_uint16 kTagPCM = 1;
constexpr zel_uint16 kTagFloat = 3;
constexpr zel_uint16 kTagExtensible = 0xFFFE;

// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT as stored in the file.
constexpr unsigned char kSubtypePCM[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                           0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr unsigned char kSubtypeFloat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Consumes the bytes it reads whether or not they match, so a caller cannot try a second
// identifier at the same place. A short read counts as a mismatch.
bool ReadId(ZEL::tZELBinaryStream& stream, const char id[4])
{
    char got[4];
    return stream.Read(got, 4) == 4 && std::memcmp(got, id, 4) == 0;
}

} // namespace

bool MOXFindRIFFChunk(ZEL::tZELBinaryStream& stream, const char id[4])
{
    for (;;) {
        char got[4];
        if (stream.Read(got, 4) < 4) return false;
        if (std::memcmp(got, id, 4) == 0) return true;
        const zel_uint32 size = stream.ReadInt32LE();
        // The position is taken after the size field, so size counts from the payload's first
        // byte. With the payload at 20 and a size of 3, the next header is expected at 23. The sum
        // is 64-bit and a large size cannot wrap it backwards.
        const zel_uint64 next = stream.GetPosition() + size;
        if (stream.Seek(static_cast<zel_int64>(next), ZEL::ZEL_BS_SEEK_SET) != next) return false;
    }
}

std::unique_ptr<tMOXWaveDecoder> tMOXWDC_RIFFWave::Create(const ZEL::tZELString& storageName,
                                                          const ZEL::tZELString& extension)
{
    if (!(extension == u".wav")) return nullptr;
    return Open(std::unique_ptr<ZEL::tZELBinaryStream>(MOXCreateStream(storageName, MOX_BS_READ)));
}

std::unique_ptr<tMOXWaveDecoder>
tMOXWDC_RIFFWave::Open(std::unique_ptr<ZEL::tZELBinaryStream> stream)
{
    ZEL::tZELBinaryStream& s = *stream;
    char riffSize[4];
    if (!ReadId(s, "RIFF") || s.Read(riffSize, 4) != 4 || !ReadId(s, "WAVE")) return nullptr;
    if (!MOXFindRIFFChunk(s, "fmt ")) return nullptr;
    const zel_uint32 fmtSize = s.ReadInt32LE();
    // Noted before the fields are read, so that the search for "data" starts at the declared end
    // however many of the fields below the chunk really holds.
    const zel_uint64 fmtEnd = s.GetPosition() + fmtSize;

    tMOXWaveFormat format{};
    const zel_uint16 tag = s.ReadInt16LE();
    if (tag != kTagPCM && tag != kTagFloat && tag != kTagExtensible) return nullptr;
    format.Channels = s.ReadInt16LE();
    format.SamplesPerSec = s.ReadInt32LE();
    char averageBytes[4];
    if (s.Read(averageBytes, 4) != 4) return nullptr;
    const zel_uint16 blockAlign = s.ReadInt16LE();
    format.BitsPerSample = s.ReadInt16LE();
    // Read for every tag, though only the extensible one uses it. In a 16-byte chunk these two
    // bytes already belong to what follows; the seek to fmtEnd goes back over them.
    const zel_uint16 extensionSize = s.ReadInt16LE();

    if (format.BitsPerSample % 8 != 0) return nullptr;
    // The container width must be derived before the extensible branch replaces BitsPerSample with
    // the valid bits. For 24 valid bits in 32, BytesPerSample is 4 and BitsPerSample ends as 24.
    format.BytesPerSample = format.BitsPerSample / 8;
    if (tag == kTagExtensible) {
        // The three reads below take 2 + 4 + 16 = 22 bytes.
        if (extensionSize != 22) return nullptr;
        format.BitsPerSample = s.ReadInt16LE();
        format.ChannelMask = s.ReadInt32LE();
        unsigned char subtype[16];
        if (s.Read(subtype, 16) != 16) return nullptr;
        if (std::memcmp(subtype, kSubtypePCM, 16) == 0)
            format.IsFloat = false;
        else if (std::memcmp(subtype, kSubtypeFloat, 16) == 0)
            format.IsFloat = true;
        else
            return nullptr;
    } else {
        format.ChannelMask = 0;
        format.IsFloat = tag == kTagFloat;
    }
    // A container wider than 4 bytes has no conversion, however few of its
    // bits are valid.
    if (format.BitsPerSample > 32 || format.BitsPerSample < 8 || format.BytesPerSample > 4 ||
        format.BytesPerSample * 8 < format.BitsPerSample)
        return nullptr;
    if (format.IsFloat && (format.BitsPerSample != 32 || format.BytesPerSample != 4))
        return nullptr;
    // Frames must be packed without padding, because offsets and counts are computed from this
    // product: 16-bit stereo needs 2 * 2 = 4.
    if (blockAlign != format.BytesPerSample * format.Channels) return nullptr;
    // Nothing plays without channels or a rate, and both divide below.
    if (format.Channels == 0 || format.SamplesPerSec == 0) return nullptr;

    if (s.Seek(static_cast<zel_int64>(fmtEnd), ZEL::ZEL_BS_SEEK_SET) != fmtEnd) return nullptr;
    if (!MOXFindRIFFChunk(s, "data")) return nullptr;
    const zel_uint32 dataSize = s.ReadInt32LE();
    const zel_uint64 dataStart = s.GetPosition();
    // Signed, so that a dataStart beyond the stream's size gives a negative remainder and is
    // refused instead of wrapping to a huge one.
    if (static_cast<zel_int64>(dataSize) >
        static_cast<zel_int64>(s.GetSize()) - static_cast<zel_int64>(dataStart))
        return nullptr;

    // The division drops an incomplete last frame: 176403 bytes of 16-bit stereo make 44100
    // frames, which at 44100 Hz is a TotalTime of 1000 milliseconds.
    format.TotalSamples = dataSize / (format.Channels * format.BytesPerSample);
    format.TotalTime = format.TotalSamples * 1000 / format.SamplesPerSec;
    format.Seekable = true;
    return std::make_unique<tMOXWD_RIFFWave>(std::move(stream), format, dataStart);
}

tMOXWD_RIFFWave::tMOXWD_RIFFWave(std::unique_ptr<ZEL::tZELBinaryStream> stream,
                                 const tMOXWaveFormat& format, zel_uint64 dataStart)
    : Stream(std::move(stream)), Format(format), DataStart(dataStart),
      FrameSize(format.BytesPerSample * format.Channels)
{
    Stream->SetPosition(DataStart);
}

// Counts n and rendered in frames. True means that the whole request was met: with 100 frames
// left, n = 256 gives rendered = 100 and false, while n = 100 gives true and only the next call
// returns false.
bool tMOXWD_RIFFWave::Render(void* buffer, zel_uint32 n, zel_uint32& rendered)
{
    // Cannot wrap: SetPosition accepts only positions below TotalSamples, and Render advances by
    // no more than what remains.
    const zel_uint64 remaining = Format.TotalSamples - CurrentPos;
    const zel_uint64 k = n < remaining ? n : remaining;
    rendered = 0;
    if (k == 0) return false;
    // A request may pass what one read can carry: read it in pieces.
    const zel_uint64 bytes = k * FrameSize;
    zel_uint64 got = 0;
    constexpr zel_uint64 kPiece = 0x40000000;
    while (got < bytes) {
        const zel_uint want = static_cast<zel_uint>(bytes - got < kPiece ? bytes - got : kPiece);
        const zel_uint read = Stream->Read(static_cast<char*>(buffer) + got, want);
        got += read;
        if (read < want) break;
    }
    rendered = static_cast<zel_uint32>(got / FrameSize);
    CurrentPos += rendered;
    return got == bytes && k == n;
}

bool tMOXWD_RIFFWave::SetPosition(zel_uint64 position)
{
    if (position >= Format.TotalSamples) return false;
    // Kept so that a failed seek can put the stream back where CurrentPos still says it is.
    const zel_uint64 old = Stream->GetPosition();
    const zel_uint64 target = DataStart + position * FrameSize;
    if (Stream->Seek(static_cast<zel_int64>(target), ZEL::ZEL_BS_SEEK_SET) == target) {
        CurrentPos = position;
        return true;
    }
    Stream->Seek(static_cast<zel_int64>(old), ZEL::ZEL_BS_SEEK_SET);
    return false;
}

} // namespace MOX
