// The Scripts and Debug classes as scripts use them, the dump file and the
// message-map file.

#include "core/base/DebugIntf.h"
#include "core/base/MOXHostUI.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/ScriptsIntf.h"
#include "core/msg/MOXMessages.h"
#include "script/runtime/ZELMessageMapper.h"
#include "script/runtime/ZELScriptBlock.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

class tScriptsClass : public tScriptHostTest
{};

// ----- Scripts

TEST_F(tScriptsClass, ExecAndEvalWithNameAndLineOffset)
{
    EXPECT_EQ(Eval(u"Scripts.eval(\"1 + 2\")").AsInteger(), 3);
    Exec(u"global.r = Scripts.exec(\"global.side = 7; return 5 * 5;\", void);");
    EXPECT_EQ(GlobalInt(u"side"), 7);
    EXPECT_EQ(GlobalInt(u"r"), 25);

    // The name and the line offset place the error; the pad's line is counted
    // within the block's own text.
    for (const char16_t* call : {u"Scripts.exec(\"var a;\\n\\nnull.x;\", \"part.zel\", 10);",
                                 u"Scripts.eval(\"\\n\\nnull.x\", \"part.zel\", 10);"}) {
        SCOPED_TRACE(U8(tZELString(call)));
        try {
            Exec(call);
            ADD_FAILURE() << "no error";
        } catch (const eZELScriptError& e) {
            // The block is checked first because the next lines call through it.
            ASSERT_NE(e.GetBlockNoAddRef(), nullptr);
            EXPECT_EQ(U8(e.GetBlockNoAddRef()->GetLineDescription(e.GetPosition())),
                      "part.zel(13)");
            EXPECT_EQ(MOXGetErrorLineInBlock(e), 3);
            // The pad with the source must come before the message box, so the pad is the last
            // call but one.
            MOXShowScriptErrorWithSource(e);
            EXPECT_TRUE(Screen.Calls.back().starts_with("message box:"));
            EXPECT_TRUE(Screen.Calls[Screen.Calls.size() - 2].starts_with("pad: line 3 ["));
        }
    }
    EXPECT_EQ(ErrorOf(u"Scripts.exec();"), U8(tZELString(ZELBadParamCount)));
}

TEST_F(tScriptsClass, TraceStringLimits)
{
    // The option is set before the restart so that the new engine starts with it.
    SetOption(u"-debug", u"yes");
    MOXRestartScriptEngine();
    // The four calls are made inside inner, called from outer, so there are several frames to
    // list. A limit of 1 gives one frame; 0, a missing argument and void all mean no limit.
    Exec(u"function inner() { return [Scripts.getTraceString(1), Scripts.getTraceString(0),"
         u" Scripts.getTraceString(), Scripts.getTraceString(void)]; }\n"
         u"function outer() { return inner(); }\n"
         u"global.t = outer();\n");
    const std::string one = GlobalString(u"t[0]");
    const std::string all = GlobalString(u"t[1]");
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(one.find(" <-- "), std::string::npos) << one;
    // Frames are listed from the innermost outwards, so the one-frame trace is the start of the
    // full one.
    EXPECT_TRUE(all.starts_with(one + " <-- ")) << all;
    EXPECT_NE(all.find("outer"), std::string::npos) << all;
    EXPECT_EQ(GlobalString(u"t[2]"), all);
    EXPECT_EQ(GlobalString(u"t[3]"), all);
}

TEST_F(tScriptsClass, ClassNamesAndInstances)
{
    EXPECT_TRUE(ErrorOf(u"Scripts.getClassNames(null);").starts_with("Unknown failure"))
            << ErrorOf(u"Scripts.getClassNames(null);");
    // Not an object: the conversion error.
    EXPECT_NE(ErrorOf(u"Scripts.getClassNames(1);"), "no error");
    // Names run from the object's own class to its base, hence B before A. The last statement only
    // has to pass null without raising an error.
    Exec(u"class A {} class B extends A {}\n"
         u"global.names = Scripts.getClassNames(new B()).join(\",\");\n"
         u"Scripts.setCallMissing(null);\n");
    EXPECT_EQ(GlobalString(u"names"), "B,A");
    EXPECT_EQ(ErrorOf(u"new Scripts();"), U8(tZELString(MOXCannotCreateInstance)));
}

