// The program file's own option area: no options, and the names of the
// options table's hidden rows, which the settings dialog leaves out. It lies
// in a section of its own that the program's link puts at the end of the
// constant data, which comes before the code: at least 512 KiB into the file
// for the engine's option loader and, whatever code the program gains, within
// the first 4 MiB for the settings dialog; the build checks where it landed
// (tools/optarea). No code reads or writes it: both readers find it by its
// marker, and packagers rewrite its texts in the file (mox_optarea -o).
//
// The bytes are made while compiling, so the marker exists once, here.

#include <cstddef>

namespace {

constexpr int System = 0, Input = 0, Sound = 0, Graphics = 0, CPU = 0, Debug = 0, HotKey = 0,
              Compat = 0, None = 0, Select = 0, String = 0, Switch = 0, Raw = 0;

constexpr const char16_t* kHidden[] = {
#define MOX_OPTION(id, name, category, kind, caption, values, defaultValue, help)
#define MOX_HIDDEN_OPTION(id, name, category, kind, caption, values, defaultValue, help) name,
#include "core/base/MOXOptionTable.inc"
#undef MOX_HIDDEN_OPTION
#undef MOX_OPTION
};

constexpr std::size_t kAreaSize = 4096;

struct alignas(16) tArea
{
    char Bytes[kAreaSize];
};

constexpr tArea MakeArea()
{
    tArea area{};
    const char marker[] = {'X', 'O', 'P', 'T', '_', 'E', 'M', 'B',
                           'E', 'D', '_', 'A', 'R', 'E', 'A', '_'};
    std::size_t at = 0;
    for (const char c : marker)
        area.Bytes[at++] = c;
    const std::size_t count = kAreaSize - 20;
    for (int i = 0; i < 4; ++i)
        area.Bytes[at++] = static_cast<char>(count >> (8 * i) & 0xFF);
    area.Bytes[at++] = 0; // text 0: no options
    bool first = true;
    for (const char16_t* name : kHidden) {
        if (!first) area.Bytes[at++] = ',';
        first = false;
        for (const char16_t* c = name + 1; *c; ++c) // the keys are ASCII
            area.Bytes[at++] = static_cast<char>(*c);
    }
    area.Bytes[at] = 0;
    return area;
}

} // namespace

// Kept by its external name although nothing refers to it.
extern const tArea MOXProgramOptionArea;
__attribute__((used, section(".moxopt"))) const tArea MOXProgramOptionArea = MakeArea();
