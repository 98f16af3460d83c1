// mox_optarea: gives a program file its option area, as the build does for
// the program and packagers and tests do for their copies.
//
//   mox_optarea [-o OPTIONS-FILE] [-h NAMES] PROGRAM
//   mox_optarea --check PROGRAM
//
// The area is 4096 bytes: the marker, the length 4076, text 0 (the option
// lines of OPTIONS-FILE, empty without one), text 1 (the names the settings
// dialog hides, by default the rows of the options table marked hidden), each
// ended by a 0 byte, then zeros. A program file without an area gets one
// appended at the next multiple of 16 after its end; the offset must lie
// between 512 KiB and 4 MiB - 4 KiB, where both the engine's option loader
// and the settings dialog find all of it. A program file that has one keeps
// its place and gets its texts rewritten. --check only makes sure that the
// first area of the file is one of these and lies where both readers find it
// (the build's check of the program file).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The table, read with rows of our own: only the hidden rows' names count.
constexpr int System = 0, Input = 0, Sound = 0, Graphics = 0, CPU = 0, Debug = 0, HotKey = 0,
              Compat = 0, None = 0, Select = 0, String = 0, Switch = 0, Raw = 0;

const char16_t* const kHidden[] = {
#define MOX_OPTION(id, name, category, kind, caption, values, defaultValue, help)
#define MOX_HIDDEN_OPTION(id, name, category, kind, caption, values, defaultValue, help) name,
#include "core/base/MOXOptionTable.inc"
#undef MOX_HIDDEN_OPTION
#undef MOX_OPTION
};

constexpr size_t kAreaSize = 4096;
constexpr size_t kHeader = 20;
constexpr size_t kLowest = 524288;
constexpr size_t kHighest = 4194304 - kAreaSize;
constexpr size_t kDialogWindow = 4194304;

std::string HiddenNames()
{
    std::string names;
    for (const char16_t* name : kHidden) {
        if (!names.empty()) names += ',';
        for (const char16_t* c = name + 1; *c; ++c)
            names += static_cast<char>(*c); // the keys are ASCII
    }
    return names;
}

std::string Marker()
{
    std::string marker = " OPT_EMBED_AREA_";
    marker[0] = 'X';
    return marker;
}

int Fail(const std::string& what)
{
    std::fprintf(stderr, "mox_optarea: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string optionsFile, program;
    std::string hidden = HiddenNames();
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--check") {
            check = true;
        } else if ((arg == "-o" || arg == "-h") && i + 1 < argc) {
            (arg == "-o" ? optionsFile : hidden) = argv[++i];
        } else if (program.empty() && arg[0] != '-') {
            program = arg;
        } else {
            return Fail("usage: mox_optarea [-o OPTIONS-FILE] [-h NAMES] PROGRAM");
        }
    }
    if (program.empty()) return Fail("usage: mox_optarea [-o OPTIONS-FILE] [-h NAMES] PROGRAM");

    std::string options;
    if (!optionsFile.empty()) {
        std::ifstream in(optionsFile, std::ios::binary);
        if (!in) return Fail("cannot read " + optionsFile);
        options.assign(std::istreambuf_iterator<char>(in), {});
        while (!options.empty() && (options.back() == '\n' || options.back() == '\r'))
            options.pop_back();
    }
    if (options.find('\0') != std::string::npos || hidden.find('\0') != std::string::npos)
        return Fail("the texts cannot hold 0 bytes");
    if (kHeader + options.size() + 1 + hidden.size() + 1 > kAreaSize)
        return Fail("the texts do not fit in the area");

    std::string area = Marker();
    const unsigned count = kAreaSize - kHeader;
    for (int i = 0; i < 4; ++i)
        area += static_cast<char>(count >> (8 * i) & 0xFF);
    area += options + '\0' + hidden + '\0';
    area.resize(kAreaSize, '\0');

    std::fstream file(program, std::ios::binary | std::ios::in | std::ios::out);
    if (!file) return Fail("cannot open " + program);
    std::string bytes(std::istreambuf_iterator<char>(file), {});
    size_t offset = std::string::npos;
    const std::string marker = Marker();
    for (size_t at = 0; at + marker.size() <= std::min(bytes.size(), kDialogWindow); at += 16)
        if (bytes.compare(at, marker.size(), marker) == 0) {
            offset = at;
            break;
        }
    if (offset != std::string::npos) {
        const auto* n = reinterpret_cast<const unsigned char*>(bytes.data() + offset + 16);
        const size_t count =
                offset + kHeader <= bytes.size()
                        ? size_t(n[0]) | size_t(n[1]) << 8 | size_t(n[2]) << 16 | size_t(n[3]) << 24
                        : 0;
        if (count != kAreaSize - kHeader)
            return Fail(program + ": the option area at " + std::to_string(offset) +
                        " is not one of 4096 bytes");
    }
    if (check) {
        if (offset == std::string::npos)
            return Fail(program + ": no option area in the first 4 MiB");
        if (offset < kLowest || offset > kHighest)
            return Fail(program + ": the option area lies at " + std::to_string(offset) +
                        ", outside " + std::to_string(kLowest) + " to " + std::to_string(kHighest));
        return 0;
    }
    const bool append = offset == std::string::npos;
    if (append) offset = (bytes.size() + 15) / 16 * 16;
    if (offset < kLowest || offset > kHighest)
        return Fail(program + ": the option area would lie at " + std::to_string(offset) +
                    ", outside " + std::to_string(kLowest) + " to " + std::to_string(kHighest));
    if (!append && offset + kAreaSize > bytes.size())
        return Fail(program + ": the option area at " + std::to_string(offset) + " is cut short");
    if (append) area.insert(0, offset - bytes.size(), '\0');
    file.clear();
    file.seekp(static_cast<std::streamoff>(append ? bytes.size() : offset));
    file.write(area.data(), static_cast<std::streamsize>(area.size()));
    if (!file.flush()) return Fail("cannot write " + program);
    return 0;
}
