// The faces offered for choosing: the filter over the glyph source's family
// records, and the dialog reached through its hook with the bitmap's applied
// font as the reference.

#include "core/visual/MOXFontSelect.h"
#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXFont.h"
#include "core/visual/MOXFontOverrides.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/visual/common/MOXFakeGlyphSource.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace MOX {
namespace {

using ZEL::tZELString;

// These tests check which font faces are offered for choosing and how a bitmap asks the user for
// one. The fixture installs a fake glyph source through a font override scope for the length of
// each test, so the family records are fixed. The first test runs the flag filter on those records
// directly and then through the installed source. The other two go through a bitmap, whose applied
// font supplies the character set to filter by and the reference handed to the dialog hook.
class FontSelectTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
    void SetUp() override { Fonts.emplace(tMOXFontOverrides{&Source}); }
    void TearDown() override { Fonts.reset(); }

    static tMOXLogFont Reference(zel_uint8 charSet)
    {
        // The braces zero every other field, so a case differs from the next only in its flags and
        // character set.
        tMOXLogFont font{};
        font.lfCharSet = charSet;
        return font;
    }

    tMOXFakeGlyphSource Source;
    // Holds a pointer to Source, so it is declared after it and ends first; TearDown ends it
    // earlier still.
    std::optional<tMOXOverrideScope<tMOXFontOverrides>> Fonts;
};

struct tFilterCase
{
    zel_uint32 Flags;
    zel_uint8 CharSet;
    std::vector<std::string> Faces;
};

TEST_F(FontSelectTest, TheFlagsFilterTheFamiliesAndEachNameComesOnceAtItsFirstReport)
{
    // The expected lists keep the order of the records. FakeSans passes for character sets 128 and
    // 0 alike yet is listed once, while fakesans stays a separate name because case counts. Flags
    // combine as a conjunction: FakeMono is the only fixed pitch face and does not pass for 128,
    // so asking for both leaves nothing.
    const tFilterCase cases[] = {
            {0,
             0,
             {"FakeSans", "@FakeSans", "FakeMono", "fakesans", "FakeBitmap",
              kMOXDefaultNarrowFace}},
            {fsfFixedPitch, 0, {"FakeMono"}},
            {fsfSameCharSet, 128, {"FakeSans", "@FakeSans", kMOXDefaultNarrowFace}},
            {fsfSameCharSet, 0, {"FakeSans", "FakeMono", "fakesans", "FakeBitmap"}},
            {fsfNoVertical,
             0,
             {"FakeSans", "FakeMono", "fakesans", "FakeBitmap", kMOXDefaultNarrowFace}},
            {fsfTrueTypeOnly,
             0,
             {"FakeSans", "@FakeSans", "FakeMono", "fakesans", kMOXDefaultNarrowFace}},
            {fsfSameCharSet | fsfNoVertical, 128, {"FakeSans", kMOXDefaultNarrowFace}},
            {fsfFixedPitch | fsfSameCharSet, 128, {}},
            // The dialog's own flag filters nothing.
            {fsfUseFontFace,
             0,
             {"FakeSans", "@FakeSans", "FakeMono", "fakesans", "FakeBitmap",
              kMOXDefaultNarrowFace}},
    };
    for (const tFilterCase& c : cases) {
        SCOPED_TRACE(c.Flags);
        std::vector<std::string> list;
        MOXFilterFontFaces(list, Source.Families, c.Flags, Reference(c.CharSet));
        EXPECT_EQ(list, c.Faces);
        // A fresh vector is needed here: names already in a list are skipped, so reusing the first
        // one would pass even if the enumeration added nothing.
        std::vector<std::string> enumerated;
        MOXEnumerateFontFaces(enumerated, c.Flags, Reference(c.CharSet));
        EXPECT_EQ(enumerated, c.Faces);
    }
    // A name already in the list is not added again.
    std::vector<std::string> list{"FakeMono"};
    MOXFilterFontFaces(list, Source.Families, fsfFixedPitch, Reference(0));
    EXPECT_EQ(list, std::vector<std::string>{"FakeMono"});
    // Without a source there is nothing to list.
    const tMOXOverrideScope sourceless(tMOXFontOverrides{});
    std::vector<std::string> none;
    MOXEnumerateFontFaces(none, 0, Reference(0));
    EXPECT_TRUE(none.empty());
}

TEST_F(FontSelectTest, TheBitmapListsWithItsAppliedFontsCharacterSet)
{
    tMOXBaseBitmap bitmap(8, 8, 32);
    std::vector<tZELString> list;
    // No font is set, so the bitmap's initial one decides. The result equals the filter's case for
    // character set 128.
    bitmap.GetFontList(fsfSameCharSet | fsfNoVertical, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], tZELString(u"FakeSans"));
    EXPECT_EQ(list[1], tZELString(kMOXDefaultNarrowFace));
}

TEST_F(FontSelectTest, TheDialogIsReachedThroughItsHookAndOnlyAChoiceChangesTheFace)
{
    tMOXBaseBitmap bitmap(8, 8, 32);
    tMOXFont font = bitmap.GetFont();
    font.Face = u"FakeSans";
    font.Height = 20;
    bitmap.SetFont(font);

    // A value that no dialog returns, so that an output left alone can be told from one that was
    // written.
    tZELString face = u"before";
    // No dialog installed: nothing is chosen.
    EXPECT_FALSE(bitmap.SelectFont(fsfNoVertical, u"caption", face, u"prompt", u"sample"));
    EXPECT_EQ(face, tZELString(u"before"));

    std::vector<tMOXFontSelectRequest> requests;
    bool choose = false;
    // The hook captures the vector and the flag by reference; both are declared before the scope
    // and therefore outlive it.
    const tMOXOverrideScope<tMOXFontOverrides> dialog([&](tMOXFontOverrides& o) {
        o.FontSelect = [&](const tMOXFontSelectRequest& request, std::string& chosen) {
            requests.push_back(request);
            if (choose) chosen = "FakeMono";
            return choose;
        };
    });
    // The hook is called and records its request, but its false result must leave the face as it
    // was.
    EXPECT_FALSE(bitmap.SelectFont(fsfNoVertical, u"caption", face, u"prompt", u"sample"));
    EXPECT_EQ(face, tZELString(u"before"));
    choose = true;
    EXPECT_TRUE(bitmap.SelectFont(fsfUseFontFace, u"caption 2", face, u"prompt 2", u"sample 2"));
    EXPECT_EQ(face, tZELString(u"FakeMono"));

    // The call made before the hook was installed left no request, so two calls out of three are
    // recorded.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Flags, zel_uint32{fsfNoVertical});
    EXPECT_EQ(requests[1].Flags, zel_uint32{fsfUseFontFace});
    EXPECT_EQ(requests[1].Caption, tZELString(u"caption 2"));
    EXPECT_EQ(requests[1].Prompt, tZELString(u"prompt 2"));
    EXPECT_EQ(requests[1].SampleText, tZELString(u"sample 2"));
    // The reference is the font applied to the bitmap.
    EXPECT_STREQ(requests[1].Reference.lfFaceName, "FakeSans");
    // A negative height in a LOGFONT means character height rather than cell height, so the font's
    // 20 arrives as -20.
    EXPECT_EQ(requests[1].Reference.lfHeight, -20);
    // The font set above has been applied by now, and the choice leaves no font change waiting on
    // the bitmap.
    EXPECT_FALSE(bitmap.GetFontChanged());
}

} // namespace
} // namespace MOX
