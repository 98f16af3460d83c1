// mox_xp3pack: packs a folder into an XP3 archive, every file a member named
// by its path inside the folder ('/' between folders), members compressed
// unless -s is given.
//
//   mox_xp3pack [-s] [-p prefix-file] [-x pattern]... <folder> <archive>
//   mox_xp3pack --help
//
// -p puts the archive behind the bytes of a file (an executable), padded to
// a multiple of 16, as the engine finds an archive appended to an executable.
// The archive being written and any earlier archive in the folder (a file
// ending in ".xp3" that begins with the archive's mark) are left out, so that
// packing into the project folder twice gives the same archive; -x leaves
// out the files and folders whose path inside the folder, or whose name,
// matches the pattern ('*' any characters, '?' one).
// Exit status: 0 when packed (and for --help), 1 when the folder is missing
// or a file cannot be read or written, 2 for a wrong command line.

#include "tools/xp3pack/MOXXP3Builder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr const char* kUsage =
        "usage: mox_xp3pack [-s] [-p prefix-file] [-x pattern]... <folder> <archive>\n";

// Whether the text matches the pattern: '*' any run of characters, '?' one.
bool Matches(std::string_view pattern, std::string_view text)
{
    size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// An archive this packer (or another) wrote: its name ends in ".xp3" and it
// begins with the mark.
bool IsArchive(const fs::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".xp3") return false;
    const std::string mark = MOXTools::tMOXXP3Builder::Mark();
    std::ifstream in(path, std::ios::binary);
    std::string head(mark.size(), '\0');
    return in.read(head.data(), static_cast<std::streamsize>(head.size())) && head == mark;
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    return fs::equivalent(a, b, error);
}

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
               "                   program, say), as a game ships in one executable\n"
               "  -x pattern       leave out the files and folders whose path inside the\n"
               "                   folder, or whose name, matches ('*' any characters, '?'\n"
               "                   one); may be given more than once\n"
               "The archive being written and earlier archives (*.xp3) in the folder are\n"
               "left out.\n",
               stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool compress = true;
    std::string prefixFile;
    std::vector<std::string> args, excluded;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return Help();
        if (!std::strcmp(argv[i], "-s"))
            compress = false;
        else if (!std::strcmp(argv[i], "-p") && i + 1 < argc)
            prefixFile = argv[++i];
        else if (!std::strcmp(argv[i], "-x") && i + 1 < argc)
            excluded.push_back(argv[++i]);
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return Usage();
        else
            args.push_back(argv[i]);
    }
    if (args.size() != 2) return Usage();
    try {
        const fs::path root(args[0]), archive(args[1]);
        std::error_code error;
        if (!fs::is_directory(root, error)) {
            std::fprintf(stderr, "mox_xp3pack: there is no folder %s\n", args[0].c_str());
            return 1;
        }
        const auto leftOut = [&](const fs::path& path) {
            const std::u8string inside = fs::relative(path, root).generic_u8string();
            const std::u8string name = path.filename().u8string();
            for (const std::string& pattern : excluded)
                if (Matches(pattern, std::string(inside.begin(), inside.end())) ||
                    Matches(pattern, std::string(name.begin(), name.end())))
                    return true;
            return false;
        };
        std::vector<fs::path> files;
        for (auto it = fs::recursive_directory_iterator(root);
             it != fs::recursive_directory_iterator(); ++it) {
            const fs::path& path = it->path();
            if (leftOut(path)) {
                if (it->is_directory()) it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file()) continue;
            if (SameFile(path, archive) || IsArchive(path)) {
                std::printf("left out the archive %s\n", path.string().c_str());
                continue;
            }
            files.push_back(path);
        }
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
