// The script manager through the engine: class registration, engine options,
// the constants and a restart, the exception handler's offer, the startup
// script and the entries without an engine.

#include "core/base/MOXScriptManager.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXOptions.h"
#include "core/base/ScriptsIntf.h"
#include "core/msg/MOXMessages.h"
#include "script/runtime/ZELEngineConfig.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

// Adds nothing of its own; the tests run on the setup of tScriptHostTest as it is and get their
// suite name from here.
class tScriptManager : public tScriptHostTest
{};

// ----- registration

TEST_F(tScriptManager, NineteenClassesInOrder)
{
    // A nested class is written as "Name@Owner", so a single vector comparison covers the number
    // of classes, their order and their owners.
    std::vector<std::string> names;
    for (const tMOXHostClass& c : MOXGetHostClasses())
        names.push_back(U8(tZELString(c.Name)) + (c.Owner ? "@" + U8(tZELString(c.Owner)) : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"Debug", "Layer", "CDDASoundBuffer",
                                               "MIDISoundBuffer", "Timer", "AsyncTrigger", "System",
                                               "Storages", "Plugins", "MenuItem", "VideoOverlay",
                                               "Pad", "Clipboard", "Scripts", "NOVParser",
                                               "WaveSoundBuffer", "PhaseVocoder@WaveSoundBuffer",
                                               "Window", "PassThroughDrawDevice@Window"}));

    // Each is the class object of its name where the table puts it.
    ZELTest::tObjectRef global(MOXGetScriptDispatch());
    for (const tMOXHostClass& c : MOXGetHostClasses()) {
        SCOPED_TRACE(U8(tZELString(c.Name)));
        // The lookup starts at the global object and moves to the owner class for a nested entry,
        // so PhaseVocoder is fetched from WaveSoundBuffer.
        tZELVariant owner(global.Get(), nullptr);
        if (c.Owner) owner = ZELTest::GetValue(global, c.Owner, ZEL_F_EXISTING_ONLY);
        const tZELVariant cls =
                ZELTest::GetValue(owner.AsObjectNoAddRef(), c.Name, ZEL_F_EXISTING_ONLY);
        auto* native = dynamic_cast<tZELNativeClass*>(cls.AsObjectNoAddRef());
        // The cast gives null for an object of another kind, and the next line dereferences it, so
        // the test has to stop here.
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(U8(native->GetNativeClassName()), U8(tZELString(c.Name)));
        tZELVariant ignored;
        // Works in both directions: a class without an owner must be found on the global object,
        // and a nested one must not be. For PhaseVocoder the lookup has to fail, which makes both
        // sides false.
        EXPECT_EQ(global->GetMember(ZEL_F_EXISTING_ONLY, c.Name, nullptr, &ignored, global) >= 0,
                  c.Owner == nullptr);
    }
    EXPECT_EQ(GlobalInt(u"WaveSoundBuffer.PhaseVocoder instanceof \"Class\""), 1);
    EXPECT_EQ(GlobalInt(u"Window.PassThroughDrawDevice instanceof \"Class\""), 1);
}

// Each row: the program's arguments, then the switches expected.
struct tEngineOptionRow
{
    std::vector<std::string> Arguments;
    // Two of these stand for a pair of engine switches: GlobalEval is also the expected
    // WarnEvalOutsideGlobal, and Debug the expected WarnDeletingObject.
    bool GlobalEval, CompatAsterisk, Debug;
};

// Values are matched by case, so "Global" and "YES" have no effect. A switch without a value
// differs by option: "-debug" alone turns debugging on, "-evalcontext" alone changes nothing.
const tEngineOptionRow kEngineOptions[] = {
        {{}, false, false, false},
        {{"-evalcontext=global"}, true, false, false},
        {{"-evalcontext=Global"}, false, false, false},
        {{"-evalcontext"}, false, false, false},
        {{"-unaryaster=compat"}, false, true, false},
        {{"-unaryaster=yes"}, false, false, false},
        {{"-debug"}, false, false, true},
        {{"-debug=yes"}, false, false, true},
        {{"-debug=no"}, false, false, false},
        {{"-debug=YES"}, false, false, false},
        {{"-evalcontext=global", "-unaryaster=compat", "-debug"}, true, true, true},
};

