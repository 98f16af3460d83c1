/*
 * Decodes uncompressed bitmap files row by row into memory supplied by callbacks, and writes
 * 32-bit bitmaps back out as 32, 24 or 8-bit files. MOXLoadBMP parses the file header and palette,
 * moves to the pixel data and hands over to MOXInternalLoadBMP, which can also be called directly
 * with a header already in memory. Both pass the header through MOXGetBMPPaletteCount, the one
 * place that decides what is accepted, so the later steps rely on its limits. Saving is separate:
 * it builds header and palette in one buffer, then writes the rows bottom-up.
 */
#include "core/visual/MOXLoadBMP.h"

#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageOpen.h"
#include "core/base/SystemIntf.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "pixel/MOXDither.h"
#include "pixel/MOXPixelRoutines.h"
#include "script/runtime/ZELError.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace MOX {

using ZEL::tZELBinaryStream;
using ZEL::tZELString;

namespace {

// The unit that MOXInternalError names.
constexpr const zel_char* kLoadBMPUnit = u"core/visual/GraphicsLoaderIntf";
// The line that MOXInternalError names for a bitmap that is not 32-bit.
constexpr zel_int kNot32BitLine = 583;

// The detail texts that Refuse puts into MOXImageLoadError.
constexpr const zel_char* kNotBMP = u"This is not a Windows BMP file or an OS/2 BMP file.";
constexpr const zel_char* kHeaderVersion = u"Non-supported header version.";
constexpr const zel_char* kBitFields = u"BITFIELDS not supported.";
constexpr const zel_char* kCompressed = u"Compressed BMP not supported.";
constexpr const zel_char* kPalettized = u"Unsupported color mode for palettized image.";
constexpr const zel_char* kBitCount = u"Non-supported bit count.";
constexpr const zel_char* kPaletteSize = u"Invalid palette size.";
constexpr const zel_char* kImageSize = u"Invalid image size.";

[[noreturn]] void Refuse(const zel_char* text)
{
    MOXThrowExceptionMessage(MOXImageLoadError, text);
}

bool IsOS2(const tMOXBMPInfoHeader& header)
{
    // Only the 12-byte header counts as OS/2; this decides the palette entry size (3 or 4 bytes)
    // and whether Compression and ClrUsed are looked at.
    return header.Size == 12;
}

// The bytes of one stored row, a multiple of 4. 15-bit pixels are stored
// as 16-bit words, and the row must hold all of them.
zel_int64 RowBytes(zel_int64 width, zel_int bitcount)
{
    // Rounds the bits up to a multiple of 32, then turns them into bytes. Three 24-bit pixels are
    // 72 bits, rounded to 96, so 12 bytes. A row of 33 pixels at 15 bits counts as 528 bits and
    // takes 68 bytes; counting 15 bits each would give 64, too few for its 66 bytes of words.
    const zel_int stored = bitcount == 15 ? 16 : bitcount;
    return ((width * stored + 31) & ~zel_int64(31)) / 8;
}

// One stored row into the destination row by bit count and mode.
void ConvertRow(void* dest, const zel_uint8* src, zel_int width, zel_int bitcount,
                tMOXGraphicLoadMode mode, tMOXBMPAlphaType alphatype, const zel_uint32* palette)
{
    auto* d32 = static_cast<zel_uint32*>(dest);
    auto* d8 = static_cast<zel_uint8*>(dest);
    const auto* s16 = reinterpret_cast<const zel_uint16*>(src);
    const auto* s32 = reinterpret_cast<const zel_uint32*>(src);
    // Up to 8 bits there are three outcomes: palette colours as 32-bit pixels, bare indices, or
    // indices looked up in the palette that the caller has already turned grey. Above 8 bits
    // glmPalettized has been refused earlier, so the second branch there is the grey one.
    switch (bitcount) {
    case 1:
        if (mode == glmNormal)
            MOXBLExpand1BitTo32BitPal(d32, src, width, palette);
        else if (mode == glmPalettized)
            MOXBLExpand1BitTo8Bit(d8, src, width);
        else
            MOXBLExpand1BitTo8BitPal(d8, src, width, palette);
        break;
    case 4:
        if (mode == glmNormal)
            MOXBLExpand4BitTo32BitPal(d32, src, width, palette);
        else if (mode == glmPalettized)
            MOXBLExpand4BitTo8Bit(d8, src, width);
        else
            MOXBLExpand4BitTo8BitPal(d8, src, width, palette);
        break;
    case 8:
        if (mode == glmNormal)
            MOXBLExpand8BitTo32BitPal(d32, src, width, palette);
        else if (mode == glmPalettized)
            std::memcpy(d8, src, size_t(width));
        else
            MOXBLExpand8BitTo8BitPal(d8, src, width, palette);
        break;
    case 15:
    case 16:
        if (mode == glmNormal)
            MOXBLConvert15BitTo32Bit(d32, s16, width);
        else
            MOXBLConvert15BitTo8Bit(d8, s16, width);
        break;
    case 24:
        if (mode == glmNormal)
            MOXBLConvert24BitTo32Bit(d32, src, width);
        else
            MOXBLConvert24BitTo8Bit(d8, src, width);
        break;
    case 32:
        if (mode != glmNormal)
            MOXBLConvert32BitTo8Bit(d8, s32, width);
        else if (alphatype == batNone)
            MOXBLConvert32BitTo32Bit_NoneAlpha(d32, s32, width);
        else if (alphatype == batAddAlpha)
            MOXBLConvert32BitTo32Bit_AddAlpha(d32, s32, width);
        else
            MOXBLConvert32BitTo32Bit_MulAddAlpha(d32, s32, width);
        break;
    default: break;
    }
}

void Put16(zel_uint8*& p, zel_uint16 v)
{
    // Writes the low byte first whatever the byte order of the machine, and moves the caller's
    // pointer on: 0x4d42 becomes 42 4d, the signature MOXLoadBMP looks for.
    p[0] = zel_uint8(v);
    p[1] = zel_uint8(v >> 8);
    p += 2;
}

void Put32(zel_uint8*& p, zel_uint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = zel_uint8(v >> (8 * i));
    p += 4;
}

} // namespace