TEST_F(tScriptsClass, StoragesRunUnderTheirShortName)
{
    Store(u"data/lib.zel", u"global.fromLib = 1;\nnull.x;\n");
    Store(u"data/value.zel", u"6 * 7");
    EXPECT_EQ(Eval(u"Scripts.evalStorage(\"data/value.zel\")").AsInteger(), 42);
    // A void second argument counts as one left out.
    EXPECT_EQ(Eval(u"Scripts.evalStorage(\"data/value.zel\", void)").AsInteger(), 42);
    try {
        Exec(u"Scripts.execStorage(\"data/lib.zel\");");
        ADD_FAILURE() << "no error";
    } catch (const eZELScriptError& e) {
        // The block is named after the file alone, without the data folder, and its line is
        // counted from 1.
        EXPECT_EQ(U8(e.GetBlockNoAddRef()->GetLineDescription(e.GetPosition())), "lib.zel(2)");
    }
    EXPECT_EQ(GlobalInt(u"fromLib"), 1);
    EXPECT_EQ(ErrorOf(u"Scripts.execStorage(\"none.zel\");"),
              "ストレージ none.zel が見つかりません");
    EXPECT_EQ(ErrorOf(u"Scripts.execStorage();"), U8(tZELString(ZELBadParamCount)));
}

// ----- Debug

TEST_F(tScriptsClass, DebugMessageJoinsItsArguments)
{
    // A void argument adds an empty string but keeps its separators, which gives "a, , b".
    Exec(u"Debug.message(\"a\", void, \"b\");");
    Exec(u"Debug.message(1);");
    Exec(u"Debug.notice(\"important\", 2);");
    EXPECT_TRUE(Log.Has("a, , b"));
    EXPECT_TRUE(Log.Has("1"));
    EXPECT_TRUE(Log.Has("important, 2"));
    // A notice also goes to the important log, where its line carries the "!" mark and ends in CR
    // LF.
    EXPECT_TRUE(U8(MOXGetImportantLog()).ends_with(" ! important, 2\r\n"));
    EXPECT_EQ(ErrorOf(u"Debug.message();"), U8(tZELString(ZELBadParamCount)));
}

TEST_F(tScriptsClass, DebugLogSettingsReachTheLog)
{
    // Both values are written and read back, so a setter that ignored its argument would fail in
    // one of the rounds.
    for (const bool on : {true, false}) {
        const std::u16string value = on ? u"true" : u"false";
        Exec(u"Debug.logToFileOnError = " + value + u"; Debug.clearLogFileOnError = " + value +
             u";");
        EXPECT_EQ(MOXGetLog().GetLogToFileOnError(), on);
        EXPECT_EQ(MOXGetLog().GetClearLogFileOnError(), on);
        EXPECT_EQ(Eval(u"Debug.logToFileOnError").AsInteger(), on);
    }
    EXPECT_EQ(U8(tZELString(Eval(u"Debug.logLocation"))), U8(MOXGetLog().GetLogLocation()));
}

TEST_F(tScriptsClass, ErrorsAfterUninitialisationBeganAreNotShown)
{
    Screen.HasController = true;
    // The flag is global and is cleared again before the checks, so that a failed check cannot
    // leave it set for later tests.
    MOXSetSystemUninitDone(true);
    MOXShowExceptionMessage(eZELError(u"late"));
    try {
        Exec(u"null.x;");
    } catch (const eZELScriptError& e) {
        MOXShowScriptErrorWithSource(e);
    }
    MOXSetSystemUninitDone(false);
    // There is one entry for the plain error and one for the script error: events are turned off
    // for each, but no message box follows. If the script had not raised its error, the second
    // entry would be missing.
    EXPECT_EQ(Screen.Calls, (std::vector<std::string>{"events off", "events off"}));
    EXPECT_FALSE(Log.HasPrefix("スクリプトで例外が発生しました"));
}