TEST_F(tScriptManager, EngineOptionTable)
{
    for (const tEngineOptionRow& row : kEngineOptions) {
        std::string label;
        for (const std::string& a : row.Arguments)
            label += a + " ";
        SCOPED_TRACE(label);
        // The arguments go through a store of their own, as the program's
        // command line would.
        tTempFolder folder;
        WriteFile(folder.Path() / "prog.exe", "MZ");
        // The lambda is called on the spot, which lets the sources be filled in step by step
        // before the store is constructed from them.
        tMOXOptionStore store([&] {
            tMOXOptionStore::tSources sources;
            for (const std::string& a : row.Arguments)
                sources.Arguments.push_back(Z8(a));
            sources.ExePath = folder.Native("prog.exe");
            sources.SecurityText = MOXGetSystemSecurityOptions();
            return sources;
        });
        // The warning line comes between the two debug switches.
        std::vector<std::pair<bool, bool>> atWarning;
        {
            // The sink reads both debug switches at the moment the warning is logged, since
            // afterwards their order could no longer be seen. The enclosing block ends the
            // override before the checks run.
            const tMOXOverrideScope sink(tMOXLogOverrides{[&](const tZELString& line) {
                if (U8(line).find(U8(tZELString(MOXWarnDebugOptionEnabled))) != std::string::npos)
                    atWarning.emplace_back(ZELEngineConfig.Debug,
                                           ZELEngineConfig.WarnDeletingObject);
            }});
            // Cleared so that values left by the previous row cannot show up in the warning's
            // snapshot. The other switches are not reset here: the row with "Global" expects false
            // right after a row that expects true, so applying the options has to write the off
            // state as well.
            ZELEngineConfig.Debug = ZELEngineConfig.WarnDeletingObject = false;
            MOXApplyEngineOptions([&](const zel_char* name, tZELString& value) {
                return store.Get(name, &value);
            });
        }

        EXPECT_EQ(ZELEngineConfig.GlobalEvalContext, row.GlobalEval);
        EXPECT_EQ(ZELEngineConfig.WarnEvalOutsideGlobal, row.GlobalEval);
        EXPECT_EQ(ZELEngineConfig.CompatUnaryAsterisk, row.CompatAsterisk);
        EXPECT_EQ(ZELEngineConfig.Debug, row.Debug);
        EXPECT_EQ(ZELEngineConfig.WarnDeletingObject, row.Debug);
        // The single pair {true, false} means that Debug was already on and WarnDeletingObject
        // still off when the warning was written, and that it was written once. With debugging off
        // there must be no warning at all.
        if (row.Debug)
            EXPECT_EQ(atWarning, (std::vector<std::pair<bool, bool>>{{true, false}}));
        else
            EXPECT_TRUE(atWarning.empty());
    }
}

// ----- constants and the restart

struct tConstantRow
{
    // Evaluated as a script expression, not looked up as a name. This allows member paths and
    // comparisons such as "ltAlpha == ltTransparent", which yields 1 when the alias agrees.
    const char16_t* Expression;
    // 64 bits wide because clScrollBar is 0x80000000, or 2147483648, one more than a signed 32-bit
    // integer can hold.
    zel_int64 Value;
};

