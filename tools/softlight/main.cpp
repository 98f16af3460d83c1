// Writes pixel/MOXPsSoftLightTable.inc: build and run on x86 Linux, where
// long double is the x87 extended format.
//   g++ -std=c++20 -O1 -I. tools/softlight/main.cpp -o /tmp/softlight &&
//   /tmp/softlight > pixel/MOXPsSoftLightTable.inc

#include "tools/softlight/MOXPsSoftLightReference.h"

#include <cstdio>

int main()
{
    static_assert(MOXSoftLight::kExtended, "long double is not the x87 extended format here");
    std::printf("// The soft-light table, row by row (source value) in braces, 16 entries a\n"
                "// line (destination values). Written by tools/softlight/main.cpp.\n"
                "//\n// clang-format off\n");
    for (int s = 0; s < 256; ++s) {
        std::printf("{\n");
        for (int d = 0; d < 256; d += 16) {
            for (int k = 0; k < 16; ++k)
                std::printf("%d,", MOXSoftLight::Entry(s, d + k));
            std::printf("\n");
        }
        std::printf("},\n");
    }
    return 0;
}
