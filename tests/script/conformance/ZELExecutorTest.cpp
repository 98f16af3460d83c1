// What the corpus cannot show: failures that are no script errors pass
// through runs and try blocks unchanged, code keeps running safely after the
// engine's shut-down, an unknown opcode is an error, every run gives its
// frame and its depth back whichever way it ends, and no endless script
// escapes the embedder's run check.

#include "script/vm/ZELExecutor.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELNativeClass.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/vm/ZELStackTracer.h"
#include "script/vm/ZELVariantArrayStack.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"
#include "tests/script/compiler/ZELTestAssembler.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace ZEL;
using namespace ZELTest;

namespace {

using tExecutorTest = tZELEngineTest;

struct tForeignFailure
{
    int Code;
};

zel_int ThrowForeign(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    throw tForeignFailure{7};
}

void Define(tZEL* engine, const zel_char* name, iZELDispatch2* object)
{
    const tZELVariant value(object, nullptr);
    object->Release();
    iZELDispatch2* global = engine->GetGlobalNoAddRef();
    ASSERT_EQ(global->SetMember(ZEL_F_CREATE, name, nullptr, &value, global), ZEL_R_OK);
}

TEST_F(tExecutorTest, AForeignFailurePassesTryBlocksAndRunsUnchanged)
{
    Define(Engine, u"foreign", ZELCreateNativeClassMethod(ThrowForeign));
    ZELVariantArrayStackAddRef();
    const zel_int used = ZELGetVariantArrayStack()->GetCurrentUsed();
    try {
        Engine->ExecuteScript(u"function f() { try { foreign(); } catch (e) { return 1; } }\n"
                              u"try { f(); } catch (e) { }");
        ADD_FAILURE() << "the failure was swallowed";
    } catch (const tForeignFailure& failure) {
        EXPECT_EQ(failure.Code, 7);
    }
    EXPECT_EQ(ZELGetScriptCallDepth(), 0);
    EXPECT_EQ(ZELGetVariantArrayStack()->GetCurrentUsed(), used);
    ZELVariantArrayStackRelease();
    // Not converted, so no dump was written.
    EXPECT_TRUE(Console.Lines.empty());
}

TEST_F(tExecutorTest, FunctionsRunAfterTheShutDownFailWithoutTouchingTheGlobalObject)
{
    tZELVariant functions;
    Engine->ExecuteExpression(u"[function { return global; }, function(o) { return o; },"
                              u" function { return somewhere; }]",
                              &functions);
    Engine->Shutdown();
    iZELDispatch2* array = functions.AsObjectNoAddRef();
    for (zel_int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        tZELVariant function;
        ASSERT_EQ(array->GetMemberByIndex(0, i, &function, array), ZEL_R_OK);
        tZELVariant object(tObjectRef(new tZELCustomObject()).Value());
        tZELVariant* args[] = {&object};
        tZELVariant result;
        const zel_int hr = [&] {
            try {
                return function.AsObjectNoAddRef()->CallMember(0, nullptr, nullptr, &result, 1,
                                                               args, nullptr);
            } catch (const eZELScriptError&) {
                return ZEL_R_NATIVE_CLASS_CRASH;
            }
        }();
        // An argument still comes back; the global object is gone.
        if (i == 1)
            EXPECT_EQ(hr, ZEL_R_OK);
        else
            EXPECT_EQ(hr, ZEL_R_NATIVE_CLASS_CRASH);
    }
}

// The loop dispatches without testing opcodes: code holding one outside the
// table raises the error as it starts, at the top level and on the direct
// call path the loop takes itself.
TEST_F(tExecutorTest, AnUnknownOpcodeIsAnError)
{
    struct tCase
    {
        const char16_t* Text;
        const char* Program;
        const char16_t* Trace;
    };
    const tCase cases[] = {
            {u"x", "context top global\n@1 nop\nword 200\nend\n",
             u"t(1)[(top level script) global]"},
            {u"x\ny",
             "context top global\n"
             "context function f\n@2 nop\nword 200\nend\n"
             "bind\n@1 calld %0, %-2.*=\"f\"()\nend\n",
             u"t(2)[(function) f] <-- t(1)[(top level script) global]"},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.Program);
        tZELScriptBlock* block = new tZELScriptBlock(Engine);
        block->SetName(u"t", 0);
        block->LoadText(c.Text);
        {
            tZELTestAssembler assembler(block);
            assembler.Assemble(c.Program);
        }
        try {
            block->ExecuteTopLevel(nullptr, nullptr);
            ADD_FAILURE() << "no error";
        } catch (const eZELScriptError& e) {
            EXPECT_EQ(Units(e.GetMessage()), std::u16string(ZELInvalidOpecode));
            EXPECT_EQ(Units(e.GetTrace()), c.Trace);
        }
        block->ReleaseContexts();
        block->Release();
    }
}