// One or more per group, the aliases among them.
const tConstantRow kConstants[] = {
        {u"bsSizeToolWin", 5},
        {u"utEntire", 1},
        {u"mbMiddle", 2},
        {u"mcsHidden", 2},
        {u"imHanguel", 11},
        {u"ssRepeat", 128},
        {u"fsfUseFontFace", 0x100},
        {u"ltOpaque", 1},
        {u"ltCoverRect", 1},
        {u"ltAlpha == ltTransparent", 1},
        {u"ltPsColorDodge5", 22},
        {u"ltPsExclusion", 28},
        {u"omPsExclusion", 28},
        {u"omAlpha", 2},
        {u"omAuto", 128},
        {u"dfAlpha", 0},
        {u"dfOpaque", 1},
        {u"dfAuto", 128},
        {u"htProvince", 1},
        {u"sttBottom", 3},
        {u"ststStaySrc", 2},
        {u"nvdlVerbose", 2},
        {u"atmAtIdle", 2},
        {u"stRefNoClip", 0x10},
        {u"cbfText", 1},
        {u"clAll", 100},
        {u"vomMixer", 2},
        {u"perSegLoop", 3},
        {u"sgfmMuteOnDeactivate", 2},
        {u"faAnyFile", 0x3f},
        {u"crDefault", 0},
        {u"crNone", -1},
        {u"crSizeAll", -22},
        {u"crHBeam", 1},
        {u"clScrollBar", 0x80000000LL},
        {u"clInfoBk", 0x80000018LL},
        {u"clAlphaMat", 0x4000000},
        {u"tpmNoAnimation", 0x4000},
        {u"ssBoth", 3},
        {u"VK_HANGUL", 0x15},
        {u"VK_Z", 0x5A},
        {u"VK_F24", 0x87},
        {u"VK_RMENU", 0xA5},
        {u"VK_PAD10", 0x1C9},
        {u"VK_PADANY", 0x1DF},
        {u"VK_OEM_CLEAR", 0xFE},
        {u"gcsAuto", -1},
        {u"imageTagLayerType.psdodge5.type", 22},
        {u"imageTagLayerType.rect.type", 1},
        {u"dtnAuto", 0},
};

// Global because the restart handler is a plain function and cannot capture a test's locals. Its
// contents outlive a test, so a user has to clear it first.
std::vector<std::string> gRestartTrace;

// Looks for the global object at the time of the call, which shows whether handlers run while
// scripts can still be reached. The reference is local, so it is released before the restart goes
// on.
void RecordBeforeRestart()
{
    ZELTest::tObjectRef global(MOXGetScriptDispatch());
    gRestartTrace.push_back(global.Get() ? "before restart, engine alive"
                                         : "before restart, no engine");
}

TEST_F(tScriptManager, ConstantsPerGroupAndAgainAfterARestart)
{
    // Shared by the runs before and after the restart, so both are held to the same table.
    const auto check = [this] {
        for (const tConstantRow& row : kConstants) {
            SCOPED_TRACE(U8(tZELString(row.Expression)));
            EXPECT_EQ(Eval(row.Expression).AsInteger(), row.Value);
        }
    };
    check();

    // Spoils a constant that kConstants expects to be 1. If the old global object survived the
    // restart, the second check would read 99.
    Exec(u"global.ltOpaque = 99;");
    gRestartTrace.clear();
    MOXAddBeforeRestartHandler(RecordBeforeRestart);
    MOXAddBeforeRestartHandler(RecordBeforeRestart); // once only
    MOXRestartScriptEngine();
    // One removal has to undo both registrations above; the second restart below proves it by
    // leaving the trace at one entry.
    MOXRemoveBeforeRestartHandler(RecordBeforeRestart);
    EXPECT_EQ(gRestartTrace, (std::vector<std::string>{"before restart, engine alive"}));
    // A new global object with the constants made anew.
    check();

    MOXRestartScriptEngine();
    EXPECT_EQ(gRestartTrace.size(), 1u);
}

// ----- without an engine

TEST_F(tScriptManager, EntriesWithoutAnEngine)
{
    Store(u"startup.zel", u"global.ran = 1;");
    MOXShutdownScriptEngine();
    // Shutting down twice is deliberate: the second call finds no engine and must return quietly.
    MOXShutdownScriptEngine();
    EXPECT_EQ(MOXGetScriptEngine(), nullptr);
    EXPECT_EQ(MOXGetScriptDispatch(), nullptr);

    // Turns the outcome into text, so one comparison covers both the raising and the message. A
    // call that returns normally gives "no error", which matches none of the expected lines.
    const auto internalError = [](auto&& call) {
        try {
            call();
        } catch (const eZELError& e) {
            return U8(e.GetMessage());
        }
        return std::string("no error");
    };
    // The lines named are fixed, whatever moves in the source.
    const std::string prefix = "内部エラーが発生しました: at core/base/ScriptMgnIntf line ";
    EXPECT_EQ(internalError([] { MOXExecuteScript(u"1"); }), prefix + "250");
    EXPECT_EQ(internalError([] { MOXExecuteExpression(u"1"); }), prefix + "284");
    // Not a silent success: the storage exists but nothing can run it.
    EXPECT_EQ(internalError([] { MOXExecuteStorage(u"startup.zel", nullptr, false, nullptr); }),
              prefix + "297");
    EXPECT_EQ(internalError([] { MOXDumpScriptEngine(); }), prefix + "342");
    // False tells the caller that nobody took the error; with no engine there is no handler to
    // ask, and the offer itself must not raise.
    EXPECT_FALSE(MOXOfferToExceptionHandler(eZELError(u"x")));
    // There is no result to compare: the test fails here if the callback throws or crashes without
    // an engine.
    MOXGetZELGCCallback().OnCompactEvent(100);
}

