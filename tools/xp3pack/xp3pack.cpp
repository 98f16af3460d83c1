// mox_xp3pack: packs a folder into an XP3 archive, every file a member named
// by its path inside the folder ('/' between folders), members compressed
// unless -s is given.
//
//   mox_xp3pack [-s] [-p prefix-file] <folder> <archive>
//   mox_xp3pack --help
//
// -p puts the archive behind the bytes of a file (an executable), padded to
// a multiple of 16, as the engine finds an archive appended to an executable.
// Exit status: 0 when packed (and for --help), 1 when a file cannot be read
// or written, 2 for a wrong command line.

#include "tools/xp3pack/MOXXP3Builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr const char* kUsage = "usage: mox_xp3pack [-s] [-p prefix-file] <folder> <archive>\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int Help()
{
    std::fputs(kUsage, stdout);
    std::fputs("Packs every file under <folder> into the XP3 archive <archive>, each member\n"
               "named by its path inside the folder.\n"
               "  -s               store the members as they are (default: compressed)\n"
               "  -p prefix-file   put the archive behind the bytes of prefix-file (the\n"
               "                   program, say), as a game ships in one executable\n",
               stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool compress = true;
    std::string prefixFile;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return Help();
        if (!std::strcmp(argv[i], "-s"))
            compress = false;
        else if (!std::strcmp(argv[i], "-p") && i + 1 < argc)
            prefixFile = argv[++i];
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return Usage();
        else
            args.push_back(argv[i]);
    }
    if (args.size() != 2) return Usage();
    try {
        const fs::path root(args[0]);
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());

        MOXTools::tMOXXP3Builder builder;
        if (!prefixFile.empty()) builder.SetPrefix(ReadWhole(prefixFile));
        for (const fs::path& file : files) {
            MOXTools::tMOXXP3Builder::tMember member;
            const std::u8string name = fs::relative(file, root).generic_u8string();
            member.Name = MOXTools::tMOXXP3Builder::Utf16(std::string(name.begin(), name.end()));
            member.Bytes = ReadWhole(file);
            member.Compress = compress;
            builder.AddMember(std::move(member));
        }
        std::ofstream out(args[1], std::ios::binary);
        const std::string bytes = builder.Build();
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + args[1]);
        std::printf("%zu file(s) packed into %s\n", files.size(), args[1].c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mox_xp3pack: %s\n", e.what());
        return 1;
    }
}
