// Native classes driven through the object interface: the test class
// "Counter" from construction to release, the class-name registry, the member
// objects, and the rules for foreign objects and full native-instance slots.

#include "script/runtime/ZELNativeClass.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELMemberValue.h"
#include "script/runtime/ZELObjectTracking.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace ZEL;
using namespace ZELTest;

namespace {

class ZELNativeClass : public tZELObjectTest
{};

// The message an error carries.
template <typename F>
std::u16string ErrorOf(F f)
{
    // Only errors derived from eZEL are turned into text; another exception goes on to the test
    // framework and fails the test.
    try {
        f();
    } catch (const eZEL& e) {
        return Units(e.GetMessage());
    }
    // A marker rather than an empty string, so a call that did not throw can't be mistaken for an
    // error with an empty message.
    return u"(no error)";
}

TEST_F(ZELNativeClass, CounterEndToEnd)
{
    tObjectRef cls(CreateCounterClass());
    // The count of living instances is compared with this starting value, not with zero, so
    // instances that exist elsewhere don't matter.
    const zel_int live = GetValue(cls, u"live").AsInteger();
    // The constructor stores 5. Then inc(2) gives 7, and inc without an argument adds 1 and gives
    // 8, which the property value reads back.
    tObjectRef counter = NewObject(cls, {tZELVariant(5)});
    EXPECT_EQ(GetValue(cls, u"live").AsInteger(), live + 1);

    EXPECT_EQ(counter->IsInstanceOf(0, nullptr, nullptr, u"Counter", counter), ZEL_R_TRUE);
    EXPECT_EQ(counter->IsInstanceOf(0, nullptr, nullptr, u"Object", counter), ZEL_R_TRUE);
    EXPECT_EQ(counter->IsInstanceOf(0, nullptr, nullptr, u"Class", counter), ZEL_R_FALSE);

    tZELVariant r;
    ASSERT_EQ(CallMethod(counter, u"inc", &r, {tZELVariant(2)}), ZEL_R_OK);
    EXPECT_EQ(r.AsInteger(), 7);
    ASSERT_EQ(CallMethod(counter, u"inc", &r), ZEL_R_OK);
    EXPECT_EQ(r.AsInteger(), 8);
    EXPECT_EQ(GetValue(counter, u"value").AsInteger(), 8);

    // A read-only property refuses writes; a read-write one keeps them.
    const tZELVariant nine(9);
    // SetMember reports the refusal as a result code, while the SetValue helper turns the same
    // refusal into a thrown error; both ways are checked.
    EXPECT_EQ(counter->SetMember(0, u"value", nullptr, &nine, counter), ZEL_R_ACCESS_DENIED);
    EXPECT_EQ(ErrorOf([&] { SetValue(counter, u"value", nine, 0); }),
              Units(tZELString(ZELAccessDenyed)));
    SetValue(counter, u"label", tZELVariant(u"first"), 0);
    EXPECT_EQ(Units(tZELString(GetValue(counter, u"label"))), u"first");

    // Instances have bound copies of the instance members, no constructor and
    // no static member.
    tZELVariant inc;
    // ZEL_F_IGNORE_PROPERTY fetches the member as it is stored. For a property that is the
    // property object itself, not the result of its getter, so its bound this object can be
    // examined.
    ASSERT_EQ(counter->GetMember(ZEL_F_IGNORE_PROPERTY, u"inc", nullptr, &inc, counter), ZEL_R_OK);
    EXPECT_EQ(inc.AsObjectThisNoAddRef(), counter.Get());
    tZELVariant value;
    ASSERT_EQ(counter->GetMember(ZEL_F_IGNORE_PROPERTY, u"value", nullptr, &value, counter),
              ZEL_R_OK);
    EXPECT_EQ(value.AsObjectThisNoAddRef(), counter.Get());
    EXPECT_EQ(counter->GetMember(0, u"Counter", nullptr, &r, counter), ZEL_R_MEMBER_NOT_FOUND);
    EXPECT_EQ(counter->GetMember(0, u"live", nullptr, &r, counter), ZEL_R_MEMBER_NOT_FOUND);
    // The class keeps its members unbound.
    ASSERT_EQ(cls->GetMember(ZEL_F_IGNORE_PROPERTY, u"inc", nullptr, &inc, cls), ZEL_R_OK);
    EXPECT_EQ(inc.AsObjectThisNoAddRef(), nullptr);

    // Errors thrown by a method pass through.
    EXPECT_EQ(ErrorOf([&] { (void)CallMethod(counter, u"fail", &r, {tZELVariant(u"bad")}); }),
              u"bad");

    // The constructor's failure fails the new, and nothing is left.
    const zel_int objects = ZELGetDispatchObjectCount();
    iZELDispatch2* made = nullptr;
    tZELVariant a(1), b(2);
    tZELVariant* params[] = {&a, &b};
    // Two arguments make the constructor fail, and its result code comes back unchanged from
    // NewInstance.
    EXPECT_EQ(cls->NewInstance(0, nullptr, nullptr, &made, 2, params, cls), ZEL_R_BAD_PARAM_COUNT);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(ZELGetDispatchObjectCount(), objects);

    value.Clear(); // it holds the counter as its context
    // With value cleared and inc refilled from the class, this is the last reference the test
    // holds. The instance ends here, and live falls back to where it began.
    counter.Reset();
    EXPECT_EQ(GetValue(cls, u"live").AsInteger(), live);
}

TEST_F(ZELNativeClass, ForeignObjectsAreRefused)
{
    tObjectRef cls(CreateCounterClass());
    tObjectRef plain(ZELCreateCustomObject());
    tZELVariant inc;
    // The method is taken from the class and so has no bound object; the this object passed in
    // each call below is the one its callback sees.
    ASSERT_EQ(cls->GetMember(ZEL_F_IGNORE_PROPERTY, u"inc", nullptr, &inc, cls), ZEL_R_OK);
    tZELVariant r;
    // The plain object has no Counter instance attached. The call gives a result code, and
    // ZELThrowFromResultCode below turns that same code into the error with its message.
    EXPECT_EQ(ZELCallMemberValue(0, &inc, &r, 0, nullptr, plain), ZEL_R_NATIVE_CLASS_CRASH);
    EXPECT_EQ(ErrorOf([&] {
                  ZELThrowFromResultCode(ZELCallMemberValue(0, &inc, &r, 0, nullptr, plain));
              }),
              Units(tZELString(ZELNativeClassCrash)));
    // The class's static property works on the class itself.
    EXPECT_GE(GetValue(cls, u"live").AsInteger(), 0);

    // The member objects themselves.
    iZELDispatch2* method = inc.AsObjectNoAddRef();
    // A member object has no members of its own, so a call with a member name fails on the name,
    // whatever object is passed.
    EXPECT_EQ(method->CallMember(0, u"x", nullptr, &r, 0, nullptr, plain), ZEL_R_MEMBER_NOT_FOUND);
    EXPECT_EQ(method->CallMember(0, nullptr, nullptr, &r, 0, nullptr, nullptr),
              ZEL_R_NATIVE_CLASS_CRASH);
    EXPECT_EQ(method->IsInstanceOf(0, nullptr, nullptr, u"Function", nullptr), ZEL_R_TRUE);
    // A class name other than its own gives "not implemented" here, not ZEL_R_FALSE as the class
    // object and its instances answer.
    EXPECT_EQ(method->IsInstanceOf(0, nullptr, nullptr, u"Property", nullptr),
              ZEL_R_NOT_IMPLEMENTED);
    EXPECT_EQ(method->IsInstanceOf(0, u"x", nullptr, u"Function", nullptr), ZEL_R_MEMBER_NOT_FOUND);

    tZELVariant value;
    ASSERT_EQ(cls->GetMember(ZEL_F_IGNORE_PROPERTY, u"value", nullptr, &value, cls), ZEL_R_OK);
    iZELDispatch2* property = value.AsObjectNoAddRef();
    // The missing result pointer is noticed before the this object: plain is foreign, yet the
    // answer is -1 and not the native class error that the same object gets below.
    EXPECT_EQ(property->GetMember(0, nullptr, nullptr, nullptr, plain), -1);
    EXPECT_EQ(property->SetMember(0, nullptr, nullptr, nullptr, plain), -1);
    EXPECT_EQ(property->GetMember(0, nullptr, nullptr, &r, nullptr), ZEL_R_NATIVE_CLASS_CRASH);
    EXPECT_EQ(property->GetMember(0, nullptr, nullptr, &r, plain), ZEL_R_NATIVE_CLASS_CRASH);
    // The member name is also checked first, so a foreign object does not change this result.
    EXPECT_EQ(property->GetMember(0, u"x", nullptr, &r, plain), ZEL_R_MEMBER_NOT_FOUND);
    EXPECT_EQ(property->IsInstanceOf(0, nullptr, nullptr, u"Property", nullptr), ZEL_R_TRUE);

    // The constructor is called without a this object too, and its callback
    // then finds no instance.
    tZELVariant ctor;
    // The constructor is an ordinary member under the class's own name. Instances don't get a copy
    // of it, so it has to be fetched from the class.
    ASSERT_EQ(cls->GetMember(ZEL_F_IGNORE_PROPERTY, u"Counter", nullptr, &ctor, cls), ZEL_R_OK);
    EXPECT_EQ(ctor.AsObjectNoAddRef()->CallMember(0, nullptr, nullptr, &r, 0, nullptr, nullptr),
              ZEL_R_NATIVE_CLASS_CRASH);
    // Applying a class needs an object.
    EXPECT_EQ(cls->CallMember(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr),
              ZEL_R_NATIVE_CLASS_CRASH);
}

TEST_F(ZELNativeClass, TheClassObject)
{
    tObjectRef cls(CreateCounterClass());
    EXPECT_EQ(cls->IsInstanceOf(0, nullptr, nullptr, u"Class", cls), ZEL_R_TRUE);
    EXPECT_EQ(cls->IsInstanceOf(0, nullptr, nullptr, u"Counter", cls), ZEL_R_TRUE);
    EXPECT_EQ(cls->IsInstanceOf(0, nullptr, nullptr, u"Object", cls), ZEL_R_TRUE);
    EXPECT_EQ(cls->IsInstanceOf(0, nullptr, nullptr, u"Other", cls), ZEL_R_FALSE);
    EXPECT_EQ(cls->IsInstanceOf(0, u"inc", nullptr, u"Function", cls), ZEL_R_TRUE);
    // GetClassID belongs to the native class type, not to the dispatch interface, hence the cast;
    // the object really is a native class, as CreateCounterClass made it.
    EXPECT_EQ(static_cast<tZELNativeClass*>(cls.Get())->GetClassID(), CounterClassID());
    // Invalidating the class clears its members like any object's.
    EXPECT_EQ(cls->Invalidate(0, nullptr, nullptr, cls), ZEL_R_TRUE);
    tZELVariant r;
    // After Invalidate the object is still alive, because cls holds a reference, but calls on it
    // report that it is invalid.
    EXPECT_EQ(cls->CallMember(0, u"inc", nullptr, &r, 0, nullptr, cls), ZEL_R_INVALID_OBJECT);
    iZELDispatch2* made = nullptr;
    // Just the failure is checked, not which code it gives; what matters to the caller is that
    // made stays null.
    EXPECT_NE(cls->NewInstance(0, nullptr, nullptr, &made, 0, nullptr, cls), ZEL_R_OK);
    EXPECT_EQ(made, nullptr);
}

TEST(ZELNativeClassRegistry, IDs)
{
    const zel_int32 a = ZELRegisterNativeClass(u"RegistryTestA");
    EXPECT_EQ(ZELRegisterNativeClass(u"RegistryTestA"), a);
    const zel_int32 b = ZELRegisterNativeClass(u"RegistryTestB");
    // IDs are handed out in sequence. The repeated registration of the first name in between used
    // none up, so b directly follows a.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(ZELFindNativeClassID(u"RegistryTestB"), b);
    EXPECT_EQ(ZELFindNativeClassID(u"RegistryTestNever"), -1);
    EXPECT_EQ(std::u16string(ZELFindNativeClassName(a)), u"RegistryTestA");
    EXPECT_EQ(ZELFindNativeClassName(-1), nullptr);
    // An ID past the end gives null just as a negative one does.
    EXPECT_EQ(ZELFindNativeClassName(b + 1000), nullptr);
    // The empty name and the null name are one name.
    const zel_int32 empty = ZELRegisterNativeClass(nullptr);
    EXPECT_EQ(ZELRegisterNativeClass(u""), empty);
    EXPECT_EQ(std::u16string(ZELFindNativeClassName(empty)), u"");
}

zel_int CountFinalize(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*);
// The callback is a plain function with no state of its own, so it counts in a global that the
// test sets back to 0 before use.
int gFinalized = 0;

zel_int CountFinalize(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    ++gFinalized;
    return ZEL_R_OK;
}

TEST_F(ZELNativeClass, AClassWithoutConstructorStillMakesInstances)
{
    gFinalized = 0;
    auto* raw = new tZELTestNativeClass(u"NoConstructor");
    tObjectRef cls(raw);
    // The method must be registered before the object is made, since an instance receives its
    // copies of the class's members when it is created.
    raw->RegisterMethod(u"finalize", CountFinalize);
    // The argument has no constructor to go to; the instance is still made, with its Constructed
    // flag left false.
    tObjectRef object = NewObject(cls, {tZELVariant(1)});
    // The native instance belongs to the object. It may be read after Invalidate, while object
    // still holds its reference, but not after object.Reset().
    tZELTestNativeInstance* ni = nullptr;
    ASSERT_EQ(ZELGetNativeInstance(object, raw->GetClassID(), ni), ZEL_R_OK);
    EXPECT_FALSE(ni->Constructed);
    EXPECT_EQ(object->Invalidate(0, nullptr, nullptr, object), ZEL_R_TRUE);
    EXPECT_EQ(gFinalized, 1) << "the copied finalize method runs for the instance";
    EXPECT_EQ(ni->InvalidateCount, 1) << "and the native instance is told";
    object.Reset();
    cls.Reset();
    // Releasing the class also ends an object that has a finalize member. The count staying at 1
    // shows that its own copy is not run.
    EXPECT_EQ(gFinalized, 1) << "the class object itself does not finalize";
}

TEST_F(ZELNativeClass, AFifthNativeClassIsRefused)
{
    // Each class has its own ID and so needs its own native-instance slot; applying one class five
    // times would not fill five.
    tObjectRef classes[5] = {tObjectRef(new tZELTestNativeClass(u"Slot1")),
                             tObjectRef(new tZELTestNativeClass(u"Slot2")),
                             tObjectRef(new tZELTestNativeClass(u"Slot3")),
                             tObjectRef(new tZELTestNativeClass(u"Slot4")),
                             tObjectRef(new tZELTestNativeClass(u"Slot5"))};
    tObjectRef object(ZELCreateCustomObject());
    const zel_int live = LiveTestInstances();
    // Calling a class without a member name adds its native instance to an existing object, so one
    // object collects the instances of four classes.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(classes[i]->CallMember(0, nullptr, nullptr, nullptr, 0, nullptr, object),
                  ZEL_R_OK);
    EXPECT_EQ(classes[4]->CallMember(0, nullptr, nullptr, nullptr, 0, nullptr, object),
              ZEL_R_NATIVE_CLASS_CRASH);
    EXPECT_EQ(LiveTestInstances(), live + 4) << "the fifth instance is not left behind";
    // Starts as null and must stay so: a failed lookup may not leave a pointer that looks usable.
    tZELTestNativeInstance* ni = nullptr;
    EXPECT_EQ(
            ZELGetNativeInstance(
                    object, static_cast<tZELTestNativeClass*>(classes[4].Get())->GetClassID(), ni),
            ZEL_R_NATIVE_CLASS_CRASH);
    EXPECT_EQ(ni, nullptr);
    // The four instances live as long as the object, so releasing it brings the count back to the
    // starting value.
    object.Reset();
    EXPECT_EQ(LiveTestInstances(), live);
}

