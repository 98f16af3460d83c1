// A failure travels from a throw or a failing instruction to its catch the
// same whichever way it goes: through the runs of one loop without a native
// exception, or across native frames (a sort comparator, a getter read by
// native code, a constructor) with one. Each case is checked for the values
// its catches print, the traces and the console lines, as the engine wrote
// them before the first way existed; with debugging the console also shows
// each error's line. Addresses in the exception dumps are masked.

#include "script/runtime/ZELEngineConfig.h"
#include "script/vm/ZELExecutor.h"
#include "tests/script/conformance/ZELScriptRunner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

using namespace ZEL;

namespace {

// One script and the console output expected from it in two runs, with debugging off and on. The
// two lists are written out in full instead of one being derived from the other, because debugging
// does more than add lines: it also changes the text and the wrapping of the register dumps. A
// change to what the engine writes therefore usually has to be entered in both lists.
struct tThrowCase
{
    // Ends up as the last part of the test's name, so it must be unique in the table and hold only
    // characters that GoogleTest accepts there: letters, digits and underscores. It is also what
    // PrintTo shows for the case.
    const char* Name;
    const char16_t* Script;
    // Output with debugging off, in the order written and with addresses masked. An engine error
    // brings its dump even when the script catches it, whereas a plain throw leaves only what the
    // catch prints. A trace runs from the innermost frame outwards, as in g <-- h <-- global. The
    // line "five " in FiveFramesDown keeps its blank at the end: print joins e.message and e.trace
    // with one, and the trace is empty there. Errors that escape the script end in the "error: "
    // and "trace: " lines that RunScriptText adds.
    std::vector<std::u16string> Lines;
    // Output with debugging on. Each throw adds a line with its place, also when the value was
    // thrown before: RethrowFromACatch has four, for inner, the rethrow, inner again and the
    // wrapping throw. A thrown string gives "script exception at case(1)", an Exception also shows
    // its message. Engine errors add their message with the place after the dump. In the dumps the
    // global object is labelled, which lengthens the entries and moves the line breaks: %0 shares
    // a line with %-1 in one list and starts a new one in the other.
    std::vector<std::u16string> DebugLines;
};

// NearTheDepthLimit rests on exact numbers. down(1990) needs 1991 nested calls, for n from 1990 to
// 0, and still reaches its throw. endless is refused while n is 1998, so 1999 calls of it, for n
// from 0 to 1998, stand on the top level script at that moment; a different limit changes the %-3
// and %1 values in the dump. The last down(10) shows that calls work again after the refusal. In
// GetterReachedFromNativeCode the getter of message throws while the M object is being thrown, yet
// the catch still receives the M.
const tThrowCase kThrowCases[] = {
        {
                "OneFrameDown",
                u"function f() { throw \"one\"; }\n"
                u"try { f(); } catch (e) { print(\"caught\", e); }",
                {
                        u"caught one",
                },
                {
                        u"script exception at case(1)",
                        u"caught one",
                },
        },
        {
                "FiveFramesDown",
                u"function f1() { throw new Exception(\"five\"); }\n"
                u"function f2() { f1(); return 0; }\n"
                u"function f3() { f2(); return 0; }\n"
                u"function f4() { f3(); return 0; }\n"
                u"function f5() { f4(); return 0; }\n"
                u"try { f5(); } catch (e) { print(e.message, e.trace); }\n"
                u"print(\"after\");",
                {
                        u"five ",
                        u"after",
                },
                {
                        u"script exception : five at case(1)",
                        u"five ",
                        u"after",
                },
        },
        {
                "ThroughASortComparator",
                u"function cmp(a, b) { throw \"from the comparator\"; }\n"
                u"function sorter() { var a = [3, 1, 2]; a.sort(cmp); return a; }\n"
                u"try { sorter(); } catch (e) { print(\"caught\", e); }\n"
                u"function failing(a, b) { return a.nothing.deeper; }\n"
                u"try { [2, 1].sort(failing); } catch (e) { print(e.message); print(e.trace); }",
                {
                        u"caught from the comparator",
                        u"==== An exception occured at case(4)[(function) failing], VM ip = 0 ====",
                        u"-- Disassembled VM code --",
                        u"#(4) function failing(a, b) { return a.nothing.deeper; }",
                        u"00000000 gpd %1, %-3.*0\t// *0 = (string)\"nothing\"",
                        u"-- Register dump --",
                        u"%-4=(int)2  %-3=(int)1",
                        u"%-2=(object)(object 0x#:0x#)",
                        u"%-1=(object)(object 0x#:0x#)  %0=(void)",
                        u"%1=(int)3  %2=(int)2",
                        u"------------------------------------------------------------------------",
                        u"(int)1 から Object へ型を変換できません。Object 型が要求される文脈で "
                        u"Object 型以外の値が渡されるとこのエラーが発生します",
                        u"case(4)[(function) failing] <-- case(5)[(top level script) global]",
                },
                {
                        u"script exception at case(1)",
                        u"caught from the comparator",
                        u"==== An exception occured at case(4)[(function) failing], VM ip = 0 ====",
                        u"-- Disassembled VM code --",
                        u"#(4) function failing(a, b) { return a.nothing.deeper; }",
                        u"00000000 gpd %1, %-3.*0\t// *0 = (string)\"nothing\"",
                        u"-- Register dump --",
                        u"%-4=(int)2  %-3=(int)1",
                        u"%-2=(object)(object 0x#[the global object]:0x#)",
                        u"%-1=(object)(object 0x#[the global object]:0x#[the global object])",
                        u"%0=(void)  %1=(int)3  %2=(int)2",
                        u"------------------------------------------------------------------------",
                        u"(int)1 から Object へ型を変換できません。Object 型が要求される文脈で "
                        u"Object 型以外の値が渡されるとこのエラーが発生します at case(4)",
                        u"(int)1 から Object へ型を変換できません。Object 型が要求される文脈で "
                        u"Object 型以外の値が渡されるとこのエラーが発生します",
                        u"case(4)[(function) failing] <-- case(5)[(top level script) global]",
                },
        },
        {
                "GetterReachedFromNativeCode",
                u"class M {\n"
                u"    property message { getter { print(\"message read\"); throw \"from the "
                u"getter\"; } }\n"
                u"}\n"
                u"function f() { throw new M(); }\n"
                u"try { f(); } catch (e) { print(\"caught\", e instanceof \"M\"); }\n"
                u"class P { property p { getter { throw \"getter in the loop\"; } } }\n"
                u"var pObject = new P();\n"
                u"try { var v = pObject.p; } catch (e) { print(\"caught\", e); }\n"
                u"var replaced;\n"
                u"try { replaced = \"abc\".replace(/b/, function(m) { throw \"from replace\"; }); "
                u"} catch (e) { print(\"caught\", e); }",
                {
                        u"message read",
                        u"caught 1",
                        u"caught getter in the loop",
                        u"caught from replace",
                },
                {
                        u"message read",
                        u"script exception at case(2)",
                        u"script exception at case(4)",
                        u"caught 1",
                        u"script exception at case(6)",
                        u"caught getter in the loop",
                        u"script exception at case(10)",
                        u"caught from replace",
                },
        },
        {
                "RethrowFromACatch",
                u"function inner() { throw new Exception(\"first\"); }\n"
                u"function middle() {\n"
                u"    try { inner(); } catch (e) { throw e; }\n"
                u"}\n"
                u"try { middle(); } catch (e) { print(\"again\", e.message); }\n"
                u"function wrap() {\n"
                u"    try { inner(); } catch (e) { throw new Exception(\"wrapped \" + e.message); "
                u"}\n"
                u"}\n"
                u"try { wrap(); } catch (e) { print(e.message); }",
                {
                        u"again first",
                        u"wrapped first",
                },
                {
                        u"script exception : first at case(1)",
                        u"script exception : first at case(3)",
                        u"again first",
                        u"script exception : first at case(1)",
                        u"script exception : wrapped first at case(7)",
                        u"wrapped first",
                },
        },
        {
                "ConstructorThrows",
                u"class C { function C(x) { if (x) throw \"from the constructor \" + x; } }\n"
                u"function make(x) { return new C(x); }\n"
                u"try { make(1); } catch (e) { print(\"caught\", e); }\n"
                u"print(make(0) instanceof \"C\");",
                {
                        u"caught from the constructor 1",
                        u"1",
                },
                {
                        u"script exception at case(1)",
                        u"caught from the constructor 1",
                        u"1",
                },
        },
        {
                "EngineErrorFromAnInstruction",
                u"function g() { var o = void; return o.member; }\n"
                u"function h() { return g() + 1; }\n"
                u"try { h(); } catch (e) { print(e.message); print(e.trace); }\n"
                u"try { h(); } catch { print(\"caught without a variable\"); }\n"
                u"function u() { return notDefinedAnywhere + 1; }\n"
                u"try { u(); } catch (e) { print(e.message); print(e.trace); }",
                {
                        u"==== An exception occured at case(1)[(function) g], VM ip = 2 ====",
                        u"-- Disassembled VM code --",
                        u"#(1) function g() { var o = void; return o.member; }",
                        u"00000000 cl %-3",
                        u"00000002 gpd %1, %-3.*0\t// *0 = (string)\"member\"",
                        u"-- Register dump --",
                        u"%-3=(void)",
                        u"%-2=(object)(object 0x#:0x#)",
                        u"%-1=(object)(object 0x#:0x#)",
                        u"%0=(void)  %1=(void)",
                        u"------------------------------------------------------------------",
                        u"(void) から Object へ型を変換できません。Object 型が要求される文脈で "
                        u"Object 型以外の値が渡されるとこのエラーが発生します",
                        u"case(1)[(function) g] <-- case(2)[(function) h] <-- case(3)[(top level "
                        u"script) global]",
                        u"==== An exception occured at case(1)[(function) g], VM ip = 2 ====",
                        u"-- Disassembled VM code --",
                        u"#(1) function g() { var o = void; return o.member; }",
                        u"00000000 cl %-3",
                        u"00000002 gpd %1, %-3.*0\t// *0 = (string)\"member\"",
                        u"-- Register dump --",
                        u"%-3=(void)",
                        u"%-2=(object)(object 0x#:0x#)",
                        u"%-1=(object)(object 0x#:0x#)",
                        u"%0=(void)  %1=(void)",
                        u"------------------------------------------------------------------",
                        u"caught without a variable",
                        u"==== An exception occured at case(5)[(function) u], VM ip = 0 ====",
                        u"-- Disassembled VM code --",
                        u"#(5) function u() { return notDefinedAnywhere + 1; }",
                        u"00000000 gpd %1, %-2.*0\t// *0 = (string)\"notDefinedAnywhere\"",
                        u"-- Register dump --",
                        u"%-2=(object)(object 0x#:0x#)",
                        u"%-1=(object)(object 0x#:0x#)",
                        u"%0=(void)  %1=(void)  %2=(void)",
                        u"------------------------------------------------------------------",
                        u"メンバ \"notDefinedAnywhere\" が見つかりません",
                        u"case(5)[(function) u] <-- case(6)[(top level script) global]",
                },
                {
                        u"==== An exception occured at case(1)[(function) g], VM ip = 2 ====",
                        u"-- Disassembled VM code --",
                        u"#(1) function g() { var o = void; return o.member; }",
                        u"00000000 cl %-3",
                        u"00000002 gpd %1, %-3.*0\t// *0 = (string)\"member\"",
                        u"-- Register dump --",
                        u"%-3=(void)",
                        u"%-2=(object)(object 0x#[the global object]:0x#)",
                        u"%-1=(object)(object 0x#[the global object]:0x#[the global object])",
                        u"%0=(void)  %1=(void)",
                        u"------------------------------------------------------------------",
                        u"(void) から Object へ型を変換できません。Object 型が要求される文脈で "
                        u"Object 型以外の値が渡されるとこのエラーが発生します at case(1)",
                        u"(void) から Object へ型を変換できません。Object 型が要求される文脈で "
                        u"Object 型以外の値が渡されるとこのエラーが発生します",
                        u"case(1)[(function) g] <-- case(2)[(function) h] <-- case(3)[(top level "
                        u"script) global]",
                        u"==== An exception occured at case(1)[(function) g], VM ip = 2 ====",
                        u"-- Disassembled VM code --",
                        u"#(1) function g() { var o = void; return o.member; }",
                        u"00000000 cl %-3",
                        u"00000002 gpd %1, %-3.*0\t// *0 = (string)\"member\"",
                        u"-- Register dump --",
                        u"%-3=(void)",
                        u"%-2=(object)(object 0x#[the global object]:0x#)",
                        u"%-1=(object)(object 0x#[the global object]:0x#[the global object])",
                        u"%0=(void)  %1=(void)",
                        u"------------------------------------------------------------------",
                        u"(void) から Object へ型を変換できません。Object 型が要求される文脈で "
                        u"Object 型以外の値が渡されるとこのエラーが発生します at case(1)",
                        u"caught without a variable",
                        u"==== An exception occured at case(5)[(function) u], VM ip = 0 ====",
                        u"-- Disassembled VM code --",
                        u"#(5) function u() { return notDefinedAnywhere + 1; }",
                        u"00000000 gpd %1, %-2.*0\t// *0 = (string)\"notDefinedAnywhere\"",
                        u"-- Register dump --",
                        u"",
                        u"%-2=(object)(object 0x#[the global object]:0x#)",
                        u"%-1=(object)(object 0x#[the global object]:0x#[the global object])",
                        u"%0=(void)  %1=(void)  %2=(void)",
                        u"------------------------------------------------------------------",
                        u"メンバ \"notDefinedAnywhere\" が見つかりません at case(5)",
                        u"メンバ \"notDefinedAnywhere\" が見つかりません",
                        u"case(5)[(function) u] <-- case(6)[(top level script) global]",
                },
        },
        {
                "EscapingToNativeCode",
                u"function deep() { throw new Exception(\"out\"); }\n"
                u"function mid() { deep(); }\n"
                u"print(\"before\");\n"
                u"mid();\n"
                u"print(\"not reached\");",
                {
                        u"before",
                        u"error: script exception : out at case(1)",
                        u"trace: case(1)[(function) deep] <-- case(2)[(function) mid] <-- "
                        u"case(4)[(top level script) global]",
                },
                {
                        u"before",
                        u"script exception : out at case(1)",
                        u"error: script exception : out at case(1)",
                        u"trace: case(1)[(function) deep] <-- case(2)[(function) mid] <-- "
                        u"case(4)[(top level script) global]",
                },
        },
        {
                "EngineErrorEscapingToNativeCode",
                u"function deep() { var a = void; a.b = 1; }\n"
                u"function mid() { deep(); }\n"
                u"mid();",
                {
                        u"==== An exception occured at case(1)[(function) deep], VM ip = 5 ====",
                        u"-- Disassembled VM code --",
                        u"#(1) function deep() { var a = void; a.b = 1; }",
                        u"00000000 cl %-3",
                        u"00000002 const %1, *0\t// *0 = (int)1",
                        u"00000005 spde %-3.*1, %1\t// *1 = (string)\"b\"",
                        u"-- Register dump --",
                        u"%-3=(void)",
                        u"%-2=(object)(object 0x#:0x#)",
                        u"%-1=(object)(object 0x#:0x#)  %0=(void)",
                        u"%1=(int)1",
                        u"---------------------------------------------------------------------",
                        u"error: (void) から Object へ型を変換できません。Object "
                        u"型が要求される文脈で Object 型以外の値が渡されるとこのエラーが発生します "
                        u"at case(1)",
                        u"trace: case(1)[(function) deep] <-- case(2)[(function) mid] <-- "
                        u"case(3)[(top level script) global]",
                },
                {
                        u"==== An exception occured at case(1)[(function) deep], VM ip = 5 ====",
                        u"-- Disassembled VM code --",
                        u"#(1) function deep() { var a = void; a.b = 1; }",
                        u"00000000 cl %-3",
                        u"00000002 const %1, *0\t// *0 = (int)1",
                        u"00000005 spde %-3.*1, %1\t// *1 = (string)\"b\"",
                        u"-- Register dump --",
                        u"%-3=(void)",
                        u"%-2=(object)(object 0x#[the global object]:0x#)",
                        u"%-1=(object)(object 0x#[the global object]:0x#[the global object])",
                        u"%0=(void)  %1=(int)1",
                        u"---------------------------------------------------------------------",
                        u"(void) から Object へ型を変換できません。Object 型が要求される文脈で "
                        u"Object 型以外の値が渡されるとこのエラーが発生します at case(1)",
                        u"error: (void) から Object へ型を変換できません。Object "
                        u"型が要求される文脈で Object 型以外の値が渡されるとこのエラーが発生します "
                        u"at case(1)",
                        u"trace: case(1)[(function) deep] <-- case(2)[(function) mid] <-- "
                        u"case(3)[(top level script) global]",
                },
        },
        {
                "NearTheDepthLimit",
                u"function down(n) { if (n == 0) throw \"bottom\"; down(n - 1); return 0; }\n"
                u"try { down(1990); } catch (e) { print(\"caught\", e); }\n"
                u"function endless(n) { return endless(n + 1); }\n"
                u"try { endless(0); } catch (e) { print(e.message); }\n"
                u"try { down(10); } catch (e) { print(\"still\", e); }",
                {
                        u"caught bottom",
                        u"==== An exception occured at case(3)[(function) endless], VM ip = 9 ====",
                        u"-- Disassembled VM code --",
                        u"#(3) function endless(n) { return endless(n + 1); }",
                        u"00000000 cp %1, %-3",
                        u"00000003 const %2, *0\t// *0 = (int)1",
                        u"00000006 add %1, %2",
                        u"00000009 calld %3, %-2.*1(%1)\t// *1 = (string)\"endless\"",
                        u"-- Register dump --",
                        u"%-3=(int)1998",
                        u"%-2=(object)(object 0x#:0x#)",
                        u"%-1=(object)(object 0x#:0x#)  %0=(void)",
                        u"%1=(int)1999  %2=(int)1  %3=(void)",
                        u"------------------------------------------------------------------------",
                        u"Script calls nest too deeply: the native stack would overflow",
                        u"still bottom",
                },
                {
                        u"script exception at case(1)",
                        u"caught bottom",
                        u"==== An exception occured at case(3)[(function) endless], VM ip = 9 ====",
                        u"-- Disassembled VM code --",
                        u"#(3) function endless(n) { return endless(n + 1); }",
                        u"00000000 cp %1, %-3",
                        u"00000003 const %2, *0\t// *0 = (int)1",
                        u"00000006 add %1, %2",
                        u"00000009 calld %3, %-2.*1(%1)\t// *1 = (string)\"endless\"",
                        u"-- Register dump --",
                        u"%-3=(int)1998",
                        u"%-2=(object)(object 0x#[the global object]:0x#)",
                        u"%-1=(object)(object 0x#[the global object]:0x#[the global object])",
                        u"%0=(void)  %1=(int)1999  %2=(int)1  %3=(void)",
                        u"------------------------------------------------------------------------",
                        u"Script calls nest too deeply: the native stack would overflow at case(3)",
                        u"Script calls nest too deeply: the native stack would overflow",
                        u"script exception at case(1)",
                        u"still bottom",
                },
        },
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of tThrowCase. Without it a failing case would be reported with a dump of the struct's raw bytes
// instead of its name.
void PrintTo(const tThrowCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Runs the case's script on a fresh engine with debugging as asked and returns its console lines
// with the addresses masked, ready to compare with one of the two lists. On the way it checks that
// the run left nothing behind, so both checks apply to each case in both modes.
std::vector<std::u16string> RunCase(const tThrowCase& c, bool debug)
{
    // The configuration is global to the process, so the whole of it is kept here and put back
    // after the run; otherwise the debug run of one case would leave debugging on for the tests
    // that follow.
    const tZELEngineConfig saved = ZELEngineConfig;
    // Has to be set before RunScriptText, which creates the engine, runs the script and shuts the
    // engine down again in one call, so there is no later point at which the mode could be chosen.
    ZELEngineConfig.Debug = debug;
    // The second argument names the script block and is where the "case" in "case(1)" comes from;
    // another name would break the expectations that mention a place. No line callback is given,
    // since the lines are needed only once the run is over. An error that escapes the script
    // arrives here as lines of text, not as an exception.
    const ZELTest::tScriptRun run = ZELTest::RunScriptText(c.Script, u"case");
    // Put back before the checks, so that nothing below runs under the changed configuration.
    ZELEngineConfig = saved;
    // Unwinding must release what the abandoned frames held, whichever way the failure travelled:
    // the array being sorted, the object whose constructor threw, the arguments of some two
    // thousand nested calls. A reference lost on one of these paths shows up here as a count above
    // 0, even when the printed lines are right.
    EXPECT_EQ(run.LeftObjects, 0);
    // Every script call entered must also have been left, including those ended by a throw. A
    // depth that stayed raised would bring the nesting error earlier in later scripts. These are
    // EXPECT checks because the ASSERT forms return without a value and cannot be used in a
    // function that returns one; the lines are thus still compared after a failure here.
    EXPECT_EQ(ZELGetScriptCallDepth(), 0);
    // Object addresses ("0x" and hexadecimal digits) differ from run to run.
    std::vector<std::u16string> lines;
    // Copies each line and replaces every address by "0x#", so "(object 0x1A2B:0x0)" becomes
    // "(object 0x#:0x#)". Only digits after "0x" are touched: "VM ip = 9" and the code offset
    // "00000009" stay as they are and remain part of what is compared. An address of zero is
    // masked like the others.
    for (const std::u16string& line : run.Lines) {
        std::u16string masked;
        for (size_t at = 0; at < line.size();) {
            // Near the end of the line compare looks at the characters that are left, so a final
            // "0" is unequal to "0x" and is copied as it stands, with no read past the end.
            if (line.compare(at, 2, u"0x") != 0) {
                masked += line[at++];
                continue;
            }
            // Written once for the whole address, whatever its length; the loop below then skips
            // the digits without copying them.
            masked += u"0x#";
            at += 2;
            // The test against 0x80 has to come before the cast. The messages contain Japanese
            // text, and the cast keeps only the low byte: U+3042 would turn into 0x42, the letter
            // B, and be swallowed as a digit. The skipping stops at the first other character,
            // such as the ':' between two addresses or the '[' of "[the global object]".
            while (at < line.size() && line[at] < 0x80 &&
                   std::isxdigit(static_cast<unsigned char>(line[at])))
                ++at;
        }
        lines.push_back(masked);
    }
    return lines;
}

// Has no members, since RunCase builds all that a run needs; the class only ties the tests to the
// parameter type, through which GetParam() gives the current case.
class tThrowPathTest : public ::testing::TestWithParam<tThrowCase>
{};

// Instantiated once for each entry of kThrowCases, with both modes checked in one test. The lists
// are compared whole, so a missing line, an extra one or a changed order fails just as a changed
// text does. That is how EscapingToNativeCode shows that the script stopped: "not reached" would
// be one line too many.
TEST_P(tThrowPathTest, CatchesTracesAndConsoleLinesStayTheSame)
{
    // A difference here does not end the test, so the debug run below is still made and one report
    // shows whether one mode or both have changed.
    EXPECT_EQ(RunCase(GetParam(), false), GetParam().Lines);
    // Uses a new engine, so no script variable or function from the first run is visible to it.
    EXPECT_EQ(RunCase(GetParam(), true), GetParam().DebugLines);
}

// ValuesIn copies the entries, so the table must be built by then. It is, because objects at
// namespace scope in one source file are initialized in the order of their definitions; the table
// has to stay above this line.
INSTANTIATE_TEST_SUITE_P(Cases, tThrowPathTest, ::testing::ValuesIn(kThrowCases),
                         [](const ::testing::TestParamInfo<tThrowCase>& info) {
                             // Gives names that end in "/OneFrameDown" and the like, which can be
                             // picked with a test filter. By default GoogleTest would number the
                             // cases from 0, and an entry inserted in the table would shift the
                             // names of those after it.
                             return std::string(info.param.Name);
                         });

} // namespace
