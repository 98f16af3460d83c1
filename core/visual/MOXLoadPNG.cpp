#include "core/visual/MOXLoadPNG.h"

#include "core/base/MOXCPUCheck.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXBitmapMemory.h"
#include "core/visual/MOXLibraryJump.h"
#include "pixel/MOXPixelRoutines.h"
#include "script/runtime/ZELBinaryStream.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <png.h>

namespace MOX {

using ZEL::tZELBinaryStream;
using ZEL::tZELString;

namespace {

// libpng is C: its calls sit in Decode, which jumps back (MOXLibraryJump.h).
// Everything the jump must survive lives here.
struct tPNGContext : tMOXLibraryJump
{
    // Without a caught exception, the library's message.
    char Message[256] = {};

    void* CallbackData = nullptr;
    tMOXGraphicSizeCallback SizeCallback = nullptr;
    tMOXGraphicScanLineCallback ScanLineCallback = nullptr;
    tMOXGraphicMetaInfoPushCallback MetaCallback = nullptr;
    tZELBinaryStream* Src = nullptr;
    zel_int KeyIdx = -1;
    tMOXGraphicLoadMode Mode = glmNormal;

    png_structp Png = nullptr;
    png_infop Info = nullptr;
    png_infop EndInfo = nullptr;
    // Rows of a whole interlaced image, or one row to convert from.
    png_bytep Image = nullptr;
    png_bytepp Rows = nullptr;
    // Palette colours for a keyed palette image, the key's entry clear.
    zel_uint32 KeyedPalette[256] = {};
};

// How a transformed row reaches the destination.
enum tRowConversion
{
    rcCopy,       // as it is
    rcGrey,       // blue-green-red bytes made grey
    rcOpaque,     // blue-green-red bytes made opaque pixels
    rcKeyedIndex, // palette indices through KeyedPalette
};

[[noreturn]] void Fail(tPNGContext* c, const char* message)
{
    std::strncpy(c->Message, message ? message : "", sizeof(c->Message) - 1);
    std::longjmp(c->Jump, 1);
}

void ErrorHook(png_structp png, png_const_charp message)
{
    Fail(static_cast<tPNGContext*>(png_get_error_ptr(png)), message);
}

void WarningHook(png_structp, png_const_charp) {}

void RowStatusHook(png_structp, png_uint_32, int) {}

void ReadHook(png_structp png, png_bytep data, size_t length)
{
    auto* c = static_cast<tPNGContext*>(png_get_io_ptr(png));
    MOXGuardedStep(*c, [&] { c->Src->ReadExact(data, zel_uint(length)); });
}

// The texts are made inside the guard, so that a jump leaves no string
// behind.
void PushMeta(tPNGContext* c, const char16_t* name, const char16_t* value)
{
    MOXGuardedStep(*c, [&] { c->MetaCallback(c->CallbackData, name, value); });
}

void PushMeta(tPNGContext* c, const char16_t* name, zel_int64 value)
{
    MOXGuardedStep(*c, [&] { c->MetaCallback(c->CallbackData, name, ZEL::ZELDecimal(value)); });
}

const char16_t* LengthUnit(int unit)
{
    return unit == 0 ? u"pixel" : unit == 1 ? u"micrometer" : u"unknown";
}

zel_uint32 BigEndian32(const png_byte* p)
{
    return zel_uint32(p[0]) << 24 | zel_uint32(p[1]) << 16 | zel_uint32(p[2]) << 8 | p[3];
}

// vpAg, in any letter case and of at least 9 bytes, becomes meta pairs.
int UserChunkHook(png_structp png, png_unknown_chunkp chunk)
{
    auto* c = static_cast<tPNGContext*>(png_get_user_chunk_ptr(png));
    static const char kName[] = "vpag";
    for (int i = 0; i < 4; ++i)
        if ((chunk->name[i] | 0x20) != kName[i]) return 0;
    if (chunk->size < 9) return 0;
    if (c->MetaCallback) {
        PushMeta(c, u"vpag_w", BigEndian32(chunk->data));
        PushMeta(c, u"vpag_h", BigEndian32(chunk->data + 4));
        PushMeta(c, u"vpag_unit", LengthUnit(chunk->data[8]));
    }
    return 1;
}

void* ScanLine(tPNGContext* c, zel_int row)
{
    void* line = nullptr;
    MOXGuardedStep(*c, [&] { line = c->ScanLineCallback(c->CallbackData, row); });
    return line;
}

void ReportSize(tPNGContext* c, png_uint_32 width, png_uint_32 height)
{
    MOXGuardedStep(*c, [&] { c->SizeCallback(c->CallbackData, zel_int(width), zel_int(height)); });
}

void* Allocate(tPNGContext* c, size_t bytes)
{
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) Fail(c, "Out of memory");
    return p;
}

void PushOffsetsAndResolution(tPNGContext* c)
{
    png_int_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_oFFs(c->Png, c->Info, &x, &y, &unit)) {
        PushMeta(c, u"offs_x", x);
        PushMeta(c, u"offs_y", y);
        PushMeta(c, u"offs_unit", LengthUnit(unit));
    }
    png_uint_32 rx = 0, ry = 0;
    if (png_get_pHYs(c->Png, c->Info, &rx, &ry, &unit)) {
        PushMeta(c, u"reso_x", rx);
        PushMeta(c, u"reso_y", ry);
        PushMeta(c, u"reso_unit", unit == 1 ? u"meter" : u"unknown");
    }
}

