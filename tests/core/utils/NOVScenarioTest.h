// The fixture of the scenario tests: the host's engine (tScriptHostTest),
// scenario storages in its folder in memory, and an empty scenario cache at
// the start and the end of every test.

#pragma once

#include "core/utils/MOXScenarioCache.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/core/utils/NOVTagDump.h"

namespace MOXTest {

class tScenarioTest : public tScriptHostTest
{
protected:
    void SetUp() override
    {
        tScriptHostTest::SetUp();
        MOX::MOXClearScenarioCache();
    }
    void TearDown() override
    {
        MOX::MOXClearScenarioCache();
        tScriptHostTest::TearDown();
    }

    static tMOXMemoryMedia& Media() { return tMOXMemoryMedia::Registered(u"scripts"); }
    // A scenario file of UTF-8 text, stored as UTF-16LE.
    static void Put(const std::string& name, std::string_view utf8)
    {
        Media().Put(Units(Z8("./" + name)), NOVStorageBytes(utf8));
    }
};

} // namespace MOXTest
