// The short ways of calls and member accesses must never outlive what made
// them right: each case runs one call site or access more than once while
// the script changes what it reaches, and must see every change. Then the
// depth of script calls: they run without native recursion, and callbacks
// from native code move to stacks of their own when their stack's budget is
// used, so a deep recursion fits the 1 MB stack of a Windows program's main
// thread, and the depth limit, counted in script frames, still ends an
// endless one with the engine's error.

#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELNativeClass.h"
#include "script/vm/ZELExecutor.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace ZEL;
using namespace ZELTest;

namespace {

// The lines print(...) wrote.
std::vector<std::u16string>* gPrinted = nullptr;

zel_int Print(tZELVariant*, zel_int numparams, tZELVariant** params, iZELDispatch2*)
{
    std::u16string line;
    for (zel_int i = 0; i < numparams; ++i) {
        if (i > 0) line += u' ';
        const tZELString text(*params[i]);
        line += text.IsEmpty() ? u"" : text.c_str();
    }
    gPrinted->push_back(line);
    return ZEL_R_OK;
}

// A script object of a class of its own: its CallMember answers "ask" itself
// and counts every call it is asked, so a call that went around it shows.
class tAskedObject : public tZELCustomObject
{
public:
    zel_int CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       tZELVariant* result, zel_int numparams, tZELVariant** params,
                       iZELDispatch2* objthis) override
    {
        ++Asked;
        if (name && std::u16string_view(name) == u"ask") {
            if (result) *result = tZELString(u"asked ") + tZELString(Asked);
            return ZEL_R_OK;
        }
        return tZELCustomObject::CallMember(flags, name, hint, result, numparams, params, objthis);
    }
    zel_int Asked = 0;
};

struct tCallPathCase
{
    const char* Name;
    const char16_t* Script;
    std::vector<std::u16string> Printed;
};

const tCallPathCase kCases[] = {
        {"MethodReplacedBetweenTwoCalls",
         u"class C { function m() { return 1; } }\n"
         u"var c = new C();\n"
         u"function site(o) { return o.m(); }\n"
         u"var a = site(c);\n"
         u"c.m = function() { return 2; } incontextof c;\n"
         u"print(a, site(c));",
         {u"1 2"}},
        {"MethodDeleted",
         u"class C { function m() { return 1; } }\n"
         u"var c = new C();\n"
         u"function site(o) { return o.m(); }\n"
         u"print(site(c));\n"
         u"delete c.m;\n"
         u"try { site(c); } catch (e) { print(\"gone\"); }",
         {u"1", u"gone"}},
        {"GlobalShadowedByAnInstanceMember",
         u"function f() { return \"global\"; }\n"
         u"class K { function g() { return f(); } }\n"
         u"var k = new K();\n"
         u"var first = k.g();\n"
         u"k.f = function() { return \"member\"; };\n"
         u"print(first, k.g());",
         {u"global member"}},
        {"ObjectInvalidated",
         u"class C { function m() { return 1; } }\n"
         u"var c = new C();\n"
         u"function site(o) { return o.m(); }\n"
         u"print(site(c));\n"
         u"invalidate c;\n"
         u"try { site(c); } catch (e) { print(\"invalid\"); }",
         {u"1", u"invalid"}},
        {"ProxyFallsBackToAGlobalLaterDefinedOnThis",
         u"function h() { return \"global\"; }\n"
         u"class K { function g() { return h(); } }\n"
         u"var k = new K();\n"
         u"var first = k.g();\n"
         u"k.h = function() { return \"this\"; } incontextof k;\n"
         u"var second = k.g();\n"
         u"delete k.h;\n"
         u"print(first, second, k.g());",
         {u"global this global"}},
        {"GlobalDefinedAfterAMiss",
         u"class K { function g() { return late(); } }\n"
         u"var k = new K();\n"
         u"try { k.g(); } catch (e) { print(\"missing\"); }\n"
         u"var late = function() { return \"found\"; };\n"
         u"print(k.g());",
         {u"missing", u"found"}},
        {"SuperClassMemberOverriddenAfterTheFirstCall",
         u"class A { function m() { return \"A\"; } }\n"
         u"class B extends A { function n() { return super.m(); } }\n"
         u"var b = new B();\n"
         u"var first = b.n();\n"
         u"var viaClass = B.m();\n"
         u"A.m = function() { return \"A2\"; };\n"
         u"print(first, viaClass, b.n(), B.m());",
         {u"A A A2 A2"}},
        {"OneSiteManyThisObjects",
         u"class P { var name; function P(n) { name = n; } function who() { return name; } }\n"
         u"class Q { function who() { return \"q\"; } }\n"
         u"function site(o) { return o.who(); }\n"
         u"var line = \"\";\n"
         u"var all = [new P(\"a\"), new Q(), new P(\"b\"), global];\n"
         u"function who() { return \"g\"; }\n"
         u"for (var i = 0; i < all.count; i++) line += site(all[i]);\n"
         u"print(line);",
         {u"aqbg"}},
        {"EvalRedefinesAFunction",
         u"function f() { return 1; }\n"
         u"function site() { return f(); }\n"
         u"var a = site();\n"
         u"(\"function f() { return 2; }\")!;\n"
         u"print(a, site());",
         {u"1 2"}},
        {"PropertyReplacedByAPlainValue",
         u"class C { var v = 1; property p { getter { return v; } setter (x) { v = x; } } }\n"
         u"var c = new C();\n"
         u"function read(o) { return o.p; }\n"
         u"function write(o, x) { o.p = x; }\n"
         u"write(c, 5);\n"
         u"var a = read(c);\n"
         u"delete c.p;\n"
         u"write(c, 7);\n"
         u"print(a, read(c), c.v);",
         {u"5 7 5"}},
        {"ASetterAndAGetterSeeTheirThis",
         u"class C { var v = 0; property p { getter { return v; } setter (x) { v = x * 2; } } }\n"
         u"var c = new C(), d = new C();\n"
         u"c.p = 1;\n"
         u"d.p = 10;\n"
         u"print(c.p, d.p);",
         {u"2 20"}},
        {"NativeObjectIsAskedEveryTime",
         u"function site(o) { return o.ask(); }\n"
         u"print(site(asked), site(asked));\n"
         u"asked.f = function() { return \"script\"; };\n"
         u"print(asked.f());",
         {u"asked 1 asked 2", u"script"}},
};

