// What the corpus cannot show: failures that are no script errors pass
// through runs and try blocks unchanged, code keeps running safely after the
// engine's shut-down, an unknown opcode is an error, and every run gives its
// frame and its depth back whichever way it ends.

#include "script/compiler/ZELExecutor.h"
#include "script/compiler/ZELVariantArrayStack.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELNativeClass.h"
#include "script/runtime/ZELScriptBlock.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"
#include "tests/script/compiler/ZELTestAssembler.h"

#include <gtest/gtest.h>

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

TEST_F(tExecutorTest, AnUnknownOpcodeIsAnError)
{
    tZELScriptBlock* block = new tZELScriptBlock(Engine);
    block->SetName(u"t", 0);
    block->LoadText(u"x");
    {
        tZELTestAssembler assembler(block);
        assembler.Assemble("context top global\n"
                           "@1 nop\n"
                           "word 200\n"
                           "end\n");
    }
    try {
        block->ExecuteTopLevel(nullptr, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const eZELScriptError& e) {
        EXPECT_EQ(Units(e.GetMessage()), std::u16string(ZELInvalidOpecode));
        EXPECT_EQ(Units(e.GetTrace()), u"t(1)[(top level script) global]");
    }
    block->ReleaseContexts();
    block->Release();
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

} // namespace
