/*
 * Decodes QIM images, versions 5 and 6, into 32-bit rows of the destination, and passes on the
 * tags of files that have the outer wrapper. The entry point looks for the wrapper, decodes the
 * image first and then walks the chunks behind it; the inner loader picks the version by its
 * magic. Both decoders check the stated sizes, report the image size, and then work band by band:
 * the channels of a band are unpacked first, its rows built after. Each row is predicted from the
 * one above, which is read back from the destination line just written. A null line from the
 * callback ends the decoding quietly; refused data raises MOXQIMLoadError.
 */
#include "core/visual/MOXLoadQIM.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXBitmapMemory.h"
#include "pixel/MOXPixelRoutines.h"
#include "pixel/MOXQIM.h"
#include "script/runtime/ZELBinaryStream.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELMessages.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace MOX {

using ZEL::tZELBinaryStream;
using ZEL::tZELString;

namespace {

// The magics hold a zero byte in the middle, so they are compared as 11 raw bytes, not as strings.
constexpr size_t kMagicSize = 11;
constexpr zel_uint8 kWrapperMagic[kMagicSize] = {'Q', 'I', 'M', '0', '.', '0',
                                                 0,   's', 'd', 's', 0x1a};
constexpr zel_uint8 kQIM5Magic[kMagicSize] = {'Q', 'I', 'M', '5', '.', '0', 0, 'r', 'a', 'w', 0x1a};
constexpr zel_uint8 kQIM6Magic[kMagicSize] = {'Q', 'I', 'M', '6', '.', '0', 0, 'r', 'a', 'w', 0x1a};

// The texts of refused files. The first ones are the format's own; those
// below the blank line name the sizes a file states that do not fit.
constexpr const zel_char* kInvalidHeader = u"Invalid QIM header or unsupported QIM version.";
constexpr const zel_char* kModeRefused =
        u"QIM cannot be used as universal transition rule, province(_p) or mask(_m) images.";
constexpr const zel_char* kMissingColonAfterName =
        u"Malformed QIM SDS tag structure, missing colon after name length";
constexpr const zel_char* kMissingEquals =
        u"Malformed QIM SDS tag structure, missing equals after name";
constexpr const zel_char* kMissingColonAfterValue =
        u"Malformed QIM SDS tag structure, missing colon after value length";
constexpr const zel_char* kMissingComma =
        u"Malformed QIM SDS tag structure, missing comma after a tag";
constexpr const zel_char* kTooLarge = u"Too large image";

constexpr const zel_char* kTagLengthDigits =
        u"Malformed QIM SDS tag structure, too many digits in a length";
constexpr const zel_char* kTagPastChunk =
        u"Malformed QIM SDS tag structure, a name or value runs past the end of the chunk";
constexpr const zel_char* kZeroSize = u"QIM image width, height or block height is 0.";
constexpr const zel_char* kRawShort = u"QIM raw channel block is shorter than its band.";
constexpr const zel_char* kBlockLong = u"QIM channel block is longer than its buffer.";
constexpr const zel_char* kSlideCut = u"QIM compressed channel block ends inside an item.";
constexpr const zel_char* kSlideShort = u"QIM compressed channel block is shorter than its band.";
constexpr const zel_char* kSlideLong = u"QIM compressed channel block is longer than its buffer.";
constexpr const zel_char* kBitsPastMaximum =
        u"QIM channel bit length is larger than the maximum bit length.";
constexpr const zel_char* kMaximumPastStream = u"QIM maximum bit length is larger than the file.";
constexpr const zel_char* kBadBitStream = u"QIM channel bit stream is malformed.";
constexpr const zel_char* kFilterCount = u"QIM filter types do not match the image's blocks.";
constexpr const zel_char* kFilterCode = u"QIM filter type is out of range.";
constexpr const zel_char* kBlockData = u"QIM block data does not fit its band.";

[[noreturn]] void FailQIM(const tZELString& text)
{
    MOXThrowExceptionMessage(MOXQIMLoadError, text);
}

// Answers 0 when the position lies at or past the end, where a plain subtraction would wrap to a
// huge count.
zel_uint64 Remaining(tZELBinaryStream* src)
{
    const zel_uint64 size = src->GetSize(), at = src->GetPosition();
    return size > at ? size - at : 0;
}

// Moves forward by count bytes, or to the end when the stream is shorter.
void SkipForward(tZELBinaryStream* src, zel_uint64 count)
{
    // Clamping to what remains means that an oversized count from the file neither overflows the
    // sum nor seeks past the end.
    const zel_uint64 target = src->GetPosition() + std::min(count, Remaining(src));
    src->Seek(zel_int64(target), ZEL::ZEL_BS_SEEK_SET);
}

// Bytes a file states it holds past the end of the stream are a short read.
void CheckReadable(tZELBinaryStream* src, zel_uint64 count)
{
    if (count > Remaining(src)) ZEL::ZELThrowError(ZEL::ZELReadError);
}

// A read of no bytes hands the stream no buffer: an empty vector has none.
void ReadBytes(tZELBinaryStream* src, void* buffer, zel_uint size)
{
    if (size) src->ReadExact(buffer, size);
}

zel_uint8 ReadByte(tZELBinaryStream* src)
{
    zel_uint8 b = 0;
    src->ReadExact(&b, 1);
    return b;
}

// The bitmap's limits, before any buffer of the image is made.
void CheckImageSize(zel_uint32 width, zel_uint32 height)
{
    // Zero is refused first because the loaders compute (width - 1) and (height - 1) on unsigned
    // values, which would wrap.
    if (width == 0 || height == 0) FailQIM(kZeroSize);
    if (!MOXFitsBitmapLimits(width, height)) FailQIM(kTooLarge);
    MOXCheckImageSize(width, height, 32);
}

zel_uint32* Row(void* callbackdata, tMOXGraphicScanLineCallback scanlinecallback, zel_uint32 y)
{
    return static_cast<zel_uint32*>(scanlinecallback(callbackdata, zel_int(y)));
}

// name length ":" name "=" value length ":" value "," ... as narrow text.
void ParseTags(const std::vector<char>& data, void* callbackdata,
               tMOXGraphicMetaInfoPushCallback metainfopushcallback)
{
    // For example "4:mode=3:abc," gives the pair mode, abc. The comma is required after the last
    // tag too. Pairs are pushed as they are parsed, so those before a malformed tag have already
    // reached the callback when the error is raised.
    const size_t end = data.size();
    size_t at = 0;
    // Reads a decimal length and steps over its colon. On return the position is at most the end,
    // which the subtraction in the next lambda relies on.
    auto length = [&](const zel_char* missing) {
        size_t value = 0;
        int digits = 0;
        while (at < end && data[at] >= '0' && data[at] <= '9') {
            // Nine digits give at most 999999999, which fits a 32-bit size_t; a tenth could
            // overflow it.
            if (++digits > 9) FailQIM(kTagLengthDigits);
            value = value * 10 + size_t(data[at++] - '0');
        }
        if (at == end || data[at] != ':') FailQIM(missing);
        ++at;
        return value;
    };
    auto text = [&](size_t count, char after, const zel_char* missing) {
        // Compared with what is left instead of testing at + count, so that a large length cannot
        // wrap the sum.
        if (count > end - at) FailQIM(kTagPastChunk);
        std::string s(data.data() + at, count);
        at += count;
        if (at == end || data[at] != after) FailQIM(missing);
        ++at;
        return s;
    };
    while (at < end) {
        // The name must be taken before the value: both lambdas advance the same position.
        const std::string name = text(length(kMissingColonAfterName), '=', kMissingEquals);
        const std::string value = text(length(kMissingColonAfterValue), ',', kMissingComma);
        metainfopushcallback(callbackdata, tZELString(name.c_str()), tZELString(value.c_str()));
    }
}

} // namespace