// The transformations of the mode; answers the bytes a pixel of a
// transformed row has.
size_t SetTransforms(tPNGContext* c, int depth, int colortype, tRowConversion& conversion)
{
    png_structp png = c->Png;
    conversion = rcCopy;
    if (depth == 16) png_set_strip_16(png);

    if (c->Mode == glmPalettized) {
        // Only one byte a pixel fits an index row.
        if (depth > 8 || (colortype != PNG_COLOR_TYPE_PALETTE && colortype != PNG_COLOR_TYPE_GRAY))
            Fail(c, "Unsupported color type for palattized image");
        if (colortype == PNG_COLOR_TYPE_PALETTE)
            png_set_packing(png);
        else if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        return 1;
    }

    if (c->Mode == glmGrayscale) {
        switch (colortype) {
        case PNG_COLOR_TYPE_PALETTE:
            png_set_palette_to_rgb(png);
            png_set_bgr(png);
            // A transparency chunk would add an alpha byte the grey
            // conversion does not expect.
            png_set_strip_alpha(png);
            conversion = rcGrey;
            return 3;
        case PNG_COLOR_TYPE_GRAY:
            if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA: png_set_strip_alpha(png); return 1;
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_RGB_ALPHA:
            png_set_rgb_to_gray_fixed(png, 1, -1, -1);
            png_set_strip_alpha(png);
            return 1;
        default: Fail(c, "Unsupported color type");
        }
    }

    if (colortype == PNG_COLOR_TYPE_PALETTE) {
        if (c->KeyIdx >= 0 && c->KeyIdx < 256) {
            // The key's index alone is transparent, whatever the file's
            // transparency says: the indices are looked up here.
            png_colorp palette = nullptr;
            int count = 0;
            png_get_PLTE(png, c->Info, &palette, &count);
            for (int i = 0; i < count && i < 256; ++i)
                c->KeyedPalette[i] = 0xff000000 | zel_uint32(palette[i].red) << 16 |
                                     zel_uint32(palette[i].green) << 8 | palette[i].blue;
            c->KeyedPalette[c->KeyIdx] &= 0xffffff;
            png_set_packing(png);
            conversion = rcKeyedIndex;
            return 1;
        }
        colortype = png_get_valid(png, c->Info, PNG_INFO_tRNS) ? PNG_COLOR_TYPE_RGB_ALPHA
                                                               : PNG_COLOR_TYPE_RGB;
        png_set_palette_to_rgb(png);
    }
    switch (colortype) {
    case PNG_COLOR_TYPE_GRAY:
        if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
        break;
    case PNG_COLOR_TYPE_RGB:
        // The filler byte is added by the row conversion as it writes the
        // line, which is quicker than the library's own filler pass.
        png_set_bgr(png);
        conversion = rcOpaque;
        return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: png_set_gray_to_rgb(png); break;
    case PNG_COLOR_TYPE_RGB_ALPHA: png_set_bgr(png); break;
    default: Fail(c, "Unsupported color type");
    }
    return 4;
}

void PutRow(tPNGContext* c, tRowConversion conversion, void* line, const png_byte* row,
            png_uint_32 width)
{
    switch (conversion) {
    case rcCopy: std::memcpy(line, row, png_get_rowbytes(c->Png, c->Info)); break;
    case rcGrey: MOXBLConvert24BitTo8Bit(static_cast<zel_uint8*>(line), row, zel_int(width)); break;
    case rcOpaque:
        MOXConvert24BitTo32Bit(static_cast<zel_uint32*>(line), row, zel_int(width));
        break;
    case rcKeyedIndex: {
        auto* out = static_cast<zel_uint32*>(line);
        for (png_uint_32 x = 0; x < width; ++x)
            out[x] = c->KeyedPalette[row[x]];
        break;
    }
    }
}

