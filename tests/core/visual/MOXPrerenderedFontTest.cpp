// Pre-rendered font files made by the tests' writer: the header's checks in
// their order, the run-length codes, the checks of tables and glyphs against
// the file, the search, and the bindings of font descriptions to files read
// through the storage system (a plain file of the memory media copied to a
// local file, a member of an XP3 archive, a local file mapped in place),
// with the bitmaps taking their glyphs and advances from the bound file.

#include "core/visual/MOXPrerenderedFont.h"
#include "core/base/MOXFile.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXStartup.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXComplexRect.h"
#include "core/visual/MOXFontOverrides.h"
#include "core/visual/MOXTextDrawing.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/base/MOXXP3TestFixture.h"
#include "tests/core/visual/common/MOXFakeGlyphSource.h"
#include "tests/core/visual/common/MOXPrerenderedFontWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace MOX {
namespace {

using namespace MOXTest;
using ZEL::tZELRef;
using ZEL::tZELString;
using tFontRef = tZELRef<tMOXPrerenderedFont>;

// A view of bytes that counts the views alive, so that tests see a file
// closed.
class tCountedView : public tMOXFileView
{
public:
    // Data and Size are set in the body, from the member rather than the parameter: a short string
    // keeps its characters inside the object, so a pointer into the parameter would dangle. For
    // the same reason a view must stay where it was made.
    explicit tCountedView(std::string bytes) : Bytes(std::move(bytes))
    {
        Data = reinterpret_cast<const zel_uint8*>(Bytes.data());
        Size = Bytes.size();
        ++Alive;
    }
    ~tCountedView() override { --Alive; }
    // One count for the whole process, so SetUp sets it back to 0 before each test. It is back at
    // 0 only when every view made since has been destroyed.
    static inline int Alive = 0;

private:
    std::string Bytes;
};

tFontRef FromMemory(const std::string& bytes)
{
    // Adopt takes over the reference the new object starts with. When the constructor throws there
    // is nothing to adopt, and the view held by the unique_ptr is destroyed while the exception
    // unwinds, which the checks of Alive rely on.
    return tFontRef::Adopt(
            new tMOXPrerenderedFont(tZELString(u"mem.tft"), std::make_unique<tCountedView>(bytes)));
}

// Puts the reason into the same message the font code reports, so that tests compare the complete
// text and not a part of it.
std::string Failure(const char16_t* text)
{
    return U8(MOXFormatMessage(MOXPrerenderedFontMappingFailed, tZELString(text)));
}

std::string OpenError(const std::string& bytes)
{
    // The reference is a temporary that dies at the end of the statement, so the file is closed
    // again on return even when it opened well. A file that opens gives "".
    return ErrorOf([&] { (void)FromMemory(bytes); });
}

// Glyphs are stored in the order of the codes given. One size serves as width and height, so size
// 4 makes 16 pixels and size 0 makes a glyph without a bitmap.
tMOXPrerenderedFontSpec Spec(int version, std::initializer_list<char16_t> codes, uint16_t size = 5)
{
    tMOXPrerenderedFontSpec spec;
    spec.Version = uint8_t(version);
    for (char16_t c : codes)
        spec.Glyphs.push_back(MOXMakePrerenderedGlyph(c, size, size));
    return spec;
}

std::vector<zel_uint8> Decoded(const tMOXPrerenderedFont& font, zel_char ch, zel_int pitch)
{
    const tMOXPrerenderedGlyph* entry = font.Find(ch);
    if (!entry) return {};
    // The buffer starts as 0xee, so bytes that Retrieve leaves alone, such as the padding between
    // width and pitch, stay recognisable. A character the file lacks gives an empty vector
    // instead.
    std::vector<zel_uint8> out(size_t(pitch) * entry->Height, 0xee);
    font.Retrieve(*entry, out.data(), pitch);
    return out;
}

class tPrerenderedFontTest : public tXP3Test
{
protected:
    // gtest runs this once for each suite, so the derived tBoundFontTest gets it too, before its
    // first test.
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
    void SetUp() override
    {
        tXP3Test::SetUp();
        // The platform flag and the command line are global state, so they are set before each
        // test and not left to what ran earlier.
        MOXIsNTPlatform = true;
        MOXSetCommandLine(u"-aamethod", u"auto");
        // The overrides hold a pointer to Source, a member of this fixture, and so must end before
        // the fixture is destroyed.
        Fonts.emplace(tMOXFontOverrides{&Source});
        tCountedView::Alive = 0;
    }
    void TearDown() override
    {
        // Bindings outlive a bitmap and a test, so they are dropped here, while the glyph source
        // and the storage set up by the base class still stand. Then the overrides end, and the
        // base class comes last, in the reverse order of SetUp.
        MOXUnbindAllPrerenderedFonts();
        Fonts.reset();
        tXP3Test::TearDown();
    }
    // The face name is the same for all, so two descriptions differ by height or flags alone; that
    // is enough to make them separate bindings.
    static tMOXFont Font(zel_int height = -20, zel_uint32 flags = 0)
    {
        return tMOXFont{height, flags, 0, tZELString(u"FakeSans")};
    }
    static tZELRef<tMOXCharacterData> Glyph(tMOXBaseBitmap& b, zel_char ch)
    {
        // Must come first: a bitmap notices a changed binding only when it applies its font, and
        // the font, hash, ascent offsets and file read below all have to belong to the same state.
        b.ApplyFont();
        tMOXFontAndCharacterData key;
        key.Font = b.GetFont();
        key.FontHash = b.GetFontHash();
        key.Character = ch;
        key.Antialiased = true;
        // The bitmap's file may be null. Then, or when the file lacks the character, the glyph
        // comes from the fake source and Source.GlyphCount shows it.
        return MOXGetCharacterData(key, b.GetPrerenderedFont(), b.GetAscentOfsY(),
                                   b.GetAscentOfsX());
    }

