// Bitmap files made to order, for the image tests, the BMP fuzzer's seeds and
// the benchmarks: OS/2 (12-byte) or Windows (40-byte) headers, any bit count,
// height sign, palette and header fields, rows padded as the format wants.

#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MOXTest {

struct tBMPSpec
{
    bool OS2 = false;
    int32_t Width = 1;
    // Negative: rows stored top-down.
    int32_t Height = 1;
    uint16_t BitCount = 24;
    uint32_t Compression = 0;
    // Written as given (Windows headers only).
    uint32_t ClrUsed = 0;
    // 0xRRGGBB; written as 3-byte entries for OS/2, 4-byte ones otherwise.
    std::vector<uint32_t> Palette;
    // The stored value of image row y (0 the top) and column x: a palette
    // index up to 8 bits, the 5-5-5 word for 15 and 16, 0xRRGGBB for 24,
    // 0xAARRGGBB for 32.
    std::function<uint32_t(int x, int y)> Pixel = [](int, int) { return 0u; };
    // When not 0, the header size written in place of 12 or 40.
    uint32_t HeaderSizeOverride = 0;
    // The rows written, when fewer than all (-1).
    int64_t StoredRows = -1;
};

inline void BMPPut(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

inline std::string MakeBMP(const tBMPSpec& spec)
{
    const uint32_t headerSize = spec.HeaderSizeOverride ? spec.HeaderSizeOverride
                                : spec.OS2              ? 12
                                                        : 40;
    const uint32_t entry = spec.OS2 ? 3 : 4;
    const uint32_t paletteBytes = uint32_t(spec.Palette.size()) * entry;
    const int64_t width = spec.Width > 0 ? spec.Width : 0;
    const int64_t height = spec.Height < 0 ? -int64_t(spec.Height) : spec.Height;
    // 15-bit pixels take 16-bit words.
    const int64_t bits = spec.BitCount == 15 ? 16 : spec.BitCount;
    const int64_t rowBytes = ((width * bits + 31) & ~int64_t(31)) / 8;

    std::string out;
    out += "BM";
    BMPPut(out, uint32_t(14 + headerSize + paletteBytes + rowBytes * height), 4);
    BMPPut(out, 0, 4);
    BMPPut(out, 14 + headerSize + paletteBytes, 4);
    BMPPut(out, headerSize, 4);
    if (spec.OS2) {
        BMPPut(out, uint32_t(spec.Width), 2);
        BMPPut(out, uint32_t(spec.Height), 2);
        BMPPut(out, 1, 2);
        BMPPut(out, spec.BitCount, 2);
    } else {
        BMPPut(out, uint32_t(spec.Width), 4);
        BMPPut(out, uint32_t(spec.Height), 4);
        BMPPut(out, 1, 2);
        BMPPut(out, spec.BitCount, 2);
        BMPPut(out, spec.Compression, 4);
        BMPPut(out, uint32_t(rowBytes * height), 4);
        BMPPut(out, 2835, 4);
        BMPPut(out, 2835, 4);
        BMPPut(out, spec.ClrUsed, 4);
        BMPPut(out, 0, 4);
    }
    for (uint32_t c : spec.Palette) {
        BMPPut(out, c, 3);
        if (!spec.OS2) out.push_back('\0');
    }
    const int64_t rows = spec.StoredRows >= 0 ? std::min(spec.StoredRows, height) : height;
    for (int64_t stored = 0; stored < rows; ++stored) {
        const int y = int(spec.Height < 0 ? stored : height - 1 - stored);
        std::string row(size_t(rowBytes), '\0');
        for (int x = 0; x < width; ++x) {
            const uint32_t v = spec.Pixel(x, y);
            switch (spec.BitCount) {
            case 1: row[size_t(x / 8)] |= char((v & 1) << (7 - x % 8)); break;
            case 4: row[size_t(x / 2)] |= char((v & 15) << (x % 2 ? 0 : 4)); break;
            case 8: row[size_t(x)] = char(v); break;
            case 15:
            case 16:
                row[size_t(x) * 2] = char(v);
                row[size_t(x) * 2 + 1] = char(v >> 8);
                break;
            case 24:
                for (int i = 0; i < 3; ++i)
                    row[size_t(x) * 3 + size_t(i)] = char(v >> (8 * i));
                break;
            case 32:
                for (int i = 0; i < 4; ++i)
                    row[size_t(x) * 4 + size_t(i)] = char(v >> (8 * i));
                break;
            default: break;
            }
        }
        out += row;
    }
    return out;
}

} // namespace MOXTest