// The load mode goes on to the version loaders, which accept glmNormal alone; the key index is
// ignored.
void MOXLoadQIM(void*, void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                tMOXGraphicScanLineCallback scanlinecallback,
                tMOXGraphicMetaInfoPushCallback metainfopushcallback, tZELBinaryStream* src,
                zel_int, tMOXGraphicLoadMode mode)
{
    zel_uint8 magic[kMagicSize];
    // A stream shorter than the magic, or one that starts otherwise, is taken as a bare image: it
    // is rewound so that the inner loader reads its magic from the start.
    if (src->Read(magic, kMagicSize) != kMagicSize ||
        std::memcmp(magic, kWrapperMagic, kMagicSize) != 0) {
        src->SetPosition(0);
        MOXLoadQIMInner(callbackdata, sizecallback, scanlinecallback, src, mode);
        return;
    }
    // This length serves to find the chunks only; the image decoder is not bounded by it.
    const zel_uint32 length = src->ReadInt32LE();
    MOXLoadQIMInner(callbackdata, sizecallback, scanlinecallback, src, mode);
    // The decoder may stop early, on a null line for instance, so the chunks are found from the
    // start of the file and not from where it left off. The 15 is the 11 magic bytes plus the 4 of
    // the length: a length of 100 puts the first chunk at 115. The sum is made in 64 bits, so a
    // length near the 32-bit limit does not wrap.
    src->SetPosition(0);
    SkipForward(src, zel_uint64(length) + 15);

    // A stream that ends inside a chunk's name ends the chunks.
    char name[4];
    while (src->Read(name, sizeof name) == sizeof name) {
        const zel_uint32 size = src->ReadInt32LE();
        if (std::memcmp(name, "tags", 4) != 0) {
            // An unknown chunk with a size past the end just moves to the end, and the next name
            // read then finishes the loop.
            SkipForward(src, size);
            continue;
        }
        // Checked before the vector is made, so that a false size cannot ask for up to 4 GB of
        // memory.
        CheckReadable(src, size);
        std::vector<char> data(size);
        ReadBytes(src, data.data(), size);
        // Without a callback the chunk is still read past, but its text is not parsed, so
        // malformed tags raise no error then.
        if (metainfopushcallback) ParseTags(data, callbackdata, metainfopushcallback);
    }
}