zel_int RefuseArguments(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_BAD_PARAM_COUNT;
}

TEST_F(tExecutorTest, AConstructorThatFailsMakesNoInstance)
{
    Engine->ExecuteScript(u"class Refusing { var made = 1; }");
    const tZELVariant cls = GetValue(Engine->GetGlobalNoAddRef(), u"Refusing");
    iZELDispatch2* constructor = ZELCreateNativeClassMethod(RefuseArguments);
    SetValue(cls.AsObjectNoAddRef(), u"Refusing", tZELVariant(constructor, nullptr), ZEL_F_CREATE);
    constructor->Release();
    iZELDispatch2* instance = nullptr;
    EXPECT_EQ(cls.AsObjectNoAddRef()->NewInstance(0, nullptr, nullptr, &instance, 0, nullptr,
                                                  nullptr),
              ZEL_R_BAD_PARAM_COUNT);
    EXPECT_EQ(instance, nullptr);
}

TEST_F(tExecutorTest, WritesToAClassReachItsSuperClassUnlessTheyCreateOnTheClass)
{
    Engine->ExecuteScript(u"class A { function m() {} } class B extends A { function B() {} }");
    iZELDispatch2* global = Engine->GetGlobalNoAddRef();
    const tZELVariant a = GetValue(global, u"A");
    const tZELVariant b = GetValue(global, u"B");
    iZELDispatch2* classA = a.AsObjectNoAddRef();
    iZELDispatch2* classB = b.AsObjectNoAddRef();
    const tZELVariant five(zel_int64(5));
    const tZELVariant six(zel_int64(6));

    // A member only the super class has is changed there.
    EXPECT_EQ(classB->SetMember(ZEL_F_CREATE, u"m", nullptr, &five, classB), ZEL_R_OK);
    EXPECT_EQ(GetValue(classA, u"m").AsInteger(), 5);
    tZELVariant own;
    EXPECT_EQ(classB->GetMember(ZEL_F_IGNORE_PROPERTY, u"m", nullptr, &own, classB), ZEL_R_OK);
    EXPECT_EQ(own.AsInteger(), 5) << "read through the super class";

    // A name nobody has: created on the class only with the create flag.
    EXPECT_EQ(classB->SetMember(0, u"fresh", nullptr, &five, classB), ZEL_R_MEMBER_NOT_FOUND);
    EXPECT_EQ(classB->SetMember(ZEL_F_CREATE, u"fresh", nullptr, &five, classB), ZEL_R_OK);
    tZELVariant value;
    EXPECT_EQ(classA->GetMember(0, u"fresh", nullptr, &value, classA), ZEL_R_MEMBER_NOT_FOUND);

    // Creating while ignoring properties writes the class itself.
    EXPECT_EQ(classB->SetMember(ZEL_F_CREATE | ZEL_F_IGNORE_PROPERTY, u"m", nullptr, &six, classB),
              ZEL_R_OK);
    EXPECT_EQ(GetValue(classB, u"m").AsInteger(), 6);
    EXPECT_EQ(GetValue(classA, u"m").AsInteger(), 5);
}

