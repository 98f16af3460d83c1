// The stack tracer: traces of stacks of real code contexts laid out by the
// test assembler, references on the contexts, and positions kept after the
// bytecode loop has ended.

#include "script/vm/ZELStackTracer.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/vm/ZELInterCodeContext.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"
#include "tests/script/compiler/ZELTestAssembler.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>

using namespace ZEL;
using namespace ZELTest;

namespace {

// Functions A and B with one instruction on each of lines 3 and 4 (A) and 2,
// 3 and 4 (B), so a code position names its line.
constexpr const char* Program = "context top global\n"
                                "@1 nop\n"
                                "context function A\n"
                                "@3 nop\n"
                                "@4 nop\n"
                                "end\n"
                                "context function B\n"
                                "@2 nop\n"
                                "@3 nop\n"
                                "@4 nop\n"
                                "end\n"
                                "end\n";

class tZELStackTracerTest : public tZELScriptBlockTest
{
protected:
    void SetUp() override
    {
        tZELScriptBlockTest::SetUp();
        Block->LoadText(u"a\nb\nc\nd\n");
        Block->SetName(u"t.zel", 0);
        tZELTestAssembler assembler(Block);
        assembler.Assemble(Program);
        for (tZELInterCodeContext* c : Block->GetContexts()) {
            if (c->GetName() && std::u16string(c->GetName()) == u"A") A = c;
            if (c->GetName() && std::u16string(c->GetName()) == u"B") B = c;
        }
        ASSERT_TRUE(A && B);
    }
    void TearDown() override
    {
        while (ZELStackTracerExists())
            ZELStackTracerRelease();
        Block->ReleaseContexts();
        tZELScriptBlockTest::TearDown();
    }

    // Pushes the records of a stack written bottom first as "A:1 B:0 B*:2":
    // the context, "*" for a nested run, and the code position the loop is at
    // (none: the record has no position yet).
    void PushStack(const std::string& stack)
    {
        std::istringstream words(stack);
        for (std::string w; words >> w;) {
            tZELInterCodeContext* context = w[0] == 'A' ? A : B;
            ZELStackTracerPushRecord(context, w.size() > 1 && w[1] == '*');
            const size_t colon = w.find(':');
            if (colon == std::string::npos) continue;
            const zel_int32* code = context->GetCodeArea();
            Positions.push_back(code + std::stoi(w.substr(colon + 1)));
            ZELStackTracerSetCodePosition(code, &Positions.back());
        }
    }