// Expects the stream at the image's own magic, either at the start of a bare file or just behind
// the wrapper's 15 bytes.
void MOXLoadQIMInner(void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                     tMOXGraphicScanLineCallback scanlinecallback, tZELBinaryStream* src,
                     tMOXGraphicLoadMode mode)
{
    zel_uint8 magic[kMagicSize];
    src->ReadExact(magic, kMagicSize);
    if (std::memcmp(magic, kQIM5Magic, kMagicSize) == 0)
        MOXLoadQIM5(callbackdata, sizecallback, scanlinecallback, src, mode);
    else if (std::memcmp(magic, kQIM6Magic, kMagicSize) == 0)
        MOXLoadQIM6(callbackdata, sizecallback, scanlinecallback, src, mode);
    else
        FailQIM(kInvalidHeader);
}

// Starts right after the magic. For each band the file holds one block per channel, either raw or
// compressed; all of them are loaded before the band's rows are composed, since a pixel needs
// every channel.
void MOXLoadQIM5(void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                 tMOXGraphicScanLineCallback scanlinecallback, tZELBinaryStream* src,
                 tMOXGraphicLoadMode mode)
{
    if (mode != glmNormal) FailQIM(kModeRefused);
    const zel_uint8 colors = ReadByte(src);
    const zel_uint32 width = src->ReadInt32LE();
    const zel_uint32 height = src->ReadInt32LE();
    const zel_uint32 blockHeight = src->ReadInt32LE();
    if (colors != 3 && colors != 4) FailQIM(u"Unsupported color type.");
    if (blockHeight == 0) FailQIM(kZeroSize);
    CheckImageSize(width, height);
    // Rounds up: 20 rows in blocks of 8 give 19 / 8 + 1 = 3 bands. The 4 bytes per band skipped
    // next are not needed, as the blocks are read in sequence.
    const zel_uint64 bands = (height - 1) / blockHeight + 1;
    SkipForward(src, bands * 4);
    sizecallback(callbackdata, zel_int(width), zel_int(height));

    // A band holds at most the image's rows, whatever the block height says.
    const zel_uint32 bandRows = std::min(blockHeight, height);
    // The 10 spare bytes let a block run slightly over its band: at 100 pixels by 8 rows, up to
    // 810 bytes are accepted where 800 are needed.
    const size_t capacity = size_t(bandRows) * width + 10;
    // The ring and its position carry over from one compressed block to the next, across channels
    // and bands, so the blocks must be unpacked in file order. Raw blocks leave both untouched.
    std::vector<zel_uint8> ring(4096, 0);
    zel_int position = 0;
    std::vector<zel_uint8> input(capacity);
    std::vector<zel_uint8> channelData[4];
    zel_uint8* channels[4] = {};
    for (int c = 0; c < colors; ++c)
        channelData[c].resize(capacity);
    // The row above the first.
    std::vector<zel_uint32> zero(width, 0);
    const zel_uint8* previous = reinterpret_cast<const zel_uint8*>(zero.data());
    const auto compose = colors == 3 ? MOXQIM5ComposeColors3To4 : MOXQIM5ComposeColors4To4;

    // The step is clamped to the rows left, so the last one lands exactly on height and a huge
    // block height cannot wrap the counter.
    for (zel_uint32 top = 0; top < height; top += std::min(blockHeight, height - top)) {
        const zel_uint32 rows = std::min(blockHeight, height - top);
        const size_t needed = size_t(rows) * width;
        for (int c = 0; c < colors; ++c) {
            const zel_uint8 mark = ReadByte(src);
            const zel_uint32 size = src->ReadInt32LE();
            // Covers both kinds of block: the input buffer and the channel buffers all have this
            // capacity.
            if (size > capacity) FailQIM(kBlockLong);
            zel_uint8* out = channelData[c].data();
            // A nonzero mark means raw bytes. The whole stated size is read, spare bytes included,
            // so that the stream stands at the next block.
            if (mark) {
                if (size < needed) FailQIM(kRawShort);
                ReadBytes(src, out, size);
            } else {
                ReadBytes(src, input.data(), size);
                const tMOXQIM5SlideResult result = MOXQIM5DecompressSlideBounded(
                        out, capacity, input.data(), size, ring.data(), position);
                if (result.Status == tMOXQIMStatus::Overflow) FailQIM(kSlideLong);
                if (result.Status != tMOXQIMStatus::Ok) FailQIM(kSlideCut);
                if (result.Written < needed) FailQIM(kSlideShort);
                position = result.RingPosition;
            }
            channels[c] = out;
        }
        for (zel_uint32 y = top; y < top + rows; ++y) {
            zel_uint32* line = Row(callbackdata, scanlinecallback, y);
            if (!line) return;
            compose(reinterpret_cast<zel_uint8*>(line), previous, channels, zel_int(width));
            scanlinecallback(callbackdata, -1);
            // The next row is predicted from this destination line, so its memory must stay
            // readable and unchanged after the -1 call.
            previous = reinterpret_cast<const zel_uint8*>(line);
            // Moves each channel on by one row; the pointers are set back to the buffer starts
            // when the next band is loaded.
            for (int c = 0; c < colors; ++c)
                channels[c] += width;
        }
    }
}

