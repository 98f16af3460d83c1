/*
 * Encodes a described picture to PNG bytes in memory: libpng writes through a callback that
 * appends to a string, with the header, palette, tRNS, oFFs and pHYs set before the pixels.
 * MakePNG asks the spec's Sample for every channel, packs the values into rows the way PNG stores
 * them and hands all rows over at once. Extra chunks are built by hand and inserted into the
 * finished string, so libpng does not see them.
 */
#include "tests/core/visual/MOXPNGBuilder.h"

#include <png.h>
#include <zlib.h>

#include <stdexcept>

namespace MOXTest {

namespace {

void Append(png_structp png, png_bytep data, size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

void Flush(png_structp) {}

void Put32(std::string& out, uint32_t v)
{
    // PNG stores integers with the high byte first: 0x00011170 goes out as 00 01 11 70.
    for (int i = 3; i >= 0; --i)
        out.push_back(char(v >> (8 * i)));
}

} // namespace

int PNGChannels(int colortype)
{
    switch (colortype) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

std::string PNGChunk(const std::string& name, const std::string& data)
{
    std::string out;
    Put32(out, uint32_t(data.size()));
    const std::string body = name + data;
    out += body;
    // The CRC covers the name and the data but not the length, so body leaves the length out.
    Put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    return out;
}

std::string MakePNG(const tPNGSpec& spec)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so a spec it refuses ends in the clean-up and
    // the exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("the PNG cannot be written");
    }
    png_set_write_fn(png, &out, Append, Flush);
    png_set_IHDR(png, info, png_uint_32(spec.Width), png_uint_32(spec.Height), spec.Depth,
                 spec.ColorType, spec.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (uint32_t c : spec.Palette)
        palette.push_back({png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!spec.PaletteAlpha.empty())
        png_set_tRNS(png, info, spec.PaletteAlpha.data(), int(spec.PaletteAlpha.size()), nullptr);
    if (spec.Offsets) png_set_oFFs(png, info, spec.OffsetX, spec.OffsetY, spec.OffsetUnit);
    if (spec.Resolution)
        png_set_pHYs(png, info, spec.ResolutionX, spec.ResolutionY, spec.ResolutionUnit);
    png_write_info(png, info);

    const int channels = PNGChannels(spec.ColorType);
    // Rows are packed and rounded up to whole bytes: 9 grey pixels of 1 bit take (9 + 7) / 8 = 2.
    const size_t rowbytes = (size_t(spec.Width) * channels * spec.Depth + 7) / 8;
    std::vector<std::vector<png_byte>> rows(size_t(spec.Height), std::vector<png_byte>(rowbytes));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < spec.Height; ++y) {
        std::vector<png_byte>& row = rows[size_t(y)];
        size_t bit = 0;
        for (int x = 0; x < spec.Width; ++x)
            for (int c = 0; c < channels; ++c, bit += size_t(spec.Depth)) {
                const uint16_t v = spec.Sample(x, y, c);
                if (spec.Depth == 16) {
                    row[bit / 8] = png_byte(v >> 8);
                    row[bit / 8 + 1] = png_byte(v);
                } else {
                    // Pixels fill a byte from its high bits: at depth 2 the second grey pixel, at
                    // bit 2, shifts by 8 - 2 - 2 = 4. A sample wider than the depth would run into
                    // its left neighbour.
                    row[bit / 8] |= png_byte(v << (8 - spec.Depth - bit % 8));
                }
            }
        pointers.push_back(row.data());
    }
    // All rows must exist by now, because png_write_image walks them once for each Adam7 pass.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);

    // After the signature (8) and IHDR (25).
    std::string chunks;
    for (const auto& [name, data] : spec.Chunks)
        chunks += PNGChunk(name, data);
    out.insert(33, chunks);
    return out;
}

} // namespace MOXTest