    tZELInterCodeContext* A = nullptr;
    tZELInterCodeContext* B = nullptr;
    std::deque<const zel_int32*> Positions; // the loops' instruction pointers
};

struct tTraceCase
{
    const char* Stack;
    zel_int Limit;
    const zel_char* Delimiter;
    const char16_t* Expected;
};

const tTraceCase TraceCases[] = {
        {"", 0, nullptr, u""},
        {"A", 0, nullptr, u"t.zel(3)[(function) A]"},
        {"A:1", 0, nullptr, u"t.zel(4)[(function) A]"},
        {"A:1 B:2", 0, nullptr, u"t.zel(4)[(function) B] <-- t.zel(4)[(function) A]"},
        // A nested run stands for the frame it continues.
        {"A:1 B:0 B*:1", 0, nullptr, u"t.zel(3)[(function) B] <-- t.zel(4)[(function) A]"},
        {"A:1 B:0 B*:1 B*:2", 0, nullptr, u"t.zel(4)[(function) B] <-- t.zel(4)[(function) A]"},
        {"A:0 A*:1", 0, nullptr, u"t.zel(4)[(function) A]"},
        {"A:1 B:2 A:0 B*:1", 0, nullptr,
         u"t.zel(3)[(function) B] <-- t.zel(4)[(function) B] <-- t.zel(4)[(function) A]"},
        {"B* B*:1", 0, nullptr, u"t.zel(3)[(function) B]"},
        // Limits: 0 and more than the stack give all, n at most n, negative one.
        {"A:1 B:2", 1, nullptr, u"t.zel(4)[(function) B]"},
        {"A:1 B:2", 2, nullptr, u"t.zel(4)[(function) B] <-- t.zel(4)[(function) A]"},
        {"A:1 B:2", 9, nullptr, u"t.zel(4)[(function) B] <-- t.zel(4)[(function) A]"},
        {"A:1 B:2", -1, nullptr, u"t.zel(4)[(function) B]"},
        {"A:1 B:2", -100, nullptr, u"t.zel(4)[(function) B]"},
        {"A:1 B:0 B*:1", 1, nullptr, u"t.zel(3)[(function) B]"},
        {"A:0 B:1 A:1", 2, nullptr, u"t.zel(4)[(function) A] <-- t.zel(3)[(function) B]"},
        // The delimiter as given.
        {"A:1 B:2", 0, u"|", u"t.zel(4)[(function) B]|t.zel(4)[(function) A]"},
        {"A:1 B:2", 0, u"", u"t.zel(4)[(function) B]t.zel(4)[(function) A]"},
};

TEST_F(tZELStackTracerTest, Traces)
{
    for (const tTraceCase& c : TraceCases) {
        SCOPED_TRACE(std::string(c.Stack) + " limit " + std::to_string(c.Limit));
        ZELStackTracerAddRef();
        PushStack(c.Stack);
        EXPECT_EQ(ToUTF8(Units(ZELStackTracerGetTrace(c.Limit, c.Delimiter))), ToUTF8(c.Expected));
        ZELStackTracerRelease();
        EXPECT_FALSE(ZELStackTracerExists());
        Positions.clear();
    }
}

TEST_F(tZELStackTracerTest, NothingWithoutATracer)
{
    const zel_int refs = A->AddRef() - 1;
    A->Release();
    ZELStackTracerPushRecord(A, false);
    ZELStackTracerSetCodePosition(A->GetCodeArea(), nullptr);
    ZELStackTracerPopRecord();
    ZELStackTracerRelease();
    EXPECT_EQ(ZELStackTracerGetDepth(), 0);
    for (zel_int limit : {0, 1, -1})
        EXPECT_TRUE(ZELStackTracerGetTrace(limit).IsEmpty());
    EXPECT_EQ(A->AddRef() - 1, refs);
    A->Release();
}

TEST_F(tZELStackTracerTest, RecordsHoldTheirContexts)
{
    auto refs = [](tZELInterCodeContext* c) {
        const zel_int n = c->AddRef() - 1;
        c->Release();
        return n;
    };
    const zel_int a = refs(A), b = refs(B);
    ZELStackTracerAddRef();
    ZELStackTracerAddRef();
    ZELStackTracerPushRecord(A, false);
    ZELStackTracerPushRecord(B, false);
    ZELStackTracerPushRecord(B, true);
    EXPECT_EQ(ZELStackTracerGetDepth(), 3);
    EXPECT_EQ(refs(A), a + 1);
    EXPECT_EQ(refs(B), b + 2);
    ZELStackTracerPopRecord();
    EXPECT_EQ(refs(B), b + 1);
    // The first release keeps the tracer; the last releases what is left.
    ZELStackTracerRelease();
    EXPECT_TRUE(ZELStackTracerExists());
    EXPECT_EQ(ZELStackTracerGetDepth(), 2);
    ZELStackTracerRelease();
    EXPECT_FALSE(ZELStackTracerExists());
    EXPECT_EQ(refs(A), a);
    EXPECT_EQ(refs(B), b);
}

TEST_F(tZELStackTracerTest, PositionOnAnEmptyStackChangesNothing)
{
    ZELStackTracerAddRef();
    const zel_int32* pc = B->GetCodeArea() + 2;
    ZELStackTracerSetCodePosition(B->GetCodeArea(), &pc);
    ZELStackTracerPushRecord(B, false);
    EXPECT_EQ(ToUTF8(Units(ZELStackTracerGetTrace(0))), "t.zel(2)[(function) B]");
    ZELStackTracerPopRecord();
    EXPECT_EQ(ZELStackTracerGetDepth(), 0);
}

// A bytecode loop: runs to position `to` of the context and returns, its
// instruction pointer gone with its frame.
void RunLoop(tZELInterCodeContext* context, zel_int to)
{
    const zel_int32* code = context->GetCodeArea();
    tZELStackTracerCodeScope traced(context->GetCodeArea(), &code);
    code += to;
}

TEST_F(tZELStackTracerTest, APositionOutlivesItsLoop)
{
    ZELStackTracerAddRef();
    ZELStackTracerPushRecord(A, false);
    ZELStackTracerPushRecord(B, false);
    RunLoop(B, 2);
    // The frame is given back after the loop and before the pop; a trace
    // read then (by a finalizer making a tracked object) shows where the
    // loop stopped, without touching the loop's dead variable.
    EXPECT_EQ(ToUTF8(Units(ZELStackTracerGetTrace(0))),
              "t.zel(4)[(function) B] <-- t.zel(3)[(function) A]");
    // A loop that starts again on the same record takes the pointer anew.
    const zel_int32* code = B->GetCodeArea() + 1;
    {
        tZELStackTracerCodeScope traced(B->GetCodeArea(), &code);
        EXPECT_EQ(ToUTF8(Units(ZELStackTracerGetTrace(1))), "t.zel(3)[(function) B]");
    }
    ZELStackTracerPopRecord();
    RunLoop(A, 1);
    EXPECT_EQ(ToUTF8(Units(ZELStackTracerGetTrace(0))), "t.zel(4)[(function) A]");
    ZELStackTracerPopRecord();
    // Without a tracer, or after it has gone, the scope does nothing.
    ZELStackTracerRelease();
    RunLoop(A, 1);
    {
        ZELStackTracerAddRef();
        ZELStackTracerPushRecord(A, false);
        tZELStackTracerCodeScope traced(A->GetCodeArea(), &code);
        ZELStackTracerRelease();
    }
    EXPECT_FALSE(ZELStackTracerExists());
}

} // namespace
