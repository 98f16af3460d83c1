// A game's script read from inside an archive appended to an executable, as
// a project shipped as "data.exe" runs.

#include "core/base/MOXArchive.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/MOXXP3ArchiveStream.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tools/xp3pack/MOXXP3Builder.h"

namespace MOXTest {
namespace {

using namespace MOX;

class tXP3Script : public tScriptHostTest
{
protected:
    void TearDown() override
    {
        // Archives and pooled file streams are process-wide and outlive a test, so both are
        // dropped here, before the base class takes its own state down.
        MOXGetArchiveCache().Clear();
        MOXFlushArchiveFileStreams();
        tScriptHostTest::TearDown();
    }
};

TEST_F(tXP3Script, TheStartupScriptRunsFromAnArchiveInAnExecutable)
{
    MOXTools::tMOXXP3Builder builder;
    MOXTools::tMOXXP3Builder::tMember startup;
    startup.Name = u"startup.zel";
    // The script asks for Values.zel while the member is stored as values.zel, so the lookup
    // inside the archive must not depend on case. The stored script evaluates 1 + 2, which makes
    // the global "found 3".
    startup.Bytes = "global.fromArchive = 'found ' + Scripts.evalStorage('data.exe>Values.zel');";
    startup.Compress = true;
    builder.AddMember(startup);
    MOXTools::tMOXXP3Builder::tMember values;
    values.Name = u"values.zel";
    values.Bytes = "1 + 2";
    builder.AddMember(values);
    // The prefix is 5002 bytes, so the archive does not begin at offset 0 and the reader has to
    // find where it starts.
    builder.SetPrefix("MZ" + std::string(5000, '\x90'));
    tMOXMemoryMedia::Registered(u"scripts").Put(u"./data.exe", builder.Build());

    ASSERT_TRUE(MOXIsXP3Archive(u"data.exe"));
    MOXExecuteStorage(u"data.exe>startup.zel", nullptr, false, nullptr);
    EXPECT_EQ(GlobalString(u"fromArchive"), "found 3");
}

} // namespace
} // namespace MOXTest
