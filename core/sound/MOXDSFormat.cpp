/*
 * Turns the description of a source wave into the header a sound buffer is opened with, and then
 * turns the samples to fit that header. One of the four makers fills the header first; the
 * converter takes no options of its own and compares source and header to decide between copying,
 * reducing to 16 bits, widening to four channels and reordering six. The same header must
 * therefore go to the converter and to the silence fillers, or byte counts and channel places no
 * longer agree. Nothing here keeps state between calls.
 */
#include "core/sound/MOXDSFormat.h"

#include "core/sound/MOXSampleConvert.h"
#include "core/sound/MOXWaveOutput.h"

#include <cstring>

namespace MOX {

using ZEL::tZELString;

// The two sub types differ in Data1 alone, so that field decides every comparison between them.
const tMOXGUID kMOXSubtypePCM = {
        0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const tMOXGUID kMOXSubtypeFloat = {
        0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

bool tMOXGUID::operator==(const tMOXGUID& other) const
{
    return Data1 == other.Data1 && Data2 == other.Data2 && Data3 == other.Data3 &&
           std::memcmp(Data4, other.Data4, sizeof Data4) == 0;
}

tZELString MOXFormatGUID(const tMOXGUID& g)
{
    tZELString s(u"{");
    s += ZEL::ZELInt32ToHex(g.Data1, 8);
    s += u"-";
    s += ZEL::ZELInt32ToHex(g.Data2, 4);
    s += u"-";
    s += ZEL::ZELInt32ToHex(g.Data3, 4);
    s += u"-";
    for (int i = 0; i < 8; ++i) {
        // Data4 is split after its second byte, which gives the usual five groups of a GUID text.
        if (i == 2) s += u"-";
        s += ZEL::ZELInt32ToHex(g.Data4[i], 2);
    }
    s += u"}";
    return s;
}

tZELString MOXDescribeWaveFormat(const tMOXWaveFormatExtensible& w)
{
    const tMOXWaveFormatEx& f = w.Format;
    tZELString s(u"format container = ");
    switch (f.wFormatTag) {
    case kMOXWaveFormatPCM: s += u"WAVE_FORMAT_PCM, "; break;
    case kMOXWaveFormatFloat: s += u"WAVE_FORMAT_IEEE_FLOAT, "; break;
    case kMOXWaveFormatExtensible: s += u"WAVE_FORMAT_EXTENSIBLE, "; break;
    default:
        s += u"unknown format tag 0x";
        s += ZEL::ZELInt32ToHex(f.wFormatTag, 8);
        s += u", ";
        break;
    }
    s += u"frequency = ";
    s += tZELString(static_cast<zel_int>(f.nSamplesPerSec));
    s += u"Hz, bits = ";
    s += tZELString(static_cast<zel_int>(f.wBitsPerSample));
    s += u"bits, channels = ";
    s += tZELString(static_cast<zel_int>(f.nChannels));
    // Valid bits, mask and sub type count only under the extensible tag; a plain header may still
    // carry values there that mean nothing.
    if (f.wFormatTag == kMOXWaveFormatExtensible) {
        s += u", valid bits = ";
        s += tZELString(static_cast<zel_int>(w.wValidBitsPerSample));
        s += u"bits, channel mask = 0x";
        s += ZEL::ZELInt32ToHex(w.dwChannelMask, 8);
        s += u", ";
        const tMOXGUID sub = w.SubFormat;
        if (sub == kMOXSubtypeFloat)
            s += u"sub type = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT";
        else if (sub == kMOXSubtypePCM)
            s += u"sub type = KSDATAFORMAT_SUBTYPE_PCM";
        else
            s += u"unknown sub type " + MOXFormatGUID(sub);
    }
    return s;
}

// ----- the makers

namespace {

// Valid bits come from the source while wBitsPerSample keeps the container's width: 24 bits held
// in 4 bytes give 32 and 24. The channel count is left alone, so a caller that widens must set it
// as well.
void SetExtensible(const tMOXWaveFormat& f, tMOXWaveFormatExtensible& w, zel_uint32 mask)
{
    w.Format.wFormatTag = kMOXWaveFormatExtensible;
    w.Format.cbSize = kMOXExtensibleSize;
    w.dwChannelMask = mask;
    w.wValidBitsPerSample = static_cast<zel_uint16>(f.BitsPerSample);
}

// A cbSize of 0 says that nothing follows the base header. Mask and valid bits are not reset, as
// readers skip them under a plain tag.
void SetPlain(const tMOXWaveFormat& f, tMOXWaveFormatExtensible& w)
{
    w.Format.wFormatTag = f.IsFloat ? kMOXWaveFormatFloat : kMOXWaveFormatPCM;
    w.Format.cbSize = 0;
}

// Must run after the last change to channels or bits, since both sizes derive from them: 16 bits
// and 4 channels at 44100 Hz give 16 * 4 / 8 = 8 bytes a frame and 352800 bytes a second.
void SetSizes(tMOXWaveFormatExtensible& w)
{
    w.Format.nBlockAlign =
            static_cast<zel_uint16>(w.Format.wBitsPerSample * w.Format.nChannels / 8);
    w.Format.nAvgBytesPerSec = w.Format.nBlockAlign * w.Format.nSamplesPerSec;
}

// True when a sample does not fill its bytes, such as 24 bits in 4 bytes (32 != 24); a plain
// header has no field to say so.
bool Partial(const tMOXWaveFormat& f)
{
    return f.BytesPerSample * 8 != f.BitsPerSample;
}

} // namespace

// Picks the plain header only for maskless mono or stereo of at most two full bytes a sample that
// is not expanded to four channels.
void MOXMakeDSFormat(const tMOXWaveFormat& f, tMOXWaveFormatExtensible& w, bool use3D)
{
    w = {};
    w.Format.nChannels = static_cast<zel_uint16>(f.Channels);
    w.Format.nSamplesPerSec = f.SamplesPerSec;
    w.Format.wBitsPerSample = static_cast<zel_uint16>(f.BytesPerSample * 8);
    w.wValidBitsPerSample = w.Format.wBitsPerSample;
    const bool wide = f.BytesPerSample >= 3 || Partial(f);
    const bool expandQuad = MOXReadWaveSoundBufferOptions().ExpandQuad;

    // A source with its own mask keeps mask and channel count, whatever the count: neither the
    // expansion to four nor the throw below applies to it.
    if (f.ChannelMask != 0) {
        SetExtensible(f, w, f.ChannelMask);
    } else {
        switch (f.Channels) {
        case 1:
            // For mono, 3D use prevents the expansion; for stereo the option alone decides. The
            // mask 0x33 has four bits set, one for each channel of the widened frame.
            if (expandQuad && !use3D) {
                SetExtensible(f, w, 0x33);
                w.Format.nChannels = 4;
            } else if (wide) {
                SetExtensible(f, w, 0x4);
            } else {
                SetPlain(f, w);
            }
            break;
        case 2:
            if (expandQuad) {
                SetExtensible(f, w, 0x33);
                w.Format.nChannels = 4;
            } else if (wide) {
                SetExtensible(f, w, 0x3);
            } else {
                SetPlain(f, w);
            }
            break;
        case 4: SetExtensible(f, w, 0x33); break;
        case 6: SetExtensible(f, w, 0x3F); break;
        default:
            // What is thrown is a plain string, not an exception object, so a caller must catch
            // tZELString. The header is only partly filled by then.
            throw tZELString(u"Unsupported channel count : ") +
                    tZELString(static_cast<zel_int>(f.Channels));
        }
    }
    w.SubFormat = f.IsFloat ? kMOXSubtypeFloat : kMOXSubtypePCM;
    SetSizes(w);
}

void MOXMakeDSFormatPlain(const tMOXWaveFormat& f, tMOXWaveFormatExtensible& w, bool use3D)
{
    MOXMakeDSFormat(f, w, use3D);
    // Takes back the expansion to four channels for maskless mono and stereo, so the converter
    // finds equal counts and does not widen.
    if (f.ChannelMask == 0 && (f.Channels == 1 || f.Channels == 2)) {
        w.Format.nChannels = static_cast<zel_uint16>(f.Channels);
        // Padded samples keep the extensible header, which alone can state their valid bits.
        if (f.BytesPerSample >= 3 && !Partial(f)) SetPlain(f, w);
    }
    SetSizes(w);
}

// Keeps the channels MOXMakeDSFormat chose and changes only the sample type. The sizes are
// computed again because the first ones were for the source's width: stereo of 4 bytes a sample
// falls from 8 to 4 bytes a frame.
void MOXMakeDSFormat16(const tMOXWaveFormat& f, tMOXWaveFormatExtensible& w, bool use3D)
{
    MOXMakeDSFormat(f, w, use3D);
    w.Format.wBitsPerSample = 16;
    w.wValidBitsPerSample = 16;
    if (w.Format.wFormatTag == kMOXWaveFormatExtensible)
        w.SubFormat = kMOXSubtypePCM;
    else
        w.Format.wFormatTag = kMOXWaveFormatPCM;
    SetSizes(w);
}

// The first call still supplies the sample rate and refuses unsupported channel counts. With one
// channel here and several in the source, the converter mixes down.
void MOXMakeDSFormat16Mono(const tMOXWaveFormat& f, tMOXWaveFormatExtensible& w, bool use3D)
{
    MOXMakeDSFormat(f, w, use3D);
    w.Format.wBitsPerSample = 16;
    w.wValidBitsPerSample = 16;
    w.Format.nChannels = 1;
    w.SubFormat = kMOXSubtypePCM;
    w.Format.wFormatTag = kMOXWaveFormatPCM;
    w.Format.cbSize = 0;
    SetSizes(w);
}

// ----- the layout

namespace {

// Made of bytes so that it takes three bytes with no padding, and frame offsets can be counted in
// sizeof(T).
struct tSample24
{
    zel_uint8 Bytes[3];
};

// One sample of the given width; copies through memcpy so that any
// alignment of the blocks is fine.
template <class T>
T LoadLE(const zel_uint8* p)
{
    T v;
    // The bytes move unchanged and nothing computes with the value, so 32-bit floats can travel as
    // zel_uint32.
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void StoreLE(zel_uint8* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Each frame's one sample to all four channels, and (left, right) to (left,
// right, left, right). In place (src == dest) the frames go from the last
// back, so that no frame is overwritten before it is read; between separate
// blocks they go forwards and the compiler may take several at once.
template <class T>
inline void WidenFrame(zel_uint8* d, T a, T b)
{
    constexpr size_t n = sizeof(T);
    StoreLE(d, a), StoreLE(d + n, b), StoreLE(d + 2 * n, a), StoreLE(d + 3 * n, b);
}

template <class T, int tChannels>
inline void WidenFrameAt(zel_uint8* dest, const zel_uint8* src, zel_int i)
{
    constexpr size_t n = sizeof(T);
    // Both samples are read before anything is written, because in place the first frame's output
    // covers its own input. For 16-bit stereo, frame 3 is read at byte 12 and written at byte 24.
    const T a = LoadLE<T>(src + i * tChannels * n);
    const T b = tChannels == 2 ? LoadLE<T>(src + i * tChannels * n + n) : a;
    WidenFrame<T>(dest + i * 4 * n, a, b);
}

template <class T, int tChannels>
void WidenInto(zel_uint8* __restrict dest, const zel_uint8* __restrict src, zel_int count)
{
    for (zel_int i = 0; i < count; ++i)
        WidenFrameAt<T, tChannels>(dest, src, i);
}

template <class T, int tChannels>
void Widen(zel_uint8* dest, const zel_uint8* src, zel_int count)
{
    // Blocks must be either the same or fully apart: a partial overlap would pass this test and
    // break the __restrict promise of WidenInto.
    if (dest != src) {
        WidenInto<T, tChannels>(dest, src, count);
        return;
    }
    // With three mono samples in place, sample 2 goes to places 8 to 11, then 1 to 4 to 7, then 0
    // to 0 to 3; going forwards, the first write would destroy samples 1 and 2.
    for (zel_int i = count - 1; i >= 0; --i)
        WidenFrameAt<T, tChannels>(dest, src, i);
}

// (a, b, c, d, e, f) to (a, c, b, f, d, e); each frame is read whole before
// it is written, so the frames may be reordered in place.
template <class T>
inline void ReorderFrame(zel_uint8* o, const zel_uint8* s)
{
    constexpr size_t n = sizeof(T);
    const T a = LoadLE<T>(s), b = LoadLE<T>(s + n), c = LoadLE<T>(s + 2 * n);
    const T d = LoadLE<T>(s + 3 * n), e = LoadLE<T>(s + 4 * n), f = LoadLE<T>(s + 5 * n);
    StoreLE(o, a), StoreLE(o + n, c), StoreLE(o + 2 * n, b);
    StoreLE(o + 3 * n, f), StoreLE(o + 4 * n, d), StoreLE(o + 5 * n, e);
}

// Separate blocks: the compiler may take several frames at once.
template <class T>
void ReorderSixInto(zel_uint8* __restrict dest, const zel_uint8* __restrict src, zel_int count)
{
    constexpr size_t n = sizeof(T);
    for (zel_int i = 0; i < count; ++i)
        ReorderFrame<T>(dest + i * 6 * n, src + i * 6 * n);
}

template <class T>
void ReorderSix(zel_uint8* dest, const zel_uint8* src, zel_int count)
{
    constexpr size_t n = sizeof(T);
    if (dest != src) {
        ReorderSixInto<T>(dest, src, count);
        return;
    }
    // Frames keep their size and place here, so no frame touches another and the direction is
    // free.
    for (zel_int i = 0; i < count; ++i)
        ReorderFrame<T>(dest + i * 6 * n, src + i * 6 * n);
}

enum class tLayout
{
    None,
    WidenMono,
    WidenStereo,
    ReorderSix,
};

template <class T>
void Arrange(tLayout layout, zel_uint8* dest, const zel_uint8* src, zel_int count)
{
    switch (layout) {
    case tLayout::WidenMono: Widen<T, 1>(dest, src, count); break;
    case tLayout::WidenStereo: Widen<T, 2>(dest, src, count); break;
    case tLayout::ReorderSix: ReorderSix<T>(dest, src, count); break;
    // Writes nothing, so the caller has to bring the samples over itself.
    case tLayout::None: break;
    }
}

// False for widths the layouts do not handle.
bool Arrange(int bits, tLayout layout, zel_uint8* dest, const zel_uint8* src, zel_int count)
{
    switch (bits) {
    case 8: Arrange<zel_uint8>(layout, dest, src, count); return true;
    case 16: Arrange<zel_uint16>(layout, dest, src, count); return true;
    case 24: Arrange<tSample24>(layout, dest, src, count); return true;
    case 32: Arrange<zel_uint32>(layout, dest, src, count); return true;
    default: return false;
    }
}

} // namespace

// The destination must hold count frames of the header's nBlockAlign, which can be more than the
// source takes: 100 mono 16-bit frames are 200 bytes and become 800 when widened to four channels.
void MOXConvertWaveToDSFormat(void* dest, const void* src, zel_int count, const tMOXWaveFormat& s,
                              const tMOXWaveFormatExtensible& w)
{
    if (count <= 0) return;
    const tMOXWaveFormatEx& f = w.Format;
    const bool to16 = f.wBitsPerSample == 16 &&
                      (f.wFormatTag == kMOXWaveFormatPCM ||
                       (f.wFormatTag == kMOXWaveFormatExtensible && w.SubFormat == kMOXSubtypePCM));
    // Only the 16-bit conversion honours this; the copying path leaves the channels unmixed.
    const bool downmix = f.nChannels == 1 && s.Channels != 1;

    // Six channels are reordered only when the source has no mask; with a mask they stay in the
    // order given.
    tLayout layout = tLayout::None;
    if (f.nChannels == 4 && s.Channels == 1)
        layout = tLayout::WidenMono;
    else if (f.nChannels == 4 && s.Channels == 2)
        layout = tLayout::WidenStereo;
    else if (s.ChannelMask == 0 && s.Channels == 6 && f.nChannels == 6)
        layout = tLayout::ReorderSix;

    auto* d = static_cast<zel_uint8*>(dest);
    const auto* in = static_cast<const zel_uint8*>(src);
    // Full 16-bit integers converted to 16 bits stay as they are: a copy.
    const bool copies =
            !to16 || (s.BytesPerSample == 2 && s.BitsPerSample == 16 && !s.IsFloat && !downmix);
    // A 16-bit target still needs the converter when, say, only 12 of the source's 16 bits are
    // valid. For other targets the bytes are taken as they are, so the widths must already agree.
    if (copies) {
        // Arranged straight from the source: the same result as copying
        // first and arranging in place, in one pass.
        if (layout != tLayout::None && s.BytesPerSample * 8 == f.wBitsPerSample &&
            Arrange(f.wBitsPerSample, layout, d, in, count))
            return;
        std::memcpy(d, src, static_cast<size_t>(count) * s.BytesPerSample * s.Channels);
    } else {
        MOXConvertPCMTo16bits(reinterpret_cast<zel_int16*>(d), src, s, count, downmix);
    }
    // After a conversion the samples lie packed at the start of the destination, now 16 bits wide,
    // and are spread or reordered in place.
    if (layout != tLayout::None) (void)Arrange(f.wBitsPerSample, layout, d, d, count);
}

void MOXFillSilence(void* dest, zel_int bytes, const tMOXWaveFormatExtensible& w)
{
    if (bytes <= 0) return;
    // 8-bit wave samples are unsigned with their middle at 0x80; for the wider integers and for
    // floats, zero bytes are silence.
    std::memset(dest, w.Format.wBitsPerSample == 8 ? 0x80 : 0, static_cast<size_t>(bytes));
}

void MOXFillSilenceSamples(void* dest, zel_int count, const tMOXWaveFormatExtensible& w)
{
    if (count <= 0) return;
    // The count is in frames, not single samples: 100 frames of 8 bytes clear 800 bytes. The
    // product must fit zel_int.
    MOXFillSilence(dest, count * w.Format.nBlockAlign, w);
}

} // namespace MOX