    tMOXFakeGlyphSource Source;
    std::optional<tMOXOverrideScope<tMOXFontOverrides>> Fonts;
};

// ----- the file

TEST_F(tPrerenderedFontTest, TheHeaderIsCheckedInItsOrder)
{
    const tMOXPrerenderedFontSpec good = Spec(1, {u'A'});
    // Each case damages its own copy of the good file. The cases with two faults at once show
    // which check runs first: a bad signature hides a bad character size, and that in turn hides a
    // bad version.
    struct tCase
    {
        const char* Name;
        std::function<void(tMOXPrerenderedFontSpec&)> Damage;
        const char16_t* Text;
    } cases[] = {
            {"signature", [](auto& s) { s.Signature[0] = 'm'; },
             u"Signature not found or invalid pre-rendered font file."},
            {"signature's end", [](auto& s) { s.Signature[21] = 0; },
             u"Signature not found or invalid pre-rendered font file."},
            {"too short for a signature", [](auto& s) { s.Truncate = 21; },
             u"Signature not found or invalid pre-rendered font file."},
            {"bad signature and size", [](auto& s) { s.Signature[5] = 0, s.CharSize = 1; },
             u"Signature not found or invalid pre-rendered font file."},
            {"character size", [](auto& s) { s.CharSize = 1; }, u"Not a 16-bit UNICODE font file."},
            // The character size comes before the version.
            {"size and version", [](auto& s) { s.CharSize = 1, s.Version = 7; },
             u"Not a 16-bit UNICODE font file."},
            {"cut after the version", [](auto& s) { s.Truncate = 23; },
             u"Not a 16-bit UNICODE font file."},
            {"version", [](auto& s) { s.Version = 2; }, u"Invalid header version."},
    };
    for (const tCase& c : cases) {
        tMOXPrerenderedFontSpec spec = good;
        c.Damage(spec);
        EXPECT_EQ(OpenError(MOXWritePrerenderedFont(spec)), Failure(c.Text)) << c.Name;
        // A constructor that throws must still let its view go, or a refused file would stay open.
        EXPECT_EQ(tCountedView::Alive, 0) << c.Name;
    }
    // The undamaged file opens, so each refusal above comes from its damage alone.
    EXPECT_EQ(OpenError(MOXWritePrerenderedFont(good)), "");
}

TEST_F(tPrerenderedFontTest, TablesAndGlyphsOutsideTheFileAreRefused)
{
    const tMOXPrerenderedFontSpec good = Spec(0, {u'A', u'B'}, 4);
    // The length of the good file places cases right at the limit. Two codes of 2 bytes need 4, so
    // a table at size - 3 is one byte short; two entries of 20 bytes need 40, so a table at size -
    // 39 is one byte short as well.
    const size_t size = MOXWritePrerenderedFont(good).size();
    // The far offsets are chosen to wrap if the end were added up in 32 bits: 0xfffffffe + 4 gives
    // 2 and 0xffffffec + 40 gives 20, both inside the file. The last three cases concern version 0
    // codes: 0x41 without its count, 0x41 with no pixel to repeat, and 1 + 16 = 17 pixels for a
    // glyph of 16.
    struct tCase
    {
        const char* Name;
        std::function<void(tMOXPrerenderedFontSpec&)> Damage;
        const char16_t* Text;
    } cases[] = {
            {"header cut", [](auto& s) { s.Truncate = 35; }, u"Character table out of file."},
            {"codes far", [](auto& s) { s.CodeOffset = 0xfffffffe; },
             u"Character table out of file."},
            {"codes one past", [&](auto& s) { s.CodeOffset = uint32_t(size - 3); },
             u"Character table out of file."},
            // 2 x count wraps in 32 bits; the file has room for the wrapped size.
            {"count wraps", [](auto& s) { s.Count = 0x80000001; }, u"Character table out of file."},
            {"count too large", [](auto& s) { s.Count = 20; }, u"Glyph table out of file."},
            {"entries far", [](auto& s) { s.GlyphOffset = 0xffffffec; },
             u"Glyph table out of file."},
            {"entries one past", [&](auto& s) { s.GlyphOffset = uint32_t(size - 39); },
             u"Glyph table out of file."},
            {"bitmap past the end", [&](auto& s) { s.Glyphs[1].Offset = uint32_t(size); },
             u"Glyph bitmap out of file."},
            {"bitmap far", [](auto& s) { s.Glyphs[0].Offset = 0xffffffff; },
             u"Glyph bitmap out of file."},
            {"bitmap cut", [&](auto& s) { s.Truncate = size - 1; }, u"Glyph bitmap out of file."},
            {"count byte missing", [](auto& s) { s.Glyphs[1].Coded = std::string("\x05\x41", 2); },
             u"Glyph bitmap out of file."},
            {"run first", [](auto& s) { s.Glyphs[0].Coded = std::string("\x41\x0f", 2); },
             u"Invalid glyph bitmap run length."},
            {"run too long", [](auto& s) { s.Glyphs[0].Coded = std::string("\x01\x41\x10", 3); },
             u"Invalid glyph bitmap run length."},
    };
    for (const tCase& c : cases) {
        tMOXPrerenderedFontSpec spec = good;
        c.Damage(spec);
        EXPECT_EQ(OpenError(MOXWritePrerenderedFont(spec)), Failure(c.Text)) << c.Name;
        EXPECT_EQ(tCountedView::Alive, 0) << c.Name;
    }
    // Version 1: a run byte first, a run past the glyph.
    tMOXPrerenderedFontSpec spec = Spec(1, {u'A'}, 2);
    // In version 1 the code 0x41 repeats the previous pixel once, and at the start of a glyph
    // there is none.
    spec.Glyphs[0].Coded = std::string("\x41\x00\x00\x00", 4);
    EXPECT_EQ(OpenError(MOXWritePrerenderedFont(spec)),
              Failure(u"Invalid glyph bitmap run length."));
    // A version 1 code above 0x40 repeats the previous pixel by the amount above 0x40. One pixel
    // and 0x44 make 1 + 4 = 5 for a 2 x 2 glyph, while 0x43 below fills it to the last pixel and
    // is accepted.
    spec.Glyphs[0].Coded = std::string("\x00\x44", 2);
    EXPECT_EQ(OpenError(MOXWritePrerenderedFont(spec)),
              Failure(u"Invalid glyph bitmap run length."));
    spec.Glyphs[0].Coded = std::string("\x00\x43", 2); // exactly 4
    EXPECT_EQ(OpenError(MOXWritePrerenderedFont(spec)), "");
    // Zero-sized glyphs need no bitmap, wherever their offset points.
    spec = Spec(1, {u' '}, 0);
    // Width 0 with height 9 shows that one zero side is enough: there are no pixels, so the offset
    // is not held against the file's length.
    spec.Glyphs[0].Height = 9;
    spec.Glyphs[0].Offset = 0xffffffff;
    EXPECT_EQ(OpenError(MOXWritePrerenderedFont(spec)), "");
}

TEST_F(tPrerenderedFontTest, GlyphsDecodeByTheFilesVersion)
{
    // The documented codings of 00 40 40 40 40.
    const std::vector<zel_uint8> expected{0x00, 0x40, 0x40, 0x40, 0x40};
    for (int version : {0, 1}) {
        tMOXPrerenderedFontSpec spec = Spec(version, {u'a'});
        spec.Glyphs[0].Width = 5;
        spec.Glyphs[0].Height = 1;
        // Both give the same five pixels. Version 0 marks a run with 0x41 and puts the count in
        // the next byte, here 3; version 1 packs both into one byte, 0x43 for three repeats. The
        // 0x40 before it is a plain pixel in both.
        spec.Glyphs[0].Coded =
                version == 0 ? std::string("\x00\x40\x41\x03", 4) : std::string("\x00\x40\x43", 3);
        const tFontRef font = FromMemory(MOXWritePrerenderedFont(spec));
        EXPECT_EQ(font->GetVersion(), version);
        EXPECT_EQ(Decoded(*font.Get(), u'a', 5), expected) << version;
    }
    // Rows spread to the pitch, the padding left alone; a run of 0 in
    // version 0; coverage above 64 reads 64 in version 0.
    tMOXPrerenderedFontSpec spec = Spec(0, {u'b'});
    spec.Glyphs[0].Width = 3;
    spec.Glyphs[0].Height = 2;
    // Read in order: 0x07 is a pixel; 0x41 0x00 repeats it no times; 0x42 and 0xff each become
    // 0x40; 0x41 0x02 repeats that twice; 0x10 is a pixel. That makes six, so the second run goes
    // on across the row's end.
    spec.Glyphs[0].Coded = std::string("\x07\x41\x00\x42\xff\x41\x02\x10", 8);
    const tFontRef font = FromMemory(MOXWritePrerenderedFont(spec));
    EXPECT_EQ(Decoded(*font.Get(), u'b', 4),
              (std::vector<zel_uint8>{0x07, 0x40, 0x40, 0xee, 0x40, 0x40, 0x10, 0xee}));
    // The writer's glyphs round-trip in both versions, long runs included.
    for (int version : {0, 1}) {
        tMOXPrerenderedFontSpec big = Spec(version, {u'c', u'd'}, 30);
        // All 900 pixels are equal, so after the first there are 899 to repeat, more than a single
        // count byte can hold. The writer has to split the run and the reader to join it.
        big.Glyphs[1].Pixels.assign(big.Glyphs[1].Pixels.size(), 64);
        const tFontRef f = FromMemory(MOXWritePrerenderedFont(big));
        for (int i : {0, 1}) {
            // The pitch equals the width, so there is no padding and the rows can be compared with
            // the pixels as a whole.
            std::vector<zel_uint8> rows = Decoded(*f.Get(), big.Glyphs[i].Code, 30);
            EXPECT_EQ(rows, big.Glyphs[i].Pixels) << version << " " << i;
        }
    }
}

TEST_F(tPrerenderedFontTest, CharactersAreFoundByTheirCodes)
{
    tMOXPrerenderedFontSpec spec = Spec(1, {u' ', u'\x3042', u'\x3044'});
    // The odd advance marks the last entry, which shows that a code's place in the code table
    // picks the entry at the same place in the glyph table.
    spec.Glyphs[2].Advance = 77;
    const tFontRef font = FromMemory(MOXWritePrerenderedFont(spec));
    EXPECT_EQ(font->GetCount(), 3);
    ASSERT_NE(font->Find(u'\x3044'), nullptr);
    EXPECT_EQ(font->Find(u'\x3044')->Advance, 77);
    // The misses cover a gap between two codes, a code below the first and one above the last,
    // where a search can run off either end.
    EXPECT_EQ(font->Find(u'\x3043'), nullptr);
    EXPECT_NE(font->Find(u' '), nullptr);
    EXPECT_EQ(font->Find(u'\x1f'), nullptr);
    EXPECT_EQ(font->Find(u'\xffff'), nullptr);
    // Codes compare unsigned.
    const tFontRef high = FromMemory(MOXWritePrerenderedFont(Spec(1, {u'a', u'\xff00'})));
    // Taken as signed 16-bit numbers, 0xff00 would be -256 and sort before 'a', and the search
    // would turn the wrong way.
    EXPECT_NE(high->Find(u'\xff00'), nullptr);
    EXPECT_NE(high->Find(u'a'), nullptr);
    // A file without characters has none, whatever its offsets say.
    tMOXPrerenderedFontSpec empty = Spec(1, {});
    empty.CodeOffset = 36;
    const tFontRef none = FromMemory(MOXWritePrerenderedFont(empty));
    EXPECT_EQ(none->GetCount(), 0);
    for (zel_char c : {u'\0', u' ', u'\xffff'})
        EXPECT_EQ(none->Find(c), nullptr);
}

// ----- the bindings

class tBoundFontTest : public tPrerenderedFontTest
{
protected:
    void PutFont(std::u16string_view name, const tMOXPrerenderedFontSpec& spec)
    {
        // Tests map the file by its bare name, and the storage system finds it under ./game/.
        Put(u"./game/" + std::u16string(name), MOXWritePrerenderedFont(spec));
    }
    // Asks with the full storage name, since open files are known by that and not by the short
    // name passed when mapping.
    static bool IsOpen(std::u16string_view name)
    {
        return MOXIsPrerenderedFontOpen(
                tZELString((u"mem://./game/" + std::u16string(name)).c_str()));
    }
};

TEST_F(tBoundFontTest, ABitmapTakesTheBoundFilesGlyphsLazily)
{
    tMOXPrerenderedFontSpec spec = Spec(1, {u'A', u'\x3042'}, 6);
    // The five metrics all differ, so a field read from the wrong place in the entry shows up
    // below.
    spec.Glyphs[0].OriginX = -2;
    spec.Glyphs[0].OriginY = 5;
    spec.Glyphs[0].CellIncX = 9;
    spec.Glyphs[0].CellIncY = 1;
    spec.Glyphs[0].Advance = 11;
    PutFont(u"a.tft", spec);

    tMOXBaseBitmap bitmap(40, 40, 32);
    bitmap.SetFont(Font());
    bitmap.ApplyFont();
    // The width without a file, kept for comparison once the file is unmapped again.
    const zel_int plain = bitmap.GetTextWidth(u"AB");
    EXPECT_EQ(bitmap.GetPrerenderedFont(), nullptr);

    // Another bitmap maps; this one sees the file at its next use.
    tMOXBaseBitmap other(1, 1, 32);
    other.SetFont(Font());
    const zel_int generation = MOXGetFontMappingGeneration();
    other.MapPrerenderedFont(u"a.tft");
    // Mapping moves the generation by one; this is how bitmaps that had no part in the mapping can
    // tell that theirs is out of date.
    EXPECT_EQ(MOXGetFontMappingGeneration(), generation + 1);
    EXPECT_TRUE(IsOpen(u"a.tft"));
    // A counts its Advance of 11, not its CellIncX of 9. Measuring the text is a use in itself and
    // picks up the file without a call of ApplyFont here.
    EXPECT_EQ(bitmap.GetTextWidth(u"AB"), 11 + 10); // B measured by the source
    ASSERT_NE(bitmap.GetPrerenderedFont(), nullptr);

    const tZELRef<tMOXCharacterData> a = Glyph(bitmap, u'A');
    ASSERT_TRUE(a);
    EXPECT_EQ(a->BlackBoxX, 6);
    EXPECT_EQ(a->BlackBoxY, 6);
    // Rows are padded from 6 to 8 bytes, so the loop below steps by 8 in the glyph's data and by 6
    // in the written pixels.
    EXPECT_EQ(a->Pitch, 8);
    EXPECT_EQ(a->OriginX, bitmap.GetAscentOfsX() - 2);
    // The file counts OriginY upwards from the baseline while bitmap rows run downwards, so 5 is
    // subtracted from the ascent; the horizontal origin of -2 is simply added.
    EXPECT_EQ(a->OriginY, bitmap.GetAscentOfsY() - 5);
    EXPECT_EQ(a->CellIncX, 9);
    EXPECT_EQ(a->CellIncY, 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(a->Data[size_t(y * 8 + x)], spec.Glyphs[0].Pixels[size_t(y * 6 + x)]);
    // A character the file lacks comes from the source.
    const zel_int made = Source.GlyphCount;
    EXPECT_TRUE(Glyph(bitmap, u'B'));
    EXPECT_EQ(Source.GlyphCount, made + 1);

    // Drawn: the glyph's rectangle at its origin, nothing else.
    tMOXTextDrawParams params;
    // The clip covers the whole bitmap, so the region shows the glyph's own size and not a clipped
    // one.
    params.Clip = {0, 0, 40, 40};
    params.X = 10;
    params.Y = 3;
    params.Color = 0xffffff;
    tMOXComplexRect region;
    MOXDrawTextSingle(bitmap, params, u"A", &region);
    const zel_int left = 10 + a->OriginX, top = 3 + a->OriginY;
    EXPECT_EQ(region.GetBound().left, left);
    EXPECT_EQ(region.GetBound().top, top);
    EXPECT_EQ(region.GetBound().right, left + 6);
    EXPECT_EQ(region.GetBound().bottom, top + 6);

    // Unmapped by a third bitmap: back to the source's measure.
    tMOXBaseBitmap third(1, 1, 32);
    third.SetFont(Font());
    // Works by font description, not by bitmap: third has the same font as the others, so it can
    // remove a binding that other made.
    third.UnmapPrerenderedFont();
    EXPECT_EQ(bitmap.GetTextWidth(u"AB"), plain);
    EXPECT_EQ(bitmap.GetPrerenderedFont(), nullptr);
    // The unmapping bitmap took the file when it applied its font first, and
    // lets it go at its next use.
    EXPECT_TRUE(IsOpen(u"a.tft"));
    third.ApplyFont();
    EXPECT_FALSE(IsOpen(u"a.tft"));
    // Unmapping what is not bound does nothing.
    const zel_int after = MOXGetFontMappingGeneration();
    third.UnmapPrerenderedFont();
    EXPECT_EQ(MOXGetFontMappingGeneration(), after);
}

TEST_F(tBoundFontTest, OneFileServesSeveralDescriptionsAndClosesWithTheLast)
{
    PutFont(u"a.tft", Spec(1, {u'A'}));
    MOXMapPrerenderedFont(Font(-20), u"a.tft");
    MOXMapPrerenderedFont(Font(-20, MOX_FONT_BOLD), u"a.tft");
    // The search hands its caller a reference, which must be adopted, or the file would never
    // close. A null result, as for height -21 below, carries none.
    tZELRef<tMOXPrerenderedFont> first =
            tZELRef<tMOXPrerenderedFont>::Adopt(MOXFindPrerenderedFontFor(Font(-20)));
    tZELRef<tMOXPrerenderedFont> second = tZELRef<tMOXPrerenderedFont>::Adopt(
            MOXFindPrerenderedFontFor(Font(-20, MOX_FONT_BOLD)));
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(MOXFindPrerenderedFontFor(Font(-21)), nullptr);
    // The test's own references have to go first, otherwise they and not the second binding would
    // keep the file open.
    first = {};
    second = {};
    MOXUnmapPrerenderedFont(Font(-20));
    EXPECT_TRUE(IsOpen(u"a.tft"));
    // A bitmap holding the file keeps it open past its binding.
    tMOXBaseBitmap bitmap(1, 1, 32);
    bitmap.SetFont(Font(-20, MOX_FONT_BOLD));
    bitmap.ApplyFont();
    MOXUnmapPrerenderedFont(Font(-20, MOX_FONT_BOLD));
    EXPECT_TRUE(IsOpen(u"a.tft"));
    bitmap.ApplyFont();
    EXPECT_FALSE(IsOpen(u"a.tft"));
}

TEST_F(tBoundFontTest, ReplacingTheFileOfABindingClosesTheFormerFile)
{
    PutFont(u"a.tft", Spec(1, {u'A'}));
    // The two files differ in version and character, so the checks at the end can tell which one
    // is bound.
    PutFont(u"b.tft", Spec(0, {u'B'}));
    MOXMapPrerenderedFont(Font(), u"a.tft");
    // The same file again keeps it open.
    MOXMapPrerenderedFont(Font(), u"a.tft");
    EXPECT_TRUE(IsOpen(u"a.tft"));
    // Nothing but the binding holds a.tft, so replacing it closes the file at once.
    MOXMapPrerenderedFont(Font(), u"b.tft");
    EXPECT_FALSE(IsOpen(u"a.tft"));
    EXPECT_TRUE(IsOpen(u"b.tft"));
    const tZELRef<tMOXPrerenderedFont> bound =
            tZELRef<tMOXPrerenderedFont>::Adopt(MOXFindPrerenderedFontFor(Font()));
    EXPECT_EQ(bound->GetVersion(), 0);
    EXPECT_NE(bound->Find(u'B'), nullptr);
}

TEST_F(tBoundFontTest, AFileThatFailsLeavesNothingOpenOrBound)
{
    tMOXPrerenderedFontSpec bad = Spec(1, {u'A'});
    // Header and tables are sound and only the bitmap's offset is wrong, so the failure comes
    // late, with the file already open.
    bad.Glyphs[0].Offset = 0x7fffffff;
    PutFont(u"bad.tft", bad);
    PutFont(u"good.tft", Spec(1, {u'A'}));
    MOXMapPrerenderedFont(Font(), u"good.tft");
    const zel_int generation = MOXGetFontMappingGeneration();
    EXPECT_EQ(ErrorOf([] { MOXMapPrerenderedFont(Font(), u"bad.tft"); }),
              Failure(u"Glyph bitmap out of file."));
    // The text of this error comes from elsewhere, so the test asks only that it names the file.
    EXPECT_NE(ErrorOf([] { MOXMapPrerenderedFont(Font(), u"missing.tft"); }).find("missing.tft"),
              std::string::npos);
    EXPECT_FALSE(IsOpen(u"bad.tft"));
    EXPECT_TRUE(IsOpen(u"good.tft")); // the binding stays as it was
    EXPECT_EQ(MOXGetFontMappingGeneration(), generation);
}

TEST_F(tBoundFontTest, AFileIsReadFromInsideAnArchive)
{
    const tMOXPrerenderedFontSpec spec = Spec(0, {u'\x3042'}, 22);
    tXP3Builder builder;
    builder.AddMember(Member(u"fonts/kana.tft", MOXWritePrerenderedFont(spec), true));
    builder.AddMember(Member(u"other.txt", "x"));
    Put(u"./game/data.xp3", builder.Build());

    tMOXBaseBitmap bitmap(30, 30, 32);
    bitmap.SetFont(Font(-24));
    // The part before > names the archive and the part after it the member; the whole is also the
    // name under which the file counts as open.
    bitmap.MapPrerenderedFont(u"data.xp3>fonts/kana.tft");
    EXPECT_TRUE(IsOpen(u"data.xp3>fonts/kana.tft"));
    const tZELRef<tMOXCharacterData> glyph = Glyph(bitmap, u'\x3042');
    ASSERT_TRUE(glyph);
    ASSERT_EQ(glyph->BlackBoxX, 22);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x)
            ASSERT_EQ(glyph->Data[size_t(y * glyph->Pitch + x)],
                      spec.Glyphs[0].Pixels[size_t(y * 22 + x)]);
    bitmap.UnmapPrerenderedFont();
    // The bitmap still holds the file after unmapping and lets it go only when it applies its font
    // again.
    bitmap.ApplyFont();
    EXPECT_FALSE(IsOpen(u"data.xp3>fonts/kana.tft"));
}

TEST_F(tBoundFontTest, ALocalFileIsViewedInPlaceAndReleasedWhenClosed)
{
    tTempFolder folder;
    WriteFile(folder.Path() / "local.tft", MOXWritePrerenderedFont(Spec(1, {u'A'})));
    const tZELString name = MOXSystemPathToLocalName(folder.Native("local.tft"));
    MOXMapPrerenderedFont(Font(), name);
    // The adopted reference ends with this statement, so the binding is the last holder when it is
    // removed below.
    ASSERT_TRUE(tFontRef::Adopt(MOXFindPrerenderedFontFor(Font())));
    MOXUnmapPrerenderedFont(Font());
    // A file still viewed could not be removed on Windows.
    std::error_code error;
    // With an error_code, remove reports failure by returning false and does not throw; it also
    // returns false when the file was not there.
    EXPECT_TRUE(std::filesystem::remove(folder.Path() / "local.tft", error)) << error.message();
}

TEST_F(tBoundFontTest, MappingEmptiesTheGlyphCache)
{
    PutFont(u"a.tft", Spec(1, {u'A'}));
    tMOXBaseBitmap bitmap(1, 1, 32);
    bitmap.SetFont(Font());
    // The file has no Z, so this glyph comes from the source both before and after the mapping. It
    // is made again further down so that the cache has something to lose when the file is
    // unmapped.
    EXPECT_TRUE(Glyph(bitmap, u'Z'));
    EXPECT_GT(MOXGetGlyphCacheCount(), 0u);
    bitmap.MapPrerenderedFont(u"a.tft");
    EXPECT_EQ(MOXGetGlyphCacheCount(), 0u);
    EXPECT_TRUE(Glyph(bitmap, u'Z'));
    bitmap.UnmapPrerenderedFont();
    EXPECT_EQ(MOXGetGlyphCacheCount(), 0u);
}

TEST_F(tBoundFontTest, UnbindingAllDropsEveryBindingAndMovesTheGeneration)
{
    PutFont(u"a.tft", Spec(1, {u'A'}));
    PutFont(u"b.tft", Spec(1, {u'B'}));
    MOXMapPrerenderedFont(Font(-20), u"a.tft");
    MOXMapPrerenderedFont(Font(-30), u"b.tft");
    tMOXBaseBitmap bitmap(1, 1, 32);
    bitmap.SetFont(Font(-30));
    bitmap.ApplyFont();
    const zel_int generation = MOXGetFontMappingGeneration();
    MOXUnbindAllPrerenderedFonts();
    // One step for the whole call, although two bindings go.
    EXPECT_EQ(MOXGetFontMappingGeneration(), generation + 1);
    EXPECT_EQ(MOXFindPrerenderedFontFor(Font(-20)), nullptr);
    EXPECT_EQ(MOXFindPrerenderedFontFor(Font(-30)), nullptr);
    EXPECT_FALSE(IsOpen(u"a.tft"));
    EXPECT_TRUE(IsOpen(u"b.tft")); // until the bitmap looks again
    bitmap.ApplyFont();
    EXPECT_FALSE(IsOpen(u"b.tft"));
}

} // namespace
} // namespace MOX
