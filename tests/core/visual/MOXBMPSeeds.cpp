// Writes the first inputs of the BMP fuzzer (MOXBMPFuzzer.cpp) into a folder:
// files of the tests' builder over the header kinds, bit counts, row orders
// and palettes, each behind the fuzzer's five bytes of mode, key and desired
// size. tests/fuzz/seed-corpus runs it.
//   mox_bmp_seeds <folder>

#include "tests/core/visual/MOXBMPBuilder.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace MOXTest;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mox_bmp_seeds <folder>\n");
        return 2;
    }
    int n = 0;
    auto put = [&](const std::string& prefix, const tBMPSpec& spec) {
        char name[32];
        std::snprintf(name, sizeof name, "/bmp-%03d", ++n);
        std::ofstream(std::string(argv[1]) + name, std::ios::binary) << prefix << MakeBMP(spec);
    };
    for (bool os2 : {false, true}) {
        for (uint16_t bits : {1, 4, 8, 15, 16, 24, 32}) {
            for (int height : {3, -3}) {
                if (os2 && height < 0) continue;
                tBMPSpec spec;
                spec.OS2 = os2;
                spec.Width = 5;
                spec.Height = height;
                spec.BitCount = bits;
                if (bits <= 8) {
                    const int entries = os2 || bits == 1 ? 1 << bits : 3;
                    if (!os2 && bits != 1) spec.ClrUsed = uint32_t(entries);
                    for (int i = 0; i < entries; ++i)
                        spec.Palette.push_back(0x402010u * uint32_t(i + 1) & 0xffffff);
                }
                spec.Pixel = [](int x, int y) { return uint32_t(x * 37 + y * 11) * 0x01030507u; };
                const char mode = char(n % 3);
                put(std::string{mode, char(n % 6), char(n), 0, 0}, spec);
                put(std::string{mode, 1, 0, 7, 4}, spec);
            }
        }
    }
    std::printf("mox_bmp_seeds: %d inputs\n", n);
    return 0;
}
