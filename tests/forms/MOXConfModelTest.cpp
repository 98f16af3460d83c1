// The settings dialog's option tree and layers, without its windows.

#include "forms/MOXConfModel.h"
#include "core/base/MOXEmbedArea.h"
#include "core/base/MOXLayeredOption.h"
#include "core/base/MOXOptionTable.h"
#include "core/base/MOXOptionText.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

using namespace MOX;
using namespace MOXTest;
using ZEL::tZELString;

namespace {

// Within this unnamed namespace the name U8 finds this overload first and hides the one in
// MOXTest. The call below therefore has to be qualified, and so does any call with another string
// type, as in OwnHidden.
std::string U8(std::u16string_view units)
{
    return MOXTest::U8(Z(units));
}

// The text is taken by its length, not up to a terminator, and split into the lines that
// ParseOptionsDesc expects.
std::vector<std::u16string> OwnDescription()
{
    const tZELString desc = MOXGetOptionsDesc();
    return MOXSplitTextLines(std::u16string(desc.c_str(), static_cast<size_t>(desc.GetLen())));
}

// ForEachNode has no early stop here, so the lambda keeps the first match and ignores later ones.
// Nodes without Data are passed over. The result is null when no node has the key, and it points
// into the model's own tree, so it must not outlive the node.
tMOXConfNode* FindByKey(tMOXConfModel& model, std::u16string_view key)
{
    tMOXConfNode* found = nullptr;
    model.ForEachNode([&](tMOXConfNode& node) {
        if (!found && node.Data && node.Data->Key == key) found = &node;
    });
    return found;
}

// A program file with an option area, its ".cf" and its user's ".cfu".
struct tProgram
{
    tTempFolder Folder;
    tZELString Exe;
    explicit tProgram(const std::string& options, const std::string& hidden)
    {
        std::string area = MOXEmbedAreaMarker();
        // Both texts end in a zero byte, and the length counts those bytes. With no options and
        // "b" hidden, texts is 0, 'b', 0, so the length bytes are 03 00 00 00, lowest byte first.
        const std::string texts = options + '\0' + hidden + '\0';
        for (int i = 0; i < 4; ++i)
            area += static_cast<char>(texts.size() >> (8 * i) & 0xFF);
        // The 1024 filler bytes put the area away from the start of the file.
        WriteFile(Folder.Path() / "game.exe", std::string(1024, 'P') + area + texts);
        Exe = Folder.Native("game.exe");
    }
    void Load(tMOXConfModel& model, const std::vector<std::u16string>& lines)
    {
        model.SetUserMode(true);
        // Parsing is handed over as a callback, so LoadOptions decides when the description is
        // read. The layers can reach the tree only afterwards, because the nodes come from the
        // parsed lines.
        model.LoadOptions(Exe, [&] { model.ParseOptionsDesc(lines); });
        model.ApplyLayersToTree();
    }
};

std::string OwnHidden()
{
    return MOXTest::U8(MOXGetHiddenOptionNames());
}

TEST(tConfModel, OwnDescriptionShows45OptionsIn5Categories)
{
    tProgram program("", OwnHidden());
    tMOXConfModel model;
    program.Load(model, OwnDescription());
    // Counts are listed in the order of the description's categories: 5 + 5 + 15 + 13 + 7 = 45.
    // Hidden options are not part of them.
    const std::vector<std::pair<std::u16string, int>> expected = {{u"システム全般", 5},
                                                                  {u"入力", 5},
                                                                  {u"サウンド", 15},
                                                                  {u"グラフィック", 13},
                                                                  {u"CPU 機能", 7}};
    EXPECT_EQ(model.CountOptions(), expected);
    EXPECT_FALSE(FindByKey(model, u"datapath"));

    // The hidden options' defaults stay below: the user's file lands in the
    // default data folder.
    std::u16string value;
    ASSERT_TRUE(model.UserLayer.GetValue(u"datapath", value));
    EXPECT_EQ(U8(value), "$(exepath)\\savedata");

    tMOXConfNode* wait = FindByKey(model, u"contfreq");
    ASSERT_TRUE(wait);
    // A node's text is its caption, then the caption of the chosen item. A leading "* " appears
    // once the value differs from the default, and goes again after ChangeNodeToDefault.
    EXPECT_EQ(U8(wait->Text), "処理ウェイト : ウェイトをかけない");
    const tMOXConfNodeView view = model.ViewNode(wait);
    ASSERT_EQ(view.Editor, tMOXConfNodeView::tEditor::Select);
    EXPECT_EQ(view.Selected, 0);
    // The item list shows caption and value together, while the node's text shows the caption
    // alone.
    EXPECT_EQ(U8(view.Items[7].Display), "60Hz / 60");
    EXPECT_EQ(U8(view.Memo.substr(0, 11)), "-contfreq\r\n");
    EXPECT_EQ(view.Memo.find(u"[cr]"), std::u16string::npos);
    model.ChangeNodeValue(*wait, view.Items[7].Caption, view.Items[7].Value);
    EXPECT_EQ(U8(wait->Text), "* 処理ウェイト : 60Hz");
    model.ChangeNodeToDefault(*wait);
    EXPECT_EQ(U8(wait->Text), "処理ウェイト : ウェイトをかけない");
}

TEST(tConfModel, WritesOnlyWhatTheUserChanged)
{
    // Each layer brings something of its own: memusage comes from the program's option area,
    // contfreq from the ".cf", and the rest from the ".cfu".
    tProgram program("memusage=\"\\x6C\\x6F\\x77\"", OwnHidden());
    WriteFile(program.Folder.Path() / "game.cf", "contfreq=60\r\n");
    // The folder must exist beforehand, since saving does not create it. Its name follows from the
    // default of datapath.
    std::filesystem::create_directories(program.Folder.Path() / "savedata");
    WriteFile(program.Folder.Path() / "savedata" / "game.cfu",
              std::string(kMOXOptionFileHeader) +
                      "wsfreq=\"\\x31\\x32\\x33\"\r\n"            // no such select value
                      "debug=\"\\x79\\x65\\x73\"\r\n"             // a hidden option
                      "mystery=\"\\x31\"\r\n"                     // no description has it
                      "hkabout=\"\\x41\\x6C\\x74\\x2B\\x58\"\r\n" // hidden, a string
                      "jpegdec=\"\\x6C\\x6F\\x77\"\r\n");
    tMOXConfModel model;
    program.Load(model, OwnDescription());

    EXPECT_EQ(U8(FindByKey(model, u"contfreq")->Text), "* 処理ウェイト : 60Hz");
    EXPECT_EQ(U8(FindByKey(model, u"memusage")->Text), "* メモリ使用量 : 低い");
    // The stored value matches no item, so the tree shows the default without a star. The entry
    // itself still survives the save below.
    EXPECT_EQ(U8(FindByKey(model, u"wsfreq")->Text),
              "DirectSound プライマリバッファ周波数 : 44.1kHz");
    EXPECT_EQ(U8(FindByKey(model, u"jpegdec")->Text), "* JPEG画像デコード精度 : 低い");

    tMOXConfNode* timer = FindByKey(model, u"timerprec");
    model.ChangeNodeValue(*timer, u"高い", u"high");
    tMOXConfNode* lowpri = FindByKey(model, u"lowpri");
    model.ChangeNodeValue(*lowpri, u"する", u"yes");
    model.ChangeNodeToDefault(*lowpri); // back at the default: not written
    tMOXConfNode* jpeg = FindByKey(model, u"jpegdec");
    model.ChangeNodeToDefault(*jpeg); // the user's entry goes
    model.SaveOptions(program.Exe);

    // Entries the user did not touch keep their order, and the new timerprec follows them, each
    // character of "high" written as an escape. contfreq and memusage carry a star in the tree but
    // are not copied here, because their values come from lower layers.
    EXPECT_EQ(ReadFile(program.Folder.Path() / "savedata" / "game.cfu"),
              std::string(kMOXOptionFileHeader) + "wsfreq=\"\\x31\\x32\\x33\"\r\n"
                                                  "debug=\"\\x79\\x65\\x73\"\r\n"
                                                  "mystery=\"\\x31\"\r\n"
                                                  "hkabout=\"\\x41\\x6C\\x74\\x2B\\x58\"\r\n"
                                                  "timerprec=\"\\x68\\x69\\x67\\x68\"\r\n");
}

TEST(tConfModel, LinesOfTheirOwn)
{
    tProgram program("", "b");
    tMOXConfModel model;
    // A line reads category:caption;description|key|type, followed by the items, where "*" marks
    // the default. The second line stays out of the tree because the program's option area names
    // its key "b" as hidden, not because of its caption.
    program.Load(model, {
                                u"c:x;first|a|select,*1;one,2;two",
                                u"c:hidden;h|b|select,*n;N,y;Y",
                                u"c:x;second|a2|string(5),*abc",
                                u"d:y|k|select,*p;P",
                                u"top;alone|t|",
                                u"c:z;odd|o|number,3",
                        });
    // Category "c" counts x and z: the two "c:x" lines share one node and the hidden one is left
    // out. "top" is a root without options below it, hence 0.
    EXPECT_EQ(model.CountOptions(),
              (std::vector<std::pair<std::u16string, int>>{{u"c", 2}, {u"d", 1}, {u"top", 0}}));
    // The second "c:x" line took the node over; the first's default stays
    // below.
    tMOXConfNode* x = FindByKey(model, u"a2");
    ASSERT_TRUE(x);
    EXPECT_EQ(U8(x->Text), "x : abc");
    EXPECT_FALSE(FindByKey(model, u"a"));
    std::u16string value;
    EXPECT_TRUE(model.DefaultLayer.GetValue(u"a", value));
    EXPECT_TRUE(model.DefaultLayer.GetValue(u"b", value));
    const tMOXConfNodeView view = model.ViewNode(x);
    EXPECT_EQ(view.Editor, tMOXConfNodeView::tEditor::String);
    // The limit comes from the number in string(5).
    EXPECT_EQ(view.MaxLength, 5);
    EXPECT_EQ(U8(view.Memo), "-a2\r\nsecond");

    // An option without a type keeps an empty text and shows its description.
    tMOXConfNode* alone = model.Roots.back().get();
    EXPECT_EQ(U8(alone->Text), "");
    EXPECT_EQ(U8(model.ViewNode(alone).Memo), "-t\r\nalone");
    EXPECT_EQ(model.ViewNode(alone).Editor, tMOXConfNodeView::tEditor::None);
    // Without a description the memo is empty; an unknown type word is an error.
    EXPECT_EQ(U8(model.ViewNode(FindByKey(model, u"k")).Memo), "");
    // Loading accepted the word "number"; the error is raised only when the node is viewed.
    EXPECT_EQ(ErrorOf([&] { (void)model.ViewNode(FindByKey(model, u"o")); }),
              "Options parse error");
    // The first root is the category "c", which has no option to describe.
    EXPECT_EQ(U8(model.ViewNode(model.Roots[0].get()).Memo), "");
}

TEST(tConfModel, AMissingFolderIsAnErrorAndWritesNothing)
{
    tProgram program("", "");
    // Two levels are missing, so the check at the end also shows that not even the first of them
    // gets created.
    WriteFile(program.Folder.Path() / "game.cf", "datapath=$(exepath)\\nowhere\\deeper\r\n");
    tMOXConfModel model;
    program.Load(model, OwnDescription());
    // Without a change there would be nothing new to save.
    model.ChangeNodeValue(*FindByKey(model, u"timerprec"), u"高い", u"high");
    EXPECT_NE(ErrorOf([&] { model.SaveOptions(program.Exe); }), "");
    EXPECT_FALSE(FileExists(program.Folder.Path() / "nowhere"));
}

} // namespace
