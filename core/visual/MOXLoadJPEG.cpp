#include "core/visual/MOXLoadJPEG.h"

#include "core/base/MOXCPUCheck.h"
#include "core/base/MOXStartup.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXBitmapMemory.h"
#include "core/visual/MOXLibraryJump.h"
#include "script/runtime/ZELBinaryStream.h"

#include <csetjmp>
#include <cstdio>
#include <exception>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace MOX {

using ZEL::tZELBinaryStream;
using ZEL::tZELString;

namespace {

constexpr size_t kSourceBufferSize = 8192;
// The most rows one jpeg_read_scanlines call is given.
constexpr int kMaxRowsAtOnce = 4;

// libjpeg is C: its calls sit in DecodeJPEG, which jumps back (MOXLibraryJump.h).
// Everything the jump must survive lives here.
struct tJPEGContext : tMOXLibraryJump
{
    // Zero until the library makes it, so that it can be destroyed from any
    // step.
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Error{};

    // Without a caught exception, the library's message code.
    int Code = 0;
    // An error raised by the reader itself rather than the library.
    const char16_t* Text = nullptr;

    void* CallbackData = nullptr;
    tMOXGraphicSizeCallback SizeCallback = nullptr;
    tMOXGraphicScanLineCallback ScanLineCallback = nullptr;
    tZELBinaryStream* Src = nullptr;
    tMOXGraphicLoadMode Mode = glmNormal;
    zel_int Precision = 1;
};

struct tJPEGSource
{
    jpeg_source_mgr Pub;
    tJPEGContext* Context;
    JOCTET* Buffer;
    bool StartOfFile;
};

tJPEGContext* ContextOf(j_common_ptr info)
{
    return static_cast<tJPEGContext*>(info->client_data);
}

[[noreturn]] void FailWith(tJPEGContext* c, const char16_t* text)
{
    c->Text = text;
    std::longjmp(c->Jump, 1);
}

void ErrorExitHook(j_common_ptr info)
{
    tJPEGContext* c = ContextOf(info);
    c->Code = info->err->msg_code;
    std::longjmp(c->Jump, 1);
}

void EmitMessageHook(j_common_ptr, int) {}
void OutputMessageHook(j_common_ptr) {}
void FormatMessageHook(j_common_ptr, char* buffer)
{
    buffer[0] = '\0';
}

void ResetErrorHook(j_common_ptr info)
{
    info->err->num_warnings = 0;
    info->err->msg_code = 0;
}

void InitSourceHook(j_decompress_ptr info)
{
    reinterpret_cast<tJPEGSource*>(info->src)->StartOfFile = true;
}

// A stream that ends gives an end-of-image marker, so a file cut short
// decodes as far as it goes; only a file with no byte at all is an error.
boolean FillInputBufferHook(j_decompress_ptr info)
{
    auto* s = reinterpret_cast<tJPEGSource*>(info->src);
    tJPEGContext* c = s->Context;
    zel_uint count = 0;
    MOXGuardedStep(*c, [&] { count = c->Src->Read(s->Buffer, zel_uint(kSourceBufferSize)); });
    if (count == 0) {
        if (s->StartOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        s->Buffer[0] = 0xff;
        s->Buffer[1] = JPEG_EOI;
        count = 2;
    }
    s->Pub.next_input_byte = s->Buffer;
    s->Pub.bytes_in_buffer = count;
    s->StartOfFile = false;
    return TRUE;
}

void SkipInputDataHook(j_decompress_ptr info, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr* src = info->src;
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        FillInputBufferHook(info);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

void TermSourceHook(j_decompress_ptr) {}

void SetSource(tJPEGContext* c)
{
    j_decompress_ptr info = &c->Info;
    if (!info->src) {
        auto* s = static_cast<tJPEGSource*>((*info->mem->alloc_small)(
                reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(tJPEGSource)));
        s->Buffer = static_cast<JOCTET*>((*info->mem->alloc_small)(
                reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kSourceBufferSize));
        info->src = &s->Pub;
    }
    auto* s = reinterpret_cast<tJPEGSource*>(info->src);
    s->Context = c;
    s->Pub.init_source = InitSourceHook;
    s->Pub.fill_input_buffer = FillInputBufferHook;
    s->Pub.skip_input_data = SkipInputDataHook;
    s->Pub.resync_to_restart = jpeg_resync_to_restart;
    s->Pub.term_source = TermSourceHook;
    s->Pub.bytes_in_buffer = 0;
    s->Pub.next_input_byte = nullptr;
}

void* JPEGScanLine(tJPEGContext* c, zel_int row)
{
    void* line = nullptr;
    MOXGuardedStep(*c, [&] { line = c->ScanLineCallback(c->CallbackData, row); });
    return line;
}

// The library calls; answers false after a failure, with Caught, Code or
// Text set. No C++ object may live in this frame.
bool DecodeJPEG(tJPEGContext* c)
{
    if (setjmp(c->Jump)) return false;

    j_decompress_ptr info = &c->Info;
    info->err = jpeg_std_error(&c->Error);
    c->Error.error_exit = ErrorExitHook;
    c->Error.emit_message = EmitMessageHook;
    c->Error.output_message = OutputMessageHook;
    c->Error.format_message = FormatMessageHook;
    c->Error.reset_error_mgr = ResetErrorHook;
    info->client_data = c;
    jpeg_create_decompress(info);
    // The whole-image buffers of progressive files stay within what one
    // bitmap may take.
    info->mem->max_memory_to_use = long(MOXMaxBitmapBlock);
    SetSource(c);
    jpeg_read_header(info, TRUE);

    // Checked before the library allocates for the image.
    const JDIMENSION width = info->image_width, height = info->image_height;
    if (!MOXFitsBitmapLimits(width, height)) FailWith(c, u"Too large image");
    MOXGuardedStep(*c, [&] { MOXCheckImageSize(width, height, c->Mode == glmNormal ? 32 : 8); });

    switch (c->Precision) {
    case 0:
        info->dct_method = JDCT_IFAST;
        info->do_fancy_upsampling = FALSE;
        break;
    case 2:
        info->dct_method = JDCT_FLOAT;
        info->do_fancy_upsampling = TRUE;
        break;
    default:
        info->dct_method = JDCT_IFAST;
        info->do_fancy_upsampling = TRUE;
        break;
    }
    if (c->Mode == glmGrayscale) {
        info->out_color_space = JCS_GRAYSCALE;
    } else if (info->out_color_space == JCS_RGB || info->out_color_space == JCS_GRAYSCALE) {
        // The library writes the bitmap's own pixels, blue, green, red and
        // an opaque alpha (grey repeated in the three for a grey file): what
        // MOXConvert24BitTo32Bit and MOXExpand8BitTo32BitGray would make of
        // its rows, without the pass over them.
        info->out_color_space = JCS_EXT_BGRA;
    } else {
        // CMYK and YCCK: no conversion to our rows.
        ERREXIT(info, JERR_CONVERSION_NOTIMPL);
    }

    jpeg_start_decompress(info);
    const int components = c->Mode == glmGrayscale ? 1 : 4;
    if (info->output_width != width || info->output_height != height ||
        info->output_components != components)
        FailWith(c, u"Unexpected row size");
    MOXGuardedStep(*c, [&] { c->SizeCallback(c->CallbackData, zel_int(width), zel_int(height)); });

    // Every row is decoded straight into the line the loader gives, as many
    // rows a call as the library makes at once (two for the merged
    // upsampling of low precision), so that it never copies a row through
    // a spare one of its own. A loader that gives one buffer for every row
    // (a mask) gets one row a call.
    const int batch =
            info->rec_outbuf_height < kMaxRowsAtOnce ? info->rec_outbuf_height : kMaxRowsAtOnce;
    while (info->output_scanline < height) {
        const zel_int first = zel_int(info->output_scanline);
        JSAMPROW lines[kMaxRowsAtOnce];
        lines[0] = static_cast<JSAMPROW>(JPEGScanLine(c, first));
        // A loader that takes no more rows ends the decoding here.
        if (!lines[0]) return true;
        int count = 1;
        while (count < batch && JDIMENSION(first + count) < height) {
            lines[count] = static_cast<JSAMPROW>(JPEGScanLine(c, first + count));
            if (!lines[count] || lines[count] == lines[0]) break;
            ++count;
        }
        const zel_int done = zel_int(jpeg_read_scanlines(info, lines, JDIMENSION(count)));
        // The loader finishes the row it was asked for last, so with more
        // than one asked for, each row is named again before it is finished.
        for (zel_int row = first; row < first + done; ++row) {
            if (batch > 1) JPEGScanLine(c, row);
            JPEGScanLine(c, -1);
        }
    }
    jpeg_finish_decompress(info);
    return true;
}

} // namespace

void MOXLoadJPEG(void*, void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                 tMOXGraphicScanLineCallback scanlinecallback, tMOXGraphicMetaInfoPushCallback,
                 tZELBinaryStream* src, zel_int, tMOXGraphicLoadMode mode)
{
    if (mode == glmPalettized)
        MOXThrowExceptionMessage(MOXJPEGLoadError, u"JPEG does not support palettized image");

    // libjpeg picks its own processor routines; the word is kept current for
    // the decoders that read it.
    MOXCheckMMXForDecoders();

    tJPEGContext c;
    c.CallbackData = callbackdata;
    c.SizeCallback = sizecallback;
    c.ScanLineCallback = scanlinecallback;
    c.Src = src;
    c.Mode = mode;
    c.Precision = MOXGetSubsystemSettings().JPEGPrecision;
    const bool ok = DecodeJPEG(&c);
    jpeg_destroy_decompress(&c.Info);
    if (ok) return;
    if (c.Caught) std::rethrow_exception(c.Caught);
    if (c.Text) MOXThrowExceptionMessage(MOXJPEGLoadError, c.Text);
    MOXThrowExceptionMessage(MOXJPEGLoadError,
                             tZELString(("error code : " + std::to_string(c.Code)).c_str()));
}

} // namespace MOX
