// PNG files made to order with libpng, for the PNG tests and the PNG fuzzer's
// seeds: any colour type, bit depth and interlace, a palette with its
// transparency, oFFs and pHYs, and chunks of any name spliced in after the
// header.

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MOXTest {

struct tPNGSpec
{
    int Width = 1;
    int Height = 1;
    int ColorType = 2; // PNG_COLOR_TYPE_*
    int Depth = 8;
    bool Interlaced = false;
    // Channel c of pixel (x, y) in the file's order (grey, grey-alpha, RGB,
    // RGBA, or the palette index), within the bit depth.
    std::function<uint16_t(int x, int y, int c)> Sample = [](int, int, int) { return 0; };
    // 0xRRGGBB entries and their alpha (tRNS when not empty).
    std::vector<uint32_t> Palette;
    std::vector<uint8_t> PaletteAlpha;
    bool Offsets = false;
    int32_t OffsetX = 0, OffsetY = 0;
    int OffsetUnit = 0;
    bool Resolution = false;
    uint32_t ResolutionX = 0, ResolutionY = 0;
    int ResolutionUnit = 0;
    // Chunks put straight after IHDR: 4-byte name and data.
    std::vector<std::pair<std::string, std::string>> Chunks;
};

// Channels a pixel of the colour type has.
int PNGChannels(int colortype);
std::string MakePNG(const tPNGSpec& spec);
// A chunk with its length and CRC.
std::string PNGChunk(const std::string& name, const std::string& data);

} // namespace MOXTest