// Cases print as their names.
void PrintTo(const tCallPathCase& c, std::ostream* out)
{
    *out << c.Name;
}

class tCallPathTest : public tZELEngineTest, public ::testing::WithParamInterface<tCallPathCase>
{
protected:
    void SetUp() override
    {
        tZELEngineTest::SetUp();
        gPrinted = &Printed;
        Define(u"print", ZELCreateNativeClassMethod(Print));
        Asked = new tAskedObject;
        Define(u"asked", Asked);
    }
    void TearDown() override
    {
        gPrinted = nullptr;
        tZELEngineTest::TearDown();
    }

    void Define(const zel_char* name, iZELDispatch2* object)
    {
        const tZELVariant value(object, nullptr);
        object->Release();
        iZELDispatch2* global = Engine->GetGlobalNoAddRef();
        ASSERT_EQ(global->SetMember(ZEL_F_CREATE, name, nullptr, &value, global), ZEL_R_OK);
    }

    std::vector<std::u16string> Printed;
    tAskedObject* Asked = nullptr;
};

TEST_P(tCallPathTest, SeesEveryChange)
{
    const tCallPathCase& c = GetParam();
    try {
        Engine->ExecuteScript(c.Script);
    } catch (const eZEL& e) {
        ADD_FAILURE() << "error: " << ToUTF8(Units(e.GetMessage()));
    }
    EXPECT_EQ(Printed, c.Printed);
    EXPECT_EQ(ZELGetScriptCallDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, tCallPathTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<tCallPathCase>& info) {
                             return std::string(info.param.Name);
                         });

// ----- depth ----------------------------------------------------------------------------

using tCallDepthTest = tZELEngineTest;

// The depth a recursion reached, or the message that ended it: the script
// defines down(n), which recurses n levels and answers the depth it reached;
// run on a thread with the main thread's stack of a Windows program.
std::u16string RecurseBy(tZEL* engine, const zel_char* script, int depth)
{
    std::u16string outcome;
    RunOnStack(kWindowsMainStack, [&] {
        try {
            engine->ExecuteScript(script);
            tZELVariant result;
            engine->ExecuteExpression(tZELString(u"down(") + tZELString(depth) + u")", &result);
            outcome = Units(tZELString(result));
        } catch (const eZEL& e) {
            outcome = Units(e.GetMessage());
        }
    });
    return outcome;
}

std::u16string Recurse(tZEL* engine, int depth)
{
    return RecurseBy(engine, u"function down(n) { return n == 0 ? 0 : down(n - 1) + 1; }", depth);
}