// The filter types of the whole image come first, one byte per block of 8 by 8 pixels. Then each
// band of up to 8 rows has its channels' bit streams, which are decoded into residuals and turned
// into pixels row by row with those filters.
void MOXLoadQIM6(void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                 tMOXGraphicScanLineCallback scanlinecallback, tZELBinaryStream* src,
                 tMOXGraphicLoadMode mode)
{
    if (mode != glmNormal) FailQIM(kModeRefused);
    zel_uint8 header[4];
    src->ReadExact(header, sizeof header);
    const int colors = header[0];
    if (colors != 1 && colors != 3 && colors != 4)
        FailQIM(tZELString(("Unsupported color count : " + std::to_string(colors)).c_str()));
    if (header[1] != 0) FailQIM(u"Data flag must be 0 (any flags are not yet supported)");
    if (header[2] != 0)
        FailQIM(tZELString(("Unsupported color type : " + std::to_string(header[2])).c_str()));
    if (header[3] != 0) FailQIM(u"External golomb bit length table is not yet supported.");
    const zel_uint32 width = src->ReadInt32LE();
    const zel_uint32 height = src->ReadInt32LE();
    const zel_uint32 maxBits = src->ReadInt32LE();
    CheckImageSize(width, height);
    // No channel of the file can hold more bits than the file.
    if (maxBits / 8 > Remaining(src)) FailQIM(kMaximumPastStream);
    sizecallback(callbackdata, zel_int(width), zel_int(height));

    // Blocks rounded up, partial ones included: a width of 20 gives 3 across, a width of 16 gives
    // 2.
    const size_t across = (width - 1) / 8 + 1, down = (height - 1) / 8 + 1;
    // Four bytes to spare beyond the longest stream: the decoders read
    // 32-bit words.
    std::vector<zel_uint8> pool(size_t(maxBits) / 8 + 5);
    // One 32-bit word per pixel of a full band, with each channel decoded into a byte of its own.
    // The buffer is reused, so the last band may fill only its front part.
    std::vector<zel_uint32> band(size_t(8) * width);
    std::vector<zel_uint8> filters(across * down);
    // Three-channel files carry no alpha, so prediction starts from opaque black; otherwise it
    // starts from all zero bits.
    const zel_uint32 initial = colors == 3 ? 0xff000000 : 0;
    std::vector<zel_uint32> zero(width);
    MOXFillARGB(zero.data(), zel_int(width), initial);

    // The filter types, through a ring prefilled with (i, i, i, i, j, j, j, j).
    std::vector<zel_uint8> ring(4096);
    // 32 * 16 entries of 8 bytes fill the 4096 exactly. For i = 1 and j = 2 the entry starts at
    // (16 + 2) * 8 = 144: four bytes of 1, then four of 2. The packed filter types refer to this
    // content, so it has to match byte for byte.
    for (int i = 0, at = 0; i < 32; ++i)
        for (int j = 0; j < 16; ++j, at += 8) {
            std::memset(&ring[size_t(at)], i, 4);
            std::memset(&ring[size_t(at) + 4], j, 4);
        }
    const zel_uint32 packedSize = src->ReadInt32LE();
    CheckReadable(src, packedSize);
    std::vector<zel_uint8> packed(packedSize);
    ReadBytes(src, packed.data(), packedSize);
    const tMOXQIM5SlideResult unpacked = MOXQIM5DecompressSlideBounded(
            filters.data(), filters.size(), packed.data(), packed.size(), ring.data(), 0);
    // The count must match exactly, as each block of the image looks up its own filter type.
    if (unpacked.Status != tMOXQIMStatus::Ok || unpacked.Written != filters.size())
        FailQIM(kFilterCount);
    // Any other code would leave its pixels unwritten.
    for (zel_uint8 f : filters)
        if (f > 31) FailQIM(kFilterCode);

    const zel_uint32* previous = zero.data();
    zel_int8* bandBytes = reinterpret_cast<zel_int8*>(band.data());
    for (zel_uint32 top = 0; top < height; top += 8) {
        const zel_uint32 limit = std::min(top + 8, height);
        const zel_uint32 rows = limit - top;
        const zel_int count = zel_int(rows * width);
        // One channel fills byte 0 of each word alone.
        if (colors == 1) std::fill(band.begin(), band.end(), 0);
        for (int c = 0; c < colors; ++c) {
            // The low 30 bits are the stream's length in bits, the top two its coding method, of
            // which only 0 is accepted.
            const zel_uint32 word = src->ReadInt32LE();
            const zel_uint32 bits = word & 0x3fffffff;
            if (bits > maxBits) FailQIM(kBitsPastMaximum);
            // Rounded up to whole bytes: 13 bits take 2 bytes. With a maximum of 13 the pool has
            // 13 / 8 + 5 = 6 bytes, just enough for those 2 and the 4 cleared below. The check
            // against the maximum must therefore come before the read.
            const size_t bytes = (size_t(bits) + 7) / 8;
            src->ReadExact(pool.data(), zel_uint(bytes));
            // The pool is reused, so without this the decoder's word reads past the end would pick
            // up bytes of an earlier channel.
            std::memset(pool.data() + bytes, 0, 4);
            if (word >> 30) FailQIM(u"Unsupported entropy coding method");
            // The first channel of a colour image has its own routine; other channels, and the
            // only one of a grey image, are written at byte offset c of each word.
            const tMOXQIMStatus status =
                    c == 0 && colors > 1
                            ? MOXQIM6DecodeGolombValuesForFirstBounded(
                                      bandBytes, band.size(), count, pool.data(), bytes + 4)
                            : MOXQIM6DecodeGolombValuesBounded(bandBytes, band.size(), c, count,
                                                               pool.data(), bytes + 4);
            if (status != tMOXQIMStatus::Ok) FailQIM(kBadBitStream);
        }

        // The band's line of filter types: with 3 blocks across, the band at row 16 starts at
        // entry 2 * 3 = 6.
        zel_uint8* rowFilters = filters.data() + size_t(top / 8) * across;
        const tMOXQIM6Band residuals{band.data(), size_t(count)};
        // Residuals are stored block after block, not row after row, so this is the number of
        // words a full-width block takes: 64 normally, 24 in a last band of 3 rows.
        const zel_int skip = zel_int(rows * 8);
        for (zel_uint32 y = top; y < limit; ++y) {
            zel_uint32* line = Row(callbackdata, scanlinecallback, y);
            if (!line) return;
            // Even rows get 1 and odd rows 0, so the direction alternates from row to row.
            const zel_int direction = (y & 1) ? 0 : 1;
            // The distance in rows from y to its mirror row in the band. For rows 8 to 15 it is 16
            // + 8 - 16 - 1 = 7 at the first and -7 at the last, hence the signed arithmetic.
            const zel_int oddSkip = zel_int(limit + top) - 2 * zel_int(y) - 1;
            auto* prev = const_cast<zel_uint32*>(previous);
            // Handles the full blocks; an image narrower than 8 pixels has none and goes to the
            // generic routine alone.
            if (width >= 8 &&
                MOXQIM6DecodeLineBounded(prev, line, zel_int(width), zel_int(width / 8), rowFilters,
                                         skip, band.data() + size_t(y - top) * 8, initial, oddSkip,
                                         direction, residuals) != tMOXQIMStatus::Ok)
                FailQIM(kBlockData);
            // Handles the columns left over at the right: a width of 20 has 2 full blocks and 4
            // such pixels. Rows of that narrow block are width % 8 words long, so the row offset
            // into it uses that and not 8.
            if (width % 8 &&
                MOXQIM6DecodeLineGenericBounded(
                        prev, line, zel_int(width), zel_int(width / 8), zel_int(across), rowFilters,
                        skip, band.data() + size_t(y - top) * (width % 8), initial, oddSkip,
                        direction, residuals) != tMOXQIMStatus::Ok)
                FailQIM(kBlockData);
            scanlinecallback(callbackdata, -1);
            // As in version 5, the finished destination line serves as the row above, also across
            // the border between bands.
            previous = line;
        }
    }
}

} // namespace MOX