// The library calls; answers false after a failure, with Caught or Message
// set. No C++ object may live in this frame.
bool Decode(tPNGContext* c)
{
    if (setjmp(c->Jump)) return false;

    c->Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, c, ErrorHook, WarningHook);
    if (!c->Png) Fail(c, "Cannot create the PNG reader");
    png_structp png = c->Png;
    png_set_read_user_chunk_fn(png, c, UserChunkHook);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_IF_SAFE, nullptr, 0);
    c->Info = png_create_info_struct(png);
    c->EndInfo = png_create_info_struct(png);
    if (!c->Info || !c->EndInfo) Fail(c, "Out of memory");
    png_set_read_fn(png, c, ReadHook);
    png_set_read_status_fn(png, RowStatusHook);
    png_read_info(png, c->Info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colortype = 0, interlace = 0;
    png_get_IHDR(png, c->Info, &width, &height, &depth, &colortype, &interlace, nullptr, nullptr);

    if (c->MetaCallback) PushOffsetsAndResolution(c);

    tRowConversion conversion = rcCopy;
    const size_t pixelbytes = SetTransforms(c, depth, colortype, conversion);

    // Checked before any row is allocated: the bitmap's own limits.
    if (!MOXFitsBitmapLimits(width, height)) Fail(c, "Too large image");

    const int passes = interlace != PNG_INTERLACE_NONE ? png_set_interlace_handling(png) : 1;
    png_read_update_info(png, c->Info);
    const size_t rowbytes = png_get_rowbytes(png, c->Info);
    if (rowbytes != size_t(width) * pixelbytes) Fail(c, "Unexpected row size");
    ReportSize(c, width, height);

    if (passes > 1) {
        c->Image = static_cast<png_bytep>(Allocate(c, rowbytes * height));
        c->Rows = static_cast<png_bytepp>(Allocate(c, sizeof(png_bytep) * height));
        for (png_uint_32 y = 0; y < height; ++y)
            c->Rows[y] = c->Image + rowbytes * y;
        png_read_image(png, c->Rows);
        png_read_end(png, c->EndInfo);
        for (png_uint_32 y = 0; y < height; ++y) {
            void* line = ScanLine(c, zel_int(y));
            if (!line) break;
            PutRow(c, conversion, line, c->Rows[y], width);
            ScanLine(c, -1);
        }
        return true;
    }

    if (conversion != rcCopy) c->Image = static_cast<png_bytep>(Allocate(c, rowbytes));
    png_uint_32 y = 0;
    for (; y < height; ++y) {
        void* line = ScanLine(c, zel_int(y));
        if (!line) break;
        if (conversion != rcCopy) {
            png_read_row(png, c->Image, nullptr);
            PutRow(c, conversion, line, c->Image, width);
        } else {
            png_read_row(png, static_cast<png_bytep>(line), nullptr);
        }
        ScanLine(c, -1);
    }
    if (y == height) png_read_end(png, c->EndInfo);
    return true;
}

void Release(tPNGContext& c)
{
    if (c.Png) png_destroy_read_struct(&c.Png, &c.Info, &c.EndInfo);
    std::free(c.Rows);
    std::free(c.Image);
    c.Rows = nullptr;
    c.Image = nullptr;
}

} // namespace

void MOXLoadPNG(void*, void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                tMOXGraphicScanLineCallback scanlinecallback,
                tMOXGraphicMetaInfoPushCallback metainfopushcallback, tZELBinaryStream* src,
                zel_int keyidx, tMOXGraphicLoadMode mode)
{
    // libpng picks its own processor routines; the word is kept current for
    // the decoders that read it.
    MOXCheckMMXForDecoders();

    tPNGContext c;
    c.CallbackData = callbackdata;
    c.SizeCallback = sizecallback;
    c.ScanLineCallback = scanlinecallback;
    c.MetaCallback = metainfopushcallback;
    c.Src = src;
    c.KeyIdx = keyidx;
    c.Mode = mode;
    const bool ok = Decode(&c);
    Release(c);
    if (ok) return;
    if (c.Caught) std::rethrow_exception(c.Caught);
    MOXThrowExceptionMessage(MOXPNGLoadError, tZELString(c.Message));
}

} // namespace MOX
