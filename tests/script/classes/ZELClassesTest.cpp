// The script classes RegExp, Date, Math and RandomGenerator through the
// object interface: the call tables, and what a table cannot say (reference
// counts, the engine's hooks, saved states of full length).

#include "script/classes/ZELLocalTime.h"
#include "script/classes/ZELMathCore.h"
#include "script/classes/ZELRegExpClass.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELRandomBits.h"
#include "script/runtime/ZELVariantDiagnostics.h"
#include "tests/script/common/ZELCallTable.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <bit>
#include <ctime>
#include <string>
#include <vector>

using namespace ZEL;
using namespace ZELTest;

namespace {

#include "tests/script/classes/ZELRandomVectors.inc"

class ZELClasses : public tZELObjectTest
{
protected:
    void SetUp() override
    {
        tZELObjectTest::SetUp();
        // A fixed zone, nine hours east of Greenwich, keeps local times independent of the
        // machine. It is set for each test because a "zone" row changes it for what follows.
        ZELSetLocalTimeZone("JST-9");
    }
    void TearDown() override
    {
        // What the engine does when it shuts down.
        ZELRegExpClearLast();
        // Goes last, in the reverse order of SetUp, when the reference held by RegExp.last is
        // already given up.
        tZELObjectTest::TearDown();
    }

    // Makes a new class object at each call; the returned tObjectRef owns the reference that the
    // factory gave.
    static tObjectRef NewClass(tZELBuiltinClassIndex index)
    {
        return tObjectRef(ZELGetBuiltinClassFactory(index)());
    }

