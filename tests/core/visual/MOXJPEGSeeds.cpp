// Writes the first inputs of the JPEG fuzzer (MOXImageFuzzer.cpp) into a
// folder: files of the tests' builder, grey, colour and CMYK, baseline and
// progressive, subsampled or not, each behind the fuzzer's four bytes of
// mode, key and desired size. tests/fuzz/seed-corpus runs it.
//   mox_jpeg_seeds <folder>

#include "tests/core/visual/MOXJPEGBuilder.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace MOXTest;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mox_jpeg_seeds <folder>\n");
        return 2;
    }
    int n = 0;
    for (int components : {1, 3, 4})
        for (bool progressive : {false, true})
            for (bool subsampled : {false, true}) {
                if (components != 3 && subsampled) continue;
                tJPEGSpec spec;
                spec.Width = 19;
                spec.Height = 11;
                spec.Components = components;
                spec.Progressive = progressive;
                spec.Subsampled = subsampled;
                spec.Quality = 50 + 20 * n % 50;
                spec.Sample = [](int x, int y, int c) { return uint8_t(x * 13 + y * 7 + c * 50); };
                const std::string file = MakeJPEG(spec);
                for (char mode : {0, 2}) {
                    char name[32];
                    std::snprintf(name, sizeof name, "/jpeg-%03d", ++n);
                    std::ofstream(std::string(argv[1]) + name, std::ios::binary)
                            << std::string{mode, char(255), char(n % 3 ? 0 : 7), 0} << file;
                }
            }
    std::printf("mox_jpeg_seeds: %d inputs\n", n);
    return 0;
}
