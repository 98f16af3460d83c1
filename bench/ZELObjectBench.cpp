// Objects: member reads with a cached hash beside a standard hash map of the
// same names, member writes, compound assignment, calls of a native method,
// new instances of a native class, and sprintf-style formatting.

#include "script/runtime/ZELCustomObject.h"
#include "script/runtime/ZELFormat.h"
#include "script/runtime/ZELNativeClass.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

using namespace ZEL;

namespace {

// Sizes the names, the hints and the filled object together; the read and write loops wrap their
// index at it, so these must stay equally long.
constexpr int kMembers = 20;

// Gives member_0 to member_19, in index order.
std::vector<tZELString> MemberNames()
{
    std::vector<tZELString> names;
    for (int i = 0; i < kMembers; ++i)
        names.push_back(tZELString(u"member_") + tZELString(i));
    return names;
}

// An object of kMembers members, its table fitted to them.
iZELDispatch2* FilledObject(const std::vector<tZELString>& names)
{
    // The new object's reference passes to the caller, who must release it. Member i holds the
    // integer i.
    iZELDispatch2* o = ZELCreateCustomObject();
    for (int i = 0; i < kMembers; ++i) {
        const tZELVariant v(i);
        // The flag lets SetMember add a name that the object does not have yet; the timed writes
        // pass 0, since by then every name exists.
        o->SetMember(ZEL_F_CREATE, names[i].c_str(), nullptr, &v, o);
    }
    ZELDoRehash();
    tZELVariant v;
    // The value read is dropped. The access is made so that any table work requested by
    // ZELDoRehash can happen here, ahead of the timed loop.
    o->GetMember(0, names[0].c_str(), nullptr, &v, o);
    return o;
}

} // namespace

static void BM_ZELGetMemberWithHint(benchmark::State& state)
{
    const std::vector<tZELString> names = MemberNames();
    iZELDispatch2* o = FilledObject(names);
    // One slot per name, because a cached hash fits only the name it was made from. The slots
    // start at 0 and are kept across iterations, so later rounds can use what the first one left
    // there.
    std::vector<zel_uint32> hints(kMembers, 0);
    tZELVariant v;
    int i = 0;
    for (auto _ : state) {
        o->GetMember(0, names[i].c_str(), &hints[i], &v, o);
        benchmark::DoNotOptimize(&v);
        i = (i + 1) % kMembers;
    }
    o->Release();
}
BENCHMARK(BM_ZELGetMemberWithHint);

// The reference point: the same reads from a standard hash map.
static void BM_StdUnorderedMapFind(benchmark::State& state)
{
    std::unordered_map<std::u16string, tZELVariant> map;
    std::vector<std::u16string> names;
    for (const tZELString& name : MemberNames()) {
        names.push_back(name.c_str());
        // The name has already been pushed, so the values run from 1 to 20: member_0 maps to 1.
        map[names.back()] = static_cast<zel_int>(names.size());
    }
    tZELVariant v;
    int i = 0;
    for (auto _ : state) {
        // The iterator is used without a test against end(), which holds because the names looked
        // up are the very keys inserted above.
        v = map.find(names[i])->second;
        benchmark::DoNotOptimize(&v);
        i = (i + 1) % kMembers;
    }
}
BENCHMARK(BM_StdUnorderedMapFind);

static void BM_ZELSetMemberWithHint(benchmark::State& state)
{
    const std::vector<tZELString> names = MemberNames();
    iZELDispatch2* o = FilledObject(names);
    std::vector<zel_uint32> hints(kMembers, 0);
    const tZELVariant v(7);
    int i = 0;
    for (auto _ : state) {
        o->SetMember(0, names[i].c_str(), &hints[i], &v, o);
        i = (i + 1) % kMembers;
    }
    o->Release();
}
BENCHMARK(BM_ZELSetMemberWithHint);