// A native function that reads the script call trace while it is called.
tZELString LastTrace;

zel_int ReadTrace(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    LastTrace = ZELStackTracerGetTrace(0);
    return ZEL_R_OK;
}

TEST(tExecutorDebugTest, RunsAndTryBodiesAreOnTheStackTracerWhileTheyRun)
{
    const tZELEngineConfig saved = ZELEngineConfig;
    ZELEngineConfig.Debug = true;
    ZELEngineConfig.WarnDeletingObject = true;
    tTestConsole console;
    tZEL* engine = new tZEL;
    engine->SetConsoleOutput(&console);
    Define(engine, u"trace", ZELCreateNativeClassMethod(ReadTrace));
    const tZELString name(u"traced");
    engine->ExecuteScript(u"function inner() {\n"
                          u"  try { trace(); } catch (e) { }\n"
                          u"}\n"
                          u"function outer() { inner(); }\n"
                          u"outer();\n"
                          u"try { outer().nothing; } catch (e) { }\n",
                          nullptr, nullptr, &name);
    EXPECT_EQ(Units(LastTrace), u"traced(2)[(function) inner] <-- traced(4)[(function) outer] <-- "
                                u"traced(6)[(top level script) global]");
    EXPECT_EQ(ZELStackTracerGetDepth(), 0);
    // The converted failure was reported once, with its dump.
    zel_int dumps = 0;
    for (const std::u16string& line : console.Lines)
        dumps += line.starts_with(u"==== An exception occured at ");
    EXPECT_EQ(dumps, 1);
    engine->Shutdown();
    engine->Release();
    LastTrace = tZELString();
    ZELEngineConfig = saved;
}

// Endless scripts meet the embedder's run check: every way round a loop and
// every call passes it, so a check that raises an error ends them all.
struct tEndlessScript
{
    const char* Name;
    const char16_t* Text;
};

const tEndlessScript kEndlessScripts[] = {
        {"for_without_clauses", u"for (;;) ;"},
        {"while_true", u"var i = 0; while (true) i++;"},
        {"do_while", u"do ; while (1);"},
        {"continue_only", u"for (;;) continue;"},
        {"recursion", u"function f() { f(); } f();"},
        {"recursion_in_a_try", u"function f() { try { f(); } catch (e) { f(); } } f();"},
        {"a_try_whose_empty_catch_leads_back", u"for (;;) { try { nothing; } catch () {} }"},
        {"a_try_whose_catch_leads_back", u"for (;;) { try { throw 1; } catch (e) {} }"},
        {"a_loop_in_the_catch", u"try { nothing; } catch (e) { for (;;) ; }"},
};

void PrintTo(const tEndlessScript& script, std::ostream* os)
{
    *os << script.Name;
}

class tRunCheckTest : public tZELEngineTest, public ::testing::WithParamInterface<tEndlessScript>
{};

zel_int gChecksLeft = 0;

void CountCheck()
{
    if (--gChecksLeft < 0) ZELThrowError(u"enough");
}

