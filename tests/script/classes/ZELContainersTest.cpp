// Array, Dictionary, Exception, structure texts and deep copy: the tables of
// calls, the sorts' sequences of comparator calls against reference sorts, and
// the functions for native code.

#include "script/classes/ZELArray.h"
#include "script/classes/ZELDictionary.h"
#include "script/runtime/ZELError.h"
#include "tests/script/common/ZELCallTable.h"
#include "tests/script/common/ZELTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace ZEL;
using namespace ZELTest;

namespace {

class ZELContainers : public tZELObjectTest
{};

TEST_F(ZELContainers, ArrayTable)
{
    RunCallTable("array.txt");
}

TEST_F(ZELContainers, SortTable)
{
    RunCallTable("sort.txt");
}

TEST_F(ZELContainers, DictionaryTable)
{
    RunCallTable("dictionary.txt");
}

TEST_F(ZELContainers, StructureTable)
{
    RunCallTable("struct.txt");
}

TEST_F(ZELContainers, ExceptionTable)
{
    RunCallTable("exception.txt");
}

// ----- the sorts against reference sorts

using tCalls = std::vector<std::pair<int, int>>;

// A comparison x < y on integers that records its calls.
class tRecordingLess : public tZELDispatch
{
public:
    zel_int CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       tZELVariant* result, zel_int numparams, tZELVariant** params,
                       iZELDispatch2* objthis) override
    {
        // Only a call of the function itself with two operands is a comparison. Anything else goes
        // to the base class and is not recorded.
        if (name || numparams < 2)
            return tZELDispatch::CallMember(flags, name, hint, result, numparams, params, objthis);
        const auto x = static_cast<int>(params[0]->AsInteger());
        const auto y = static_cast<int>(params[1]->AsInteger());
        // The operands are kept in the order given: comparing (x, y) and comparing (y, x) are
        // different calls to the tests.
        Calls.emplace_back(x, y);
        if (result) *result = x < y;
        return ZEL_R_OK;
    }
    tCalls Calls;
};

// Sorts the values in an Array through its sort member; answers the
// comparator's calls and checks that the result is in order.
tCalls SortArray(const std::vector<int>& values, bool stable)
{
    tObjectRef array(ZELCreateArrayObject());
    for (const int v : values)
        EXPECT_EQ(CallMethod(array, u"add", nullptr, {tZELVariant(v)}), ZEL_R_OK);
    auto* less = new tRecordingLess;
    const tZELVariant function(static_cast<iZELDispatch2*>(less));
    // The variant holds a reference by now, so the one from new is given back. less stays valid as
    // long as function lives, which is to the end of SortArray, and the calls are copied out
    // before that.
    less->Release();
    // An EXPECT, because gtest's ASSERT macros can be used only in functions that return void.
    EXPECT_EQ(CallMethod(array, u"sort", nullptr, {function, tZELVariant(stable)}), ZEL_R_OK);

    std::vector<int> sorted(values);
    std::sort(sorted.begin(), sorted.end());
    // Reads the items from the native instance, so the check does not depend on the script members
    // of Array.
    const tZELArrayNI* ni = ZELGetArrayInstance(array);
    std::vector<int> got;
    for (const tZELVariant& item : ni->Items)
        got.push_back(static_cast<int>(item.AsInteger()));
    EXPECT_EQ(got, sorted);
    return less->Calls;
}

// The unstable sort as the algorithm is stated, on plain integers, trusting
// the comparison to be a strict order.
class tReferenceQuickSort
{
public:
    explicit tReferenceQuickSort(std::vector<int>& v) : V(v) {}

    void Sort()
    {
        const size_t n = V.size();
        if (n == 0) return;
        // Leaves pieces of at most 16 items that are unsorted inside but in order among
        // themselves. The smallest item is then among the first 16, so once those are sorted,
        // Unguarded always finds an item to stop at.
        Loop(0, n);
        if (n > 16) {
            Insertion(0, 16);
            for (size_t i = 16; i < n; ++i)
                Unguarded(i);
        } else {
            Insertion(0, n);
        }
    }

