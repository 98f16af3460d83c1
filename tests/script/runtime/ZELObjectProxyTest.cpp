// The object proxy: two objects looked at as one, the first one first.

#include "script/runtime/ZELObjectProxy.h"
#include "script/runtime/ZELCustomObject.h"
#include "tests/script/common/ZELTestKit.h"

#include <gtest/gtest.h>

using namespace ZEL;
using namespace ZELTest;

namespace {

// A custom object that counts the lookups it answers and remembers the this
// object of the last one.
class tCountingObject : public tZELCustomObject
{
public:
    // The count goes up before the lookup is passed on, so a name that is not found counts too; a
    // test below relies on this.
    zel_int GetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint, tZELVariant* result,
                      iZELDispatch2* objthis) override
    {
        ++Lookups;
        LastThis = objthis;
        return tZELCustomObject::GetMember(flags, name, hint, result, objthis);
    }
    int Lookups = 0;
    // Held without a reference: good for comparing addresses, not for calling through.
    iZELDispatch2* LastThis = nullptr;
};

class ZELObjectProxy : public tZELObjectTest
{};

TEST_F(ZELObjectProxy, TheFirstObjectComesFirst)
{
    tObjectRef firstRef(new tCountingObject), secondRef(new tCountingObject);
    auto* first = static_cast<tCountingObject*>(firstRef.Get());
    auto* second = static_cast<tCountingObject*>(secondRef.Get());
    // "a" and "b" each live in one object and "both" in both with different values, so the value
    // read back tells which object answered.
    SetValue(first, u"a", 1);
    SetValue(first, u"both", 10);
    SetValue(second, u"b", 2);
    SetValue(second, u"both", 20);
    // The method returns the this object it was called with, which lets a call through the proxy
    // show what it passed on.
    tObjectRef method(ZELCreateNativeClassMethod(
            [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* objthis) -> zel_int {
                if (r) *r = tZELVariant(objthis);
                return ZEL_R_OK;
            }));
    SetValue(second, u"m", method.Value());

    tZELObjectProxy proxy;
    proxy.SetObjects(first, second);
    // One reference is held by firstRef, the other by the proxy.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(GetValue(&proxy, u"a").AsInteger(), 1);
    EXPECT_EQ(GetValue(&proxy, u"b").AsInteger(), 2);
    EXPECT_EQ(GetValue(&proxy, u"both").AsInteger(), 10);

    // Without a this object each object is asked as itself.
    tZELVariant r;
    // "b" is missing from the first object, so this one lookup reaches both and each records the
    // this object it was given.
    EXPECT_EQ(proxy.GetMember(0, u"b", nullptr, &r, nullptr), ZEL_R_OK);
    EXPECT_EQ(first->LastThis, first);
    EXPECT_EQ(second->LastThis, second);
    // A this object given by the caller is passed on unchanged, even to the other object.
    EXPECT_EQ(proxy.GetMember(0, u"b", nullptr, &r, first), ZEL_R_OK);
    EXPECT_EQ(second->LastThis, first);
    // Only the second object has "m", so a null this object must become the second, not the first
    // or the proxy.
    EXPECT_EQ(proxy.CallMember(0, u"m", nullptr, &r, 0, nullptr, nullptr), ZEL_R_OK);
    EXPECT_EQ(r.AsObjectNoAddRef(), second);

    // Writes of a member of the second land there; new members on the first.
    SetValue(&proxy, u"b", 3, 0);
    EXPECT_EQ(GetValue(second, u"b").AsInteger(), 3);
    // Still "a" and "both": writing "b" made no copy here.
    EXPECT_EQ(MemberCount(first), 2);
    SetValue(&proxy, u"fresh", 4);
    EXPECT_EQ(GetValue(first, u"fresh").AsInteger(), 4);
    EXPECT_EQ(proxy.DeleteMember(0, u"b", nullptr, nullptr), ZEL_R_OK);
    EXPECT_EQ(second->FindMember(u"b", nullptr), nullptr);
    // The first delete took "b" from the second object, so now neither has it.
    EXPECT_EQ(proxy.DeleteMember(0, u"b", nullptr, nullptr), ZEL_R_MEMBER_NOT_FOUND);
    const tZELVariant one(1);
    // 10 + 1 on the first object's "both"; the second's 20 must stay as it was.
    EXPECT_EQ(proxy.DoOperation(ZEL_OP_ADD_ASSIGN, u"both", nullptr, &r, &one, nullptr), ZEL_R_OK);
    EXPECT_EQ(r.AsInteger(), 11);
    EXPECT_EQ(GetValue(second, u"both").AsInteger(), 20);
    EXPECT_EQ(proxy.GetMemberByIndex(0, 7, &r, nullptr), ZEL_R_MEMBER_NOT_FOUND);

    zel_int count = 0;
    EXPECT_EQ(proxy.CountMembers(&count, nullptr, nullptr, nullptr), ZEL_R_OK);
    // "a", "both" and "fresh"; adding the second object's "both" and "m" would give 5.
    EXPECT_EQ(count, 3) << "the first object's count";

    // A valid closure to pass in; the proxy refuses to enumerate whatever the callback.
    tZELVariantClosure callback{method.Get(), nullptr};
    iZELNativeInstance* ni = nullptr;
    EXPECT_EQ(proxy.EnumerateMembers(0, &callback, nullptr), ZEL_R_NOT_IMPLEMENTED);
    EXPECT_EQ(proxy.AccessNativeInstance(ZEL_NIR_GET, 0, &ni), ZEL_R_NOT_IMPLEMENTED);
    EXPECT_EQ(proxy.AccessInstanceInfo(0, 0, &r), ZEL_R_NOT_IMPLEMENTED);
    EXPECT_EQ(proxy.ReservedA(), ZEL_R_NOT_IMPLEMENTED);

    // The proxy is a local variable, so its lifetime must not depend on counting: both calls
    // answer 1 however often they are made, and Release never destroys it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(proxy.AddRef(), 1);
        EXPECT_EQ(proxy.Release(), 1);
    }
    // Clearing the objects gives back the proxy's reference, 2 down to 1, while firstRef still
    // keeps the object alive.
    proxy.SetObjects(nullptr, nullptr);
    EXPECT_EQ(first->GetRefCount(), 1);
}