zel_uint MOXGetBMPPaletteCount(const tMOXBMPInfoHeader& header, tMOXGraphicLoadMode mode)
{
    const zel_uint32 compression = IsOS2(header) ? 0 : header.Compression;
    if (compression == 3) Refuse(kBitFields);
    if (compression != 0) Refuse(kCompressed);
    const zel_int bits = header.BitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
        Refuse(kBitCount);
    // Pixels above 8 bits hold colours, not indices, so there is nothing to return as a palettized
    // image.
    if (bits > 8 && mode == glmPalettized) Refuse(kPalettized);
    zel_uint count = 0;
    if (bits <= 8) {
        // A 4-bit image has 16 entries by default; a ClrUsed of 10 lowers that to 10, and 17 is
        // refused. As the result never exceeds 256, the fixed palette buffers of the callers are
        // large enough.
        count = zel_uint(1) << bits;
        if (!IsOS2(header) && header.ClrUsed != 0) {
            // Indices beyond the entries given find black, transparent.
            if (header.ClrUsed > count) Refuse(kPaletteSize);
            count = header.ClrUsed;
        }
    }
    if (header.Width <= 0 || header.Height == 0) Refuse(kImageSize);
    // The height is widened to 64 bits before it is negated, because the lowest 32-bit value has
    // no positive counterpart in 32 bits.
    MOXCheckImageSize(header.Width, header.Height < 0 ? -zel_int64(header.Height) : header.Height,
                      mode == glmNormal ? 32 : 8);
    return count;
}

