// The value vector that grows by reallocation answers as std::vector does for
// every operation the engine uses, holds counted values (strings) through
// its moves without losing or leaking a reference (ASan), and takes one of
// its own items as the value to append or insert while it grows.

#include "script/runtime/ZELValueVector.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace ZEL;

namespace {

// The second letter repeats after 26 numbers: Text(1) and Text(27) are both "vb". Each call makes
// a new string value, which gives the vector counted contents to move about.
tZELVariant Text(int n)
{
    const std::u16string text = u"v" + std::u16string(1, static_cast<char16_t>(u'a' + n % 26));
    return tZELVariant(text.c_str());
}

// The sizes are asserted first because the loop indexes both vectors. That assertion ends this
// helper alone, so a caller that must stop as well needs ASSERT_NO_FATAL_FAILURE.
void ExpectSame(const std::vector<tZELVariant>& expected, const tZELValueVector& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(expected[i].DiscernCompare(actual[i])) << "item " << i;
}

TEST(ZELValueVector, AnswersAsStdVector)
{
    // The fixed seed makes the run repeatable, so a step number in a failure leads back to the
    // same sequence of operations.
    std::mt19937 random(66);
    std::vector<tZELVariant> expected;
    tZELValueVector actual;
    for (int step = 0; step < 4000; ++step) {
        const int kind = static_cast<int>(random() % 8);
        // Steps divisible by 3 use an integer and the others a string, so plain and counted values
        // are moved side by side.
        const tZELVariant value = step % 3 ? Text(step) : tZELVariant(zel_int64{step});
        // The position may equal the size, which is valid for an insertion at the end; the cases
        // that erase have to check it themselves.
        const size_t at = expected.empty() ? 0 : random() % (expected.size() + 1);
        switch (kind) {
        case 0:
        case 1:
            expected.push_back(value);
            actual.push_back(value);
            break;
        case 2:
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), value);
            actual.insert(actual.begin() + at, value);
            break;
        case 3: {
            // A count of 0 to 4 includes inserting nothing.
            const size_t count = random() % 5;
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), count, value);
            actual.insert(actual.begin() + at, count, value);
            break;
        }
        case 4:
            if (at < expected.size()) {
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
                actual.erase(actual.begin() + at);
            }
            break;
        case 5: {
            // The end of the range may lie past the last item, and such a step is skipped for both
            // vectors. An end equal to at is an empty range, which erases nothing.
            const size_t last = at + random() % 4;
            if (last <= expected.size()) {
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at),
                               expected.begin() + static_cast<std::ptrdiff_t>(last));
                actual.erase(actual.begin() + at, actual.begin() + last);
            }
            break;
        }
        case 6: {
            // The new size runs from 0 to the old size plus 5, so resizing mostly shrinks the
            // vector, to nothing at times, and sometimes adds default values.
            const size_t count = random() % (expected.size() + 6);
            expected.resize(count);
            actual.resize(count);
            break;
        }
        default:
            if (!expected.empty()) {
                expected.pop_back();
                actual.pop_back();
            }
            break;
        }
        // Comparing after each step stops the run at the operation that first made a difference.
        ASSERT_NO_FATAL_FAILURE(ExpectSame(expected, actual)) << "step " << step;
    }
    const tZELValueVector copy(actual);
    tZELValueVector moved(std::move(actual));
    // The move must take the contents and leave its source empty. The copy made before it has to
    // keep its own items.
    EXPECT_TRUE(actual.empty());
    ExpectSame(expected, copy);
    ExpectSame(expected, moved);
    tZELValueVector assigned;
    assigned = copy;
    ExpectSame(expected, assigned);
    assigned.clear();
    EXPECT_TRUE(assigned.empty());
    // The items come from std::vector iterators, so assign has to accept iterators of another
    // container.
    assigned.assign(expected.begin(), expected.end());
    ExpectSame(expected, assigned);
}

TEST(ZELValueVector, OwnItemsAsValuesWhileGrowing)
{
    tZELValueVector v;
    v.push_back(Text(0));
    for (int i = 0; i < 100; ++i) {
        // The argument refers to storage that the call may reallocate, so the vector must secure
        // the value before it moves or frees the old items. The insertions below also shift the
        // item they are given.
        v.push_back(v[0]);
        v.insert(v.begin(), v.back());
        v.insert(v.begin() + 1, 3, v[v.size() / 2]);
        v.emplace_back(v.front());
    }
    for (const tZELVariant& item : v)
        EXPECT_TRUE(item.DiscernCompare(Text(0)));
    // One round adds 1 + 1 + 3 + 1 items, so 100 rounds and the first item make 601.
    EXPECT_EQ(v.size(), 1u + 100u * 6u);
}

TEST(ZELValueVector, GrowsGeometrically)
{
    tZELValueVector v;
    size_t reallocations = 0;
    size_t capacity = v.capacity();
    for (zel_int64 i = 0; i < 100000; ++i) {
        v.push_back(tZELVariant(i));
        if (v.capacity() != capacity) ++reallocations;
        capacity = v.capacity();
    }
    // Appending must enlarge the capacity by a factor, not by a fixed amount. For example,
    // starting at 4 and doubling, the sixteenth capacity is 131072, enough for the 100000 items.
    EXPECT_LE(reallocations, 16u);
    // Reading the items back shows that their order and values outlasted the reallocations.
    for (zel_int64 i = 0; i < 100000; ++i)
        ASSERT_EQ(v[static_cast<size_t>(i)].AsInteger(), i);
}

} // namespace
