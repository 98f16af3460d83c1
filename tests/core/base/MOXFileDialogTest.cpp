// The file dialog's portable parts: the members read from the script's
// object, the filter list, the flags and the placement arithmetic.

#include "core/base/MOXFileDialog.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/classes/ZELArray.h"
#include "script/classes/ZELDictionary.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/script/common/ZELTestKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;
using ZELTest::tObjectRef;

namespace {

// Checks how a script's description of a file dialog becomes the values the dialog is opened with.
// The fixture builds script dictionaries and arrays, which the tests hand to
// MOXReadFileDialogParams or MOXSelectFile, while the filter list, the flags and the placement are
// tested as plain functions. MOXSelectFile is called only with input that has to raise an error
// first, so no dialog is expected to open.
class MOXFileDialog : public ZELTest::tZELObjectTest
{
protected:
    // A dictionary with the members given.
    tZELVariant Dictionary(const std::vector<std::pair<const zel_char*, tZELVariant>>& members)
    {
        tObjectRef d(ZELCreateDictionaryObject());
        // A negative result means that the member was not set, so a broken setup is reported here
        // and not as a puzzling mismatch later.
        for (const auto& [name, value] : members)
            EXPECT_GE(d->SetMember(ZEL_F_CREATE, name, nullptr, &value, d.Get()), 0);
        return tZELVariant(d.Get(), d.Get());
    }

    tZELVariant Array(const std::vector<tZELVariant>& items)
    {
        tObjectRef a(ZELCreateArrayObject());
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_GE(
                    a->SetMemberByIndex(ZEL_F_CREATE, static_cast<zel_int>(i), &items[i], a.Get()),
                    0);
        return tZELVariant(a.Get(), a.Get());
    }
};

// Builds the expected list: each part ends with a null character and one more null closes the
// list. The parts a and b give a, 0, b, 0, 0, and no parts give a single 0.
std::u16string List(std::initializer_list<std::u16string_view> parts)
{
    std::u16string out;
    for (std::u16string_view p : parts)
        out.append(p).push_back(0);
    out.push_back(0);
    return out;
}

} // namespace