// ----- the exception handler

// Each row: what System.exceptionHandler is set to, and whether the error of
// the startup script is then shown.
struct tOfferRow
{
    // Pasted to the right of an assignment in the startup script, so it can be any expression,
    // including values that are not functions.
    const char16_t* Handler;
    bool Shown;
};

// The error is held back only when a function returns something that counts as true. Numbers other
// than zero do, so 0.5 and 2 hide it, and so do "1" and a dictionary, while "0", "abc" and "" do
// not. A handler that is not a function, such as 42 or the string "function", leaves the error to
// be shown.
const tOfferRow kOffers[] = {
        {u"void", true},
        {u"null", true},
        {u"function(e) { }", true},
        {u"function(e) { return void; }", true},
        {u"function(e) { return null; }", true},
        {u"function(e) { return 0; }", true},
        {u"function(e) { return false; }", true},
        {u"function(e) { return \"0\"; }", true},
        {u"function(e) { return \"abc\"; }", true},
        {u"function(e) { return \"\"; }", true},
        {u"function(e) { return \"1\"; }", false},
        {u"function(e) { return 2; }", false},
        {u"function(e) { return 0.5; }", false},
        {u"function(e) { return %[]; }", false},
        {u"42", true},
        {u"\"function\"", true},
};

TEST_F(tScriptManager, OfferTable)
{
    for (const tOfferRow& row : kOffers) {
        SCOPED_TRACE(U8(tZELString(row.Handler)));
        // The screen serves all rows, so calls from an earlier one would otherwise be compared
        // again.
        Screen.Calls.clear();
        Store(u"startup.zel", u"System.exceptionHandler = " + std::u16string(row.Handler) +
                                      u";\nthrow new Exception(\"boom\");\n");
        MOXRunStartupScript();
        if (row.Shown)
            EXPECT_EQ(Screen.Calls,
                      (std::vector<std::string>{
                              "events off",
                              "pad: line 2 [script exception : boom] スクリプトエディタ (例外通知)",
                              "message box: スクリプトで例外が発生しました\nscript exception : "
                              "boom"}));
        else
            EXPECT_TRUE(Screen.Calls.empty());
    }
}

TEST_F(tScriptManager, ThrownPlainValueArrivesRaw)
{
    // The handler stores its argument and returns 1, which marks the error as taken; that is why
    // the screen stays empty below.
    Store(u"startup.zel", u"System.exceptionHandler = function(e) { global.got = e; return 1; };\n"
                          u"throw 42;\n");
    MOXRunStartupScript();
    EXPECT_EQ(GlobalString(u"got"), "42");
    // Comparing the text alone would not tell the number 42 from the string "42", so the type is
    // checked as well.
    EXPECT_EQ(U8(tZELString(Eval(u"typeof global.got"))), "Integer");
    EXPECT_TRUE(Screen.Calls.empty());
}

