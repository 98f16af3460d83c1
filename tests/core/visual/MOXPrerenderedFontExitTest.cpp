// The bindings of pre-rendered fonts after the at-exit list: every binding is
// dropped and the generation moves, so a bitmap that still holds its file
// lets it go at its next use (a process of its own, as the list runs once).

#include "core/base/MOXAtExit.h"
#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXPrerenderedFont.h"
#include "tests/core/visual/common/MOXPrerenderedFontWriter.h"

#include <gtest/gtest.h>

using namespace MOX;
using ZEL::tZELString;

namespace {

int Alive = 0;

class tCountedView : public tMOXFileView
{
public:
    explicit tCountedView(std::string bytes) : Bytes(std::move(bytes))
    {
        Data = reinterpret_cast<const zel_uint8*>(Bytes.data());
        Size = Bytes.size();
        ++Alive;
    }
    ~tCountedView() override { --Alive; }

private:
    std::string Bytes;
};

} // namespace

TEST(MOXPrerenderedFontExit, BindingsAreDroppedByExitProcessing)
{
    MOXTest::tMOXPrerenderedFontSpec spec;
    spec.Glyphs.push_back(MOXTest::MOXMakePrerenderedGlyph(u'A', 3, 3));
    const std::string bytes = MOXTest::MOXWritePrerenderedFont(spec);
    const tMOXFont held{-12, 0, 0, tZELString(u"a")}, free{-14, 0, 0, tZELString(u"a")};
    MOXBindPrerenderedFont(held,
                           new tMOXPrerenderedFont(u"x", std::make_unique<tCountedView>(bytes)));
    MOXBindPrerenderedFont(free,
                           new tMOXPrerenderedFont(u"y", std::make_unique<tCountedView>(bytes)));
    EXPECT_EQ(Alive, 2);
    tMOXBaseBitmap bitmap(1, 1, 32);
    bitmap.SetFont(held);
    bitmap.ApplyFont();
    ASSERT_NE(bitmap.GetPrerenderedFont(), nullptr);
    const zel_int generation = MOXGetFontMappingGeneration();

    MOXRunAtExitHandlers();
    EXPECT_EQ(MOXGetFontMappingGeneration(), generation + 1);
    EXPECT_EQ(MOXFindPrerenderedFontFor(held), nullptr);
    EXPECT_EQ(MOXFindPrerenderedFontFor(free), nullptr);
    EXPECT_EQ(Alive, 1);
    bitmap.ApplyFont();
    EXPECT_EQ(bitmap.GetPrerenderedFont(), nullptr);
    EXPECT_EQ(Alive, 0);
}