TEST_F(MOXFileDialog, FilterListSplitsAtTheFirstBar)
{
    struct tCase
    {
        std::vector<tZELString> Filters;
        std::u16string List;
    };
    // Every filter yields two strings, a description and a pattern. Without a bar the same text
    // serves as both, a second bar stays in the pattern, and a leading bar leaves the description
    // empty.
    const tCase cases[] = {
            {{u"Images|*.png;*.bmp"}, List({u"Images", u"*.png;*.bmp"})},
            {{u"Images|*.png;*.bmp", u"Text|*.txt"},
             List({u"Images", u"*.png;*.bmp", u"Text", u"*.txt"})},
            {{u"*.zel"}, List({u"*.zel", u"*.zel"})},
            {{u"a|b|c"}, List({u"a", u"b|c"})},
            {{u"|*.x"}, List({u"", u"*.x"})},
            {{}, List({})},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(MOXBuildFileDialogFilterList(c.Filters), c.List);
}

TEST_F(MOXFileDialog, FlagsOfOpenAndSave)
{
    // The two values differ in two bits: 0x1000 is set only for opening and 0x2 only for saving.
    EXPECT_EQ(MOXFileDialogFlags(false), 0x0088182Cu);
    EXPECT_EQ(MOXFileDialogFlags(true), 0x0088082Eu);
}

TEST_F(MOXFileDialog, PlacementCentresOnceAndAgainAfterTheScreenChanged)
{
    struct tStep
    {
        zel_int32 ScreenW, ScreenH, DialogW, DialogH;
        zel_int32 X, Y;             // where it opens
        zel_int32 CornerX, CornerY; // where the user closes it
    };
    // The first row gives (1280 - 600) / 2 = 340 and (1024 - 400) / 3 = 208. In the third the
    // dialog is larger than the screen: -201 / 2 gives -100 and -101 / 3 gives -33.
    const tStep steps[] = {
            // Unset: across the middle, a third down.
            {1280, 1024, 600, 400, 340, 208, 100, 50},
            // Where the last one was closed.
            {1280, 1024, 600, 400, 100, 50, 100, 50},
            // Another screen size: centred anew, truncating toward zero.
            {800, 600, 1001, 701, -100, -33, 7, 9},
            {800, 600, 500, 300, 7, 9, 7, 9},
    };
    // One placement goes through all the rows, so their order matters: the corner stored by one
    // row is where the next one opens, as long as the screen size stays the same.
    tMOXFileDialogPlacement placement;
    for (const tStep& s : steps) {
        const tMOXDialogPoint at =
                MOXPlaceFileDialog(placement, s.ScreenW, s.ScreenH, s.DialogW, s.DialogH);
        EXPECT_EQ(at.X, s.X);
        EXPECT_EQ(at.Y, s.Y);
        EXPECT_EQ(placement.ScreenWidth, s.ScreenW);
        // Plays the user moving and closing the dialog.
        placement.Left = s.CornerX;
        placement.Top = s.CornerY;
    }
}

TEST_F(MOXFileDialog, MembersAsTheDialogTakesThem)
{
    const tZELVariant d = Dictionary({
            {u"filter", Array({tZELVariant(u"Images|*.png"), tZELVariant(u"*.txt")})},
            {u"filterIndex", tZELVariant(zel_int64(2))},
            {u"name", tZELVariant(u"file://./c/game/save/a.txt")},
            {u"initialDir", tZELVariant(u"file://./c/game/")},
            {u"title", tZELVariant(u"保存")},
            {u"save", tZELVariant(zel_int64(1))},
            {u"defaultExt", tZELVariant(u"txt")},
    });
    // The name and the initial directory come back as local paths with a drive letter and
    // backslashes, and the directory keeps its trailing separator. The filter index is passed on
    // as given.
    const tMOXFileDialogParams p = MOXReadFileDialogParams(d);
    ASSERT_EQ(p.Filters.size(), 2u);
    EXPECT_EQ(U8(p.Filters[0]), "Images|*.png");
    EXPECT_EQ(U8(p.Filters[1]), "*.txt");
    EXPECT_EQ(p.FilterIndex, 2);
    EXPECT_EQ(U8(p.Name), "c:\\game\\save\\a.txt");
    EXPECT_EQ(U8(p.InitialDir), "c:\\game\\");
    EXPECT_EQ(U8(p.Title), "保存");
    EXPECT_TRUE(p.Save);
    EXPECT_EQ(U8(p.DefaultExt), "txt");

    // A string is one filter; nothing given is nothing asked for.
    const tMOXFileDialogParams one = MOXReadFileDialogParams(Dictionary({{u"filter", u"a|b"}}));
    ASSERT_EQ(one.Filters.size(), 1u);
    EXPECT_EQ(U8(one.Filters[0]), "a|b");
    // Members that are missing must read as empty, zero or false and must not raise an error.
    const tMOXFileDialogParams none = MOXReadFileDialogParams(Dictionary({}));
    EXPECT_TRUE(none.Filters.empty());
    EXPECT_EQ(none.FilterIndex, 0);
    EXPECT_TRUE(none.Name.IsEmpty());
    EXPECT_FALSE(none.Save);
}

TEST_F(MOXFileDialog, LongNamesAreCutToTheDialogsRoom)
{
    // As a local path this has 303 characters, three for the drive and 300 for the name. It is cut
    // to exactly the limit, and no error is raised.
    const std::u16string longName = u"file://./c/" + std::u16string(300, u'x');
    const tMOXFileDialogParams p =
            MOXReadFileDialogParams(Dictionary({{u"name", tZELVariant(Z(longName))}}));
    EXPECT_EQ(p.Name.GetLen(), static_cast<zel_int>(MOXFileDialogNameLength));
}

TEST_F(MOXFileDialog, ErrorsComeBeforeAnyDialog)
{
    // Names a file inside an archive, which has no local path that a dialog could use.
    const tZELString member(u"file://./c/game/data.xp3>a.txt");
    // The name and the directory are given in separate calls, so each conversion has to raise by
    // itself. The message must carry the name as the script wrote it.
    EXPECT_EQ(ErrorOf([&] {
                  (void)MOXSelectFile(Dictionary({{u"name", tZELVariant(member)}}));
              }),
              U8(MOXFormatMessage(MOXCannotGetLocalName, member)));
    EXPECT_EQ(ErrorOf([&] {
                  (void)MOXSelectFile(Dictionary({{u"initialDir", tZELVariant(member)}}));
              }),
              U8(MOXFormatMessage(MOXCannotGetLocalName, member)));
    // Not an object: the conversion error for objects.
    EXPECT_NE(ErrorOf([&] { (void)MOXSelectFile(tZELVariant(u"text")); }), "");
    // An empty variant is refused like a string. Only the presence of a message is checked, not
    // its wording.
    EXPECT_NE(ErrorOf([&] { (void)MOXSelectFile(tZELVariant()); }), "");
}
