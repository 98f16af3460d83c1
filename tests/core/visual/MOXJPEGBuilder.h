// JPEG files made to order with libjpeg, for the JPEG tests, the JPEG
// fuzzer's seeds and the benchmarks; and libjpeg's own decoding of a file,
// the reference the reader is held to.

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MOXTest {

struct tJPEGSpec
{
    int Width = 1;
    int Height = 1;
    // 1 grey, 3 colour (stored as YCbCr), 4 CMYK.
    int Components = 3;
    int Quality = 90;
    bool Progressive = false;
    // Colour subsampling 2 x 2 (4:2:0) when true, none when false.
    bool Subsampled = true;
    // Channel c of pixel (x, y): grey; red, green, blue; or C, M, Y, K.
    std::function<uint8_t(int x, int y, int c)> Sample = [](int, int, int) { return 0; };
};

std::string MakeJPEG(const tJPEGSpec& spec);

// libjpeg's own loop with "-jpegdec" precision 0, 1 or 2, as red-green-blue
// or grey bytes (grey asks the library for grey output): `size` hears the
// output's width, height and bytes a pixel, then each row from the top goes
// where `row` says.
void DecodeJPEGRows(const std::string& file, int precision, bool grey,
                    const std::function<void(int width, int height, int components)>& size,
                    const std::function<uint8_t*(int y)>& row);
// The same into one buffer of all rows; width and height receive the size.
std::vector<uint8_t> DecodeJPEGReference(const std::string& file, int precision, bool grey,
                                         int& width, int& height);

} // namespace MOXTest
