/*
 * Encodes and decodes JPEG files in memory with libjpeg. The library's standard handler for fatal
 * errors ends the process, so both directions install one that jumps back into the calling
 * function, which destroys the codec object and throws std::runtime_error. DecodeJPEGRows reports
 * the size once and then asks for the target of each row; DecodeJPEGReference uses it to fill one
 * packed buffer.
 */
#include "tests/core/visual/MOXJPEGBuilder.h"

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>

namespace MOXTest {

namespace {

// Pub has to stay the first member: libjpeg keeps a pointer to it, and JumpOut casts that pointer
// back to the whole struct.
struct tJumpError
{
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
};

void JumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<tJumpError*>(info->err)->Jump, 1);
}

} // namespace

std::string MakeJPEG(const tJPEGSpec& spec)
{
    jpeg_compress_struct info{};
    tJumpError error{};
    info.err = jpeg_std_error(&error.Pub);
    // Set after jpeg_std_error, which fills in all the handlers.
    error.Pub.error_exit = JumpOut;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Created before setjmp, so that a jump does not skip its destructor.
    std::vector<uint8_t> row(size_t(spec.Width) * spec.Components);
    if (setjmp(error.Jump)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        throw std::runtime_error("the JPEG cannot be written");
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(spec.Width);
    info.image_height = JDIMENSION(spec.Height);
    info.input_components = spec.Components;
    info.in_color_space = spec.Components == 1   ? JCS_GRAYSCALE
                          : spec.Components == 3 ? JCS_RGB
                                                 : JCS_CMYK;
    // Needs the input colour space and resets the other parameters, so quality, sampling and
    // progression follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, spec.Quality, TRUE);
    // The defaults halve the two chroma channels both ways; factors of 1 throughout keep them at
    // full size.
    if (spec.Components == 3 && !spec.Subsampled)
        for (int c = 0; c < 3; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (spec.Progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < spec.Width; ++x)
            for (int c = 0; c < spec.Components; ++c)
                row[size_t(x) * spec.Components + c] = spec.Sample(x, y, c);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Writes out the remaining data; only then are out and size final.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string file(reinterpret_cast<char*>(out), size);
    std::free(out);
    return file;
}

void DecodeJPEGRows(const std::string& file, int precision, bool grey,
                    const std::function<void(int width, int height, int components)>& size,
                    const std::function<uint8_t*(int y)>& row)
{
    jpeg_decompress_struct info{};
    tJumpError error{};
    info.err = jpeg_std_error(&error.Pub);
    error.Pub.error_exit = JumpOut;
    if (setjmp(error.Jump)) {
        jpeg_destroy_decompress(&info);
        throw std::runtime_error("the JPEG cannot be read");
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.data()),
                 static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // Precision 0 is the fast DCT with plain upsampling, 1 adds smooth upsampling, and 2 also
    // takes the floating-point DCT. Reading the header sets defaults, so these choices come after
    // it.
    info.dct_method = precision == 2 ? JDCT_FLOAT : JDCT_IFAST;
    info.do_fancy_upsampling = precision == 0 ? FALSE : TRUE;
    if (grey) info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    size(int(info.output_width), int(info.output_height), info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row(int(info.output_scanline))};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

std::vector<uint8_t> DecodeJPEGReference(const std::string& file, int precision, bool grey,
                                         int& width, int& height)
{
    std::vector<uint8_t> pixels;
    // Set by the size callback, which runs before any row is asked for. A colour image 37 pixels
    // wide has rows of 111 bytes, so row 2 starts at 222.
    size_t stride = 0;
    DecodeJPEGRows(
            file, precision, grey,
            [&](int w, int h, int components) {
                width = w;
                height = h;
                stride = size_t(w) * components;
                pixels.resize(stride * size_t(h));
            },
            [&](int y) { return pixels.data() + stride * size_t(y); });
    return pixels;
}

} // namespace MOXTest
