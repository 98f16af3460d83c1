// The local namespace: scopes, numbers, forgetting, the high-water mark. One
// script of steps, each an operation and what the namespace looks like after
// it.

#include "script/compiler/ZELLocalNamespace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZEL;

namespace {

struct tStep
{
    // "open", "close", "declare", "forget"; "lookup" only checks.
    const char* Operation;
    const char16_t* Name;
    // The number LookUp gives for Name afterwards.
    zel_int Number;
    zel_int Total;
    zel_int MaxTotal;
};

TEST(tLocalNamespaceTest, ScopesNumbersAndTheHighWaterMark)
{
    const tStep steps[] = {
            {"lookup", u"a", -1, 0, 0},  // no level at all
            {"declare", u"a", -1, 0, 0}, // nothing without a level
            {"open", u"a", -1, 0, 0},
            {"declare", u"a", 0, 1, 0},
            {"declare", u"b", 1, 2, 0},
            {"declare", u"a", 0, 2, 0}, // the same name twice keeps one slot
            {"lookup", u"A", -1, 2, 0}, // names are case-sensitive
            {"open", u"c", -1, 2, 0},
            {"declare", u"c", 2, 3, 0},
            {"declare", u"a", 3, 4, 0}, // hides the outer a
            {"close", u"a", 0, 2, 4},   // the outer a again; the closed level counted
            {"lookup", u"c", -1, 2, 4},
            {"open", u"d", -1, 2, 4},
            {"declare", u"d", 2, 3, 4}, // the numbers of the closed level are reused
            {"close", u"d", -1, 2, 4},
            {"forget", u"a", -1, 2, 4}, // an empty slot that keeps its number
            {"lookup", u"b", 1, 2, 4},
            {"declare", u"e", 0, 2, 4}, // takes the empty slot
            {"declare", u"f", 2, 3, 4},
            {"open", u"g", -1, 3, 4},
            {"declare", u"g", 3, 4, 4},
            {"declare", u"h", 4, 5, 4},
            {"forget", u"b", -1, 5, 4}, // forgets in the level that holds it
            {"lookup", u"g", 3, 5, 4},
            {"close", u"g", -1, 3, 5},
            {"close", u"e", -1, 0, 5},
    };
    tZELLocalNamespace names;
    int index = 0;
    for (const tStep& s : steps) {
        const std::string op = s.Operation;
        if (op == "open") names.OpenLevel();
        if (op == "close") names.CloseLevel();
        if (op == "declare") names.Declare(s.Name);
        if (op == "forget") names.Forget(s.Name);
        SCOPED_TRACE("step " + std::to_string(index++) + ": " + op);
        EXPECT_EQ(names.LookUp(s.Name), s.Number);
        EXPECT_EQ(names.TotalSlots(), s.Total);
        EXPECT_EQ(names.GetMaxTotal(), s.MaxTotal);
    }
    EXPECT_EQ(names.LevelCount(), 0);
    EXPECT_EQ(names.Innermost(), nullptr);
}

TEST(tLocalNamespaceTest, ClosingAllLevelsRaisesTheMarkOnce)
{
    tZELLocalNamespace names;
    names.OpenLevel();
    names.Declare(u"a");
    names.OpenLevel();
    names.Declare(u"b");
    names.Declare(u"c");
    ASSERT_NE(names.Innermost(), nullptr);
    EXPECT_EQ(names.Innermost()->GetFirstNumber(), 1);
    names.CloseAllLevels();
    EXPECT_EQ(names.LevelCount(), 0);
    EXPECT_EQ(names.GetMaxTotal(), 3);
}

} // namespace