TEST_P(tRunCheckTest, TheRunCheckEndsIt)
{
    gChecksLeft = 100;
    ZELRunCheckHook = CountCheck;
    bool ended = false;
    try {
        Engine->ExecuteScript(GetParam().Text);
    } catch (const eZEL& e) {
        ended = true;
    }
    ZELRunCheckHook = nullptr;
    EXPECT_TRUE(ended);
    EXPECT_LT(gChecksLeft, 0);
    EXPECT_EQ(ZELGetScriptCallDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Loops, tRunCheckTest, ::testing::ValuesIn(kEndlessScripts),
                         [](const auto& info) { return std::string(info.param.Name); });

// The combined instructions (a comparison and its jump, after a constant or
// not; a copy, a constant and their sum or difference; the result and the
// return) answer as their instructions do: on integers in one step, and the
// general way from the part whose operands are of another kind on.
struct tCombinedCase
{
    const char* Name;
    // The body of a function t, run by t().
    const char16_t* Text;
    const char16_t* Expected;
};

// A global function for the recursions.
constexpr const char16_t* kFib = u"function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }";

const tCombinedCase kCombinedCases[] = {
        {"integer_comparisons",
         u"var a = 3, b = 5, r = \"\"; if (a < 5) r += \"lt\"; if (a > 5) r += \"gt\";"
         u" if (a == 3) r += \"eq\"; if (a === 3) r += \"deq\"; if (a != 4) r += \"ne\";"
         u" if (a < b) r += \"LT\"; if (b > a) r += \"GT\"; return r;",
         u"lteqdeqneLTGT"},
        {"real_comparisons",
         u"var a = 2.5, r = \"\"; if (a < 3) r += \"lt\"; if (a > 2) r += \"gt\";"
         u" if (a == 2) r += \"eq\"; return r;",
         u"ltgt"},
        {"string_comparisons",
         u"var a = \"b\", r = \"\"; if (a < \"c\") r += \"lt\"; if (a == \"b\") r += \"eq\";"
         u" if (a === 1) r += \"deq\"; return r;",
         u"lteq"},
        {"an_integer_and_a_real", u"var a = 3.0, r = \"\"; if (a == 3) r += \"eq\"; return r;",
         u"eq"},
        {"steps_of_integers", u"var n = 7; return (n - 1) + \",\" + (n + 1);", u"6,8"},
        {"steps_of_reals", u"var n = 2.5; return (n - 1) + \",\" + (n + 1);", u"1.5,3.5"},
        {"steps_of_strings", u"var n = \"7\"; return (n + 1) + \",\" + (n - 1);", u"71,6"},
        {"steps_wrap", u"var n = 0x7fffffffffffffff; return n + 1 < 0 ? \"wrapped\" : \"not\";",
         u"wrapped"},
        {"a_loop_to_a_constant", u"var s = 0; for (var i = 0; i < 10; i++) s += i; return s;",
         u"45"},
        {"recursion", u"return fib(15);", u"610"},
        {"recursion_on_reals", u"return fib(10.5);", u"99.5"},
        {"results_of_every_kind",
         u"function f(v) { return v; } return f(1) + \",\" + f(1.5) + \",\" + f(\"s\") + \",\""
         u" + typeof f(void) + \",\" + typeof f([]);",
         u"1,1.5,s,void,Object"},
        // The combined words are made as a function first runs, whichever way
        // that run starts: from native code or from the loop; later runs,
        // nested or not, run the same words.
        {"first_run_from_native_code",
         u"function c(x, y) { return x < y; } var a = [3, 1, 2]; a.sort(c);"
         u" return a.join(\",\") + \",\" + c(1, 2);",
         u"1,2,3,1"},
        {"runs_nested_through_native_code",
         u"function g(x, y) { if (global.left > 0) { --global.left; var b = [2, 1]; b.sort(g); }"
         u" return x < y; } global.left = 2; global.g = g; var a = [3, 1, 2]; a.sort(g);"
         u" return a.join(\",\") + \",\" + global.left;",
         u"1,2,3,0"},
};

void PrintTo(const tCombinedCase& c, std::ostream* os)
{
    *os << c.Name;
}

class tCombinedTest : public tZELEngineTest, public ::testing::WithParamInterface<tCombinedCase>
{};

TEST_P(tCombinedTest, AnswersAsItsInstructions)
{
    tZELVariant result;
    try {
        Engine->ExecuteScript(tZELString(kFib) + u"function t() {" + GetParam().Text + u"}");
        Engine->ExecuteExpression(u"t()", &result);
    } catch (const eZEL& e) {
        ADD_FAILURE() << ToUTF8(Units(e.GetMessage()));
    }
    EXPECT_EQ(Units(tZELString(result)), std::u16string(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, tCombinedTest, ::testing::ValuesIn(kCombinedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