TEST_F(ZELObjectProxy, OneObjectTwiceIsAskedOnce)
{
    tObjectRef ref(new tCountingObject);
    auto* o = static_cast<tCountingObject*>(ref.Get());
    tZELObjectProxy proxy;
    proxy.SetObjects(o, o);
    tZELVariant r;
    // A name that is not found is the case where the proxy would go on to its second object; a
    // count of 1 shows it does not ask the same object again.
    EXPECT_EQ(proxy.GetMember(0, u"zz", nullptr, &r, nullptr), ZEL_R_MEMBER_NOT_FOUND);
    EXPECT_EQ(o->Lookups, 1);
}

TEST_F(ZELObjectProxy, WithoutAFirstObjectOnlyTheSecondAnswers)
{
    tObjectRef second(ZELCreateCustomObject());
    SetValue(second, u"x", 5);
    tZELObjectProxy proxy;
    proxy.SetObjects(nullptr, second);
    EXPECT_EQ(GetValue(&proxy, u"x").AsInteger(), 5);
    // With both places empty a lookup must still end in an ordinary "not found" result.
    proxy.SetObjects(nullptr, nullptr);
    tZELVariant r;
    EXPECT_EQ(proxy.GetMember(0, u"x", nullptr, &r, nullptr), ZEL_R_MEMBER_NOT_FOUND);
}

TEST_F(ZELObjectProxy, AFirstObjectHeldByItsOwnerTakesNoReference)
{
    tObjectRef firstRef(new tCountingObject), secondRef(new tCountingObject);
    auto* first = static_cast<tCountingObject*>(firstRef.Get());
    auto* second = static_cast<tCountingObject*>(secondRef.Get());
    SetValue(first, u"x", 1);
    SetValue(second, u"y", 2);
    {
        tZELObjectProxy proxy;
        // Only the second object gains a reference, so the caller must keep the first alive for as
        // long as the proxy uses it.
        proxy.SetObjectsFirstHeld(first, second);
        EXPECT_EQ(first->GetRefCount(), 1);
        EXPECT_EQ(second->GetRefCount(), 2);
        EXPECT_EQ(GetValue(&proxy, u"x").AsInteger(), 1);
        EXPECT_EQ(GetValue(&proxy, u"y").AsInteger(), 2);
        // Set again with references: the held first one is not released.
        proxy.SetObjects(first, second);
        // From 1 to 2: the proxy takes its own reference now, and releasing the earlier uncounted
        // one would have left 1. The second stays at 2, its old reference given back as the new
        // one is taken.
        EXPECT_EQ(first->GetRefCount(), 2);
        EXPECT_EQ(second->GetRefCount(), 2);
        // Back to an uncounted first object: the reference taken by SetObjects must be released
        // here, or the object would leak.
        proxy.SetObjectsFirstHeld(first, nullptr);
        EXPECT_EQ(first->GetRefCount(), 1);
        EXPECT_EQ(second->GetRefCount(), 1);
    }
    // The proxy is gone by now; its destructor must not release a first object it held without a
    // reference.
    EXPECT_EQ(first->GetRefCount(), 1);
}

} // namespace