// Records what the objects tell the object hash map.
class tRecordingTracker : public iZELObjectTracker
{
public:
    // New objects get a placeholder type until their class names them, because the name is told in
    // a separate, later call.
    void Add(void* object) override { Types[object] = u"unknown type"; }
    void Remove(void* object) override { Types.erase(object); }
    void SetTypeName(void* object, const tZELString& name) override
    {
        // A name for an address that is not tracked is dropped. Adding it would leave an entry
        // that no Remove takes out, and the map would not be empty at the end.
        if (Types.count(object)) Types[object] = Units(name);
    }
    void SetFlags(void* object, zel_uint32 mask, zel_uint32 value) override
    {
        // Only the bits in mask change: flags 1 with mask 4 and value 0xFFFFFFFF become 5.
        Flags[object] = (Flags[object] & ~mask) | (mask & value);
    }
    std::map<void*, std::u16string> Types;
    // Remove leaves these entries alone, so the flags of an object can still be read after it is
    // gone.
    std::map<void*, zel_uint32> Flags;
};

TEST_F(ZELNativeClass, TrackedObjectsCarryTheirTypes)
{
    tRecordingTracker tracker;
    // The objects report to this global pointer. The inner block makes sure they are all released
    // while the tracker is still installed, so that their removal is recorded too.
    ZELObjectTracker = &tracker;
    {
        tObjectRef cls(CreateCounterClass());
        // Indexing a missing address would add an empty entry, so an object that was never
        // reported fails here and again in the check that the map ends empty.
        EXPECT_EQ(tracker.Types[cls.Get()], u"(native class) Counter");
        tZELVariant inc, value;
        ASSERT_EQ(cls->GetMember(ZEL_F_IGNORE_PROPERTY, u"inc", nullptr, &inc, cls), ZEL_R_OK);
        ASSERT_EQ(cls->GetMember(ZEL_F_IGNORE_PROPERTY, u"value", nullptr, &value, cls), ZEL_R_OK);
        EXPECT_EQ(tracker.Types[inc.AsObjectNoAddRef()], u"(native function) Counter.inc");
        EXPECT_EQ(tracker.Types[value.AsObjectNoAddRef()], u"(native property) Counter.value");
        tObjectRef counter = NewObject(cls);
        EXPECT_EQ(tracker.Types[counter.Get()], u"instance of class Counter");
        // The address is kept as a map key only; after the Reset it no longer points to an object.
        void* address = counter.Get();
        counter.Reset();
        EXPECT_EQ(tracker.Flags[address] & ZEL_OHMF_DELETING, ZEL_OHMF_DELETING);
        EXPECT_EQ(tracker.Types.count(address), 0u);
    }
    // The tracker is a local variable, so the global must let go of it before the test returns.
    ZELObjectTracker = nullptr;
    EXPECT_TRUE(tracker.Types.empty()) << "every tracked object was removed";
}

} // namespace