    tCalls Calls;

private:
    // The sort makes all its comparisons through here, so Calls is its complete sequence.
    bool Before(int x, int y)
    {
        Calls.emplace_back(x, y);
        return x < y;
    }

    // Moves V[i] down without testing for the start of the vector, so some item before i must not
    // be greater than it. In 1 4 6 3 with i = 3, the item 3 is compared with 6, 4 and 1, stops at
    // 1 and gives 1 3 4 6.
    void Unguarded(size_t i)
    {
        const int x = V[i];
        size_t j = i;
        while (Before(x, V[j - 1])) {
            V[j] = V[j - 1];
            --j;
        }
        V[j] = x;
    }

    void Insertion(size_t first, size_t last)
    {
        for (size_t i = first + 1; i < last; ++i) {
            const int x = V[i];
            // A new smallest item would run past the start in Unguarded, so it goes to the front
            // after one comparison: 4 6 3 becomes 3 4 6. Otherwise V[first] is the item that stops
            // Unguarded.
            if (Before(x, V[first])) {
                // Copies from the back because the source and the target, one place to the right,
                // overlap.
                std::copy_backward(V.begin() + static_cast<long>(first),
                                   V.begin() + static_cast<long>(i),
                                   V.begin() + static_cast<long>(i) + 1);
                V[first] = x;
            } else {
                Unguarded(i);
            }
        }
    }

    // Takes two or three comparisons, and their order is part of what the test checks. Median(5,
    // 1, 3) asks 5 < 1, 5 < 3 and 1 < 3, and answers 3. For three equal items it answers b.
    int Median(int a, int b, int c)
    {
        if (Before(a, b)) {
            if (Before(b, c)) return b;
            return Before(a, c) ? c : a;
        }
        if (Before(a, c)) return a;
        return Before(b, c) ? c : b;
    }

    void Loop(size_t first, size_t last)
    {
        // Pieces of 16 or fewer are left for the insertion step in Sort.
        while (last - first > 16) {
            // For 17 items from 0 these are the items 0, 8 and 16. The pivot is a copy, so the
            // swaps below cannot change it.
            const int pivot = Median(V[first], V[first + (last - first) / 2], V[last - 1]);
            size_t l = first, r = last;
            for (;;) {
                // Neither scan tests its bounds. The pivot is the median of three items of the
                // piece, so there is an item to stop at on both sides, and later the swapped items
                // do the same.
                while (Before(V[l], pivot))
                    ++l;
                // Comes before its scan because r starts one past the end and, after a swap,
                // stands on an item already placed.
                --r;
                while (Before(pivot, V[r]))
                    --r;
                if (!(l < r)) break;
                std::swap(V[l], V[r]);
                ++l;
            }
            // Recurses into the smaller part and goes on with the larger in the loop, which bounds
            // the depth by the logarithm of the size. Parts of equal size take the else branch.
            // The choice also fixes the order of the recorded comparisons.
            if (l - first < last - l) {
                Loop(first, l);
                first = l;
            } else {
                Loop(l, last);
                last = l;
            }
        }
    }

    std::vector<int>& V;
};

std::vector<std::vector<int>> SortInputs()
{
    std::vector<std::vector<int>> inputs;
    // A fixed seed, so that a failure can be repeated with the same library.
    std::mt19937 random(20240607);
    // 15, 16, 17 and 18 lie around the limit of 16 at which the unstable sort starts to partition.
    for (const int n : {0, 1, 2, 3, 7, 8, 14, 15, 16, 17, 18, 33, 50, 64, 100, 257, 1000}) {
        std::vector<int> v(static_cast<size_t>(n));
        std::iota(v.begin(), v.end(), 0);
        inputs.push_back(v);                       // sorted
        inputs.emplace_back(v.rbegin(), v.rend()); // reversed
        std::shuffle(v.begin(), v.end(), random);
        inputs.push_back(v);
        for (int& x : v)
            x %= 3; // many equal items
        inputs.push_back(v);
    }
    return inputs;
}

