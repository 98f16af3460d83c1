// libFuzzer target: the options layer as start-up uses it. A store loads a
// command line, the option file beside a program file, the user's option
// file in the data folder and the option area embedded in the program file,
// all taken from the input and put in a folder of their own; then it answers
// the queries start-up makes.
//
// Input: parts separated by lines "%%":
//   1. the program's security text (one line)
//   2. the command line, one argument a line
//   3. the bytes of "<program>.cf"
//   4. the bytes that follow the marker of the embedded area (its length
//      field, then its texts); when this part is empty the program file is
//      too small to carry an area
//   5. the bytes of "<program>.cfu" in the default data folder

#include "tests/fuzz/ZELFuzzSupport.h"

#include "core/base/MOXLog.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXUtf8.h"
#include "script/runtime/ZELError.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace MOX;
using ZEL::tZELString;

namespace {

namespace fs = std::filesystem;

constexpr size_t kAreaOffset = 524288;

fs::path gFolder;

// The file holds the bytes at the offset, after a hole of zeros.
void WriteFile(const fs::path& path, std::string_view bytes, off_t offset = 0)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool written =
            fd >= 0 && ::ftruncate(fd, offset) == 0 &&
            ::pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0) ::close(fd);
    if (!written) ZELFuzz::Fail("cannot write the input's files");
}

tZELString FromPosix(const fs::path& path)
{
    const std::string text = path.string();
    const zel_int n = MOXUtf8ToWideCharString(text.c_str(), nullptr);
    std::u16string units(static_cast<size_t>(n), u'\0');
    MOXUtf8ToWideCharString(text.c_str(), units.data());
    return tZELString(units.c_str(), n);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every load logs its sources; the log's important text is never
    // trimmed, and ten million loads would only measure it.
    MOXGetLog().Shutdown();
    gFolder = fs::temp_directory_path() / ("mox-fuzz-options-" + std::to_string(::getpid()));
    fs::create_directories(gFolder / "savedata");
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(gFolder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string_view> parts = ZELFuzz::SplitParts(ZELFuzz::Bytes(data, size), 5);
    const std::string security(parts[0]);
    tMOXOptionStore::tSources sources;
    std::string_view arguments = parts[1];
    while (!arguments.empty())
        sources.Arguments.push_back(ZELFuzz::FromUtf8(ZELFuzz::TakeLine(arguments)).c_str());
    sources.SecurityText = security.substr(0, security.find('\0'));

    WriteFile(gFolder / "game.cf", parts[2]);
    std::string area;
    if (!parts[3].empty()) {
        area = "XOPT_EMBED";
        area += "_AREA_";
        area += parts[3];
    }
    WriteFile(gFolder / "game.exe", area, area.empty() ? 4096 : kAreaOffset);
    WriteFile(gFolder / "savedata" / "game.cfu", parts[4]);
    sources.ExePath = FromPosix(gFolder / "game.exe");

    try {
        tMOXOptionStore store([&] { return sources; });
        for (const zel_char* name : {u"-datapath", u"-arcdelim", u"-evalcontext", u"-arg0"}) {
            tZELString value;
            if (store.Get(name, &value))
                (void)MOXArchiveDelimiterFromOption(value, MOXGetArchiveDelimiter());
        }
        (void)store.GetNativeDataPath();
        (void)store.DescribeOptionsInForce();
        store.Set(u"-datapath", u"$(exepath)\\x");
        for (const tZELString& item : store.GetItems())
            (void)MOXNormalizeOptionItem(item);
        (void)MOXParseSecurityOption(sources.SecurityText.c_str(), "acceptfilenameargument");
    } catch (const ZEL::eZEL&) {
        // A program file that cannot be read is an error.
    }
    return 0;
}
