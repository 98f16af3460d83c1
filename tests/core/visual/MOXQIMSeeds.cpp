// Writes the first inputs of the QIM fuzzer (MOXImageFuzzer.cpp) into a
// folder: QIM5 files of raw and compressed bands, QIM6 files of the tests'
// encoder over channel counts and filter choices, and wrappers with chunks
// and tags, each behind the fuzzer's four bytes of mode, key and desired
// size. tests/fuzz/seed-corpus runs it.
//   mox_qim_seeds <folder>

#include "tests/pixel/MOXQIMCoders.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace MOXTest;

namespace {

std::vector<zel_uint32> Pixels(int width, int height, int channels)
{
    std::vector<zel_uint32> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            zel_uint32 p = zel_uint32(x * 9 + y * 5) * 0x01030507u;
            if (channels == 1) p &= 0xff;
            if (channels == 3) p |= 0xff000000;
            pixels[size_t(y) * width + x] = p;
        }
    return pixels;
}

std::vector<zel_uint8> Wrap(const std::vector<zel_uint8>& inner)
{
    std::vector<zel_uint8> out = {'Q', 'I', 'M', '0', '.', '0', 0, 's', 'd', 's', 0x1a};
    auto put32 = [&](zel_uint32 v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(zel_uint8(v >> (8 * i)));
    };
    put32(zel_uint32(inner.size()));
    out.insert(out.end(), inner.begin(), inner.end());
    const std::string tags = "4:mode=3:add,6:offs_x=2:10,";
    for (const std::string& name : {std::string("abcd"), std::string("tags")}) {
        out.insert(out.end(), name.begin(), name.end());
        put32(zel_uint32(tags.size()));
        out.insert(out.end(), tags.begin(), tags.end());
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mox_qim_seeds <folder>\n");
        return 2;
    }
    int n = 0;
    auto put = [&](const std::vector<zel_uint8>& file) {
        char name[32];
        std::snprintf(name, sizeof name, "/qim-%03d", ++n);
        std::ofstream out(std::string(argv[1]) + name, std::ios::binary);
        out << std::string{0, char(255), char(n % 3 ? 0 : 5), 0};
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    };
    for (int channels : {3, 4})
        for (int blockHeight : {2, 5, 16}) {
            const std::vector<zel_uint32> pixels = Pixels(13, 9, channels);
            const auto bytes = MOXQIM5ChannelBytes(pixels, 13, 9, channels);
            put(MOXWriteQIM5File(bytes, 13, 9, blockHeight, {true, false}));
            put(Wrap(MOXWriteQIM5File(bytes, 13, 9, blockHeight)));
        }
    for (int channels : {1, 3, 4})
        for (tFilterChoice choice : {tFilterChoice::Random, tFilterChoice::Best})
            for (int width : {5, 12}) {
                const auto image = MOXEncodeQIM6(Pixels(width, 11, channels), width, 11, channels,
                                                 choice, 0, zel_uint32(n + 1));
                put(MOXWriteQIM6File(image));
                if (width == 12) put(Wrap(MOXWriteQIM6File(image)));
            }
    std::printf("mox_qim_seeds: %d inputs\n", n);
    return 0;
}