TEST_F(tScriptManager, RuntimeErrorArrivesAsExceptionWhoseTraceEndsInStartup)
{
    // The handler is installed before f() runs; an error raised any earlier would go to the
    // screen. Reading a member of null is the engine's own error, not a value thrown by the
    // script, and still has to arrive as an Exception object.
    Store(u"startup.zel", u"function f() { var o = null; return o.x; }\n"
                          u"System.exceptionHandler = function(e) {\n"
                          u"  global.isException = e instanceof \"Exception\";\n"
                          u"  global.message = e.message; global.trace = e.trace; return true; };\n"
                          u"f();\n");
    MOXRunStartupScript();
    EXPECT_EQ(GlobalInt(u"isException"), 1);
    EXPECT_FALSE(GlobalString(u"message").empty());
    const std::string trace = GlobalString(u"trace");
    // The trace runs from the innermost call outwards, so the name given to the startup run comes
    // last.
    EXPECT_TRUE(trace.ends_with(" <-- startup")) << trace;
    EXPECT_NE(trace.find("startup.zel("), std::string::npos) << trace;
    EXPECT_TRUE(Screen.Calls.empty());
    EXPECT_TRUE(Log.Has("(info) Loading startup script : startup.zel"));
    // The handler took the error, but the script still did not run to its end, so the closing line
    // must be absent.
    EXPECT_FALSE(Log.Has("(info) Startup script ended."));
}

TEST_F(tScriptManager, EngineErrorArrivesAsExceptionWithItsMessage)
{
    // The handler is set outside any startup script and the error is handed over directly below,
    // so this tests the offer alone, without a script having failed.
    Exec(u"System.exceptionHandler = function(e) {"
         u" global.message = e.message; global.isException = e instanceof \"Exception\";"
         u" return true; };");
    EXPECT_TRUE(MOXOfferToExceptionHandler(eZELError(u"plain failure")));
    EXPECT_EQ(GlobalString(u"message"), "plain failure");
    EXPECT_EQ(GlobalInt(u"isException"), 1);
}

TEST_F(tScriptManager, ThrowingHandlerIsShownAtOnceAndTheErrorAfterIt)
{
    Store(u"startup.zel", u"System.exceptionHandler = function(e) {\n"
                          u"  throw new Exception(\"handler failed\"); };\n"
                          u"throw new Exception(\"boom\");\n");
    MOXRunStartupScript();
    // A handler that throws counts as not having taken the error. Its own failure is shown first,
    // during the offer, and the original error follows with a full report of its own: six calls
    // instead of three.
    EXPECT_EQ(
            Screen.Calls,
            (std::vector<std::string>{
                    "events off",
                    "pad: line 2 [script exception : handler failed] スクリプトエディタ (例外通知)",
                    "message box: スクリプトで例外が発生しました\nscript exception : handler "
                    "failed",
                    "events off",
                    "pad: line 3 [script exception : boom] スクリプトエディタ (例外通知)",
                    "message box: スクリプトで例外が発生しました\nscript exception : boom"}));
}

// ----- the startup script

TEST_F(tScriptManager, StartupErrorReachesTheScreenWithItsLineAndTrace)
{
    // With a controller present, one more call, "controller visible 1", comes between "events off"
    // and the pad.
    Screen.HasController = true;
    Store(u"startup.zel", u"var a = 1;\n"
                          u"function fail() {\n"
                          u"  return a.b.c;\n"
                          u"}\n"
                          u"fail();\n");
    MOXRunStartupScript();
    // The indexed checks below need all four entries, so a different count has to stop the test.
    ASSERT_EQ(Screen.Calls.size(), 4u);
    EXPECT_EQ(Screen.Calls[0], "events off");
    EXPECT_EQ(Screen.Calls[1], "controller visible 1");
    // Just the start is compared, which leaves the wording of the engine's own message open.
    EXPECT_TRUE(Screen.Calls[2].starts_with("pad: line 3 [")) << Screen.Calls[2];
    EXPECT_TRUE(Screen.Calls[3].starts_with("message box: スクリプトで例外が発生しました\n"));
    EXPECT_EQ(Screen.PadScript, "var a = 1;\nfunction fail() {\n  return a.b.c;\n}\nfail();\n");
    // Without this the loop below would pass even if no trace had been logged.
    ASSERT_TRUE(Log.HasPrefix("trace : "));
    for (const std::string& line : Log.Lines)
        if (line.starts_with("trace : ")) {
            EXPECT_TRUE(line.ends_with(" <-- startup")) << line;
        }
    EXPECT_TRUE(Log.HasPrefix("スクリプトで例外が発生しました\n"));
}

