// Custom objects: the member table, self references, clearing, enumeration,
// the missing-member protocol and invalidation.

#include "script/runtime/ZELCustomObject.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELHashTable.h"
#include "script/runtime/ZELMemberValue.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace ZEL;
using namespace ZELTest;

namespace {

// Exercises script objects and their member tables through the dispatch interface. One test
// replays a text table of operations; the others check bucket order, rehash timing, reference
// counts, finalizers and callbacks that change the object during a walk. The limit on hash bits is
// global, so tests change it through the scoped tHashBitsLimit. Native methods used as probes
// record what they see in static members, which outlive a test, so leftover values and object
// references have to be dealt with by the tests that use them.
class ZELCustomObject : public tZELObjectTest
{};

// Sets ZELMemberHashBitsLimit for a scope.
class tHashBitsLimit
{
public:
    // The old limit is saved in the initializer list, before the body overwrites it. The
    // destructor restores it, also when a failed ASSERT leaves the test early.
    explicit tHashBitsLimit(zel_int limit) : Saved(ZELMemberHashBitsLimit)
    {
        ZELMemberHashBitsLimit = limit;
    }
    ~tHashBitsLimit() { ZELMemberHashBitsLimit = Saved; }

private:
    zel_int Saved;
};

// The table starts with 2 to the power of bits buckets: 7 gives 128, 0 gives one. The caller owns
// the single reference the object starts with and hands it to a tObjectRef or ends it with
// Release.
tZELCustomObject* NewObject(zel_int bits = 3)
{
    return new tZELCustomObject(bits);
}

std::u16string Text(const tField& f)
{
    return Decode(f.Text);
}

// "name:hs=value" entries sorted by name, joined by commas.
std::string Listing(iZELDispatch2* object, zel_uint32 flags, zel_int* code)
{
    // Entries are collected first and sorted after the walk, so the text does not depend on which
    // bucket a member landed in.
    std::vector<std::string> entries;
    *code = ZELEnumerateMembers(
            object, flags,
            [&](const tZELVariant& name, zel_uint32 memberFlags, tZELVariant* value) {
                std::string e = ToUTF8(Units(tZELString(name)));
                // The colon appears only if a flag follows it: a hidden static member a holding
                // the string x reads a:hs='x', a plain one a='x'.
                if (memberFlags & (ZEL_F_HIDDEN | ZEL_F_STATIC)) {
                    e += ':';
                    if (memberFlags & ZEL_F_HIDDEN) e += 'h';
                    if (memberFlags & ZEL_F_STATIC) e += 's';
                }
                // Without a value the entry ends after the name and flags, which keeps "no value
                // passed" distinct from a void value.
                if (value) {
                    e += '=';
                    switch (value->Type()) {
                    case vtString: e += "'" + ToUTF8(Units(tZELString(*value))) + "'"; break;
                    case vtObject: e += "(object)"; break;
                    default: e += Describe(*value); break;
                    }
                }
                entries.push_back(e);
                return true;
            },
            object);
    std::sort(entries.begin(), entries.end());
    std::string text;
    for (const std::string& e : entries)
        text += (text.empty() ? "" : ",") + e;
    return text.empty() ? "-" : text;
}

TEST_F(ZELCustomObject, Table)
{
    // Null until the first "new" row. Each later "new" row drops the previous object and starts
    // with an empty one; the rows in between build on each other's changes.
    std::unique_ptr<tObjectRef> object;
    for (const tRecord& r : ReadTable("custom_object.txt")) {
        const auto& f = r.Fields;
        const std::string& op = f[0].Text;
        SCOPED_TRACE("custom_object.txt:" + std::to_string(r.Line));
        if (op == "new") {
            object = std::make_unique<tObjectRef>(
                    NewObject(f.size() > 1 ? std::stoi(f[1].Text) : 3));
            continue;
        }
        ASSERT_TRUE(object) << "no object";
        iZELDispatch2* o = object->Get();
        // Only an unquoted => separates the operation from its outcome, so a quoted one can still
        // serve as a name or value.
        const auto arrow = std::find_if(
                f.begin(), f.end(), [](const tField& x) { return !x.Quoted && x.Text == "=>"; });
        ASSERT_NE(arrow, f.end());
        const size_t a = static_cast<size_t>(arrow - f.begin());
        // The result code after the arrow is required. The value after it is optional, and
        // expectedValue stays null when the row has none.
        const zel_int expected = ParseResultCode(f[a + 1].Text);
        const tField* expectedValue = a + 2 < f.size() ? &f[a + 2] : nullptr;
        // An unquoted "-" means no name, while a quoted "-" is a member really called that. This
        // returns the text, and namePtr below decides between that text and null.
        auto name = [&](size_t i) {
            return (!f[i].Quoted && f[i].Text == "-") ? std::u16string() : Text(f[i]);
        };
        // The pointer leads into n, so each caller keeps n in a local variable until its call is
        // over. Null addresses the object itself instead of one of its members.
        auto namePtr = [&](const std::u16string& n, size_t i) {
            return (!f[i].Quoted && f[i].Text == "-") ? nullptr : n.c_str();
        };
        tZELVariant result;
        zel_int hr = 0;
        // Set by the operations whose result value is compared at the end. The others are judged
        // by their result code alone.
        bool read = false;

        if (op == "get") {
            const std::u16string n = name(2);
            hr = o->GetMember(ParseFlags(f[1].Text), namePtr(n, 2), nullptr, &result, o);
            read = true;
        } else if (op == "set") {
            const std::u16string n = name(2);
            const tZELVariant v = ParseValue(f[3]);
            hr = o->SetMember(ParseFlags(f[1].Text), namePtr(n, 2), nullptr, &v, o);
        } else if (op == "sets") {
            const std::u16string n = name(2);
            // s has to outlive the call below, because AsVariantStringNoAddRef hands out its
            // string without adding a reference.
            const tZELString s(namePtr(n, 2));
            const tZELVariant v = ParseValue(f[3]);
            hr = o->SetMemberByString(ParseFlags(f[1].Text), s.AsVariantStringNoAddRef(), &v, o);
        } else if (op == "geti") {
            hr = o->GetMemberByIndex(ParseFlags(f[1].Text), std::stoi(f[2].Text), &result, o);
            read = true;
        } else if (op == "seti") {
            const tZELVariant v = ParseValue(f[3]);
            hr = o->SetMemberByIndex(ParseFlags(f[1].Text), std::stoi(f[2].Text), &v, o);
        } else if (op == "call") {
            const std::u16string n = name(1);
            hr = o->CallMember(0, namePtr(n, 1), nullptr, &result, 0, nullptr, o);
        } else if (op == "count") {
            // Starts at -1 so that a call which never stores a count cannot pass for an empty
            // object.
            zel_int count = -1;
            hr = o->CountMembers(&count, nullptr, nullptr, o);
            result = count;
            read = true;
        } else if (op == "delete") {
            const std::u16string n = name(1);
            hr = o->DeleteMember(0, namePtr(n, 1), nullptr, o);
        } else if (op == "op") {
            const std::u16string n = name(2);
            // A missing operand goes in as a null pointer, which is a different input from a
            // pointer to a void value.
            const bool noOperand = !f[3].Quoted && f[3].Text == "-";
            const tZELVariant v = noOperand ? tZELVariant() : ParseValue(f[3]);
            hr = o->DoOperation(ParseFlags(f[1].Text), namePtr(n, 2), nullptr, &result,
                                noOperand ? nullptr : &v, o);
            read = true;
        } else if (op == "enum") {
            // A listing is compared as raw text, not parsed as a value, so this branch makes its
            // own checks and skips the common ones below.
            const std::string listing = Listing(o, ParseFlags(f[1].Text), &hr);
            EXPECT_EQ(ResultCodeName(hr), ResultCodeName(expected));
            if (expectedValue) {
                EXPECT_EQ(listing, expectedValue->Text);
            }
            continue;
        } else if (op == "invalidate") {
            const std::u16string n = name(1);
            hr = o->Invalidate(0, namePtr(n, 1), nullptr, o);
        } else if (op == "isvalid") {
            const std::u16string n = name(1);
            hr = o->IsValid(0, namePtr(n, 1), nullptr, o);
        } else if (op == "instanceof") {
            const std::u16string n = name(1), cls = Text(f[2]);
            hr = o->IsInstanceOf(0, namePtr(n, 1), nullptr, cls.c_str(), o);
        } else {
            // FAIL returns from the test, so the unset hr is never compared.
            FAIL() << "unknown operation " << op;
        }
        EXPECT_EQ(ResultCodeName(hr), ResultCodeName(expected));
        if (read && expectedValue) {
            const tZELVariant want = ParseValue(*expectedValue);
            EXPECT_TRUE(SameValue(result, want)) << Describe(result) << " for " << Describe(want);
        }
    }
}

TEST_F(ZELCustomObject, HintsAreCorrected)
{
    tObjectRef ref(NewObject());
    auto* o = static_cast<tZELCustomObject*>(ref.Get());
    SetValue(o, u"alpha", 1);
    // The expected hint is computed, not written as a number, so these checks hold whatever the
    // hash function yields.
    const zel_uint32 hash = ZELHashString(tZELString(u"alpha"));

    zel_uint32 hint = 0;
    ASSERT_NE(o->FindMember(u"alpha", &hint), nullptr);
    EXPECT_EQ(hint, hash) << "an empty hint is filled";

    hint = ZELHashString(tZELString(u"beta"));
    ASSERT_NE(o->FindMember(u"alpha", &hint), nullptr) << "a stale hint still finds";
    EXPECT_EQ(hint, hash) << "and is corrected";

    // A correct hint for an absent name must neither produce a member nor be altered by the failed
    // search.
    zel_uint32 absent = ZELHashString(tZELString(u"gamma"));
    EXPECT_EQ(o->FindMember(u"gamma", &absent), nullptr);
    EXPECT_EQ(absent, ZELHashString(tZELString(u"gamma")));

    tZELVariant v;
    // The correction has to reach the caller through GetMember too, not only through a direct
    // FindMember.
    hint = 12345;
    EXPECT_EQ(o->GetMember(0, u"alpha", &hint, &v, o), ZEL_R_OK);
    EXPECT_EQ(hint, hash);
    EXPECT_EQ(o->FindIntegerMember(u"alpha", nullptr), 1);
    EXPECT_EQ(o->FindIntegerMember(u"gamma", nullptr), -1);
}

// The members in the order enumeration meets them.
std::vector<std::u16string> Order(iZELDispatch2* o)
{
    // Unlike in Listing, the names stay unsorted, because their order is what shows how the chains
    // are linked.
    std::vector<std::u16string> names;
    (void)ZELEnumerateMembers(o, ZEL_F_ENUM_NO_VALUE,
                              [&](const tZELVariant& name, zel_uint32, tZELVariant*) {
                                  names.push_back(Units(tZELString(name)));
                                  return true;
                              });
    return names;
}

TEST_F(ZELCustomObject, DeepChainEntriesMoveToTheFront)
{
    // One bucket: the first member is the head, the others chain behind it,
    // the newest first; enumeration meets the chain, then the head. (The
    // limit keeps the table from growing past four members per bucket.)
    const tHashBitsLimit limit(0);
    tObjectRef ref(NewObject(0));
    auto* o = static_cast<tZELCustomObject*>(ref.Get());
    for (const zel_char* n : {u"a", u"b", u"c", u"d", u"e"})
        SetValue(o, n, 1);
    using tNames = std::vector<std::u16string>;
    EXPECT_EQ(Order(o), (tNames{u"e", u"d", u"c", u"b", u"a"}));
    ASSERT_NE(o->FindMember(u"d", nullptr), nullptr); // second in the chain: stays
    EXPECT_EQ(Order(o), (tNames{u"e", u"d", u"c", u"b", u"a"}));
    // The chain e, d, c, b becomes b, e, d, c: b is unlinked and put before e. The head a is not
    // part of the chain and is still met last.
    ASSERT_NE(o->FindMember(u"b", nullptr), nullptr); // fourth: to the front
    EXPECT_EQ(Order(o), (tNames{u"b", u"e", u"d", u"c", u"a"}));
    ASSERT_NE(o->FindMember(u"a", nullptr), nullptr); // the head stays the head
    EXPECT_EQ(Order(o), (tNames{u"b", u"e", u"d", u"c", u"a"}));
}

TEST_F(ZELCustomObject, TablesFollowTheirPopulationAfterARehash)
{
    tObjectRef ref(NewObject(7));
    auto* o = static_cast<tZELCustomObject*>(ref.Get());
    EXPECT_EQ(o->GetHashSize(), 128);
    for (int i = 0; i < 10; ++i)
        SetValue(o, tZELString(i).c_str(), i);
    // Self-bound members take part in the rebuild without a count change.
    tObjectRef method(ZELCreateNativeClassMethod(
            [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) { return ZEL_R_OK; }));
    SetValue(o, u"m", tZELVariant(method.Get(), o));
    // Taken after the method is bound, so that an equal count later shows that moving the member
    // neither added nor dropped a reference to the owner.
    const zel_int refs = o->GetRefCount();

    tZELVariant v;
    EXPECT_EQ(o->GetMember(0, u"0", nullptr, &v, o), ZEL_R_OK);
    EXPECT_EQ(o->GetHashSize(), 128) << "no rebuild before the host asks";
    // This only makes a request. The table keeps its size until the next read of a member.
    ZELDoRehash();
    // v still holds the 0 read from "0", so this overwrites "1" with 0. That is why the value
    // checks below start at 2.
    EXPECT_EQ(o->SetMember(0, u"1", nullptr, &v, o), ZEL_R_OK);
    EXPECT_EQ(o->GetHashSize(), 128) << "only a read rebuilds";
    EXPECT_EQ(o->GetMember(0, u"0", nullptr, &v, o), ZEL_R_OK);
    // Ten numbered members and m make 11, which has 4 significant bits. One more gives 5 bits, so
    // 32 buckets.
    EXPECT_EQ(o->GetHashSize(), 32);
    EXPECT_EQ(o->GetRefCount(), refs);
    for (int i = 2; i < 10; ++i)
        EXPECT_EQ(GetValue(o, tZELString(i).c_str()).AsInteger(), i);
    EXPECT_EQ(MemberCount(o), 11);

    // With the limit at 0 bits the next requested rebuild may use only 2 to the power 0 = 1
    // bucket, whatever the population.
    const tHashBitsLimit limit(0);
    ZELDoRehash();
    // This read performs the rebuild, and it must also find its own member in the table it has
    // just rearranged.
    EXPECT_EQ(GetValue(o, u"9").AsInteger(), 9);
    EXPECT_EQ(o->GetHashSize(), 1);
    for (int i = 2; i < 10; ++i)
        EXPECT_EQ(GetValue(o, tZELString(i).c_str()).AsInteger(), i);
    EXPECT_EQ(o->GetRefCount(), refs);
}

TEST_F(ZELCustomObject, TablesGrowAsTheyFillBetweenRehashRequests)
{
    constexpr int kMembers = 100000;
    tObjectRef ref(NewObject(3));
    auto* o = static_cast<tZELCustomObject*>(ref.Get());
    // A member bound to its owner moves with the table: no count changes.
    tObjectRef method(ZELCreateNativeClassMethod(
            [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) { return ZEL_R_OK; }));
    SetValue(o, u"m", tZELVariant(method.Get(), o));
    // The reference count to hold on to through every growth and rebuild below, with the
    // self-bound m already in the table.
    const zel_int refs = o->GetRefCount();
    const auto name = [](int i) { return tZELString(u"k") + tZELString(i); };

    for (int i = 0; i < kMembers; ++i) {
        SetValue(o, name(i).c_str(), i);
        // The rule kept after every insertion: at most four members per bucket. The 8 starting
        // buckets hold 32 members, so the 33rd can only be accepted once the table has grown.
        ASSERT_LE(o->GetMemberCount(), o->GetHashSize() * 4) << "at member " << i;
        if (i == kMembers / 2) {
            // A rehash request in the middle: the next read sizes the table.
            ZELDoRehash();
            // The first read after the request, so the rebuild happens here, between two
            // insertions. Growth has to carry on correctly from whatever size it leaves.
            EXPECT_EQ(GetValue(o, u"k0").AsInteger(), 0);
        }
    }
    // The extra one is m.
    EXPECT_EQ(MemberCount(o), kMembers + 1);
    EXPECT_EQ(o->GetRefCount(), refs);
    for (int i = 0; i < kMembers; ++i)
        ASSERT_EQ(GetValue(o, name(i).c_str()).AsInteger(), i) << "member " << i;

    for (int i = 0; i < kMembers; i += 2)
        ASSERT_EQ(o->DeleteMember(0, name(i).c_str(), nullptr, o), ZEL_R_OK);
    // Half of the 100000 numbered members are gone, which leaves 50000 and m.
    EXPECT_EQ(MemberCount(o), kMembers / 2 + 1);
    tZELVariant v;
    for (int i = 0; i < kMembers; ++i) {
        const zel_int hr = o->GetMember(0, name(i).c_str(), nullptr, &v, o);
        // The even numbers were deleted, so i % 2 is 1 exactly for the members that must still be
        // found.
        ASSERT_EQ(hr, i % 2 ? ZEL_R_OK : ZEL_R_MEMBER_NOT_FOUND) << "member " << i;
    }
    // The next rehash request sizes it to its population as ever: 1 + the
    // 16 significant bits of 50001.
    ZELDoRehash();
    EXPECT_EQ(GetValue(o, u"k1").AsInteger(), 1);
    EXPECT_EQ(o->GetHashSize(), 1 << 17);
    EXPECT_EQ(o->GetRefCount(), refs);
}

TEST_F(ZELCustomObject, GrowingKeepsWithinTheLimitOfHashBits)
{
    const tHashBitsLimit limit(4);
    tObjectRef ref(NewObject(3));
    auto* o = static_cast<tZELCustomObject*>(ref.Get());
    for (int i = 0; i < 300; ++i)
        SetValue(o, tZELString(i).c_str(), i);
    // Four bits allow 16 buckets. At four members each, 300 members would need 75, so the limit
    // wins and the chains grow to about 19 members on average.
    EXPECT_EQ(o->GetHashSize(), 16);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(GetValue(o, tZELString(i).c_str()).AsInteger(), i);
}

// Returns its this object both as the object and as the this part of the result, so one result
// holds two references. The caller may pass a null result if it wants none.
zel_int ReturnThis(tZELVariant* result, zel_int, tZELVariant**, iZELDispatch2* objthis)
{
    if (result) *result = tZELVariant(objthis, objthis);
    return ZEL_R_OK;
}

TEST_F(ZELCustomObject, MembersBoundToTheirOwnerDoNotKeepItAlive)
{
    auto* o = NewObject();
    tObjectRef method(ZELCreateNativeClassMethod(ReturnThis));
    {
        const tZELVariant bound(method.Get(), o);
        // One reference belongs to this test and one to bound, whose this part is the owner.
        EXPECT_EQ(o->GetRefCount(), 2);
        // A counted copy would raise the count to 3 and form a cycle: the owner would hold the
        // member and the member the owner, so neither would ever be freed.
        SetValue(o, u"m", bound);
        EXPECT_EQ(o->GetRefCount(), 2) << "the member holds no reference on its owner";
    }
    // bound has given back its reference. The member is still in the table, yet only the test's
    // own reference counts.
    EXPECT_EQ(o->GetRefCount(), 1);
    // Since the member took no reference, replacing it must not give one back. That would bring
    // the count to 0 and destroy the object in the middle of its use.
    SetValue(o, u"m", 1); // overwrite
    EXPECT_EQ(o->GetRefCount(), 1);
    SetValue(o, u"m", tZELVariant(method.Get(), o));
    // Deleting one member and clearing them all are further ways out of the table, and each must
    // leave the owner's count alone in the same manner.
    EXPECT_EQ(o->DeleteMember(0, u"m", nullptr, o), ZEL_R_OK);
    EXPECT_EQ(o->GetRefCount(), 1);
    SetValue(o, u"m", tZELVariant(method.Get(), o));
    o->ClearMembers();
    EXPECT_EQ(o->GetRefCount(), 1);

    // The call runs with the owner as this; the result holds it twice.
    SetValue(o, u"m", tZELVariant(method.Get(), o));
    tZELVariant r;
    EXPECT_EQ(CallMethod(o, u"m", &r), ZEL_R_OK);
    EXPECT_EQ(r.AsObjectThisNoAddRef(), static_cast<iZELDispatch2*>(o));
    // The result has to let go of its two references first, or the Release below would not be the
    // last one.
    r.Clear();
    EXPECT_EQ(o->GetRefCount(), 1);
    // method keeps its own reference outside the object, so the count falls by one, for the owner
    // alone.
    const int before = ZELGetDispatchObjectCount();
    EXPECT_EQ(o->Release(), 0) << "the last external release ends the object";
    EXPECT_EQ(ZELGetDispatchObjectCount(), before - 1);
}

// A finalize method that records the member count of the object it watches.
struct tFinalizeProbe
{
    // A plain pointer without a reference: the test sets it before any finalizer can run and keeps
    // the object alive meanwhile.
    static inline tZELCustomObject* Watched = nullptr;
    static inline std::vector<zel_int> Seen;
    static zel_int Finalize(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
    {
        // Looks at the watched owner, not at the child being finalized, since the owner's table is
        // what must already be empty.
        Seen.push_back(Watched->GetMemberCount());
        return ZEL_R_OK;
    }
};

TEST_F(ZELCustomObject, ClearingEmptiesTheTableBeforeAnyFinalizerRuns)
{
    tFinalizeProbe::Seen.clear();
    tObjectRef ref(NewObject());
    auto* owner = static_cast<tZELCustomObject*>(ref.Get());
    tFinalizeProbe::Watched = owner;
    tObjectRef finalize(ZELCreateNativeClassMethod(tFinalizeProbe::Finalize));
    // 12 members: more than the deferred releases keep on the stack.
    for (int i = 0; i < 12; ++i) {
        // Once this local reference ends with the loop body, the owner's member is the only one
        // left, so clearing the owner ends the child and runs its finalizer.
        tObjectRef child(ZELCreateCustomObject());
        // The finalizer is bound to the child that stores it. This works only because such a
        // member holds no counted reference; otherwise the child would never end.
        SetValue(child, u"finalize", tZELVariant(finalize.Get(), child.Get()));
        SetValue(owner, tZELString(i).c_str(), child.Value());
    }
    owner->ClearMembers();
    // Twelve finalizers, each seeing 0 members. Releasing the children one by one while removing
    // them would show falling counts such as 11, 10, 9 instead.
    EXPECT_EQ(tFinalizeProbe::Seen, std::vector<zel_int>(12, 0));
}

TEST_F(ZELCustomObject, EnumerationStops)
{
    tObjectRef o(NewObject());
    for (const zel_char* n : {u"a", u"b", u"c"})
        SetValue(o, n, 1);
    int calls = 0;
    EXPECT_EQ(ZELEnumerateMembers(o.Get(), 0,
                                  [&](const tZELVariant&, zel_uint32, tZELVariant*) {
                                      ++calls;
                                      // False asks the walk to stop. That counts as a normal end,
                                      // so the result is still ZEL_R_OK, after one of three
                                      // members.
                                      return false;
                                  }),
              ZEL_R_OK);
    EXPECT_EQ(calls, 1);

    // A callback that fails stops the walk too; the enumeration succeeds.
    struct tFailing : tZELScopedDispatch<>
    {
        int Calls = 0;
        zel_int CallMember(zel_uint32, const zel_char*, zel_uint32*, tZELVariant*, zel_int,
                           tZELVariant**, iZELDispatch2*) override
        {
            ++Calls;
            return ZEL_R_INVALID_PARAM;
        }
    } failing;
    // Passes the callback object straight to EnumerateMembers, so that its failing result code is
    // seen by the walk itself.
    tZELVariantClosure closure{&failing, nullptr};
    EXPECT_EQ(o->EnumerateMembers(0, &closure, o), ZEL_R_OK);
    EXPECT_EQ(failing.Calls, 1);

    // A closure without an object is an error and throws, whereas a null closure pointer is
    // accepted and answered with ZEL_R_OK.
    tZELVariantClosure nothing{nullptr, nullptr};
    EXPECT_THROW(o->EnumerateMembers(0, &nothing, o), eZELError);
    EXPECT_EQ(o->EnumerateMembers(0, nullptr, o), ZEL_R_OK);
}

TEST_F(ZELCustomObject, EnumerationSurvivesACallbackThatChangesTheTable)
{
    const tHashBitsLimit limit(0); // one chain: every member is a neighbour
    tObjectRef o(NewObject());
    const zel_char* names[] = {u"a", u"b", u"c", u"d", u"e", u"f"};
    for (const zel_char* n : names) {
        // The members hold the only references to their children, so each deletion during the walk
        // also destroys an object.
        tObjectRef child(ZELCreateCustomObject());
        SetValue(o, n, child.Value());
    }
    std::vector<std::u16string> met;
    EXPECT_EQ(ZELEnumerateMembers(o.Get(), 0,
                                  [&](const tZELVariant& name, zel_uint32, tZELVariant*) {
                                      met.push_back(Units(tZELString(name)));
                                      // The changes are made once, on the first member met, when
                                      // the walk still has five members ahead of it.
                                      if (met.size() == 1) {
                                          // Delete everything else, rebuild,
                                          // add a member.
                                          for (const zel_char* n : names)
                                              if (met[0] != n)
                                                  (void)o->DeleteMember(0, n, nullptr, o);
                                          // The request by itself changes nothing. The read that
                                          // follows rebuilds the table while the walk is still
                                          // under way.
                                          ZELDoRehash();
                                          (void)GetValue(o, met[0].c_str());
                                          SetValue(o, u"late", 1);
                                      }
                                      return true;
                                  }),
              ZEL_R_OK);
    EXPECT_EQ(met.size(), 1u) << "removed members are not met, the new one is not either";
    // The member met first, which the callback spared, and "late".
    EXPECT_EQ(MemberCount(o), 2);

    // A callback that invalidates the object ends the walk quietly.
    SetValue(o, u"x", 1);
    int calls = 0;
    EXPECT_EQ(ZELEnumerateMembers(o.Get(), 0,
                                  [&](const tZELVariant&, zel_uint32, tZELVariant*) {
                                      ++calls;
                                      (void)o->Invalidate(0, nullptr, nullptr, o);
                                      // The callback asks to go on, and two more members were
                                      // there to meet, so it is the invalidation that ends the
                                      // walk.
                                      return true;
                                  }),
              ZEL_R_OK);
    EXPECT_EQ(calls, 1);
}

// A missing-member method: reads of "magic" give 42, writes to names starting
// with "w" are kept in Written; it answers false for everything else, after
// reading another absent member of the same object.
struct tMissing
{
    static inline tZELVariant Written;
    // Holds a reference beyond the call that supplied the property, so a test can use the property
    // after its value is gone. The test clears it when done.
    static inline tZELVariant KeptProperty;
    static inline int Calls = 0;
    static inline zel_int NestedAnswer = 0;