TEST_F(tScriptsClass, ControllerAndConsoleVisibility)
{
    Screen.HasController = true;
    Screen.ControllerVisible = true;
    // Each access to Debug.controller must give the same object, or the strict comparison would
    // fail.
    Exec(u"global.same = Debug.controller === Debug.controller;\n"
         u"Debug.controller.visible = false;\n"
         u"global.shown = Debug.controller.visible;\n"
         u"Debug.console.visible = true;\n"
         u"global.console = Debug.console.visible;\n");
    EXPECT_EQ(GlobalInt(u"same"), 1);
    EXPECT_EQ(GlobalInt(u"shown"), 0);
    EXPECT_EQ(GlobalInt(u"console"), 1);
    // Only the two writes reach the screen as visibility calls; reading the property adds none.
    EXPECT_EQ(Screen.Calls,
              (std::vector<std::string>{"controller visible 0", "console visible 1"}));
    EXPECT_EQ(ErrorOf(u"Debug.controller = 1;"), U8(tZELString(ZELAccessDenyed)));
}

TEST_F(tScriptsClass, DumpFileHasTheMarkAndIsLogged)
{
    const std::filesystem::path file(Units(MOXGetDumpFileName()));
    Exec(u"function dumped() { return 1; }\nScripts.dump();");
    const std::string bytes = ReadFile(file);
    // The file is removed before the first check that can end the test, so a failure leaves
    // nothing behind.
    std::filesystem::remove(file);
    // The size is checked first because the next line takes the two bytes of the UTF-16LE byte
    // order mark.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // UTF-16LE lines ending in CR LF.
    EXPECT_NE(bytes.find(std::string("\r\0\n\0", 4)), std::string::npos);
    EXPECT_TRUE(Log.Has("Dumped to " + U8(MOXGetDumpFileName())));
    // The console gateway is back.
    EXPECT_EQ(MOXGetScriptEngine()->GetConsoleOutput(), MOXGetConsoleOutput());
}

TEST_F(tScriptsClass, DumpToAFileThatCannotBeMadeLogsNothing)
{
    // The path uses the dump file's name as if it were a folder, so the file cannot be created.
    // Writing a line and ending the dump must then still work, without reporting a dump.
    MOXStartDumpToFile(MOXGetDumpFileName() + u"/no/such/folder/x.txt");
    MOXGetDumpOutput()->WriteLine(u"nowhere");
    MOXEndDumpToFile();
    EXPECT_FALSE(Log.HasPrefix("Dumped to "));
}

// ----- the message-map file

TEST_F(tScriptsClass, MessageMapFile)
{
    // A text that needs escaping, restored afterwards.
    const tZELString saved(MOXInternalError.GetText());
    ASSERT_TRUE(ZELMessageMapperAssign(u"MOXInternalError", u"say \"hi\"\n%1"));
    MOXCreateMessageMapFile(u"msgmap.zel");
    // The mapper's script is taken while the changed text is still in place, since it is compared
    // with a file made from that text. The old text is restored before the checks on the file.
    const std::string body = U8(ZELMessageMapperCreateScript());
    ASSERT_TRUE(ZELMessageMapperAssign(u"MOXInternalError", saved.c_str()));

    const std::string file = U8(Stored(u"msgmap.zel"));
    const std::string head = "{\r\n\tvar r = System.assignMessage;\r\n";
    ASSERT_TRUE(file.starts_with(head));
    EXPECT_TRUE(file.ends_with("\r\n}"));
    // In the file the quotes are written as \" and the line break as \n, so the entry stays on one
    // line and can be read back as a script; %1 passes unchanged.
    EXPECT_NE(file.find("\tr(\"MOXInternalError\", \"say \\\"hi\\\"\\n%1\");\r\n"),
              std::string::npos);
    EXPECT_NE(file.find("\tr(\"MOXCannotCreateInstance\", \""), std::string::npos);
    // Between the frame lines, the mapper's script.
    EXPECT_EQ(file.substr(head.size(), file.size() - head.size() - 1), body);
}

} // namespace