    // Reads up to the first index that answers a failure and converts each element to a string, so
    // numbers would appear as their text.
    static std::vector<std::u16string> Texts(iZELDispatch2* array)
    {
        std::vector<std::u16string> texts;
        tZELVariant item;
        for (zel_int i = 0; array->GetMemberByIndex(ZEL_F_EXISTING_ONLY, i, &item, array) >= 0; ++i)
            texts.push_back(Units(tZELString(item)));
        return texts;
    }
};

TEST_F(ZELClasses, RegExpTable)
{
    RunCallTable("regexp_calls.txt");
}

TEST_F(ZELClasses, DateTable)
{
    RunCallTable("date_calls.txt");
}

TEST_F(ZELClasses, MathTable)
{
    RunCallTable("math_calls.txt");
}

TEST_F(ZELClasses, RandomGeneratorTable)
{
    RunCallTable("random_calls.txt");
}

TEST_F(ZELClasses, FactoriesMakeTheRealClasses)
{
    const std::pair<tZELBuiltinClassIndex, const zel_char*> classes[] = {
            {ZELBuiltinDate, u"Date"},
            {ZELBuiltinMath, u"Math"},
            {ZELBuiltinRandomGenerator, u"RandomGenerator"},
            {ZELBuiltinRegExp, u"RegExp"}};
    for (const auto& [index, name] : classes) {
        tObjectRef cls = NewClass(index);
        auto* native = dynamic_cast<tZELNativeClass*>(cls.Get());
        // An ASSERT, since the pointer is used in the lines that follow.
        ASSERT_NE(native, nullptr);
        // A count of one shows that the factory kept no reference of its own: dropping cls frees
        // the class.
        EXPECT_EQ(native->GetRefCount(), 1);
        EXPECT_EQ(native->GetClassID(), ZELFindNativeClassID(name));
        EXPECT_EQ(cls->IsInstanceOf(0, nullptr, nullptr, name, cls), ZEL_R_TRUE);
    }
    tObjectRef regexp(ZELCreateRegExpClass());
    EXPECT_EQ(static_cast<tZELDispatch*>(regexp.Get())->GetRefCount(), 1);
}

TEST_F(ZELClasses, LastRegExpIsDroppedAtShutDown)
{
    tObjectRef cls = NewClass(ZELBuiltinRegExp);
    // Taken after the class was made, so the class itself is part of the count and only the
    // objects made below can change it.
    const zel_int before = ZELGetDispatchObjectCount();
    {
        // The inner block releases re, matched and last at its end, so that whatever is still
        // counted afterwards is held by the class side alone.
        tObjectRef re = NewObject(cls, {tZELVariant(u"a")});
        tZELVariant matched;
        ASSERT_EQ(CallMethod(re, u"test", &matched, {tZELVariant(u"xa")}), ZEL_R_OK);
        EXPECT_TRUE(static_cast<bool>(matched));
        const tZELVariant last = GetValue(cls, u"last");
        // Both halves of the closure are the RegExp, so a method called through RegExp.last gets
        // it as this.
        EXPECT_EQ(last.AsObjectNoAddRef(), re.Get());
        EXPECT_EQ(last.AsObjectThisNoAddRef(), re.Get());
    }
    // RegExp.last keeps the object (and its Array) alive...
    EXPECT_GT(ZELGetDispatchObjectCount(), before);
    // ...until the engine shuts down.
    ZELRegExpClearLast();
    // Equal and not merely smaller: nothing made in the block may be left over.
    EXPECT_EQ(ZELGetDispatchObjectCount(), before);
    // The member can still be read after the clearing and answers void.
    EXPECT_EQ(GetValue(cls, u"last").Type(), vtVoid);
}

TEST_F(ZELClasses, ArraySplitReachesTheRegExpInstance)
{
    tObjectRef cls = NewClass(ZELBuiltinRegExp);
    tObjectRef re = NewObject(cls, {tZELVariant(u"(,)")});
    tObjectRef date = NewObject(NewClass(ZELBuiltinDate), {tZELVariant(2010)});

    tZELNI_RegExp* ni = ZELGetRegExpInstance(re.Value());
    ASSERT_NE(ni, nullptr);
    // The instance is looked for in the object of the closure; the Date given as this does not
    // matter.
    EXPECT_EQ(ZELGetRegExpInstance(tZELVariant(re.Get(), date.Get())), ni);
    // A value that is no RegExp gives null and not an error, so a caller can use the answer to
    // tell a RegExp from a plain separator.
    EXPECT_EQ(ZELGetRegExpInstance(date.Value()), nullptr);
    EXPECT_EQ(ZELGetRegExpInstance(tZELVariant(u",")), nullptr);
    EXPECT_EQ(ZELGetRegExpInstance(tZELVariant(static_cast<iZELDispatch2*>(nullptr))), nullptr);
    EXPECT_EQ(ZELGetRegExpInstance(tZELVariant(&ObjectA)), nullptr);

    // Into the caller's Array...
    tObjectRef array = NewObject(NewClass(ZELBuiltinArray));
    iZELDispatch2* target = array.Get();
    // The pattern captures its comma, so each separator appears among the results. The flag drops
    // the empty piece between the two commas: six items are left, where the full list would have
    // "" as a seventh between them.
    ni->Split(target, tZELString(u"a,b,,c"), true);
    // Split takes the pointer by reference and may replace it; an Array that was given must stay
    // the same one.
    EXPECT_EQ(target, array.Get());
    EXPECT_EQ(Texts(array), (std::vector<std::u16string>{u"a", u",", u"b", u",", u",", u"c"}));
    // ...or into a new one, with one reference for the caller.
    iZELDispatch2* made = nullptr;
    // A null target asks Split to make the Array. The test must then take over its reference,
    // which owned does once the pointer is known not to be null.
    ni->Split(made, tZELString(u"x,y"), false);
    ASSERT_NE(made, nullptr);
    tObjectRef owned(made);
    EXPECT_EQ(static_cast<tZELDispatch*>(made)->GetRefCount(), 1);
    EXPECT_EQ(Texts(made), (std::vector<std::u16string>{u"x", u",", u"y"}));
}

TEST_F(ZELClasses, ReplaceFunctionMayRecompileItsRegExp)
{
    tObjectRef cls = NewClass(ZELBuiltinRegExp);
    tObjectRef re = NewObject(cls, {tZELVariant(u"a"), tZELVariant(u"g")});

    // A function that compiles the RegExp anew at every call: the walk goes
    // on with the expression it began with.
    class tRecompiler : public tZELDispatch
    {
    public:
        explicit tRecompiler(iZELDispatch2* re) : RegExp(re) {}
        zel_int CallMember(zel_uint32, const zel_char* name, zel_uint32*, tZELVariant* result,
                           zel_int, tZELVariant**, iZELDispatch2*) override
        {
            // The function itself is called with a null name; this class has no named members.
            if (name) return ZEL_R_MEMBER_NOT_FOUND;
            const zel_int hr =
                    CallMethod(RegExp, u"compile", nullptr, {tZELVariant(u"z"), tZELVariant(u"g")});
            if (result) *result = tZELVariant(u"-");
            // Passes on the result of compile, so that a failed compilation would make the
            // replacement fail and not go unnoticed.
            return hr;
        }
        // Held without a reference. In the test re is declared before function and so is destroyed
        // after it.
        iZELDispatch2* RegExp;
    };
    tObjectRef function(new tRecompiler(re));
    tZELVariant result;
    ASSERT_EQ(CallMethod(re, u"replace", &result, {tZELVariant(u"banana"), function.Value()}),
              ZEL_R_OK);
    // The first call already changes the pattern to "z", yet all three a's are replaced: banana
    // becomes b-n-n-.
    EXPECT_EQ(Units(tZELString(result)), u"b-n-n-");
    ASSERT_EQ(CallMethod(re, u"replace", &result, {tZELVariant(u"zaz"), tZELVariant(u"-")}),
              ZEL_R_OK);
    // A later replace uses the new pattern: in "zaz" the z's go and the a stays, so compile did
    // take effect.
    EXPECT_EQ(Units(tZELString(result)), u"-a-");
}

TEST_F(ZELClasses, MathRandomFollowsTheSeededGenerator)
{
    // Read before the class is made. The second may change in between, which is why the seeds now
    // and now + 1 are both accepted.
    const zel_uint32 now = static_cast<zel_uint32>(std::time(nullptr));
    tObjectRef math = NewClass(ZELBuiltinMath);
    // The class seeds the thread's generator with the time in seconds.
    const zel_uint64 seeded = ZELGetMathRandomState();
    EXPECT_TRUE(seeded == ZELMathRandomStateOfSeed(now) ||
                seeded == ZELMathRandomStateOfSeed(now + 1));

    for (zel_uint32 seed : {0u, 1234567890u}) {
        // Puts the generator at a known start. From there each vector of this seed takes one step,
        // so their order in LCGSequence matters.
        ZELSeedMathRandom(seed);
        for (const tLCGVector& v : LCGSequence) {
            if (v.Seed != seed) continue;
            // A discarded result leaves the generator where it is.
            ASSERT_EQ(CallMethod(math, u"random", nullptr), ZEL_R_OK);
            tZELVariant r;
            ASSERT_EQ(CallMethod(math, u"random", &r), ZEL_R_OK);
            ASSERT_EQ(r.Type(), vtReal);
            // Compares the bits of the double, so the value must be exact and not merely close.
            // Had the discarded call moved the generator, the values would be out of step.
            EXPECT_EQ(std::bit_cast<zel_uint64>(r.AsReal()), v.Bits) << "seed " << seed;
        }
    }
}

TEST_F(ZELClasses, MathConvertsTheSecondArgumentFirst)
{
    tObjectRef math = NewClass(ZELBuiltinMath);
    // Neither argument can be converted, so the error tells which one was tried first: its message
    // must be the one for ObjectB, the second.
    for (const zel_char* name : {u"atan2", u"pow"}) {
        tZELVariant r;
        try {
            (void)CallMethod(math, name, &r, {tZELVariant(&ObjectA), tZELVariant(&ObjectB)});
            // Reached only if the call returns. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "no conversion error";
        } catch (const eZELVariantError& error) {
            EXPECT_EQ(Units(error.GetMessage()), ConvertMessage(tZELVariant(&ObjectB), u"real"));
        }
    }
}

// The hook's bytes: 0, 1, 2, ... over successive calls.
int gNextBit = 0;
// Writes 16 bytes, the 128 bits of one call. gNextBit runs on between calls, so it also tells how
// many bytes were asked for.
void CountingBits(void* dest)
{
    auto* bytes = static_cast<zel_uint8*>(dest);
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<zel_uint8>(gNextBit++);
}

TEST_F(ZELClasses, RandomGeneratorSeedsFromTheEngineHook)
{
    tObjectRef cls = NewClass(ZELBuiltinRandomGenerator);
    // The hook is a global pointer shared with other tests, so it is put back as soon as the
    // generator is made and before any check can leave the test.
    const tZELRandomBits128Func saved = ZELGetRandomBits128;
    ZELGetRandomBits128 = CountingBits;
    gNextBit = 0;
    tObjectRef g = NewObject(cls);
    ZELGetRandomBits128 = saved;
    // 32 bytes of 16 each: making one generator calls the hook twice.
    EXPECT_EQ(gNextBit, 32);
    // The expected outputs belong to a generator seeded with the bytes 0 to 31 in this order.
    for (zel_uint32 expected : MTRandomBits) {
        tZELVariant r;
        ASSERT_EQ(CallMethod(g, u"random32", &r), ZEL_R_OK);
        EXPECT_EQ(r.AsInteger(), zel_int64(expected));
    }
    // Without the hook the clock seeds it: any generator will do.
    ZELGetRandomBits128 = nullptr;
    tObjectRef timed = NewObject(cls);
    ZELGetRandomBits128 = saved;
    tZELVariant r;
    ASSERT_EQ(CallMethod(timed, u"random", &r), ZEL_R_OK);
    // The seed is not known here, so only the range is checked: 0 may occur and 1 may not.
    EXPECT_TRUE(r.AsReal() >= 0.0 && r.AsReal() < 1.0);
}

TEST_F(ZELClasses, SavedStatesOfTheWrongFormAreRefused)
{
    tObjectRef cls = NewClass(ZELBuiltinRandomGenerator);
    tObjectRef g = NewObject(cls, {tZELVariant(7)});
    tZELVariant saved;
    ASSERT_EQ(CallMethod(g, u"serialize", &saved), ZEL_R_OK);
    iZELDispatch2* dictionary = saved.AsObjectNoAddRef();
    const std::u16string state = Units(tZELString(GetValue(dictionary, u"state")));
    // The exact length matters because the refused texts below have 4991 and 4993 digits, one off
    // on either side.
    ASSERT_EQ(state.size(), 4992u);
    EXPECT_EQ(state.find_first_not_of(u"0123456789abcdef"), std::u16string::npos);

    tObjectRef other = NewObject(cls, {tZELVariant(8)});
    tZELVariant first;
    ASSERT_EQ(CallMethod(other, u"serialize", &first), ZEL_R_OK);
    // Puts the text into the Dictionary saved from g and tries to load it into other. It answers
    // true only for the error with the expected message; a call that succeeds or gives another
    // message answers false.
    auto refused = [&](const std::u16string& text) {
        SetValue(dictionary, u"state", tZELVariant(text.c_str()));
        try {
            (void)CallMethod(other, u"randomize", nullptr, {saved});
        } catch (const eZELError& error) {
            return Units(error.GetMessage()) == ZELNotReconstructiveRandomizeData.GetText();
        }
        return false;
    };
    EXPECT_TRUE(refused(state.substr(1)));
    EXPECT_TRUE(refused(state + u"0"));
    std::u16string withG = state;
    // The length is right and only the first digit is wrong, so this is refused for its content
    // alone.
    withG[0] = u'g';
    EXPECT_TRUE(refused(withG));
    // The refused states left the generator alone.
    tZELVariant after;
    ASSERT_EQ(CallMethod(other, u"serialize", &after), ZEL_R_OK);
    // first was saved from other before the attempts and is a Dictionary of its own, which refused
    // does not write to.
    EXPECT_EQ(Units(tZELString(GetValue(after.AsObjectNoAddRef(), u"state"))),
              Units(tZELString(GetValue(first.AsObjectNoAddRef(), u"state"))));

    // Upper-case digits are read as well: both continue alike.
    std::u16string upper = state;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'f') c = static_cast<char16_t>(c - u'a' + u'A');
    SetValue(dictionary, u"state", tZELVariant(upper.c_str()));
    ASSERT_EQ(CallMethod(other, u"randomize", nullptr, {saved}), ZEL_R_OK);
    // g has drawn nothing since it was serialized, so its own next outputs are what other must
    // give after loading that state.
    for (int i = 0; i < 700; ++i) {
        tZELVariant a, b;
        ASSERT_EQ(CallMethod(g, u"random32", &a), ZEL_R_OK);
        ASSERT_EQ(CallMethod(other, u"random32", &b), ZEL_R_OK);
        ASSERT_EQ(a.AsInteger(), b.AsInteger()) << "output " << i;
    }
}

} // namespace
