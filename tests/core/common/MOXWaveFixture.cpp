/*
 * Builds WAV files in memory whose samples can be traced back to their source. Build writes the
 * format fields, fills the data chunk through Sample, and wraps the chunks in a RIFF header, with
 * overrides that let a test make sizes disagree with the content. CodeOf, FrameOf and
 * FrameConsistent go the other way, from sample bytes to the code and frame they hold. Both
 * directions share CodeRange, the point at which codes wrap to 0.
 */
#include "tests/core/common/MOXWaveFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace MOXTest {

namespace {

void Put16(std::string& s, zel_uint32 v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& s, zel_uint32 v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

void PutChunk(std::string& s, const tMOXWaveFixture::tChunk& chunk)
{
    s += chunk.Id;
    Put32(s, static_cast<zel_uint32>(chunk.Payload.size()));
    s += chunk.Payload;
    // The size was written from the payload alone, so the pad byte stays outside it.
    if (chunk.Pad && chunk.Payload.size() % 2) s += '\0';
}

} // namespace

zel_uint64 tMOXWaveFixture::CodeRange() const
{
    // A float holds every whole number up to 2^24 exactly, so codes below that survive the
    // division and come back unchanged.
    if (IsFloat()) return zel_uint64(1) << 24;
    const int valid = Bytes() == 1 ? 8 : Valid();
    // Shifting a 64-bit value by 64 is undefined, so full-width samples use the largest value
    // instead. 16 valid bits give 65536 codes.
    return valid >= 64 ? ~zel_uint64(0) : zel_uint64(1) << valid;
}

std::string tMOXWaveFixture::Sample(zel_uint64 frame, int channel) const
{
    if (Signal) return SignalSample(Signal(frame, channel));
    // Frame 5, channel 1 of a stereo file gets 5 * 2 + 1 = 11.
    const zel_uint64 code = (frame * Channels + static_cast<zel_uint64>(channel)) % CodeRange();
    std::string bytes;
    if (IsFloat()) {
        const float f = static_cast<float>(code) / 16777216.0f;
        bytes.resize(4);
        std::memcpy(bytes.data(), &f, 4);
        // A container wider than 4 bytes gets zeros after the float, and a narrower one cuts it
        // short.
        bytes.resize(static_cast<size_t>(Bytes()), '\0');
        return bytes;
    }
    // Containers wider than 8 bytes (which the decoder declines) keep the code
    // in their top 8 bytes.
    const int wide = Bytes() > 8 ? Bytes() - 8 : 0;
    // The code sits at the top of the container. With 24 valid bits in 32 the shift is 8, so code
    // 11 becomes 0x0B00 and is stored as 00 0B 00 00.
    const int shift = Bytes() == 1 ? 0 : (Bytes() - wide) * 8 - Valid();
    const zel_uint64 raw = code << (shift > 0 && shift < 64 ? shift : 0);
    bytes.assign(static_cast<size_t>(wide), '\0');
    for (int i = 0; i < Bytes() - wide; ++i)
        bytes += static_cast<char>((raw >> (8 * i)) & 0xFF);
    return bytes;
}

std::string tMOXWaveFixture::SignalSample(double v) const
{
    v = std::clamp(v, -1.0, 1.0);
    std::string bytes(static_cast<size_t>(Bytes()), '\0');
    if (IsFloat()) {
        const auto f = static_cast<float>(v);
        std::memcpy(bytes.data(), &f, std::min<size_t>(4, bytes.size()));
        return bytes;
    }
    const int valid = Bytes() == 1 ? 8 : std::min(Valid(), 64);
    // The scale is the same on both sides of zero: 16 valid bits give 32767, so -1 becomes -32767
    // and the lowest code is not used.
    const double top = std::ldexp(1.0, valid - 1) - 1;
    auto value = static_cast<zel_int64>(std::llround(v * top));
    // 8-bit WAV samples are unsigned with silence at 128, so -1 to 1 maps to 1 to 255.
    if (Bytes() == 1) value += 128;
    const int shift = Bytes() == 1 ? 0 : std::min(Bytes(), 8) * 8 - valid;
    const auto raw = static_cast<zel_uint64>(value) << (shift > 0 && shift < 64 ? shift : 0);
    const int wide = Bytes() > 8 ? Bytes() - 8 : 0;
    for (int i = 0; i < Bytes() - wide; ++i)
        bytes[static_cast<size_t>(wide + i)] = static_cast<char>((raw >> (8 * i)) & 0xFF);
    return bytes;
}

zel_uint64 tMOXWaveFixture::CodeOf(const unsigned char* sample) const
{
    if (IsFloat()) {
        float f;
        std::memcpy(&f, sample, 4);
        return static_cast<zel_uint64>(f * 16777216.0f);
    }
    zel_uint64 raw = 0;
    for (int i = 0; i < Bytes(); ++i)
        raw |= zel_uint64(sample[i]) << (8 * i);
    const int shift = Bytes() == 1 ? 0 : Bytes() * 8 - Valid();
    // Undoes the shift that Sample applied, then keeps only the bits a code can have.
    return (raw >> (shift > 0 ? shift : 0)) % CodeRange();
}

zel_uint64 tMOXWaveFixture::FrameOf(const unsigned char* frame) const
{
    // Names the true frame only until the codes wrap: 16-bit stereo repeats after 65536 / 2 =
    // 32768 frames.
    return CodeOf(frame) / Channels;
}

bool tMOXWaveFixture::FrameConsistent(const unsigned char* frame) const
{
    const zel_uint64 first = CodeOf(frame);
    for (int c = 1; c < Channels; ++c)
        if (CodeOf(frame + c * Bytes()) != (first + static_cast<zel_uint64>(c)) % CodeRange())
            return false;
    // The first sample must belong to channel 0. A stereo run that starts one sample late has a
    // first code such as 11, and 11 % 2 = 1 rejects it.
    return first % Channels == 0;
}

std::string tMOXWaveFixture::Build() const
{
    std::string fmt;
    Put16(fmt, Tag);
    Put16(fmt, Channels);
    Put32(fmt, SamplesPerSec);
    const int align = BlockAlign >= 0 ? BlockAlign : Bytes() * Channels;
    Put32(fmt, static_cast<zel_uint32>(SamplesPerSec * static_cast<zel_uint32>(align)));
    Put16(fmt, static_cast<zel_uint32>(align));
    Put16(fmt, ContainerBits);
    const bool extensible = Tag == 0xFFFE;
    // The default 22 is what follows the field: 2 bytes of valid bits, 4 of channel mask and 16 of
    // sub-format. With 16 bytes before it and its own 2, the chunk comes to 40.
    const int extension = ExtensionSize >= 0 ? ExtensionSize : extensible ? 22 : -1;
    if (extension >= 0) Put16(fmt, static_cast<zel_uint32>(extension));
    if (extensible) {
        Put16(fmt, Valid());
        Put32(fmt, ChannelMask);
        const unsigned char pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        std::string guid(reinterpret_cast<const char*>(pcm), 16);
        if (FloatSubtype) guid[0] = 0x03;
        fmt += guid;
    }
    // Cuts the chunk or extends it with zeros, whatever was written above.
    if (FmtSize >= 0) fmt.resize(static_cast<size_t>(FmtSize), '\0');

    std::string data;
    data.reserve(static_cast<size_t>(Frames) * static_cast<size_t>(align > 0 ? align : 1));
    for (zel_uint64 f = 0; f < Frames; ++f)
        for (int c = 0; c < Channels; ++c)
            data += Sample(f, c);

    std::string body = "WAVE";
    for (const tChunk& chunk : BeforeFmt)
        PutChunk(body, chunk);
    PutChunk(body, {"fmt ", fmt});
    for (const tChunk& chunk : BeforeData)
        PutChunk(body, chunk);
    // Written by hand instead of through PutChunk, because the size field may be set to differ
    // from the real length.
    body += "data";
    Put32(body, DataSizeField >= 0 ? static_cast<zel_uint32>(DataSizeField)
                                   : static_cast<zel_uint32>(data.size()));
    body += data;
    for (const tChunk& chunk : AfterData)
        PutChunk(body, chunk);

    std::string file = "RIFF";
    Put32(file, static_cast<zel_uint32>(body.size()));
    file += body;
    // Cut after the RIFF size was written, so the header still states the full length, as in a
    // broken-off download.
    if (TruncateAt < file.size()) file.resize(TruncateAt);
    return file;
}

} // namespace MOXTest