void MOXLoadBMP(void*, void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                tMOXGraphicScanLineCallback scanlinecallback, tMOXGraphicMetaInfoPushCallback,
                tZELBinaryStream* src, zel_int keyidx, tMOXGraphicLoadMode mode)
{
    // The offset in the file header counts from the signature, so the starting position is kept
    // for a bitmap that does not begin at position 0 of its stream.
    const zel_uint64 start = src->GetPosition();
    zel_uint8 signature[2] = {};
    if (src->Read(signature, 2) != 2 || signature[0] != 0x42 || signature[1] != 0x4d)
        Refuse(kNotBMP);
    (void)src->ReadInt32LE(); // file size
    (void)src->ReadInt16LE();
    (void)src->ReadInt16LE();
    const zel_uint32 offset = src->ReadInt32LE();

    tMOXBMPInfoHeader header;
    header.Size = src->ReadInt32LE();
    // The size field selects the layout. The short header leaves Compression and ClrUsed at their
    // default of 0.
    if (header.Size == 12) {
        header.Width = src->ReadInt16LE();
        header.Height = src->ReadInt16LE();
        header.Planes = src->ReadInt16LE();
        header.BitCount = src->ReadInt16LE();
    } else if (header.Size == 40) {
        header.Width = static_cast<zel_int32>(src->ReadInt32LE());
        // Must stay signed: a negative height is what marks rows stored top-down.
        header.Height = static_cast<zel_int32>(src->ReadInt32LE());
        header.Planes = src->ReadInt16LE();
        header.BitCount = src->ReadInt16LE();
        header.Compression = src->ReadInt32LE();
        header.SizeImage = src->ReadInt32LE();
        header.XPelsPerMeter = static_cast<zel_int32>(src->ReadInt32LE());
        header.YPelsPerMeter = static_cast<zel_int32>(src->ReadInt32LE());
        header.ClrUsed = src->ReadInt32LE();
        header.ClrImportant = src->ReadInt32LE();
    } else {
        Refuse(kHeaderVersion);
    }

    // Has to come before the palette is read, since it bounds count to the 256 entries that the
    // buffer holds.
    const zel_uint count = MOXGetBMPPaletteCount(header, mode);
    zel_uint8 palette[256 * 4];
    if (count) src->ReadExact(palette, count * (IsOS2(header) ? 3 : 4));
    // Goes by the stored offset instead of reading on, so bytes between the palette and the pixels
    // are skipped.
    src->SetPosition(start + offset);
    MOXInternalLoadBMP(callbackdata, sizecallback, scanlinecallback, header, palette, src, keyidx,
                       batMulAlpha, mode);
}

