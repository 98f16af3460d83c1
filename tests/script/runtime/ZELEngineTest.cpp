// The engine object: what construction puts in place, the console helpers and
// the dump, shut-down and destruction, and the engine's process-wide services
// (debugger break, floating-point masking, text-stream hooks, the script
// Exception object).

#include "script/runtime/ZELEngine.h"
#include "script/compiler/ZELCompilation.h"
#include "script/runtime/ZELDebugger.h"
#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELFPU.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/runtime/ZELTextStream.h"
#include "script/runtime/ZELVersion.h"
#include "tests/common/MoxTestData.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <cctype>
#include <cfenv>
#include <cmath>
#include <string>

using namespace ZEL;
using namespace ZELTest;

namespace {

// An engine with stand-in built-in classes.
class tEngineTest : public tZELEngineTest
{
protected:
    tBuiltinClassStandIns StandIns;
};

bool HasMember(iZELDispatch2* object, const zel_char* name)
{
    tZELVariant value;
    // Error codes are negative, so any other code counts as present, even if the member's value is
    // empty.
    return object->GetMember(0, name, nullptr, &value, object) >= 0;
}

// The console lines joined by LF, the build date and the addresses masked.
std::string Transcript(const tTestConsole& console)
{
    std::string text;
    for (const std::u16string& line : console.Lines) {
        std::string utf8 = ToUTF8(line);
        // Everything from the first " (" of the version line is replaced, since the build date
        // changes with each build.
        if (utf8.starts_with("ZEL version ")) utf8 = utf8.substr(0, utf8.find(" (")) + " (<date>)";
        // The search resumes just after the "0x" it found, so the marker is not matched again.
        // "0x1f3c" becomes "0x<address>".
        for (size_t at = utf8.find("0x"); at != std::string::npos; at = utf8.find("0x", at + 2)) {
            size_t end = at + 2;
            // The cast is needed because isxdigit is undefined for negative values, which bytes of
            // non-ASCII UTF-8 text have where char is signed.
            while (end < utf8.size() && std::isxdigit(static_cast<unsigned char>(utf8[end])))
                ++end;
            utf8.replace(at + 2, end - at - 2, "<address>");
        }
        text += utf8 + "\n";
    }
    return text;
}

// RandomGenerator must be reachable through Math only. The exact count of 6 catches a helper class
// left behind in the global object.
TEST_F(tEngineTest, GlobalObjectHoldsTheBuiltInClasses)
{
    iZELDispatch2* global = Engine->GetGlobalNoAddRef();
    for (const zel_char* name :
         {u"Array", u"Dictionary", u"Date", u"Math", u"Exception", u"RegExp"})
        EXPECT_TRUE(HasMember(global, name)) << ToUTF8(name);
    EXPECT_FALSE(HasMember(global, u"RandomGenerator"));
    const tZELVariant math = GetValue(global, u"Math");
    EXPECT_TRUE(HasMember(math.AsObjectNoAddRef(), u"RandomGenerator"));
    EXPECT_EQ(MemberCount(global), 6);
}

TEST_F(tZELObjectTest, EngineWithoutBuiltInClassesHasAnEmptyGlobalObject)
{
    // The factories are shared by the whole process. They are removed before the engine is
    // constructed, because construction uses them, and put back at the end; otherwise later tests
    // would get engines without classes.
    tZELBuiltinClassFactory saved[ZELBuiltinClassCount];
    for (zel_int i = 0; i < ZELBuiltinClassCount; ++i)
        saved[i] = ZELSetBuiltinClassFactory(static_cast<tZELBuiltinClassIndex>(i), nullptr);
    tZEL* engine = new tZEL;
    EXPECT_EQ(MemberCount(engine->GetGlobalNoAddRef()), 0);
    engine->Shutdown();
    engine->Release();
    for (zel_int i = 0; i < ZELBuiltinClassCount; ++i)
        ZELSetBuiltinClassFactory(static_cast<tZELBuiltinClassIndex>(i), saved[i]);
}

// There is no expectation in the body: the fixture's check for objects still alive is the test.
// Release alone must clean up as well as Shutdown followed by Release.
TEST_F(tZELObjectTest, EngineReleasedWithoutShutdownLeavesNoObject)
{
    tBuiltinClassStandIns standIns;
    tZEL* engine = new tZEL;
    engine->Release();
}

// A name that was never set reads as 0 rather than raising an error. Setting a name again replaces
// its value, and negative values are kept.
TEST_F(tEngineTest, ConditionalCompilationValues)
{
    EXPECT_EQ(Engine->GetPPMapValue(u"version"), 0x0204001C);
    EXPECT_EQ(Engine->GetPPMapValue(u"never_set"), 0);
    Engine->SetPPMapValue(u"DEBUG", 3);
    Engine->SetPPMapValue(u"DEBUG", -7);
    EXPECT_EQ(Engine->GetPPMapValue(u"DEBUG"), -7);
}

// Centering pads on the left only, by half the spare width rounded down: width 10 leaves 5 spare
// columns and gives 2 spaces, width 6 leaves 1 and gives none. Text wider than the width is
// written whole. A separator repeated 0 times still writes an empty line.
TEST_F(tEngineTest, ConsoleHelpers)
{
    Engine->WriteCenteredToConsole(u"12345", 10);
    Engine->WriteCenteredToConsole(u"12345", 4);
    Engine->WriteCenteredToConsole(u"12345", 6);
    Engine->WriteSeparatorToConsole(u"-=", 3);
    Engine->WriteSeparatorToConsole(u"#", 0);
    Engine->WriteToConsole(u"plain");
    EXPECT_EQ(Console.Lines, (std::vector<std::u16string>{u"  12345", u"12345", u"12345", u"-=-=-=",
                                                          u"", u"plain"}));

    // Without a console, writing and dumping do nothing, so the six earlier lines remain the only
    // ones.
    Engine->SetConsoleOutput(nullptr);
    Engine->WriteToConsole(u"lost");
    Engine->Dump(20);
    EXPECT_EQ(Console.Lines.size(), 6u);
}

// The golden file holds the transcript with date and addresses masked, so a change to the dump's
// layout needs a matching change there.
TEST_F(tEngineTest, DumpWithoutScriptBlocks)
{
    Engine->Dump(40);
    EXPECT_EQ(Transcript(Console), MoxTestData("engine_dump_empty.golden"));
}

TEST_F(tEngineTest, DumpListsTheScriptBlocks)
{
    // One block has a name and a source text, the other has no name but a context made by hand, so
    // the dump shows both kinds.
    tZELScriptBlock* named = new tZELScriptBlock(Engine);
    named->SetName(u"startup.zel", 10);
    named->SetText(nullptr, u"// nothing but a comment", nullptr, false);
    tZELScriptBlock* unnamed = new tZELScriptBlock(Engine);
    {
        // The inner braces end the compilation before the dump looks at the block.
        tZELCompilation compilation(unnamed);
        compilation.PushContext(u"global", 0);
        compilation.PopContext();
    }
    Engine->Dump(40);
    EXPECT_EQ(Transcript(Console), MoxTestData("engine_dump_blocks.golden"));
    // The blocks must stay alive until the dump has run, so the test's references go last.
    named->Release();
    unnamed->Release();
}

// After Shutdown the global object is gone and scripts are ignored: the parse count stays the same
// and the "@set" has no effect. Conditional compilation values can still be read, and a second
// Shutdown is accepted.
TEST_F(tEngineTest, ShutdownEndsScriptsButKeepsTheEngineUsable)
{
    tZELScriptBlock* block = new tZELScriptBlock(Engine);
    Engine->Shutdown();
    EXPECT_EQ(Engine->GetGlobalNoAddRef(), nullptr);
    EXPECT_EQ(Engine->GetGlobal(), nullptr);
    const zel_int parses = tZELScriptBlock::GetParseCount();
    Engine->ExecuteScript(u"@set(after = 1)");
    Engine->ExecuteExpression(u";");
    EXPECT_EQ(tZELScriptBlock::GetParseCount(), parses);
    EXPECT_EQ(Engine->GetPPMapValue(u"after"), 0);
    Engine->Shutdown();
    // The block holds the engine: the host's release leaves it alive.
    Engine->Release();
    // The fixture's reference has been given back, so its pointer is cleared to keep it from being
    // used again. From here the block's reference keeps the engine alive.
    Engine = nullptr;
    EXPECT_EQ(block->GetOwner()->GetPPMapValue(u"version"), 0x0204001C);
    block->Release();
}

// A finalizer that runs while the global object is cleared may still call
// into the engine: the cache is gone and nothing runs.
TEST_F(tEngineTest, FinalizerDuringShutdownFindsNoScriptCache)
{
    // The native function captures nothing and reaches the engine and the flag through statics.
    // Statics keep their values between runs, so both are set anew here.
    static tZEL* engine;
    static bool finalized;
    engine = Engine;
    finalized = false;
    tObjectRef object(ZELCreateCustomObject());
    tObjectRef finalize(
            ZELCreateNativeClassMethod([](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) {
                finalized = true;
                engine->ExecuteScript(u"@set(late = 1)");
                return ZEL_R_OK;
            }));
    SetValue(object, u"finalize", finalize.Value());
    SetValue(Engine->GetGlobalNoAddRef(), u"holder", object.Value());
    // The global object must hold the last reference. If the test kept its own, clearing the
    // global object would not finalize this one during Shutdown.
    object.Reset();
    finalize.Reset();
    Engine->Shutdown();
    EXPECT_TRUE(finalized);
    // The finalizer did call ExecuteScript, yet the value was never set.
    EXPECT_EQ(Engine->GetPPMapValue(u"late"), 0);
}

// Setting the console also makes it the receiver of unhandled errors, and replacing it moves that
// role along.
TEST_F(tEngineTest, ConsoleReceivesErrorsNoCallerCanReceive)
{
    EXPECT_EQ(ZELGetUnhandledErrorOutput(), &Console);
    tTestConsole other;
    Engine->SetConsoleOutput(&other);
    EXPECT_EQ(ZELGetUnhandledErrorOutput(), &other);
    // The other console is a local that ends with this test, so the engine must not keep pointing
    // to it.
    Engine->SetConsoleOutput(&Console);
}

TEST(ZELEngineServices, UnhandledErrorOutputComesBackAfterTheEngine)
{
    // Created before the engine, so it is the output that has to come back once the engine is
    // gone.
    tUnhandledErrorCapture before;
    tTestConsole console;
    tZEL* engine = new tZEL;
    engine->SetConsoleOutput(&console);
    EXPECT_EQ(ZELGetUnhandledErrorOutput(), &console);
    engine->Shutdown();
    engine->Release();
    EXPECT_EQ(ZELGetUnhandledErrorOutput(), &before);
}

// Both kinds of error are thrown with debug mode off and on. The exceptions carry the same data
// either way; only the console lines depend on the mode.
TEST_F(tEngineTest, ThrowersReportOnTheConsoleOnlyInDebugMode)
{
    tZELScriptBlock* block = new tZELScriptBlock(Engine);
    block->SetName(u"errors.zel", 0);
    for (const bool debug : {false, true}) {
        // The configuration is shared by the whole process, so it is copied here and restored
        // before the lines are checked.
        const tZELEngineConfig saved = ZELEngineConfig;
        ZELEngineConfig.Debug = debug;
        Console.Lines.clear();
        try {
            ZELThrowScriptError(u"broken", block, 0);
        } catch (const eZELScriptError& e) {
            EXPECT_EQ(e.GetMessage(), u"broken");
            EXPECT_EQ(e.GetBlockNoAddRef(), block);
        }
        try {
            ZELThrowCompileError(u"bad", block, 0);
        } catch (const eZELCompileError& e) {
            EXPECT_EQ(e.GetPosition(), 0);
        }
        ZELEngineConfig = saved;
        if (debug) {
            EXPECT_EQ(Console.Lines, (std::vector<std::u16string>{u"broken at errors.zel(1)",
                                                                  u"bad at errors.zel(1)"}));
        } else {
            EXPECT_TRUE(Console.Lines.empty());
        }
    }
    block->Release();
}

TEST_F(tEngineTest, DebuggerStatementWithoutDebuggerGoesOn)
{
    // With a debugger attached the break would really stop the test run.
    if (ZELIsNativeDebuggerAttached()) GTEST_SKIP() << "a debugger is attached";
    ZELNativeDebuggerBreak(Engine);
    ASSERT_EQ(Console.Lines.size(), 1u);
    EXPECT_NE(Console.Lines[0].find(u"debugger"), std::u16string::npos);
    // A null engine has no console to write to; the call returns and adds no line.
    ZELNativeDebuggerBreak(nullptr);
    EXPECT_EQ(Console.Lines.size(), 1u);
}

TEST_F(tEngineTest, ExceptionObjectFromTheGlobalClass)
{
    tZELVariant result;
    const tZELVariant message(u"it failed"), trace(u"here <-- there");
    ZELCreateExceptionObject(Engine, &result, &message, &trace);
    ASSERT_EQ(result.Type(), vtObject);
    // The object is its own "this", so methods called through the value act on the exception
    // itself.
    EXPECT_EQ(result.AsObjectNoAddRef(), result.AsObjectThisNoAddRef());
    EXPECT_EQ(tZELString(GetValue(result.AsObjectNoAddRef(), u"message")), u"it failed");
    EXPECT_EQ(tZELString(GetValue(result.AsObjectNoAddRef(), u"trace")), u"here <-- there");
    result.Clear();

    // No result wanted: "Exception" is not even read.
    SetValue(Engine->GetGlobalNoAddRef(), u"Exception", tZELVariant(zel_int64(5)));
    ZELCreateExceptionObject(Engine, nullptr, &message, nullptr);
    EXPECT_THROW(ZELCreateExceptionObject(Engine, &result, &message, nullptr), eZELVariantError);
    Engine->GetGlobalNoAddRef()->DeleteMember(0, u"Exception", nullptr, nullptr);
    try {
        ZELCreateExceptionObject(Engine, &result, &message, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const eZELError& e) {
        EXPECT_EQ(e.GetMessage(), ZELExceptionNotFound.GetText());
    }
}

// The first call sets the state that the second must bring back. In between, the rounding mode is
// changed and, with glibc, exceptions are switched on.
TEST(ZELEngineServices, MaskingRestoresTheWholeWord)
{
    ZELMaskFPUExceptions();
    const int rounding = std::fegetround();
    // Picks a mode that is sure to differ from the recorded one, so the later comparison cannot
    // pass by chance.
    std::fesetround(rounding == FE_UPWARD ? FE_DOWNWARD : FE_UPWARD);
#if defined(__GLIBC__)
    // If the second masking call missed these, the division by zero below would end the process
    // with a signal.
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
#endif
    ZELMaskFPUExceptions();
    EXPECT_EQ(std::fegetround(), rounding);
    // Volatile makes the division happen at run time instead of being folded by the compiler.
    const volatile zel_real zero = 0.0;
    EXPECT_TRUE(std::isinf(1.0 / zero));
}

struct tFakeReader : iZELTextReadStream
{
    // Ignores the requested size and gives the same four characters on each call.
    zel_uint Read(tZELString& target, zel_uint) override
    {
        target = u"text";
        return 4;
    }
    // Only notes the call, since the reader is a static object and there is nothing to free.
    void Destruct() override { Destructed = true; }
    bool Destructed = false;
};

TEST(ZELEngineServices, TextStreamHooks)
{
    // The hooks are shared by the whole process and are put back at the end of the test.
    const tZELTextReadStreamHook savedRead = ZELTextReadStreamHook;
    const tZELTextWriteStreamHook savedWrite = ZELTextWriteStreamHook;

    // Before the host sets them, opening raises an error instead of giving null.
    try {
        (void)ZELOpenTextReadStream(u"file.txt", u"");
        ADD_FAILURE() << "no error";
    } catch (const eZELError& e) {
        EXPECT_EQ(e.GetMessage(), ZELNotImplemented.GetText());
    }
    EXPECT_THROW((void)ZELOpenTextWriteStream(u"file.txt", u"z"), eZELError);

    // Static, so that the lambda below can use it without a capture.
    static tFakeReader reader;
    ZELTextReadStreamHook = [](const tZELString& name, const tZELString&) -> iZELTextReadStream* {
        return name == u"present" ? &reader : nullptr;
    };
    // The hook returns null for this name, and the opening function turns that into an error, so
    // callers need not test for null.
    EXPECT_THROW((void)ZELOpenTextReadStream(u"absent", u""), eZELError);
    iZELTextReadStream* stream = ZELOpenTextReadStream(u"present", u"");
    tZELString text;
    EXPECT_EQ(stream->Read(text, 0), 4u);
    stream->Destruct();
    EXPECT_TRUE(reader.Destructed);

    ZELTextReadStreamHook = savedRead;
    ZELTextWriteStreamHook = savedWrite;
}

} // namespace

// The last match of a regular expression is kept across scripts; shutting the
// engine down drops it with everything else (the test base finds any object
// still alive).
TEST_F(tZELEngineTest, ShutdownDropsTheLastRegExpMatch)
{
    const tZELVariant regexpClass = GetValue(Engine->GetGlobalNoAddRef(), u"RegExp");
    // The class must be an object before it can be used as one, so the test stops here if it is
    // not.
    ASSERT_EQ(regexpClass.Type(), vtObject);
    {
        // The braces drop the expression and the result before "last" is read, so the match must
        // have been kept by the class itself.
        tObjectRef re = NewObject(regexpClass.AsObjectNoAddRef(), {tZELVariant(u"b+")});
        tZELVariant matched;
        ASSERT_EQ(CallMethod(re, u"test", &matched, {tZELVariant(u"abbc")}), ZEL_R_OK);
        EXPECT_TRUE(static_cast<bool>(matched));
    }
    const tZELVariant last = GetValue(regexpClass.AsObjectNoAddRef(), u"last");
    EXPECT_EQ(last.Type(), vtObject);
}
