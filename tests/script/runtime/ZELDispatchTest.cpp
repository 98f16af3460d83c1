// The object interface's binary layout, the reference-counted base and the
// operations on values that compound assignment uses.

#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELError.h"
#include "tests/common/MOXVirtualSlot.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

using namespace ZEL;
using namespace ZELTest;
using MOXTest::SlotOf;

namespace {

// Each operation's virtual slot number is compared with its position in a hand-written list. Calls
// through the interface go by slot number, so moving, inserting or removing a virtual function
// shifts the ones after it and shows up here.
TEST(ZELDispatchInterface, SlotsInTheirFixedOrder)
{
    using I = iZELDispatch2;
    // The order of this list is the expectation itself: AddRef must sit in slot 0, Release in 1,
    // CallMember in 2. Do not sort or regroup it.
    const size_t slots[] = {
            SlotOf(&I::AddRef),
            SlotOf(&I::Release),
            SlotOf(&I::CallMember),
            SlotOf(&I::CallMemberByIndex),
            SlotOf(&I::GetMember),
            SlotOf(&I::GetMemberByIndex),
            SlotOf(&I::SetMember),
            SlotOf(&I::SetMemberByIndex),
            SlotOf(&I::CountMembers),
            SlotOf(&I::CountMembersByIndex),
            SlotOf(&I::SetMemberByString),
            SlotOf(&I::EnumerateMembers),
            SlotOf(&I::DeleteMember),
            SlotOf(&I::DeleteMemberByIndex),
            SlotOf(&I::Invalidate),
            SlotOf(&I::InvalidateByIndex),
            SlotOf(&I::IsValid),
            SlotOf(&I::IsValidByIndex),
            SlotOf(&I::NewInstance),
            SlotOf(&I::NewInstanceByIndex),
            SlotOf(&I::ReservedA),
            SlotOf(&I::IsInstanceOf),
            SlotOf(&I::IsInstanceOfByIndex),
            SlotOf(&I::DoOperation),
            SlotOf(&I::DoOperationByIndex),
            SlotOf(&I::AccessNativeInstance),
            SlotOf(&I::AccessInstanceInfo),
            SlotOf(&I::ReservedB),
            SlotOf(&I::ReservedC),
    };
    // A wrong count stops the test here, before the slots are compared one by one. It also forces
    // an operation counted in the constant to be listed above.
    ASSERT_EQ(std::size(slots), static_cast<size_t>(ZEL_DISPATCH_SLOT_COUNT));
    for (size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(slots[i], i) << "interface operation number " << i;
    // The interface fills slots 0 to 28, so 29 makes the hook the first virtual function that the
    // base class adds. A new virtual declared ahead of it would move it.
    EXPECT_EQ(SlotOf(&tZELDispatch::PrepareDestruction), 29u);
}

// Records the by-name calls it receives and keeps one value for every name.
class tRecorder : public tZELDispatch
{
public:
    zel_int GetMember(zel_uint32, const zel_char* name, zel_uint32* hint, tZELVariant* result,
                      iZELDispatch2*) override
    {
        Record(u"get", name, hint);
        // Counting reads lets a test prove that a refused operation never reached the object.
        ++Reads;
        if (result) *result = Stored;
        return ZEL_R_OK;
    }
    zel_int SetMember(zel_uint32, const zel_char* name, zel_uint32* hint, const tZELVariant* param,
                      iZELDispatch2*) override
    {
        Record(u"set", name, hint);
        // The name is ignored for storage, so a write under one name is visible under all others.
        // The parameter must point to a value.
        Stored = *param;
        return ZEL_R_OK;
    }
    zel_int CallMember(zel_uint32, const zel_char* name, zel_uint32* hint, tZELVariant*, zel_int,
                       tZELVariant**, iZELDispatch2*) override
    {
        return Record(u"call", name, hint);
    }
    zel_int CountMembers(zel_int*, const zel_char* name, zel_uint32* hint, iZELDispatch2*) override
    {
        return Record(u"count", name, hint);
    }
    zel_int DeleteMember(zel_uint32, const zel_char* name, zel_uint32* hint,
                         iZELDispatch2*) override
    {
        return Record(u"delete", name, hint);
    }
    zel_int Invalidate(zel_uint32, const zel_char* name, zel_uint32* hint, iZELDispatch2*) override
    {
        return Record(u"invalidate", name, hint);
    }
    zel_int IsValid(zel_uint32, const zel_char* name, zel_uint32* hint, iZELDispatch2*) override
    {
        return Record(u"isvalid", name, hint);
    }
    zel_int NewInstance(zel_uint32, const zel_char* name, zel_uint32* hint, iZELDispatch2**,
                        zel_int, tZELVariant**, iZELDispatch2*) override
    {
        return Record(u"new", name, hint);
    }
    zel_int IsInstanceOf(zel_uint32, const zel_char* name, zel_uint32* hint, const zel_char*,
                         iZELDispatch2*) override
    {
        return Record(u"instanceof", name, hint);
    }
    zel_int DoOperation(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                        tZELVariant* result, const tZELVariant* param,
                        iZELDispatch2* objthis) override
    {
        // With Recording set, the operation is only noted. Otherwise the base class does the work,
        // and it comes back to GetMember and SetMember of this object for the old and the new
        // value.
        if (Recording) return Record(u"op", name, hint);
        return tZELDispatch::DoOperation(flags, name, hint, result, param, objthis);
    }

    // Overwrites Last with the operation word, the name and, if a hint pointer came along, "
    // hint": a read of "x" gives "get x" or "get x hint". It returns success so that the overrides
    // can pass its result straight on.
    zel_int Record(const std::u16string& what, const zel_char* name, zel_uint32* hint)
    {
        Last = what + u" " + (name ? name : u"(null)") + (hint ? u" hint" : u"");
        return ZEL_R_OK;
    }

    // Holds the latest call only; after a read followed by a write it shows the write.
    std::u16string Last;
    tZELVariant Stored;
    int Reads = 0;
    // Affects DoOperation alone; the other overrides record in either state.
    bool Recording = false;
};

// Gives the tests their suite name. The inherited fixture checks that no script object outlives a
// test, so every reference taken below must be given back.
class ZELDispatch : public tZELObjectTest
{};

// Overrides nothing, so its answers are those of the base class.
class tPlain : public tZELDispatch
{};

// Each by-index call must arrive at its by-name counterpart with the number written in decimal.
// The exact comparison also proves that no hint is passed, since a hint would append " hint".
TEST_F(ZELDispatch, ByIndexBecomesByNameWithTheDecimalText)
{
    tObjectRef ref(new tRecorder);
    auto* r = static_cast<tRecorder*>(ref.Get());
    // Without this, the increment would run as a read and a write, and Last would hold "set -5"
    // where "op -5" is expected.
    r->Recording = true;
    tZELVariant v;
    iZELDispatch2* out = nullptr;
    zel_int n = 0;
    const struct
    {
        std::function<void(zel_int)> Call;
        std::u16string Expected;
    } cases[] = {
            {[&](zel_int i) { r->CallMemberByIndex(0, i, &v, 0, nullptr, r); }, u"call"},
            {[&](zel_int i) { r->GetMemberByIndex(0, i, &v, r); }, u"get"},
            {[&](zel_int i) { r->SetMemberByIndex(0, i, &v, r); }, u"set"},
            {[&](zel_int i) { r->CountMembersByIndex(&n, i, r); }, u"count"},
            {[&](zel_int i) { r->DeleteMemberByIndex(0, i, r); }, u"delete"},
            {[&](zel_int i) { r->InvalidateByIndex(0, i, r); }, u"invalidate"},
            {[&](zel_int i) { r->IsValidByIndex(0, i, r); }, u"isvalid"},
            {[&](zel_int i) { r->NewInstanceByIndex(0, i, &out, 0, nullptr, r); }, u"new"},
            {[&](zel_int i) { r->IsInstanceOfByIndex(0, i, u"Object", r); }, u"instanceof"},
            {[&](zel_int i) { r->DoOperationByIndex(ZEL_OP_INC, i, &v, nullptr, r); }, u"op"},
    };
    for (const auto& c : cases) {
        // INT_MIN is the hard case: its magnitude does not fit in an int, so a conversion that
        // negates first would overflow. Its text is also the longest, 11 characters with the sign.
        for (const auto& [index, text] : {std::pair<zel_int, std::u16string>{-5, u"-5"},
                                          {7, u"7"},
                                          {INT_MIN, u"-2147483648"},
                                          {INT_MAX, u"2147483647"}}) {
            // Cleared so that a call which never arrives cannot pass on the text left by the one
            // before.
            r->Last.clear();
            c.Call(index);
            EXPECT_EQ(r->Last, c.Expected + u" " + text) << ToUTF8(c.Expected) << " " << index;
        }
    }
}

// The base class has no members: for most operations a name is answered with "member not found",
// while a null name, meaning the object itself, is answered with "not implemented".
TEST_F(ZELDispatch, BaseAnswers)
{
    tObjectRef ref(new tPlain);
    iZELDispatch2* o = ref.Get();
    tZELVariant v;
    zel_int n;
    iZELDispatch2* out = nullptr;
    tZELVariantClosure cb{o, nullptr};
    EXPECT_EQ(o->CallMember(0, u"m", nullptr, &v, 0, nullptr, o), ZEL_R_MEMBER_NOT_FOUND);
    EXPECT_EQ(o->CallMember(0, nullptr, nullptr, &v, 0, nullptr, o), ZEL_R_NOT_IMPLEMENTED);
    EXPECT_EQ(o->GetMember(0, u"m", nullptr, &v, o), ZEL_R_MEMBER_NOT_FOUND);
    EXPECT_EQ(o->GetMember(0, nullptr, nullptr, &v, o), ZEL_R_NOT_IMPLEMENTED);
    EXPECT_EQ(o->SetMember(0, u"m", nullptr, &v, o), ZEL_R_MEMBER_NOT_FOUND);
    EXPECT_EQ(o->DeleteMember(0, u"m", nullptr, o), ZEL_R_MEMBER_NOT_FOUND);
    EXPECT_EQ(o->Invalidate(0, nullptr, nullptr, o), ZEL_R_NOT_IMPLEMENTED);
    EXPECT_EQ(o->IsValid(0, u"m", nullptr, o), ZEL_R_MEMBER_NOT_FOUND);
    EXPECT_EQ(o->NewInstance(0, nullptr, nullptr, &out, 0, nullptr, o), ZEL_R_NOT_IMPLEMENTED);
    EXPECT_EQ(o->IsInstanceOf(0, u"m", nullptr, u"Object", o), ZEL_R_MEMBER_NOT_FOUND);
    // Counting departs from that pattern and gives the same answer with and without a name.
    EXPECT_EQ(o->CountMembers(&n, nullptr, nullptr, o), ZEL_R_NOT_IMPLEMENTED);
    EXPECT_EQ(o->CountMembers(&n, u"m", nullptr, o), ZEL_R_NOT_IMPLEMENTED);
    EXPECT_EQ(o->SetMemberByString(0, nullptr, &v, o), ZEL_R_NOT_IMPLEMENTED);
    EXPECT_EQ(o->EnumerateMembers(0, &cb, o), ZEL_R_NOT_IMPLEMENTED);
    EXPECT_EQ(o->AccessNativeInstance(2, 0, nullptr), ZEL_R_NOT_IMPLEMENTED);
    EXPECT_EQ(o->AccessInstanceInfo(0, 0, &v), ZEL_R_NOT_IMPLEMENTED);
    EXPECT_EQ(o->ReservedA(), ZEL_R_NOT_IMPLEMENTED);
    // By index, through the by-name slot.
    EXPECT_EQ(o->GetMemberByIndex(0, 3, &v, o), ZEL_R_MEMBER_NOT_FOUND);
}

// The base class builds compound assignment from GetMember, the operation on the value and
// SetMember. The stored value goes from 40 to 41 by the increment and to 43 by adding 2.
TEST_F(ZELDispatch, GenericDoOperation)
{
    tObjectRef ref(new tRecorder);
    auto* r = static_cast<tRecorder*>(ref.Get());
    const tZELVariant two(2);
    tZELVariant result;
    r->Stored = 40;
    // These numbers name no operation and must be refused before the member is read.
    for (const zel_uint32 bad : {0u, 17u, 31u}) {
        EXPECT_EQ(r->DoOperation(bad, u"x", nullptr, &result, &two, r), ZEL_R_INVALID_PARAM);
    }
    // Addition needs an operand, so a null one is refused, whereas the increment below accepts
    // null.
    EXPECT_EQ(r->DoOperation(ZEL_OP_ADD_ASSIGN, u"x", nullptr, &result, nullptr, r),
              ZEL_R_INVALID_PARAM);
    EXPECT_EQ(r->Reads, 0) << "a refused operation reads nothing";

    EXPECT_EQ(r->DoOperation(ZEL_OP_INC, u"x", nullptr, &result, nullptr, r), ZEL_R_OK);
    EXPECT_EQ(r->Stored.AsInteger(), 41);
    EXPECT_EQ(result.AsInteger(), 41);
    // The operation number shares its argument with flag bits, so the flag must be split off
    // before the operation is chosen. A null result is allowed; the member is still written.
    EXPECT_EQ(r->DoOperation(ZEL_OP_ADD_ASSIGN | ZEL_F_CREATE, u"x", nullptr, nullptr, &two, r),
              ZEL_R_OK);
    EXPECT_EQ(r->Stored.AsInteger(), 43);
    EXPECT_EQ(r->Last, u"set x") << "the write carries neither hint nor flags";
}

// Each row applies one operation to Target in place and compares the outcome with Expected,
// including wrap-around, mixed number types and numbers that name no operation.
TEST(ZELDoVariantOperation, EveryOperationNumber)
{
    const zel_int64 kMin = INT64_MIN, kMax = INT64_MAX;
    // For the bit rows, 12 is 1100 and 10 is 1010 in binary, which gives 1000, 1110 and 0110. The
    // arithmetic right shift keeps the sign, so -8 becomes -4; the logical one fills with zeros,
    // so -1 shifted by 60 leaves the top four bits, 15. Logical "or" of 0 and 5 yields 1, not 5.
    const struct
    {
        zel_uint32 Op;
        tZELVariant Target, Operand, Expected;
    } cases[] = {
            {ZEL_OP_AND_ASSIGN, 12, 10, 8},
            {ZEL_OP_OR_ASSIGN, 12, 10, 14},
            {ZEL_OP_XOR_ASSIGN, 12, 10, 6},
            {ZEL_OP_SUB_ASSIGN, kMin, 1, kMax}, // wraps
            {ZEL_OP_SUB_ASSIGN, 3, 0.5, 2.5},   // through the value rules
            {ZEL_OP_ADD_ASSIGN, 3, tZELVariant(u"x"), tZELVariant(u"3x")},
            {ZEL_OP_MOD_ASSIGN, 7, 3, 1},
            {ZEL_OP_DIV_ASSIGN, 7, 2, 3.5},
            {ZEL_OP_IDIV_ASSIGN, 7, 2, 3},
            {ZEL_OP_MUL_ASSIGN, kMax, 2, zel_int64(-2)}, // wraps
            {ZEL_OP_MUL_ASSIGN, 3, 0.5, 1.5},
            {ZEL_OP_LOR_ASSIGN, 0, 5, 1},
            {ZEL_OP_LAND_ASSIGN, 2, 0, 0},
            {ZEL_OP_SAR_ASSIGN, -8, 1, -4},
            {ZEL_OP_SAL_ASSIGN, 1, 4, 16},
            {ZEL_OP_SHR_ASSIGN, -1, 60, 15},
            {ZEL_OP_INC, 1, tZELVariant(), 2},
            {ZEL_OP_DEC, 1, tZELVariant(), 0},
            {0, 5, 1, 5}, // not an operation: unchanged
            {17, 5, 1, 5},
    };
    for (const auto& c : cases) {
        // The operation changes its target, so it works on a copy of the constant row.
        tZELVariant target = c.Target;
        ZELDoVariantOperation(c.Op, target, &c.Operand);
        EXPECT_TRUE(SameValue(target, c.Expected))
                << "op " << c.Op << ": " << Describe(target) << " for " << Describe(c.Expected);
    }
    // The table passes an empty value to the increment; this passes no operand at all.
    tZELVariant target = 1;
    ZELDoVariantOperation(ZEL_OP_INC, target, nullptr);
    EXPECT_EQ(target.AsInteger(), 2) << "increment takes no operand";
}

// Calls a function from its PrepareDestruction hook.
class tHooked : public tZELDispatch
{
public:
    // The hook receives the object itself, so that it can take a reference to it.
    explicit tHooked(std::function<void(tHooked*)> hook) : Hook(std::move(hook)) {}
    void PrepareDestruction() override
    {
        // Counted before the call, so a hook that throws is counted too.
        ++HookCalls;
        Hook(this);
    }
    std::function<void(tHooked*)> Hook;
    int HookCalls = 0;
};

// A new object starts with one reference, owned by its creator. The hook runs on the release that
// would bring the count to zero and not on earlier ones. The counter lives outside the object
// because the object is gone when it is checked.
TEST_F(ZELDispatch, ReferenceCountingAndTheHook)
{
    int calls = 0;
    auto* o = new tHooked([&](tHooked*) { ++calls; });
    EXPECT_EQ(o->GetRefCount(), 1);
    EXPECT_EQ(o->AddRef(), 2);
    EXPECT_EQ(o->Release(), 1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(o->Release(), 0);
    EXPECT_EQ(calls, 1);
}

// The hook may rescue the object by taking a reference during the last release. Release then
// returns 1 and the object stays valid, so its fields can still be read afterwards.
TEST_F(ZELDispatch, AHookThatTakesAReferenceKeepsTheObject)
{
    tHooked* kept = nullptr;
    auto* o = new tHooked([&](tHooked* self) {
        self->AddRef();
        kept = self;
    });
    EXPECT_EQ(o->Release(), 1) << "the hook's reference remains";
    ASSERT_EQ(kept, o);
    EXPECT_EQ(o->HookCalls, 1);
    EXPECT_EQ(o->Release(), 0) << "the next last release deletes without the hook";
}

// Release must not let an exception from the hook escape: it still returns 0, and an ordinary
// error turns into one warning line on the unhandled error output.
TEST_F(ZELDispatch, TheLastReleaseNeverThrows)
{
    // Has to be in place before the hook throws, or the line would go elsewhere.
    tUnhandledErrorCapture errors;
    auto* o = new tHooked([](tHooked*) { ZELThrowError(u"broken hook"); });
    EXPECT_EQ(o->Release(), 0);
    ASSERT_EQ(errors.Lines.size(), 1u);
    EXPECT_EQ(errors.Lines[0], std::u16string(ZELWarning) + u"broken hook");

    auto* silent = new tHooked([](tHooked*) { throw eZELSilent(); });
    EXPECT_EQ(silent->Release(), 0);
    EXPECT_EQ(errors.Lines.size(), 1u) << "a silent exception leaves no line";
}

// Holds the next object of a chain, which goes with it.
class tLink : public tZELDispatch
{
public:
    // Takes over the caller's reference without adding one; the destructor gives it back.
    explicit tLink(iZELDispatch2* next) : Next(next) {}

protected:
    ~tLink() override
    {
        // This release can be the next link's last one, so destroying one link asks for the
        // destruction of the next from inside a destructor.
        if (Next) Next->Release();
    }

private:
    iZELDispatch2* Next;
};

TEST_F(ZELDispatch, ALongChainEndsWithoutNestingEveryDestruction)
{
    // Each destruction inside the previous one would need far more native
    // stack than a thread has; the fixture checks that every link went.
    iZELDispatch2* head = nullptr;
    // Each new link takes over the reference to the previous head, so head is the only reference
    // the test holds and a single release ends the whole chain.
    for (int i = 0; i < 300000; ++i)
        head = new tLink(head);
    EXPECT_EQ(head->Release(), 0);
}

TEST(ZELDispatchRehash, CounterCounts)
{
    // The counter is shared by the whole process and other tests may have moved it, so only the
    // difference is checked.
    const zel_int before = ZELRehashCounter;
    ZELDoRehash();
    EXPECT_EQ(ZELRehashCounter, before + 1);
}

} // namespace