TEST_F(ZELContainers, UnstableSortMakesTheComparisonsOfTheAlgorithm)
{
    for (const std::vector<int>& input : SortInputs()) {
        std::vector<int> v(input);
        // Keeps a reference to v and sorts it in place; input stays unsorted for SortArray.
        tReferenceQuickSort reference(v);
        reference.Sort();
        // Compares the whole sequence of operand pairs, so another pivot or another order of the
        // parts shows even where the sorted result is the same.
        EXPECT_EQ(SortArray(input, false), reference.Calls) << input.size() << " items";
    }
}

TEST_F(ZELContainers, StableSortMakesTheComparisonsOfTheAlgorithm)
{
    // The standard library's stable sort with a buffer of half the items runs
    // the same algorithm.
    for (const std::vector<int>& input : SortInputs()) {
        std::vector<int> v(input);
        tCalls calls;
        std::stable_sort(v.begin(), v.end(), [&](int x, int y) {
            calls.emplace_back(x, y);
            return x < y;
        });
        // SortArray checks the order of the items itself; this line adds that the same pairs were
        // compared in the same order.
        EXPECT_EQ(SortArray(input, true), calls) << input.size() << " items";
    }
}

// ----- in the engine

class ZELContainersInEngine : public tZELEngineTest
{};

TEST_F(ZELContainersInEngine, EngineErrorsBecomeExceptionObjects)
{
    tZELVariant e;
    const tZELVariant message(u"boom"), trace(u"f() <-- g()");
    ZELCreateExceptionObject(Engine, &e, &message, &trace);
    iZELDispatch2* exception = e.AsObjectNoAddRef();
    EXPECT_EQ(exception->IsInstanceOf(0, nullptr, nullptr, u"Exception", exception), ZEL_R_TRUE);
    EXPECT_EQ(tZELString(GetValue(exception, u"message")), tZELString(u"boom"));
    EXPECT_EQ(tZELString(GetValue(exception, u"trace")), tZELString(u"f() <-- g()"));

    const tZELVariant number(static_cast<zel_int64>(5));
    ZELCreateExceptionObject(Engine, &e, &number, nullptr);
    // The message keeps its type: an integer is not turned into text.
    EXPECT_EQ(GetValue(e.AsObjectNoAddRef(), u"message").Type(), vtInteger);
    // A null trace still gives a member of string type, not void.
    EXPECT_EQ(GetValue(e.AsObjectNoAddRef(), u"trace").Type(), vtString);
    EXPECT_EQ(tZELString(GetValue(e.AsObjectNoAddRef(), u"trace")), tZELString());
}

TEST_F(ZELContainersInEngine, GlobalClassesMakeArraysAndDictionaries)
{
    iZELDispatch2* global = Engine->GetGlobalNoAddRef();
    tObjectRef array = NewObject(GetValue(global, u"Array").AsObjectNoAddRef());
    tObjectRef dictionary = NewObject(GetValue(global, u"Dictionary").AsObjectNoAddRef());
    ASSERT_EQ(CallMethod(array, u"push", nullptr, {tZELVariant(1), tZELVariant(2)}), ZEL_R_OK);
    EXPECT_EQ(ZELGetArrayElementCount(array), 2);
    EXPECT_NE(ZELGetDictionaryInstance(dictionary), nullptr);
    // The class functions of Dictionary are no members of its instances.
    EXPECT_EQ(MemberCount(dictionary), 0);
}

// ----- functions for native code

