// libFuzzer target: what the settings dialog reads from outside. An option
// file's bytes become a layer over a second layer of description defaults;
// its values are looked up, escaped again and written back as text; each
// line of a description (UTF-16LE, as the program's answer comes) is read by
// the line rules; and an option area is looked for in a program file's bytes
// and its texts taken as the dialog takes them.
//
// Input: parts separated by lines "%%":
//   1. the bytes of a ".cfu" file
//   2. description lines, UTF-16LE
//   3. the bytes of a program file

#include "tests/fuzz/ZELFuzzSupport.h"

#include "core/base/MOXEmbedArea.h"
#include "core/base/MOXLayeredOption.h"
#include "core/base/MOXOptionDesc.h"
#include "core/base/MOXOptionText.h"
#include "core/base/MOXOptions.h"

#include <algorithm>
#include <string>

using namespace MOX;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string_view> parts = ZELFuzz::SplitParts(ZELFuzz::Bytes(data, size), 3);

    tMOXLayeredOption defaults;
    for (const std::u16string& line : MOXSplitTextLines(ZELFuzz::FromUtf16(parts[1]))) {
        const tMOXOptionDescLine read = MOXReadOptionDescLine(line);
        if (read.HasDefault) defaults.SetValue(read.Key, read.Default.Value);
        for (const tMOXOptionDescItem& item : read.Items)
            if (item.Value.size() > line.size()) ZELFuzz::Fail("an item longer than its line");
    }

    tMOXLayeredOption user;
    user.Parent = &defaults;
    user.LoadFromFileText(MOXDecodeOptionFileText(std::string(parts[0])));
    std::vector<std::u16string> names;
    user.GetNames(names);
    for (const std::u16string& name : names) {
        std::u16string value;
        if (!user.GetValue(name, value)) continue;
        // Reading a file drops zero units, so a value (a description's
        // default may hold them) comes back without its zero units.
        std::u16string kept = value;
        kept.erase(std::remove(kept.begin(), kept.end(), u'\0'), kept.end());
        if (MOXUnescapeOptionValue(MOXEscapeOptionValue(value)) != kept)
            ZELFuzz::Fail("a value does not survive escaping");
        user.SetValue(name, value);
    }
    (void)user.GetWriteText();
    (void)MOXStringReplaceAll(user.GetWriteText(), u"\\x", u"\\x\\x");

    const std::string_view program = parts[2];
    const size_t at =
            MOXFindEmbedAreaMarker(program.data(), program.size(), kMOXEmbedAreaMarkerLength);
    if (at != std::string::npos && program.size() - at >= kMOXEmbedAreaTextOffset) {
        const auto* length = reinterpret_cast<const unsigned char*>(program.data() + at + 16);
        const size_t count = size_t(length[0]) | size_t(length[1]) << 8;
        const size_t rest = program.size() - at - kMOXEmbedAreaTextOffset;
        if (count <= rest) {
            const char* texts = program.data() + at + kMOXEmbedAreaTextOffset;
            tMOXLayeredOption embedded;
            embedded.SetText(ZELFuzz::FromNarrow(MOXEmbedAreaText(texts, count, 0)));
            (void)MOXSplitString(ZELFuzz::FromNarrow(MOXEmbedAreaText(texts, count, 1)), u",");
        }
    }
    return 0;
}
