// Writes the exported function table's packed list: the signature texts of
// core/base/MOXFunctionTable.inc and pixel/MOXPixelSlots.inc, in row order,
// each with its terminating NUL, as one zlib stream, beside the exact length
// of the unpacked texts. The output is a C++ source for the program.
//
//   mox_functable <output.cpp>

#include "core/plugins/MOXFunctionTableTexts.h"

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using MOX::kMOXFunctionTableTexts;

constexpr size_t kEntries = 634;
static_assert(sizeof kMOXFunctionTableTexts / sizeof kMOXFunctionTableTexts[0] == kEntries,
              "634 entries");

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mox_functable <output.cpp>\n");
        return 2;
    }
    std::string list;
    for (const char* text : kMOXFunctionTableTexts) {
        list += text;
        list += '\0';
    }
    uLongf packedSize = compressBound(static_cast<uLong>(list.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(list.data()),
                  static_cast<uLong>(list.size()), Z_BEST_COMPRESSION) != Z_OK) {
        std::fprintf(stderr, "mox_functable: the list cannot be packed\n");
        return 1;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Made by the build (tools/functable) from core/base/MOXFunctionTable.inc\n"
                      "// and pixel/MOXPixelSlots.inc.\n#include <cstddef>\nnamespace MOX {\n"
                      "extern const unsigned char MOXPackedFunctionList[] = {");
    for (uLongf i = 0; i < packedSize; i++)
        std::fprintf(out, "%s%u,", i % 24 ? "" : "\n", packed[i]);
    std::fprintf(out,
                 "\n};\nextern const size_t MOXPackedFunctionListSize = %lu;\n"
                 "extern const size_t MOXFunctionListLength = %zu;\n} // namespace MOX\n",
                 static_cast<unsigned long>(packedSize), list.size());
    return std::fclose(out) == 0 ? 0 : 1;
}