TEST_F(ZELContainers, ElementCountAndCopy)
{
    tObjectRef array(ZELCreateArrayObject());
    for (const int v : {10, 20, 30})
        ASSERT_EQ(CallMethod(array, u"add", nullptr, {tZELVariant(v)}), ZEL_R_OK);
    EXPECT_EQ(ZELGetArrayElementCount(array), 3);

    // Strings as markers: a slot that is still a string afterwards was not written to.
    tZELVariant dest[4] = {tZELVariant(u"keep"), tZELVariant(u"keep"), tZELVariant(u"keep"),
                           tZELVariant(u"keep")};
    // A count of -1 means all items from the start index on. From index 1 these are 20 and 30, so
    // two slots are written and the third keeps its marker.
    EXPECT_EQ(ZELCopyArrayElementTo(array, dest, 1, -1), 2);
    EXPECT_EQ(dest[0].AsInteger(), 20);
    EXPECT_EQ(dest[1].AsInteger(), 30);
    EXPECT_EQ(dest[2].Type(), vtString);
    // A start just past the last item copies nothing and is not an error.
    EXPECT_EQ(ZELCopyArrayElementTo(array, dest, 3, -1), 0);
    // Start plus count would wrap to 0 in 32 bits, so this start must be found to be beyond the
    // end without that sum.
    EXPECT_EQ(ZELCopyArrayElementTo(array, dest, 0xFFFFFFFFu, 1), 0);
    EXPECT_EQ(ZELCopyArrayElementTo(array, dest, 0, 1), 1);
    EXPECT_EQ(dest[0].AsInteger(), 10);
    // Still the 30 from the first copy: with a count of 1 only the first slot is written.
    EXPECT_EQ(dest[1].AsInteger(), 30);
    // A count beyond the items stops at the last one.
    EXPECT_EQ(ZELCopyArrayElementTo(array, dest, 2, 100), 1);
    EXPECT_EQ(dest[0].AsInteger(), 30);

    tObjectRef dictionary(ZELCreateDictionaryObject());
    // A Dictionary is an object but not an Array, and it is refused with an error instead of a
    // count of 0; so is a null pointer.
    EXPECT_THROW((void)ZELGetArrayElementCount(dictionary), eZELError);
    EXPECT_THROW((void)ZELCopyArrayElementTo(dictionary, dest, 0, -1), eZELError);
    EXPECT_THROW((void)ZELGetArrayElementCount(nullptr), eZELError);
    // That the call throws is already checked above, so here only the text of the error is looked
    // at.
    try {
        (void)ZELGetArrayElementCount(dictionary);
    } catch (const eZELError& e) {
        EXPECT_EQ(e.GetMessage(), tZELString(ZELSpecifyArray.GetText()));
    }
}

TEST_F(ZELContainers, CreatorsShareTheirClassObject)
{
    iZELDispatch2* arrayClass = nullptr;
    iZELDispatch2* dictionaryClass = nullptr;
    tObjectRef array(ZELCreateArrayObject(&arrayClass));
    tObjectRef dictionary(ZELCreateDictionaryObject(&dictionaryClass));
    // Takes over the references the creators gave for the class objects, before the asserts, so
    // that leaving the test early still releases them.
    const tObjectRef holdArrayClass(arrayClass), holdDictionaryClass(dictionaryClass);
    ASSERT_NE(arrayClass, nullptr);
    ASSERT_NE(dictionaryClass, nullptr);
    iZELDispatch2* again = nullptr;
    tObjectRef second(ZELCreateArrayObject(&again));
    const tObjectRef holdAgain(again);
    // Both references are still held, so equal addresses mean one and the same class object and
    // not memory used again.
    EXPECT_EQ(again, arrayClass);
    EXPECT_NE(second.Get(), array.Get());
    EXPECT_EQ(array->IsInstanceOf(0, nullptr, nullptr, u"Array", array), ZEL_R_TRUE);
    EXPECT_EQ(dictionary->IsInstanceOf(0, nullptr, nullptr, u"Dictionary", dictionary), ZEL_R_TRUE);
    EXPECT_EQ(ZELGetArrayElementCount(array), 0);
    EXPECT_EQ(MemberCount(dictionary), 0);
}

} // namespace
