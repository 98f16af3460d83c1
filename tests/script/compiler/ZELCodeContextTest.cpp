// Code contexts laid out by hand, completed and disassembled against goldens,
// and what the goldens cannot show: the constant window, interning, the
// position look-ups, labels and warnings.
//
// A golden file is a list of cases:
//
//   === <name> [name=<block name>] [offset=<line offset>]
//   <source text; "\u{XXXX}" stands for one UTF-16 code unit; lines joined by
//   LF with none after the last>
//   --- code
//   <a program of the test assembler (ZELTestAssembler.h)>
//   --- expect
//   <the lines "show" wrote, then every context of the block
//   (DisassembleBlock, addresses of objects shown as "0x<address>"), then
//   "console: " and each console line>
//
// Every finished context must also have all its jumps on instructions.

#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/vm/ZELDisassembler.h"
#include "tests/common/MoxTestData.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"
#include "tests/script/compiler/ZELTestAssembler.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace ZEL;
using namespace ZELTest;

namespace {

// One case with its header options sorted out. BlockName and Source still hold their escapes,
// which Run decodes; Program is one text with LF after each line, as it is handed to the
// assembler.
struct tCase
{
    std::string Name;
    int Line = 0;
    std::string BlockName;
    zel_int LineOffset = 0;
    std::vector<std::string> Source;
    std::string Program;
    std::vector<std::string> Expected;
};

// Indexing the sections 0 to 2 needs no check, because ReadGoldenCases fills up missing ones with
// empty lists. An unknown option is reported without ending the read, so the remaining cases still
// run.
std::vector<tCase> ReadCases(std::string_view golden)
{
    std::vector<tCase> cases;
    for (const tGoldenCase& g : ReadGoldenCases(golden, {"--- code", "--- expect"})) {
        tCase c;
        c.Name = g.Name;
        c.Line = g.Line;
        for (const std::string& word : g.Words) {
            if (word.starts_with("name=")) {
                c.BlockName = word.substr(5);
            } else if (word.starts_with("offset=")) {
                c.LineOffset = std::stoi(word.substr(7));
            } else {
                ADD_FAILURE() << "unknown option " << word << " at line " << g.Line;
            }
        }
        c.Source = g.Sections[0];
        c.Program = JoinLines(g.Sections[1], true);
        c.Expected = g.Sections[2];
        cases.push_back(std::move(c));
    }
    return cases;
}

// The parameter is the name of a golden file, and one test instance runs all cases of that file.
class tCodeContextGoldenTest : public tZELEngineTest,
                               public ::testing::WithParamInterface<const char*>
{
protected:
    // Builds a fresh block for the case and returns what it produced as lines in the order of the
    // expect section. An error from the program comes first, then the shown lines, the disassembly
    // and the console.
    std::vector<std::string> Run(const tCase& c)
    {
        // All cases of a file share one fixture, so lines of the case before would otherwise turn
        // up in this one.
        Console.Lines.clear();
        std::vector<std::string> lines;
        tZELScriptBlock* block = new tZELScriptBlock(Engine);
        // The offset is passed along with the name, so offset= has an effect only in a case that
        // also has name=.
        if (!c.BlockName.empty()) block->SetName(Decode(c.BlockName).c_str(), c.LineOffset);
        if (!c.Source.empty()) block->LoadText(Decode(JoinLines(c.Source)).c_str());
        auto assembler = std::make_unique<tZELTestAssembler>(block);
        try {
            assembler->Assemble(c.Program);
        } catch (const eZEL& e) {
            // A script error is a result that a golden may expect, so it becomes a line and the
            // run goes on to show what was built before it. Other standard exceptions, such as a
            // bad number in the notation, fail the test.
            lines.push_back("error: " + ToUTF8(Units(e.GetMessage())));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        for (const std::u16string& line : assembler->GetShown())
            lines.push_back(ToUTF8(line));
        for (const std::u16string& line : DisassembleBlock(block))
            lines.push_back(MaskAddresses(ToUTF8(line)));
        // Read after the disassembly, so the list also holds whatever was written to the console
        // up to this point.
        for (const std::u16string& line : Console.Lines)
            lines.push_back("console: " + ToUTF8(line));
        for (const tZELInterCodeContext* context : block->GetContexts()) {
            // A program that stopped with an error may leave contexts unfinished; the check on
            // jumps applies to completed ones alone. An empty string from CheckJumpTargets means
            // that no problem was found.
            if (!context->IsCompleted()) continue;
            const std::string problems = CheckJumpTargets(context);
            EXPECT_EQ(problems, "") << ToUTF8(Units(context->GetQualifiedContextLabel()));
        }
        // The contexts left open by a failed program close with it.
        assembler.reset();
        // The block goes last, after the assembler that was given it and after its contexts. The
        // returned lines are copies and do not depend on it.
        block->ReleaseContexts();
        block->Release();
        return lines;
    }
};

TEST_P(tCodeContextGoldenTest, Cases)
{
    const std::vector<tCase> cases = ReadCases(MoxTestData(GetParam()));
    // Without this check a file in which no case is recognised would pass with nothing tested.
    ASSERT_FALSE(cases.empty());
    for (const tCase& c : cases) {
        // The trace also names the case for failures reported inside Run, where the file and line
        // of the golden are not known.
        SCOPED_TRACE(std::string(GetParam()) + " line " + std::to_string(c.Line) + ", case " +
                     c.Name);
        const std::vector<std::string> actual = Run(c);
        // Prints the complete output in the layout of an expect section, so it can be compared
        // with the golden directly. The failure is not fatal, and the next case still runs.
        if (actual != c.Expected) ADD_FAILURE() << "the case gave\n" << JoinLines(actual, true);
    }
}

INSTANTIATE_TEST_SUITE_P(Goldens, tCodeContextGoldenTest,
                         ::testing::Values("contexts.golden", "disassembly.golden"),
                         [](const auto& info) {
                             // GoogleTest allows letters, digits and underscores in these names,
                             // so the part from the point on is cut off: "contexts.golden" becomes
                             // "contexts".
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// ----- what the goldens cannot show ----------------------------------------------

using tCodeContextTest = tZELScriptBlockTest;

// The builder of a context of the fixture's block, held for the test.
class tHeldContext
{
public:
    // A parent is given by its holder, and null makes a context without one. In the tests a child
    // is declared after its parent and so is destroyed before it.
    tHeldContext(tZELScriptBlock* block, zel_int kind, const zel_char* name,
                 tHeldContext* parent = nullptr)
        : Builder(std::make_unique<tZELCodeBuilder>(parent ? parent->Get() : nullptr, name, kind,
                                                    block))
    {}
    // The arrow reaches the builder, for emitting code, while Context() gives the context being
    // built, for checking the result.
    tZELCodeBuilder* operator->() const { return Builder.get(); }
    tZELCodeBuilder* Get() const { return Builder.get(); }
    tZELInterCodeContext* Context() const { return Builder->GetContext(); }

private:
    std::unique_ptr<tZELCodeBuilder> Builder;
};

TEST_F(tCodeContextTest, ConstantsAreReusedWithinTheNewestTwenty)
{
    tHeldContext top(Block, ZEL_CTX_TOP_LEVEL, u"global");
    // AddConstant returns the index of the constant, so getting 0 twice shows that the second call
    // added nothing.
    EXPECT_EQ(top->AddConstant(tZELVariant(zel_int64(1))), 0);
    EXPECT_EQ(top->AddConstant(tZELVariant(zel_int64(1))), 0);
    // The real 1.0 is not the integer 1; -0.0 is not +0.0; one NaN is itself.
    EXPECT_EQ(top->AddConstant(tZELVariant(1.0)), 1);
    EXPECT_EQ(top->AddConstant(tZELVariant(0.0)), 2);
    EXPECT_EQ(top->AddConstant(tZELVariant(-0.0)), 3);
    const zel_real nan = std::numeric_limits<zel_real>::quiet_NaN();
    EXPECT_EQ(top->AddConstant(tZELVariant(nan)), 4);
    EXPECT_EQ(top->AddConstant(tZELVariant(nan)), 4);
    // The string "1" is kept apart from the integer 1 at index 0: an equal text form is not enough
    // for reuse.
    EXPECT_EQ(top->AddConstant(tZELVariant(u"1")), 5);
    EXPECT_EQ(top->AddConstant(tZELVariant()), 6);
    EXPECT_EQ(top->AddConstant(tZELVariant()), 6);

    // 1 is now 7 entries old: 13 more keep it inside the window of 20 ...
    for (zel_int i = 0; i < 13; ++i)
        EXPECT_EQ(top->AddConstant(tZELVariant(zel_int64(100 + i))), 7 + i);
    // Indices 0 to 19 are in use here, so the integer 1 is the oldest entry still in the window.
    // Finding it adds nothing, and the window does not move.
    EXPECT_EQ(top->AddConstant(tZELVariant(zel_int64(1))), 0);
    // ... one more puts it outside: it is added again.
    EXPECT_EQ(top->AddConstant(tZELVariant(zel_int64(200))), 20);
    // With 200 at index 20 the window covers 1 to 20, and the entry at 0 is no longer found. The
    // new copy at 21 is then the one reused.
    EXPECT_EQ(top->AddConstant(tZELVariant(zel_int64(1))), 21);
    EXPECT_EQ(top->AddConstant(tZELVariant(zel_int64(1))), 21);
    top->CompleteCode();
    EXPECT_EQ(top.Context()->GetDataCount(), 22);
    EXPECT_EQ(top.Context()->GetConstantArea()[21].AsInteger(), 1);
}

TEST_F(tCodeContextTest, StringConstantsShareOneInstanceAcrossContexts)
{
    tHeldContext first(Block, ZEL_CTX_TOP_LEVEL, u"global");
    tHeldContext second(Block, ZEL_CTX_FUNCTION_EXPRESSION, u"(anonymous)");
    const tZELString a(u"shared text"), b(u"shared text");
    // Makes sure that the two strings start as separate instances; otherwise the pointers compared
    // at the end could be equal without any sharing by the block.
    ASSERT_NE(a.AsVariantStringNoAddRef(), b.AsVariantStringNoAddRef());
    const zel_int i = first->AddConstant(tZELVariant(a));
    const zel_int j = second->AddConstant(tZELVariant(b));
    first->CompleteCode();
    second->CompleteCode();
    // Compares addresses, not text, since equal text would prove nothing about sharing.
    EXPECT_EQ(first.Context()->GetConstantArea()[i].AsStringNoAddRef(),
              second.Context()->GetConstantArea()[j].AsStringNoAddRef());
}

TEST_F(tCodeContextTest, SourcePositionsOfCode)
{
    Block->LoadText(u"aaa\nbbb\nccc\n");
    tHeldContext top(Block, ZEL_CTX_TOP_LEVEL, u"global");
    EXPECT_EQ(top->GetSourcePosOfCode(5), 0); // no pairs
    EXPECT_EQ(top->GetLineStartCodePos(5), 0);
    top->Emit(-1, ZEL_VM_NOP);    // 0: before every pair
    top->Emit(5, ZEL_VM_CL, {1}); // 1: line 2
    top->Emit(5, ZEL_VM_CL, {2}); // 3: same position, no new pair
    top->Emit(9, ZEL_VM_CL, {3}); // 5: line 3
    top->Emit(4, ZEL_VM_CL, {4}); // 7: line 2 again
    top->Emit(-1, ZEL_VM_NOP);    // 9: belongs to the pair before
    // The pairs are code 1 to source 5, code 5 to source 9 and code 7 to source 4. The two
    // instructions emitted with -1 and the repeated position add none.
    EXPECT_EQ(top->GetPositionTable().size(), 3u);
    // A code position takes the pair at or before it. Code 0 lies before them all and takes the
    // first one, hence the 5 at the front.
    const zel_int expected[] = {5, 5, 5, 5, 5, 9, 9, 4, 4, 4};
    for (zel_int code = 0; code < 10; ++code)
        EXPECT_EQ(top->GetSourcePosOfCode(code), expected[code]) << code;
    // The smallest code position among the pairs at or after the line's start.
    EXPECT_EQ(top->GetLineStartCodePos(9), 1);
    EXPECT_EQ(top->GetLineStartCodePos(6), 5);
    // The finished context keeps the pairs.
    top->CompleteCode();
    const tZELInterCodeContext* finished = top.Context();
    for (zel_int code = 0; code < 10; ++code)
        EXPECT_EQ(finished->GetSourcePosOfCode(code), expected[code]) << code;
    EXPECT_EQ(finished->GetLineStartCodePos(9), 1);
    EXPECT_EQ(Units(finished->GetPositionDescription(6)),
              Units(Block->GetLineDescription(9)) + u"[(top level script) global]");
    Block->SetName(u"a.zel", 0);
    EXPECT_EQ(Units(finished->GetPositionDescription(0)), u"a.zel(2)[(top level script) global]");
}

TEST_F(tCodeContextTest, LabelsOfContexts)
{
    tHeldContext top(Block, ZEL_CTX_TOP_LEVEL, u"global");
    tHeldContext cls(Block, ZEL_CTX_CLASS, u"Foo", &top);
    tHeldContext property(Block, ZEL_CTX_PROPERTY, u"p", &cls);
    // An accessor is labelled with the name of its parent property and not its own, and the
    // qualified form adds the class before it.
    tHeldContext getter(Block, ZEL_CTX_PROPERTY_GETTER, u"(getter)", &property);
    // Without a name the label is the kind alone, and the class as parent adds nothing even to the
    // qualified form.
    tHeldContext expression(Block, ZEL_CTX_FUNCTION_EXPRESSION, nullptr, &cls);
    // With no parent property there is no name to borrow, so the setter's label is just its kind.
    tHeldContext orphan(Block, ZEL_CTX_PROPERTY_SETTER, u"(setter)");
    // Kind 12 stands for a value without a label of its own. It must still give a usable label
    // and, as checked below, the same hash bits as a class.
    tHeldContext strange(Block, 12, u"x");
    EXPECT_EQ(Units(getter.Context()->GetContextLabel()), u"(property getter) p");
    EXPECT_EQ(Units(getter.Context()->GetQualifiedContextLabel()), u"(property getter) Foo.p");
    EXPECT_EQ(Units(expression.Context()->GetContextLabel()), u"(function expression)");
    EXPECT_EQ(Units(expression.Context()->GetQualifiedContextLabel()), u"(function expression)");
    EXPECT_EQ(Units(property.Context()->GetQualifiedContextLabel()), u"(property) Foo.p");
    EXPECT_EQ(Units(cls.Context()->GetQualifiedContextLabel()), u"(class) global.Foo");
    EXPECT_EQ(Units(top.Context()->GetQualifiedContextLabel()), u"(top level script) global");
    EXPECT_EQ(Units(orphan.Context()->GetContextLabel()), u"(property setter)");
    EXPECT_EQ(Units(strange.Context()->GetContextLabel()), u"(unknown) x");
    EXPECT_EQ(tZELInterCodeContext::GetHashBitsForKind(12), 3);
    EXPECT_EQ(tZELInterCodeContext::GetHashBitsForKind(ZEL_CTX_CLASS), 3);
    EXPECT_EQ(tZELInterCodeContext::GetHashBitsForKind(ZEL_CTX_TOP_LEVEL), 0);
    EXPECT_EQ(property.Context()->GetReservedRegisterCount(), 0);
    EXPECT_EQ(getter.Context()->GetReservedRegisterCount(), 2);
}

TEST_F(tCodeContextTest, WarningsGoToTheConsole)
{
    Block->LoadText(u"a\nb");
    tHeldContext top(Block, ZEL_CTX_TOP_LEVEL, u"global");
    top->EmitCompileWarning(u"look here", 2);
    top->EmitCompileWarning(nullptr, -1);
    Block->SetName(u"w.zel", 0);
    top->EmitCompileWarning(u"again", 0);
    // The prefix is fetched at run time, so the test does not depend on its wording. The double
    // space in the first two lines is where the block's name would stand; it is filled once
    // SetName has been called.
    const std::u16string warning = ZELWarning.GetText();
    EXPECT_EQ(Console.Lines, (std::vector<std::u16string>{warning + u"look here at  line 2",
                                                          warning + u" at  line 1",
                                                          warning + u"again at w.zel line 1"}));
}

TEST_F(tCodeContextTest, RegistersAreCountedWhenReleased)
{
    tHeldContext top(Block, ZEL_CTX_TOP_LEVEL, u"global");
    zel_int counter = 4;
    // The counter is passed by reference and lowered to the base, here 1. The highest register
    // recorded is the one below the old counter, 3.
    top->ReleaseRegisters(counter);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(top->GetHighestRegister(), 3);
    top->SetTempBase(2);
    counter = 1;
    top->ReleaseRegisters(counter);
    EXPECT_EQ(counter, 1); // below the base already
    counter = 9;
    // The second argument replaces the base of 2 for this call, so the counter stops at 5.
    // Registers up to 8 were in use, which raises the recorded maximum.
    top->ReleaseRegisters(counter, 5);
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(top->GetHighestRegister(), 8);
    EXPECT_EQ(top->GetLocalRegister(0), -3);
    top->CompleteCode();
    // The 8 is the highest register recorded above, so the maximum has to last until the code is
    // completed.
    EXPECT_EQ(top.Context()->GetFrameSize(), 0 + 2 + 8 + 1);
}

TEST_F(tCodeContextTest, InstructionsMustMatchTheTable)
{
    tHeldContext top(Block, ZEL_CTX_TOP_LEVEL, u"global");
    // One operand is too few for this instruction, 200 is no known opcode, and there is no jump to
    // patch in empty code. The size of 0 at the end shows that a refused call leaves nothing
    // behind.
    EXPECT_THROW(top->Emit(-1, ZEL_VM_CP, {1}), eZELError);
    EXPECT_THROW(top->Emit(-1, static_cast<tZELOpcode>(200)), eZELError);
    EXPECT_THROW(top->PatchJump(0, 3), eZELError);
    EXPECT_EQ(top->GetCodeSize(), 0);
}

TEST_F(tCodeContextTest, TheInstructionsOfALineUpToAPosition)
{
    Block->LoadText(u"a;\nb = 1;\nc;");
    tZELTestAssembler assembler(Block);
    assembler.Assemble("context top global\n"
                       "@1 nop\n"
                       "@2 const %1, *=1\n"
                       "@2:3 spds %-1.*=\"b\", %1\n"
                       "@3 nop\n"
                       "end\n");
    // Drops anything written while assembling, so that only the disassembly is compared.
    Console.Lines.clear();
    Block->GetTopLevelContext()->DisassembleLineUpTo(4);
    EXPECT_EQ(Console.Lines, (std::vector<std::u16string>{
                                     u"#(2) b = 1;",
                                     u"00000001 const %1, *0\t// *0 = (int)1",
                                     u"00000004 spds %-1.*1, %1\t// *1 = (string)\"b\"",
                             }));
    Block->ReleaseContexts();
}

TEST_F(tCodeContextTest, TheProxyKeepsItsEntryPoints)
{
    tZELTestAssembler assembler(Block);
    assembler.Assemble("context class C\n"
                       "proxy\n"
                       "entrypoint\n"
                       "global %1\n"
                       "srv %1\n"
                       "ret\n"
                       "entrypoint\n"
                       "ret\n"
                       "end\n"
                       "end\n");
    const tZELInterCodeContext* proxy = Block->GetTopLevelContext()->GetSuperClassGetterProxy();
    // Stops the test here if there is no proxy, since the following checks dereference the
    // pointer.
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->IsCompleted());
    // The first entry has global and srv with two units each and ret with one, 2 + 2 + 1 = 5, so
    // the second entry starts at 5. Its single ret brings the size to 6.
    EXPECT_EQ(proxy->GetSuperClassEntryPoints(), (std::vector<zel_int>{0, 5}));
    EXPECT_EQ(proxy->GetLocalVariableCount(), 2);
    EXPECT_EQ(proxy->GetCodeSize(), 6);
    Block->ReleaseContexts();
}

TEST(tDisassemblerTest, SourceLinesWithoutANumber)
{
    std::vector<std::u16string> lines;
    // The lambda captures nothing, so the list it appends to travels through the data pointer.
    // Each line is copied into a string of its own.
    tZELDisassemblyOutput out{[](const zel_char* line, void* data) {
                                  static_cast<std::vector<std::u16string>*>(data)->push_back(line);
                              },
                              &lines};
    ZELFormatDisassemblySourceLine(u"text", u"name", -1, &out);
    ZELFormatDisassemblySourceLine(u"text", u"", 0, &out);
    ZELFormatDisassemblyLine(u"nop", u"", 123, nullptr, 1, &out);
    // Code positions are padded to eight digits, and nine digits are printed in full rather than
    // cut. An empty comment, as in the line before, adds neither a tab nor slashes.
    ZELFormatDisassemblyLine(u"const %1, *0", u"*0 = (int)1", 123456789, nullptr, 3, &out);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"#name text", u"#(1) text", u"00000123 nop",
                                                  u"123456789 const %1, *0\t// *0 = (int)1"}));
}

} // namespace