void MOXInternalLoadBMP(void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                        tMOXGraphicScanLineCallback scanlinecallback,
                        const tMOXBMPInfoHeader& header, const zel_uint8* palette,
                        tZELBinaryStream* src, zel_int keyidx, tMOXBMPAlphaType alphatype,
                        tMOXGraphicLoadMode mode)
{
    // Checked again here because other callers arrive without passing through MOXLoadBMP.
    const zel_uint count = MOXGetBMPPaletteCount(header, mode);
    const zel_int bits = header.BitCount;

    // Entries beyond the file's stay 0 for indices that point past them.
    zel_uint32 colors[256] = {};
    if (bits <= 8) {
        const zel_uint step = IsOS2(header) ? 3 : 4;
        for (zel_uint i = 0; i < count; ++i) {
            const zel_uint8* e = palette + i * step;
            // Entries are stored blue, green, red; the bytes 10 20 30 (hex) become 0xff302010,
            // opaque. A fourth byte, where there is one, is ignored.
            colors[i] = 0xff000000 | (zel_uint32(e[2]) << 16) | (zel_uint32(e[1]) << 8) | e[0];
        }
        if (mode == glmGrayscale) MOXDoGrayScale(colors, 256);
        // The key index turns transparent by losing its alpha while its colour stays. An index
        // outside 0 to 255 selects no key.
        if (keyidx >= 0 && keyidx < 256) colors[keyidx] &= 0x00ffffff;
    }

    const zel_int width = header.Width;
    const zel_int height = header.Height < 0 ? -header.Height : header.Height;
    const bool topDown = header.Height < 0;
    const zel_int64 rowBytes = RowBytes(width, bits);

    // A file too short for its rows fails before the image is made, as
    // reading it would.
    const zel_uint64 position = src->GetPosition();
    const zel_uint64 size = src->GetSize();
    // The first comparison keeps the unsigned subtraction from wrapping when the position lies
    // past the end. Padding counts too: a file that lacks only the last row's padding is refused.
    if (size < position || size - position < zel_uint64(rowBytes) * zel_uint64(height))
        ZEL::ZELThrowError(ZEL::ZELReadError);

    sizecallback(callbackdata, width, height);

    // Rows kept as stored go straight into the image.
    if (bits == 32 && mode == glmNormal && alphatype == batMulAlpha) {
        for (zel_int i = 0; i < height; ++i) {
            // Stored rows run bottom-up unless the height is negative, so with 10 rows the first
            // one read goes to row 9. A null line means that the receiver wants no more, which
            // ends the load without an error; the call with -1 reports the row as finished.
            void* dest = scanlinecallback(callbackdata, topDown ? i : height - 1 - i);
            if (!dest) return;
            // At 32 bits rowBytes is exactly width * 4, with no padding that could run past the
            // destination row.
            src->ReadExact(dest, static_cast<zel_uint>(rowBytes));
            scanlinecallback(callbackdata, -1);
        }
        return;
    }

    constexpr zel_int kBlockRows = 8;
    // Reads up to 8 rows at a time to save stream calls: 20 rows come as 8, 8 and 4. The buffer is
    // smaller for an image of fewer rows.
    std::vector<zel_uint8> block(size_t(rowBytes) * size_t(std::min(kBlockRows, height)));
    for (zel_int done = 0; done < height;) {
        const zel_int rows = std::min(kBlockRows, height - done);
        src->ReadExact(block.data(), static_cast<zel_uint>(rowBytes * rows));
        for (zel_int i = 0; i < rows; ++i) {
            const zel_int row = topDown ? done + i : height - 1 - (done + i);
            void* dest = scanlinecallback(callbackdata, row);
            if (!dest) return;
            ConvertRow(dest, block.data() + size_t(rowBytes) * size_t(i), width, bits, mode,
                       alphatype, colors);
            scanlinecallback(callbackdata, -1);
        }
        done += rows;
    }
}

void MOXWriteInt16LE(tZELBinaryStream* stream, zel_uint16 value)
{
    zel_uint8 bytes[2];
    zel_uint8* p = bytes;
    Put16(p, value);
    stream->WriteExact(bytes, sizeof bytes);
}

void MOXWriteInt32LE(tZELBinaryStream* stream, zel_uint32 value)
{
    zel_uint8 bytes[4];
    zel_uint8* p = bytes;
    Put32(p, value);
    stream->WriteExact(bytes, sizeof bytes);
}