TEST_F(tScriptManager, MissingStartupScriptIsShownAsAMessage)
{
    Screen.HasController = true;
    // No startup script has been stored here. As there is no source line to open, the expected
    // calls contain a plain dialog in place of the pad and the message box.
    MOXStartupScriptStep();
    EXPECT_EQ(Screen.Calls,
              (std::vector<std::string>{"events off", "controller visible 1",
                                        "dialog: スクリプトで例外が発生しました\nストレージ "
                                        "startup.zel が見つかりません"}));
}

TEST_F(tScriptManager, StartupStepEndsTheProgramWhenNothingIsLeftOnScreen)
{
    struct tRow
    {
        bool HasController, Visible, Terminates;
    };
    // The program ends in one case of the three: a controller exists but is hidden. A visible
    // controller keeps it running, and so does the absence of a controller.
    for (const tRow& row :
         {tRow{true, false, true}, tRow{true, true, false}, tRow{false, false, false}}) {
        Screen.Calls.clear();
        Screen.HasController = row.HasController;
        Screen.ControllerVisible = row.Visible;
        Store(u"startup.zel", u"global.ran = 1;");
        MOXStartupScriptStep();
        EXPECT_EQ(GlobalInt(u"ran"), 1);
        EXPECT_EQ(Screen.Calls, row.Terminates ? std::vector<std::string>{"terminate"}
                                               : std::vector<std::string>{});
    }
    EXPECT_TRUE(Log.Has("(info) Startup script ended."));
}

TEST_F(tScriptManager, ForeignExceptionsBecomeEngineErrors)
{
    struct tRow
    {
        // A plain function pointer is enough because the lambdas in the rows capture nothing.
        void (*Raise)();
        const char* Message; // null: passes unchanged
    };
    // The wide rows are separate cases: char16_t and wchar_t are distinct types in C++, so a
    // handler for one does not catch text of the other.
    const tRow rows[] = {
            {[] { throw std::runtime_error("standard"); }, "standard"},
            {[] { throw u"wide text"; }, "wide text"},
            {[] { throw L"wchar text"; }, "wchar text"},
            {[] { throw "narrow text"; }, "narrow text"},
            {[] { throw eZELError(u"engine"); }, "engine"},
            {[] { throw eZELSilent(); }, nullptr},
            {[] { throw 5; }, nullptr},
    };
    for (const tRow& row : rows) {
        try {
            // The conversion takes no argument and works on the exception being handled, so it has
            // to be called from inside a catch block. The outer try then sees what comes out of
            // it.
            try {
                row.Raise();
            } catch (...) {
                MOXConvertToEngineError();
            }
        } catch (const eZELError& e) {
            // Must precede the comparison: a null Message marks a row that should have passed
            // through unchanged, so arriving here as an engine error is already a failure.
            ASSERT_NE(row.Message, nullptr);
            EXPECT_EQ(U8(e.GetMessage()), row.Message);
        } catch (...) {
            // Reached by what is not an engine error, here eZELSilent and the thrown 5.
            EXPECT_EQ(row.Message, nullptr);
        }
    }
}

// ----- expressions and the console

TEST_F(tScriptManager, ExpressionDetachesTheConsoleAndRestoresItWhenItRaises)
{
    // Debug mode writes every script error to the console.
    SetOption(u"-debug", u"yes");
    // The option is set first and the restart picks it up; the ASSERT below confirms this, since
    // without debug mode the checks on the log would mean nothing.
    MOXRestartScriptEngine();
    ASSERT_TRUE(ZELEngineConfig.Debug);
    // Remembered so that the next check can prove that the same console is attached again after
    // the exception, not merely some console.
    iZELConsoleOutput* console = MOXGetScriptEngine()->GetConsoleOutput();

    EXPECT_THROW(MOXExecuteExpression(u"null.x"), eZELScriptError);
    EXPECT_EQ(MOXGetScriptEngine()->GetConsoleOutput(), console);
    EXPECT_FALSE(Log.HasPrefix("null"));
    // Counted after the expression has failed, so any growth seen below comes from the script run.
    const size_t before = Log.Lines.size();

    // A script keeps the console: the error line reaches the log.
    EXPECT_THROW(MOXExecuteScript(u"null.x;"), eZELScriptError);
    EXPECT_GT(Log.Lines.size(), before);
}

} // namespace
