// Writes the first inputs of the PNG fuzzer (MOXPNGFuzzer.cpp) into a folder:
// files of the tests' builder over the colour types, bit depths, interlace,
// palette transparency and meta chunks, each behind the fuzzer's four bytes
// of mode, key and desired size. tests/fuzz/seed-corpus runs it.
//   mox_png_seeds <folder>

#include "tests/core/visual/MOXPNGBuilder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

using namespace MOXTest;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mox_png_seeds <folder>\n");
        return 2;
    }
    int n = 0;
    auto put = [&](const std::string& prefix, const tPNGSpec& spec) {
        char name[32];
        std::snprintf(name, sizeof name, "/png-%03d", ++n);
        std::ofstream(std::string(argv[1]) + name, std::ios::binary) << prefix << MakePNG(spec);
    };
    const struct
    {
        int Type, Depth;
    } kinds[] = {{0, 1}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                 {3, 2}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    for (const auto& k : kinds) {
        for (bool interlaced : {false, true}) {
            tPNGSpec spec;
            spec.Width = 5;
            spec.Height = 3;
            spec.ColorType = k.Type;
            spec.Depth = k.Depth;
            spec.Interlaced = interlaced;
            const int max = k.Type == 3 ? std::min(4, 1 << k.Depth) : (1 << k.Depth);
            spec.Sample = [max](int x, int y, int c) {
                return uint16_t((x * 37 + y * 11 + c) % max);
            };
            if (k.Type == 3) {
                spec.Palette = {0x102030, 0x405060, 0x708090, 0xa0b0c0};
                spec.Palette.resize(size_t(max));
                if (interlaced) spec.PaletteAlpha = {0, 0x80};
            }
            spec.Offsets = n % 2 == 0;
            spec.OffsetX = 10;
            spec.OffsetY = -5;
            spec.Resolution = n % 3 == 0;
            spec.ResolutionX = spec.ResolutionY = 2835;
            spec.ResolutionUnit = 1;
            if (n % 4 == 0) spec.Chunks = {{"vpAg", std::string("\0\0\1\0\0\0\0\xf0\0", 9)}};
            const char mode = char(n % 3);
            put(std::string{mode, char(n % 5 == 0 ? 1 : 255), 0, 0}, spec);
            put(std::string{mode, char(255), 7, 4}, spec);
        }
    }
    std::printf("mox_png_seeds: %d inputs\n", n);
    return 0;
}
