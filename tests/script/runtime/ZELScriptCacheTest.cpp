// The script cache: which texts are compiled again and which run from the
// cache. Compilations are counted by the blocks' parse counter. Texts made of
// empty statements compile whatever the grammar holds; the tests that need
// expressions with values wait for the code generator and the executor.

#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScriptBlock.h"
#include "tests/script/common/ZELTestKit.h"

#include <string>

using namespace ZEL;
using namespace ZELTest;

namespace {

class tScriptCacheTest : public tZELEngineTest
{
protected:
    // Compilations made by the call.
    template <typename FuncT>
    zel_int Parses(FuncT&& func)
    {
        const zel_int before = tZELScriptBlock::GetParseCount();
        func();
        return tZELScriptBlock::GetParseCount() - before;
    }
    zel_int Evaluate(const std::u16string& text, tZELVariant* result = nullptr,
                     const tZELString* name = nullptr)
    {
        return Parses([&] { Engine->ExecuteExpression(text.c_str(), result, nullptr, name); });
    }
};

TEST_F(tScriptCacheTest, AnUnnamedExpressionCompilesOnce)
{
    EXPECT_EQ(Evaluate(u";"), 1);
    EXPECT_EQ(Evaluate(u";"), 0);
    EXPECT_EQ(Engine->GetScriptBlocks().size(), 1u); // the cached block
}

TEST_F(tScriptCacheTest, NamedExpressionsAndScriptsAreNeverCached)
{
    const tZELString name(u"watch");
    EXPECT_EQ(Evaluate(u";", nullptr, &name), 1);
    EXPECT_EQ(Evaluate(u";", nullptr, &name), 1);
    EXPECT_EQ(Parses([&] { Engine->ExecuteScript(u";"); }), 1);
    EXPECT_EQ(Parses([&] { Engine->ExecuteScript(u";"); }), 1);
    EXPECT_TRUE(Engine->GetScriptBlocks().empty());
}

TEST_F(tScriptCacheTest, AnEmptyNameCountsAsNone)
{
    const tZELString empty;
    EXPECT_EQ(Evaluate(u";", nullptr, &empty), 1);
    EXPECT_EQ(Evaluate(u";"), 0);
}

TEST_F(tScriptCacheTest, ConditionalCompilationIsNeverCached)
{
    EXPECT_EQ(Evaluate(u"@set(seen = seen + 1)"), 1);
    EXPECT_EQ(Evaluate(u"@set(seen = seen + 1)"), 1);
    EXPECT_EQ(Engine->GetPPMapValue(u"seen"), 2);
}

TEST_F(tScriptCacheTest, FailedCompilationsAreNotCached)
{
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Parses([&] { EXPECT_THROW(Engine->ExecuteExpression(u")"), eZELScriptError); }),
                  1);
    EXPECT_TRUE(Engine->GetScriptBlocks().empty());
}

TEST_F(tScriptCacheTest, TheLeastRecentlyUsedExpressionGoesFirst)
{
    // 64 different expressions fill the cache; the first is used again, so
    // the 65th drops the second.
    auto text = [](int n) { return std::u16string(static_cast<size_t>(n), u';'); };
    for (int n = 1; n <= 64; ++n)
        EXPECT_EQ(Evaluate(text(n)), 1);
    EXPECT_EQ(Evaluate(text(1)), 0);
    EXPECT_EQ(Evaluate(text(65)), 1);
    EXPECT_EQ(Engine->GetScriptBlocks().size(), 64u);
    EXPECT_EQ(Evaluate(text(1)), 0);
    EXPECT_EQ(Evaluate(text(2)), 1);
    EXPECT_EQ(Evaluate(text(3)), 1);
    EXPECT_EQ(Evaluate(text(65)), 0);
}

TEST_F(tScriptCacheTest, ShutdownReleasesTheCachedBlocks)
{
    EXPECT_EQ(Evaluate(u";;"), 1);
    Engine->Shutdown();
    EXPECT_TRUE(Engine->GetScriptBlocks().empty());
}

TEST_F(tScriptCacheTest, WithAndWithoutAResultAreTwoEntries)
{
    tZELVariant result;
    EXPECT_EQ(Evaluate(u"1 + 2", &result), 1);
    EXPECT_EQ(result.AsInteger(), 3);
    EXPECT_EQ(Evaluate(u"1 + 2"), 1);
    EXPECT_EQ(Evaluate(u"1 + 2", &result), 0);
    EXPECT_EQ(Evaluate(u"1 + 2"), 0);
}

TEST_F(tScriptCacheTest, AnExpressionDefiningAFunctionIsNotCached)
{
    tZELVariant result;
    EXPECT_EQ(Evaluate(u"function { return 1; }", &result), 1);
    EXPECT_EQ(Evaluate(u"function { return 1; }", &result), 1);
}

} // namespace