void MOXSaveAsBMP(const tZELString& name, const tZELString& type, const tMOXBaseBitmap* bitmap)
{
    // Bitmap and type are both checked before the stream is created, so a refused call does not
    // touch the target file.
    if (!bitmap->Is32BPP()) MOXThrowExceptionMessage(MOXInternalError, kLoadBMPUnit, kNot32BitLine);
    zel_int pixelBytes;
    if (type == u"bmp32" || type == u"bmp")
        pixelBytes = 4;
    else if (type == u"bmp24")
        pixelBytes = 3;
    else if (type == u"bmp8")
        pixelBytes = 1;
    else
        MOXThrowExceptionMessage(MOXInvalidImageSaveType, type);

    const std::unique_ptr<tZELBinaryStream> stream(
            MOXCreateStream(MOXNormalizeStorageName(name), MOX_BS_WRITE));
    // A later load of the file must decode what was written.
    MOXClearGraphicCache();

    const zel_int width = bitmap->GetWidth();
    const zel_int height = bitmap->GetHeight();
    // Rounds up to a multiple of 4: five pixels of 3 bytes give (14 & ~3) + 4 = 16. A width of 0
    // gives 0, which the check after the header relies on.
    const zel_int64 rowSize = ((zel_int64(width) * pixelBytes - 1) & ~zel_int64(3)) + 4;
    const bool eight = pixelBytes == 1;

    zel_uint8 header[54 + 1024];
    zel_uint8* p = header;
    Put16(p, 0x4d42);
    // The total size is rows, 54 header bytes and, for 8 bits, 256 palette entries of 4 bytes. A
    // 10 by 10 image at 8 bits has rows of 12 bytes: 120 + 1078 = 1198.
    Put32(p, zel_uint32(height * rowSize + 54 + (eight ? 1024 : 0)));
    Put16(p, 0);
    Put16(p, 0);
    Put32(p, eight ? 1078 : 54);
    Put32(p, 40);
    Put32(p, zel_uint32(width));
    // A positive height declares bottom-up rows, so both writing loops below must start at the
    // bitmap's last row.
    Put32(p, zel_uint32(height));
    Put16(p, 1);
    Put16(p, zel_uint16(pixelBytes * 8));
    // Compression, image size, both resolutions and both colour counts. A ClrUsed of 0 makes the
    // reader expect all 256 entries of an 8-bit file.
    for (int i = 0; i < 6; ++i)
        Put32(p, 0);
    if (eight) {
        for (int i = 0; i < 256; ++i) {
            *p++ = MOXDitherPalette.Blue[i];
            *p++ = MOXDitherPalette.Green[i];
            *p++ = MOXDitherPalette.Red[i];
            *p++ = 0;
        }
    }
    // The pointer has advanced by what was put, so this writes 54 bytes, or 1078 with the palette.
    stream->WriteExact(header, static_cast<zel_uint>(p - header));

    if (rowSize == 0) return;
    // 32-bit rows need no padding: each goes out as stored.
    if (pixelBytes == 4) {
        for (zel_int y = height - 1; y >= 0; --y)
            stream->WriteExact(bitmap->GetScanLine(y), static_cast<zel_uint>(rowSize));
        return;
    }
    // Whole rows at a time, as many as fit about 256 KiB, padding zeroed.
    const zel_int chunkRows = static_cast<zel_int>(
            std::max<zel_int64>(1, (zel_int64(1) << 18) / std::max<zel_int64>(rowSize, 1)));
    // A row size of 3000 gives 262144 / 3000 = 87 rows a chunk; a row longer than 256 KiB still
    // gets a chunk of one.
    std::vector<zel_uint8> chunk(size_t(rowSize) * size_t(std::min(chunkRows, height)));
    for (zel_int done = 0; done < height;) {
        const zel_int rows = std::min(chunkRows, height - done);
        for (zel_int i = 0; i < rows; ++i) {
            const zel_int y = height - 1 - (done + i);
            const auto* src = static_cast<const zel_uint32*>(bitmap->GetScanLine(y));
            zel_uint8* d = chunk.data() + size_t(rowSize) * size_t(i);
            const size_t used = size_t(width) * size_t(pixelBytes);
            // Clears the 0 to 3 padding bytes: at width 5 and 24 bits, 15 of 16 bytes are used and
            // one is zeroed.
            std::memset(d + used, 0, size_t(rowSize) - used);
            if (pixelBytes == 4) {
                std::memcpy(d, src, size_t(width) * 4);
            } else if (pixelBytes == 3) {
                for (zel_int x = 0; x < width; ++x) {
                    const zel_uint32 c = src[x];
                    // Low byte first gives blue, green, red, the order ConvertRow's 24-bit input
                    // has; the alpha byte is dropped.
                    d[0] = zel_uint8(c);
                    d[1] = zel_uint8(c >> 8);
                    d[2] = zel_uint8(c >> 16);
                    d += 3;
                }
            } else {
                // Passes the row number within the bitmap, not within the chunk, so the result
                // does not depend on how the rows are split up.
                MOXDither32BitTo8Bit(d, src, width, 0, y);
            }
        }
        stream->WriteExact(chunk.data(), static_cast<zel_uint>(rowSize * rows));
        done += rows;
    }
}

} // namespace MOX
