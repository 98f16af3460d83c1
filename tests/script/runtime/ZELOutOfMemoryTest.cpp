// Memory running out in the middle of the engine's own bookkeeping: each row
// prepares a state, then takes one step with each of the step's allocations
// refused in turn. Whatever the step answers, nothing may be left behind: no
// script object (the fixture counts them), no string, and no std::bad_alloc
// where the engine owes its host an engine error.

#include "script/compiler/ZELCompilation.h"
#include "script/runtime/ZELCustomObject.h"
#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/runtime/ZELVariantString.h"
#include "tests/common/ZELTestAllocator.h"
#include "tests/script/common/ZELTestKit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <new>
#include <ostream>
#include <string>

using namespace ZEL;
using namespace ZELTest;

namespace {

struct tState
{
    tZEL* Engine = nullptr;
    tZELScriptBlock* Block = nullptr;
    tZELCustomObject* Object = nullptr;
};

struct tCase
{
    const char* Name;
    std::function<void(tState&)> Prepare;
    // The step under test; it may raise std::bad_alloc unless EngineErrorsOnly.
    std::function<void(tState&)> Step;
    bool EngineErrorsOnly = false;
};

void Finish(tState& s)
{
    if (s.Object) s.Object->Release();
    if (s.Block) s.Block->Release();
    if (s.Engine) {
        s.Engine->Shutdown();
        s.Engine->Release();
    }
    s = {};
}

void SetObjectMember(tZELCustomObject* object, const std::u16string& name, iZELDispatch2* value,
                     iZELDispatch2* objthis)
{
    const tZELVariant v(value, objthis);
    ZELThrowFromResultCode(object->SetMember(ZEL_F_CREATE, name.c_str(), nullptr, &v, object));
}

const tCase kCases[] = {
        {"a member whose table entry cannot be linked keeps no name",
         [](tState& s) {
             // One bucket: the second member needs an entry of its own.
             s.Object = new tZELCustomObject(0);
             const tZELVariant one(zel_int64(1));
             ZELThrowFromResultCode(
                     s.Object->SetMember(ZEL_F_CREATE, u"a", nullptr, &one, s.Object));
         },
         [](tState& s) {
             const tZELVariant two(zel_int64(2));
             ZELThrowFromResultCode(
                     s.Object->SetMember(ZEL_F_CREATE, u"b", nullptr, &two, s.Object));
         }},
        {"members cleared while their objects cannot all be held keep their references balanced",
         [](tState& s) {
             // Values bound to the object itself, more of them than are held
             // without heap memory.
             s.Object = new tZELCustomObject(3);
             for (int i = 0; i < 30; ++i) {
                 iZELDispatch2* child = new tZELCustomObject(0);
                 SetObjectMember(s.Object, u"m" + std::u16string(1, char16_t(u'a' + i)), child,
                                 s.Object);
                 child->Release();
             }
         },
         [](tState& s) { s.Object->ClearMembers(); }},
        {"a script block made while the engine's list cannot grow holds no engine",
         [](tState& s) { s.Engine = new tZEL; },
         [](tState& s) { s.Block = new tZELScriptBlock(s.Engine); }},
        {"a code context pushed while the context stack cannot grow is not lost",
         [](tState& s) {
             s.Engine = new tZEL;
             s.Block = new tZELScriptBlock(s.Engine);
         },
         [](tState& s) {
             tZELCompilation compilation(s.Block);
             compilation.PushContext(u"global", 0);
         }},
        {"a script compiled and run while memory runs out ends in an engine error",
         [](tState& s) { s.Engine = new tZEL; },
         [](tState& s) {
             s.Engine->ExecuteScript(u"var a = [1, 'x' + 2]; function f(n) { return n * 2; }"
                                     u" a[0] = f(3); class C { var v = %[\"k\" => a]; }");
         },
         true},
};

void PrintTo(const tCase& c, std::ostream* os)
{
    *os << c.Name;
}

class tOutOfMemoryTest : public tZELObjectTest, public ::testing::WithParamInterface<tCase>
{};

TEST_P(tOutOfMemoryTest, EveryRefusedAllocationLeavesNothingBehind)
{
    const tCase& c = GetParam();
    // The step's allocations, counted once.
    zel_int64 count = 0;
    {
        tState s;
        c.Prepare(s);
        {
            const tZELFailingAllocations counting(0);
            c.Step(s);
            count = tZELFailingAllocations::Count();
        }
        Finish(s);
    }
    ASSERT_GT(count, 0);
    for (zel_int64 n = 1; n <= count; ++n) {
        const zel_uint strings = ZELGetStringHeapStatus().LiveCount;
        const zel_int objects = ZELGetDispatchObjectCount();
        tState s;
        c.Prepare(s);
        try {
            const tZELFailingAllocations failing(n);
            c.Step(s);
        } catch (const eZEL&) {
        } catch (const std::bad_alloc&) {
            EXPECT_FALSE(c.EngineErrorsOnly) << "allocation " << n << " of " << count;
        }
        Finish(s);
        EXPECT_EQ(ZELGetStringHeapStatus().LiveCount, strings)
                << "allocation " << n << " of " << count;
        EXPECT_EQ(ZELGetDispatchObjectCount(), objects) << "allocation " << n << " of " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, tOutOfMemoryTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

} // namespace