    // Takes three arguments: p[0] is 1 for a write, p[1] is the member name and p[2] is a property
    // object that carries the value. The result tells whether the request was handled, while the
    // return code is ZEL_R_OK in either case.
    static zel_int Method(tZELVariant* result, zel_int n, tZELVariant** p, iZELDispatch2* objthis)
    {
        ++Calls;
        if (n != 3) return ZEL_R_BAD_PARAM_COUNT;
        const bool set = p[0]->AsInteger() == 1;
        const tZELString name(*p[1]);
        // No reference is added, so the pointer is good only while the argument lives. The "keep"
        // case copies the whole value for that reason.
        iZELDispatch2* property = p[2]->AsObjectNoAddRef();
        *result = false;
        if (!set && name == u"magic") {
            // The directions are reversed: to answer a read of the object the method writes to the
            // property, and to accept a write it reads the new value from the property.
            const tZELVariant v(42);
            *result = property->SetMember(0, nullptr, nullptr, &v, property) == ZEL_R_OK;
        } else if (!set && name == u"keep") {
            // The result stays false, so the caller still gets "member not found" although the
            // property has been kept.
            KeptProperty = *p[2];
        } else if (set && name.StartsWith(u"w")) {
            *result = property->GetMember(0, nullptr, nullptr, &Written, property) == ZEL_R_OK;
        } else {
            // Looks up another absent name while this method is running. If that lookup were
            // offered to the method as well, it would end up here again and never finish.
            tZELVariant nested;
            NestedAnswer = objthis->GetMember(0, u"other", nullptr, &nested, objthis);
        }
        return ZEL_R_OK;
    }
};

TEST_F(ZELCustomObject, MissingMembers)
{
    tMissing::Calls = 0;
    tObjectRef o(NewObject());
    tObjectRef method(ZELCreateNativeClassMethod(tMissing::Method));
    // So far "missing" is an ordinary member. It takes on its role only when its name is set
    // through AccessInstanceInfo below.
    SetValue(o, u"missing", method.Value());
    tZELVariant v;
    EXPECT_EQ(o->GetMember(0, u"magic", nullptr, &v, o), ZEL_R_MEMBER_NOT_FOUND)
            << "off until named";
    tZELVariant name(u"missing");
    ASSERT_EQ(o->AccessInstanceInfo(ZEL_III_SET_MISSING_NAME, 0, &name), ZEL_R_OK);

    EXPECT_EQ(o->GetMember(0, u"magic", nullptr, &v, o), ZEL_R_OK);
    EXPECT_EQ(v.AsInteger(), 42);
    // The one member is the "missing" method itself.
    EXPECT_EQ(MemberCount(o), 1) << "a supplied value is not stored";
    EXPECT_EQ(o->IsValid(0, u"magic", nullptr, o), ZEL_R_TRUE);
    EXPECT_EQ(o->IsInstanceOf(0, u"magic", nullptr, u"Number", o), ZEL_R_TRUE);
    // The method supplies 42, which exists but cannot be called. Hence the answer is a type error
    // and not "member not found".
    EXPECT_EQ(o->CallMember(0, u"magic", nullptr, &v, 0, nullptr, o), ZEL_R_INVALID_TYPE);

    const int before = tMissing::Calls;
    EXPECT_EQ(o->GetMember(0, u"absent", nullptr, &v, o), ZEL_R_MEMBER_NOT_FOUND);
    EXPECT_EQ(tMissing::Calls, before + 1) << "the nested lookup is not offered again";
    EXPECT_EQ(tMissing::NestedAnswer, ZEL_R_MEMBER_NOT_FOUND);

    const tZELVariant seven(7);
    // The name starts with "w", so the method accepts the write: 7 ends up in Written and no
    // member is created.
    EXPECT_EQ(o->SetMember(0, u"written", nullptr, &seven, o), ZEL_R_OK);
    EXPECT_EQ(tMissing::Written.AsInteger(), 7);
    EXPECT_EQ(MemberCount(o), 1);
    // The method refuses this name, and without ZEL_F_CREATE nothing else may create it.
    EXPECT_EQ(o->SetMember(0, u"other", nullptr, &seven, o), ZEL_R_MEMBER_NOT_FOUND);
    // With ZEL_F_CREATE a refusal falls back to ordinary creation, so "other" joins "missing" in
    // the table.
    EXPECT_EQ(o->SetMember(ZEL_F_CREATE, u"other", nullptr, &seven, o), ZEL_R_OK);
    EXPECT_EQ(MemberCount(o), 2);

    // Compound assignment reads and writes through the method.
    EXPECT_EQ(o->DoOperation(ZEL_OP_ADD_ASSIGN, u"magic", nullptr, &v, &seven, o),
              ZEL_R_MEMBER_NOT_FOUND)
            << "\"magic\" cannot be written";
    // Written is static and would otherwise carry its value over into later tests.
    tMissing::Written.Clear();
}

TEST_F(ZELCustomObject, AKeptMissingMemberPropertyIsDetached)
{
    tObjectRef o(NewObject());
    tObjectRef method(ZELCreateNativeClassMethod(tMissing::Method));
    SetValue(o, u"missing", method.Value());
    tZELVariant name(u"missing");
    ASSERT_EQ(o->AccessInstanceInfo(ZEL_III_SET_MISSING_NAME, 0, &name), ZEL_R_OK);
    tZELVariant v;
    // The method stores the property and answers false. Once this call returns, the value behind
    // the property no longer exists.
    EXPECT_EQ(o->GetMember(0, u"keep", nullptr, &v, o), ZEL_R_MEMBER_NOT_FOUND);
    ASSERT_EQ(tMissing::KeptProperty.Type(), vtObject);
    iZELDispatch2* property = tMissing::KeptProperty.AsObjectNoAddRef();
    // The value it referred to is gone: the property refuses.
    EXPECT_EQ(property->GetMember(0, nullptr, nullptr, &v, property), ZEL_R_INVALID_OBJECT);
    EXPECT_EQ(property->SetMember(0, nullptr, nullptr, &v, property), ZEL_R_INVALID_OBJECT);
    // A named access asks for a member of the property, which has none. This is answered as "not
    // found" even though the property is detached.
    EXPECT_EQ(property->GetMember(0, u"x", nullptr, &v, property), ZEL_R_MEMBER_NOT_FOUND);
    tMissing::KeptProperty.Clear();
}

// A finalizer that counts its runs and throws on demand. It counts before throwing, so failed runs
// are included. Both statics persist between tests, so each test sets them at its start.
struct tFinalizeCounter
{
    static inline int Calls = 0;
    static inline bool Throw = false;
    static zel_int Method(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
    {
        ++Calls;
        if (Throw) ZELThrowError(u"finalizer failed");
        return ZEL_R_OK;
    }
};

TEST_F(ZELCustomObject, InvalidationRunsTheFinalizerOnce)
{
    tFinalizeCounter::Calls = 0;
    tFinalizeCounter::Throw = false;
    tObjectRef method(ZELCreateNativeClassMethod(tFinalizeCounter::Method));
    tObjectRef o(NewObject());
    SetValue(o, u"finalize", method.Value());
    SetValue(o, u"a", 1);
    // The first call ends the object and runs the finalizer. After that a further call reports an
    // invalid object, and IsValid answers false.
    EXPECT_EQ(o->Invalidate(0, nullptr, nullptr, o), ZEL_R_TRUE);
    EXPECT_EQ(tFinalizeCounter::Calls, 1);
    EXPECT_EQ(o->Invalidate(0, nullptr, nullptr, o), ZEL_R_INVALID_OBJECT);
    EXPECT_EQ(o->IsValid(0, nullptr, nullptr, o), ZEL_R_FALSE);
    o.Reset();
    EXPECT_EQ(tFinalizeCounter::Calls, 1) << "the release does not finalize again";

    // The last release finalizes an object the script did not invalidate;
    // with the finalize name emptied nothing is called.
    tObjectRef p(NewObject());
    SetValue(p, u"finalize", method.Value());
    // p was never invalidated, so dropping the last reference is what brings the count to 2.
    p.Reset();
    EXPECT_EQ(tFinalizeCounter::Calls, 2);
    tObjectRef q(NewObject());
    SetValue(q, u"finalize", method.Value());
    tZELVariant empty;
    // A void value as the name switches the finalizer off, though the "finalize" member itself is
    // still there.
    EXPECT_EQ(q->AccessInstanceInfo(ZEL_III_SET_FINALIZE_NAME, 0, &empty), ZEL_R_OK);
    q.Reset();
    EXPECT_EQ(tFinalizeCounter::Calls, 2);
}

TEST_F(ZELCustomObject, AFinalizerExceptionReachesOnlyTheExplicitInvalidate)
{
    tFinalizeCounter::Calls = 0;
    tFinalizeCounter::Throw = true;
    // Collects errors that are reported instead of thrown, so the test can tell the two ways out
    // of a finalizer apart.
    tUnhandledErrorCapture errors;
    tObjectRef method(ZELCreateNativeClassMethod(tFinalizeCounter::Method));
    tObjectRef cls(new tZELTestNativeClass(u"FinalizerHost"));

    tObjectRef o(NewObject());
    // Calling the class with o as this attaches a native instance to o. The live instance count
    // below shows when it is destroyed.
    ASSERT_EQ(cls->CallMember(0, nullptr, nullptr, nullptr, 0, nullptr, o), ZEL_R_OK);
    SetValue(o, u"finalize", method.Value());
    {
        tObjectRef child(ZELCreateCustomObject()); // the member keeps the only reference
        SetValue(o, u"child", child.Value());
    }

    // Here a caller is present to receive the exception, so it passes through. The failed
    // finalizer must leave the object as it was, with "finalize" and "child" in place.
    EXPECT_THROW(o->Invalidate(0, nullptr, nullptr, o), eZELError);
    EXPECT_EQ(o->IsValid(0, nullptr, nullptr, o), ZEL_R_TRUE) << "the object stays valid";
    EXPECT_EQ(MemberCount(o), 2);
    EXPECT_TRUE(errors.Lines.empty());

    // Released (also from a destructor or while unwinding): reported, and the
    // object goes with its members and its native instance.
    const zel_int instances = LiveTestInstances();
    const zel_int objects = ZELGetDispatchObjectCount();
    // The second run of the same finalizer throws again, but a release has no way to hand on an
    // exception, so the object has to finish its own end regardless.
    EXPECT_NO_THROW(o.Reset());
    EXPECT_EQ(ZELGetDispatchObjectCount(), objects - 2) << "the object and its child";
    EXPECT_EQ(tFinalizeCounter::Calls, 2);
    ASSERT_EQ(errors.Lines.size(), 1u);
    EXPECT_EQ(errors.Lines[0], std::u16string(ZELWarning) + u"finalizer failed");
    EXPECT_EQ(LiveTestInstances(), instances - 1);

    // A value destroyed while another exception unwinds.
    try {
        tZELVariant holder(ZELCreateCustomObject());
        // Gives up the reference from creation, which leaves holder with the only one. The object
        // therefore ends exactly when holder is destroyed.
        holder.AsObjectNoAddRef()->Release();
        SetValue(holder.AsObjectNoAddRef(), u"finalize", method.Value());
        // Unwinding destroys holder and runs the throwing finalizer. A second exception leaving a
        // destructor at this point would call std::terminate, so the error must be reported, as
        // the second line in errors.
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(errors.Lines.size(), 2u);
    // Left on, the flag would make finalizers in later tests throw.
    tFinalizeCounter::Throw = false;
}

TEST_F(ZELCustomObject, InstanceInformation)
{
    tObjectRef o(NewObject());
    tZELVariant v(u"First");
    EXPECT_EQ(o->AccessInstanceInfo(ZEL_III_ADD_CLASS_NAME, 0, &v), ZEL_R_OK);
    v = u"Second";
    EXPECT_EQ(o->AccessInstanceInfo(ZEL_III_ADD_CLASS_NAME, 0, &v), ZEL_R_OK);
    // Class names are numbered from 0 in the order they were added, so 1 is "Second" and 2 is
    // already past the end, answered with -1.
    EXPECT_EQ(o->AccessInstanceInfo(ZEL_III_GET_CLASS_NAME, 1, &v), ZEL_R_OK);
    EXPECT_EQ(tZELString(v), u"Second");
    EXPECT_EQ(o->AccessInstanceInfo(ZEL_III_GET_CLASS_NAME, 2, &v), -1);
    EXPECT_EQ(o->AccessInstanceInfo(9, 0, &v), ZEL_R_NOT_IMPLEMENTED);
    // Every added name counts for the instance check, not just the latest.
    EXPECT_EQ(o->IsInstanceOf(0, nullptr, nullptr, u"First", o), ZEL_R_TRUE);
    EXPECT_EQ(o->IsInstanceOf(0, nullptr, nullptr, u"Second", o), ZEL_R_TRUE);
    EXPECT_EQ(o->IsInstanceOf(0, nullptr, nullptr, u"Third", o), ZEL_R_FALSE);

    // Native instance slots: four, by class ID; the object destroys what it
    // holds.
    tZELTestNativeInstance* held[4];
    const zel_int live = LiveTestInstances();
    for (zel_int i = 0; i < 4; ++i) {
        held[i] = new tZELTestNativeInstance;
        iZELNativeInstance* ni = held[i];
        // A successful registration passes ownership to o, so the test must not delete these
        // instances itself.
        EXPECT_EQ(o->AccessNativeInstance(ZEL_NIR_REGISTER, 100 + i, &ni), ZEL_R_OK);
    }
    auto* fifth = new tZELTestNativeInstance;
    iZELNativeInstance* ni = fifth;
    // All four slots are taken. The refused instance still belongs to the test, which therefore
    // deletes it.
    EXPECT_EQ(o->AccessNativeInstance(ZEL_NIR_REGISTER, 104, &ni), -1);
    delete fifth;
    iZELNativeInstance* found = nullptr;
    EXPECT_EQ(o->AccessNativeInstance(ZEL_NIR_GET, 102, &found), ZEL_R_OK);
    EXPECT_EQ(found, held[2]);
    EXPECT_EQ(o->AccessNativeInstance(ZEL_NIR_GET, 104, &found), -1);
    EXPECT_EQ(o->AccessNativeInstance(3, 100, &found), ZEL_R_NOT_IMPLEMENTED);
    EXPECT_EQ(LiveTestInstances(), live + 4);
    o.Reset();
    // Back to the starting count: the release destroyed all four registered instances.
    EXPECT_EQ(LiveTestInstances(), live);
}

TEST_F(ZELCustomObject, NamesAndTheirStrings)
{
    tObjectRef o(NewObject());
    tZELVariant v(1);
    // An empty name throws even with ZEL_F_CREATE, and it must do so before anything is added to
    // the table.
    EXPECT_THROW(o->SetMember(ZEL_F_CREATE, u"", nullptr, &v, o), eZELError);
    EXPECT_EQ(MemberCount(o), 0);

    // SetMemberByString keeps the very string object as the member's name.
    const tZELString name(u"shared");
    EXPECT_EQ(o->SetMemberByString(ZEL_F_CREATE, name.AsVariantStringNoAddRef(), &v, o), ZEL_R_OK);
    const tZELVariantString* seen = nullptr;
    (void)ZELEnumerateMembers(o.Get(), ZEL_F_ENUM_NO_VALUE,
                              [&](const tZELVariant& n, zel_uint32, tZELVariant*) {
                                  // Only the address is kept, without a reference. That is enough
                                  // because name keeps the string alive until the comparison, and
                                  // the comparison is by identity: an equal copy would fail it.
                                  seen = n.AsStringNoAddRef();
                                  return true;
                              });
    EXPECT_EQ(seen, name.AsVariantStringNoAddRef());
}

} // namespace