static void BM_ZELDoOperationIncrement(benchmark::State& state)
{
    const std::vector<tZELString> names = MemberNames();
    iZELDispatch2* o = FilledObject(names);
    // A single hint is enough, as the loop touches one member. That member starts at 3 and grows
    // by one per iteration; the increment takes no operand and its result is not wanted, hence the
    // two null pointers.
    zel_uint32 hint = 0;
    for (auto _ : state)
        o->DoOperation(ZEL_OP_INC, names[3].c_str(), &hint, nullptr, nullptr, o);
    o->Release();
}
BENCHMARK(BM_ZELDoOperationIncrement);

namespace {

// Negative until the first tBenchClass is constructed. It is global so that the captureless
// lambdas registered below can read it.
zel_int32 gBenchClassID = -1;

class tBenchInstance : public tZELNativeInstance
{
public:
    zel_int64 Value = 0;
};

// A native class of ten methods, one of which counts.
class tBenchClass : public tZELNativeClass
{
public:
    tBenchClass() : tZELNativeClass(u"Bench")
    {
        // Two benchmarks each construct the class; the test makes the second reuse the registered
        // ID instead of asking for another.
        if (gBenchClassID < 0) gBenchClassID = ZELRegisterNativeClass(u"Bench");
        SetClassID(gBenchClassID);
        RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            return ZELConstructNativeInstance(gBenchClassID, n, p, o);
        });
        RegisterMethod(u"inc", [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o) {
            // Looks up the tBenchInstance attached to the object under the class ID and passes it
            // to the lambda, whose code becomes the result of the call.
            return ZELWithNativeInstance<tBenchInstance>(o, gBenchClassID, [&](auto* ni) {
                ++ni->Value;
                // A caller that does not want the count may pass a null result; the count has gone
                // up by then all the same.
                if (r) *r = ni->Value;
                return ZEL_R_OK;
            });
        });
        // Adds other0 to other8, which do nothing, so that inc is looked up among several members.
        for (int i = 0; i < 9; ++i)
            RegisterMethod(
                    (tZELString(u"other") + tZELString(i)).c_str(),
                    [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) { return ZEL_R_OK; });
    }

protected:
    // Allocates the instance and hands it to the caller, keeping no pointer to it here.
    iZELNativeInstance* CreateNativeInstance() override { return new tBenchInstance; }
};

} // namespace

static void BM_ZELNativeMethodCall(benchmark::State& state)
{
    iZELDispatch2* cls = new tBenchClass;
    iZELDispatch2* object = nullptr;
    cls->NewInstance(0, nullptr, nullptr, &object, 0, nullptr, cls);
    // Kept outside the loop so that calls after the first can use the cached hash of "inc". The
    // same object serves all calls, so the results count 1, 2, 3 and so on.
    zel_uint32 hint = 0;
    tZELVariant r;
    for (auto _ : state) {
        object->CallMember(0, u"inc", &hint, &r, 0, nullptr, object);
        benchmark::DoNotOptimize(&r);
    }
    object->Release();
    cls->Release();
}
BENCHMARK(BM_ZELNativeMethodCall);

static void BM_ZELNativeNewInstance(benchmark::State& state)
{
    iZELDispatch2* cls = new tBenchClass;
    for (auto _ : state) {
        iZELDispatch2* object = nullptr;
        cls->NewInstance(0, nullptr, nullptr, &object, 0, nullptr, cls);
        // Released inside the loop, so objects do not pile up and the time covers both making and
        // dropping an instance.
        object->Release();
    }
    cls->Release();
}
BENCHMARK(BM_ZELNativeNewInstance);

static void BM_ZELFormatString(benchmark::State& state)
{
    tZELVariant n(12345), s(u"name"), r(2.5);
    // The order must match the conversions in the format: integer, string, real. The text comes
    // out as 00012345, a colon and a space, name padded with spaces to ten characters, a space and
    // 2.500.
    tZELVariant* args[] = {&n, &s, &r};
    for (auto _ : state) {
        const tZELString text = tZELString::Adopt(ZELFormatString(u"%08d: %-10s %.3f", 3, args));
        benchmark::DoNotOptimize(&text);
    }
}
BENCHMARK(BM_ZELFormatString);
