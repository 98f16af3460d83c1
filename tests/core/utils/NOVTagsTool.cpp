// nov-tags [--macro name=body] [--ignore-cr] [--no-special] FILE: prints the
// tag stream of a scenario file as the tag reader hands it out, one line per
// item, with the owner's events as they come (NOVTagDump.h). The file is read
// as the engine reads a scenario storage: UTF-16LE with its byte-order mark,
// the compressed form, or narrow text in the code page (Shift-JIS); text
// that is valid UTF-8 is taken as UTF-8. An error's line counts from 1, as
// the program's log does. Expressions run on the host's
// script engine. Exits with 1 when the stream ends in an error, 2 for a file
// that cannot be read or bad arguments.

#include "core/base/MOXOptions.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/MOXStorageMediaManager.h"
#include "script/runtime/ZELError.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/core/utils/NOVTagDump.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    MOXTest::tNOVDumpOptions options;
    std::string file, error;
    if (!MOXTest::ParseNOVDumpArgs({argv + 1, argv + argc}, options, file, error)) {
        std::fprintf(stderr,
                     "nov-tags: %s\nusage: nov-tags [--macro name=body] [--ignore-cr] "
                     "[--no-special] FILE\n",
                     error.c_str());
        return 2;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "nov-tags: cannot read %s\n", file.c_str());
        return 2;
    }
    std::ostringstream content;
    content << in.rdbuf();

    const std::string name = std::filesystem::path(file).filename().string();
    MOXTest::tMOXMemoryMedia::Registered(u"nov").Put(MOXTest::Units(MOXTest::Z8("./" + name)),
                                                     MOXTest::NOVStorageBytes(content.str()));
    bool failed = false;
    try {
        MOX::MOXLoadOptions();
        MOX::MOXSetCurrentDirectory(ZEL::tZELString(u"nov://./"));
        MOX::MOXStartScriptEngine();
        MOXTest::DumpNOVTags(MOXTest::Z8(name), options, [&](const std::string& line) {
            failed = line.starts_with("error: ");
            std::printf("%s\n", line.c_str());
        });
    } catch (const ZEL::eZEL& e) {
        std::printf("error: %s\n", MOXTest::U8(e.GetMessage()).c_str());
        failed = true;
    }
    MOX::MOXShutdownScriptEngine();
    return failed ? 1 : 0;
}