// The same through constructors: each level makes its child with new.
std::u16string RecurseThroughConstructors(tZEL* engine, int depth)
{
    return RecurseBy(engine,
                     u"class Node {\n"
                     u"  var depth = 0;\n"
                     u"  function Node(n) {\n"
                     u"    if (n > 0) { var child = new global.Node(n - 1); depth = child.depth + "
                     u"1; }\n"
                     u"  }\n"
                     u"}\n"
                     u"function down(n) { var node = new Node(n); return node.depth; }",
                     depth);
}

// Recursions with a native frame at every level: each level's callback,
// called by native code, starts the next level's native call.
struct tNativeRecursion
{
    const char* Name;
    const char16_t* Script;
};

const tNativeRecursion kNativeRecursions[] = {
        {"SortComparator",
         u"var left, reached;\n"
         u"function cmp(a, b) { if (left > 0) { --left; [2, 1].sort(cmp); ++reached; } "
         u"return a - b; }\n"
         u"function down(n) { left = n; reached = 0; [2, 1].sort(cmp); return reached; }"},
        {"StableSortComparator",
         u"var left, reached;\n"
         u"function cmp(a, b) { if (left > 0) { --left; [2, 1].sort(cmp, true); ++reached; } "
         u"return a - b; }\n"
         u"function down(n) { left = n; reached = 0; [2, 1].sort(cmp, true); return reached; }"},
        {"ReplaceCallback",
         u"var left, reached;\n"
         u"function cb(m) { if (left > 0) { --left; (new RegExp(\"x\")).replace(\"x\", cb); "
         u"++reached; } return \"\"; }\n"
         u"function down(n) { left = n; reached = 0; (new RegExp(\"x\")).replace(\"x\", cb); "
         u"return reached; }"},
};

class tNativeRecursionTest : public tZELEngineTest,
                             public ::testing::WithParamInterface<tNativeRecursion>
{};

TEST_P(tNativeRecursionTest, RunsDeepToItsEnd)
{
    EXPECT_EQ(RecurseBy(Engine, GetParam().Script, 1900), u"1900");
    EXPECT_EQ(ZELGetScriptCallDepth(), 0);
}

TEST_P(tNativeRecursionTest, EndsInTheDepthErrorWhenEndless)
{
    EXPECT_EQ(RecurseBy(Engine, GetParam().Script, 5000), ZELCallDepthExceededText);
    EXPECT_EQ(ZELGetScriptCallDepth(), 0);
    // And the engine goes on.
    EXPECT_EQ(RecurseBy(Engine, GetParam().Script, 10), u"10");
}

// A try body runs in a loop of its own: each level nests one.
TEST_F(tCallDepthTest, ARecursionThroughTryBodiesRunsDeepAndEndsInTheDepthError)
{
    const zel_char* script = u"function down(n) { if (n == 0) return 0; "
                             u"try { return down(n - 1) + 1; } catch (e) { throw e; } }";
    EXPECT_EQ(RecurseBy(Engine, script, 1900), u"1900");
    EXPECT_NE(RecurseBy(Engine, script, 5000).find(ZELCallDepthExceededText), std::u16string::npos);
    EXPECT_EQ(ZELGetScriptCallDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Through, tNativeRecursionTest, ::testing::ValuesIn(kNativeRecursions),
                         [](const ::testing::TestParamInfo<tNativeRecursion>& info) {
                             return std::string(info.param.Name);
                         });

TEST_F(tCallDepthTest, ADeepRecursionRunsToItsEnd)
{
    ASSERT_GT(ZELMaxScriptCallDepth, 1900);
    EXPECT_EQ(Recurse(Engine, 1900), u"1900");
    EXPECT_EQ(ZELGetScriptCallDepth(), 0);
}

TEST_F(tCallDepthTest, ADeepRecursionThroughConstructorsRunsToItsEnd)
{
    EXPECT_EQ(RecurseThroughConstructors(Engine, 1900), u"1900");
    EXPECT_EQ(ZELGetScriptCallDepth(), 0);
}

TEST_F(tCallDepthTest, AnEndlessRecursionThroughConstructorsEndsInTheDepthError)
{
    EXPECT_EQ(RecurseThroughConstructors(Engine, 5000), ZELCallDepthExceededText);
    EXPECT_EQ(ZELGetScriptCallDepth(), 0);
    EXPECT_EQ(RecurseThroughConstructors(Engine, 10), u"10");
}

TEST_F(tCallDepthTest, AnEndlessRecursionEndsInTheDepthError)
{
    EXPECT_EQ(Recurse(Engine, 5000), ZELCallDepthExceededText);
    EXPECT_EQ(ZELGetScriptCallDepth(), 0);
    // And the engine goes on.
    EXPECT_EQ(Recurse(Engine, 10), u"10");
}

} // namespace
