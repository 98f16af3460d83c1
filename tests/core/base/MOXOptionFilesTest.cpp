// The settings side of the options: escaped values, layers of option values
// and the option files they are saved to, the program file's option area as
// the settings dialog reads it, description lines, splitting and replacing.

#include "core/base/MOXEmbedArea.h"
#include "core/base/MOXLayeredOption.h"
#include "core/base/MOXOptionDesc.h"
#include "core/base/MOXOptionText.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using ZEL::tZELString;

namespace {

// This overload hides the one in MOXTest for the rest of the namespace, which is why texts of type
// tZELString are passed to MOXTest::U8 by its full name below. The full name in the body also
// keeps it from finding itself.
std::string U8(std::u16string_view units)
{
    return MOXTest::U8(Z(units));
}

TEST(tOptionValueEscape, Table)
{
    struct tCase
    {
        std::u16string Value, Escaped;
    };
    // These hold in both directions. Each 16-bit unit becomes \x with capital hex digits and no
    // leading zeros, so LF is \xA, and a character beyond U+FFFF takes two escapes, one for each
    // surrogate.
    const tCase kCases[] = {
            {u"abc", u"\"\\x61\\x62\\x63\""},          {u"", u"\"\""},
            {u"あいう", u"\"\\x3042\\x3044\\x3046\""}, {u"a\nb", u"\"\\x61\\xA\\x62\""},
            {u"\U0001F600", u"\"\\xD83D\\xDE00\""},    {u"C:\\x", u"\"\\x43\\x3A\\x5C\\x78\""},
    };
    for (const tCase& c : kCases) {
        EXPECT_EQ(U8(MOXEscapeOptionValue(c.Value)), U8(c.Escaped));
        EXPECT_EQ(U8(MOXUnescapeOptionValue(c.Escaped)), U8(c.Value));
    }

    // Only reading is tested here, since escaping these values would give the quoted form with one
    // escape for each unit, not the spellings in the second column.
    const tCase kReadOnly[] = {
            {u"abc", u"abc"},                    // unquoted: as written
            {u"", u""},                          // empty
            {u"\xF600", u"\"\\x1F600\""},        // the low 16 bits
            {u"a", u"\"\\x61\\y62\""},           // ends at a malformed escape
            {u"ab", u"\"\\x61\\x\\x62\""},       // no digits: a zero unit
            {u"A", u"\"\\x0\\x41\""},            // a zero unit adds nothing
            {u"a", u"\"\\x61\" and more \\x62"}, // stops at the closing quote
            {u"\x3042", u"\"\\x3042"},           // no closing quote
    };
    for (const tCase& c : kReadOnly)
        EXPECT_EQ(U8(MOXUnescapeOptionValue(c.Escaped)), U8(c.Value)) << U8(c.Escaped);
    // Small letters count as digits too, although escaping writes capitals; -1 tells the reader
    // where the digits end.
    EXPECT_EQ(MOXHexDigitValue(u'f'), 15);
    EXPECT_EQ(MOXHexDigitValue(u'G'), -1);
}

TEST(tOptionText, SplitAndReplace)
{
    using tPieces = std::vector<std::u16string>;
    // The number of pieces is one more than the number of separators, so a separator at the end
    // leaves an empty last piece, and an empty text still gives one piece.
    EXPECT_EQ(MOXSplitString(u"a,b,", u","), (tPieces{u"a", u"b", u""}));
    EXPECT_EQ(MOXSplitString(u"", u","), (tPieces{u""}));
    // An empty separator does not split at all.
    EXPECT_EQ(MOXSplitString(u"a,b", u""), (tPieces{u"a,b"}));
    EXPECT_EQ(MOXSplitString(u"a / b / c", u" / "), (tPieces{u"a", u"b", u"c"}));
    EXPECT_EQ(MOXSplitString(u"表示;ソ", u";"), (tPieces{u"表示", u"ソ"}));

    // The replacement contains the text searched for. It must not be searched again, or the work
    // would never end.
    EXPECT_EQ(U8(MOXStringReplaceAll(u"$(exepath)\\savedata", u"$(exepath)", u"D:\\$(exepath)")),
              "D:\\$(exepath)\\savedata");
    EXPECT_EQ(U8(MOXStringReplaceAll(u"aXbXc", u"X", u"--")), "a--b--c");
    EXPECT_EQ(U8(MOXStringReplaceAll(u"aaa", u"a", u"")), "");
    // An empty search text leaves the input as it is.
    EXPECT_EQ(U8(MOXStringReplaceAll(u"abc", u"", u"x")), "abc");

    // CR LF counts as one line end, and CR or LF alone as one each, so the two LF before d enclose
    // an empty line.
    EXPECT_EQ(MOXSplitTextLines(u"a\r\nb\rc\n\nd"), (tPieces{u"a", u"b", u"c", u"", u"d"}));
    // Unlike the splitting above, a line end at the very end adds no empty piece.
    EXPECT_EQ(MOXSplitTextLines(u"a\n"), (tPieces{u"a"}));
}

TEST(tOptionDescLine, Table)
{
    {
        // The bars separate the caption part, the key and the type with its items. The description
        // ends at the second semicolon, so 後 is dropped, and a fourth field is ignored.
        const tMOXOptionDescLine l = MOXReadOptionDescLine(
                u"入力:マウス;説明;後|wheel|select,no;使わない,*dinput;DirectInput,message;"
                u"ウィンドウメッセージ|extra");
        EXPECT_TRUE(l.HasCategory);
        EXPECT_EQ(U8(l.Category), "入力");
        EXPECT_EQ(U8(l.Caption), "マウス");
        EXPECT_EQ(U8(l.Description), "説明");
        EXPECT_EQ(U8(l.Key), "wheel");
        EXPECT_EQ(l.Kind, tMOXOptionDescType::Select);
        // ASSERT, because the lines below index into the list.
        ASSERT_EQ(l.Items.size(), 3u);
        // An item with a caption of its own is shown as caption, slash, value; the star that marks
        // the default is not part of either.
        EXPECT_EQ(U8(l.Items[0].Display), "使わない / no");
        EXPECT_EQ(U8(l.Items[1].Display), "DirectInput / dinput");
        EXPECT_EQ(U8(l.Items[2].Value), "message");
        EXPECT_TRUE(l.HasDefault);
        EXPECT_EQ(U8(l.Default.Value), "dinput");
        EXPECT_EQ(U8(l.Default.Caption), "DirectInput");
    }
    {
        // The length limit stands in the brackets of the type. There is no semicolon, so the
        // description is empty, and the default without one serves as its own caption.
        const tMOXOptionDescLine l = MOXReadOptionDescLine(
                u"システム全般:データ|datapath|string(255),*$(exepath)\\savedata");
        EXPECT_EQ(U8(l.Description), "");
        EXPECT_EQ(l.Kind, tMOXOptionDescType::String);
        EXPECT_EQ(l.MaxLength, 255);
        EXPECT_EQ(U8(l.Default.Value), "$(exepath)\\savedata");
        EXPECT_EQ(U8(l.Default.Caption), "$(exepath)\\savedata");
        // For a string the text after the comma is only the default and does not become an item to
        // choose from.
        EXPECT_TRUE(l.Items.empty());
    }
    {
        // No ':': no category. The last '*' wins; an item without ';' is its
        // own value and caption and is shown as written.
        const tMOXOptionDescLine l = MOXReadOptionDescLine(u"単独;help|k|select,*a;A,*b;B,c,*d");
        EXPECT_FALSE(l.HasCategory);
        EXPECT_EQ(U8(l.Caption), "単独");
        EXPECT_EQ(U8(l.Default.Value), "d");
        ASSERT_EQ(l.Items.size(), 4u);
        EXPECT_EQ(U8(l.Items[2].Value), "c");
        EXPECT_EQ(U8(l.Items[2].Display), "c");
        EXPECT_EQ(U8(l.Items[3].Value), "d");
        EXPECT_EQ(U8(l.Items[3].Display), "*d");
    }
    {
        const tMOXOptionDescLine l = MOXReadOptionDescLine(u"c:x;h|k|number,1");
        // An unfamiliar type is kept with its word, while a line without a third field has the
        // kind None; the two cases stay distinct.
        EXPECT_EQ(l.Kind, tMOXOptionDescType::Unknown);
        EXPECT_EQ(U8(l.TypeWord), "number");
        EXPECT_EQ(MOXReadOptionDescLine(u"c:x;h|k").Kind, tMOXOptionDescType::None);
        // Without digits the length is 0; with "30x" the digits before the first other character
        // count.
        EXPECT_EQ(MOXReadOptionDescLine(u"c:x;h|k|string(").MaxLength, 0);
        EXPECT_EQ(MOXReadOptionDescLine(u"c:x;h|k|string(30x)").MaxLength, 30);
        const tMOXOptionDescLine empty = MOXReadOptionDescLine(u"");
        EXPECT_EQ(U8(empty.Caption), "");
        EXPECT_EQ(U8(empty.Key), "");
    }
}

TEST(tOptionDescLine, PluginMarkerWithinTheFirst2048Bytes)
{
    // The marker is 16 bytes long and is completed only at run time, so it does not stand whole in
    // this source.
    std::string marker = " --has-option--)";
    marker[0] = '(';
    // 2032 + 16 = 2048 is the last place where the marker still fits; from 2033 on its final byte
    // lies outside.
    for (const auto& [at, found] :
         {std::pair<size_t, bool>{0, true}, {2032, true}, {2033, false}, {2040, false}}) {
        std::string head(4096, 'M');
        head.replace(at, marker.size(), marker);
        EXPECT_EQ(MOXHasOptionMarker(head.data(), head.size()), found) << at;
    }
    std::string shortHead = "MZ" + marker;
    // A head shorter than 2048 bytes is searched up to its own length: 2 + 16 = 18 bytes are
    // enough, and with 17 the closing bracket is missing.
    EXPECT_TRUE(MOXHasOptionMarker(shortHead.data(), shortHead.size()));
    EXPECT_FALSE(MOXHasOptionMarker(shortHead.data(), shortHead.size() - 1));
}

// The four layers of the settings dialog, over files in a folder.
struct tLayers
{
    tMOXLayeredOption User, Config, Embedded, Default;
    tLayers()
    {
        // A name that a layer lacks is looked for in its parent, from User down to Default. The
        // pointers lead to members of this same object, so a copy of it would still point into the
        // old one.
        User.Parent = &Config;
        Config.Parent = &Embedded;
        Embedded.Parent = &Default;
    }
};

TEST(tLayeredOption, ValuesThroughTheLayers)
{
    tTempFolder folder;
    tLayers l;
    l.Default.SetValue(u"contfreq", u"0");
    l.Default.SetValue(u"memusage", u"normal");
    l.Default.SetValue(u"datapath", u"$(exepath)\\savedata");
    // One value is quoted and escaped (\x6C\x6F\x77 is "low"), the other is written plainly; a
    // layer accepts both.
    l.Embedded.SetText(u"memusage=\"\\x6C\\x6F\\x77\"\nwsfreq=48000");
    WriteFile(folder.Path() / "game.cf", "; a comment\r\ncontfreq=60\r\n  ; not one\r\n");
    l.Config.LoadFromFile(folder.Native("game.cf"));
    // Only a semicolon in the first column makes a comment; the indented one is kept as a line.
    EXPECT_EQ(l.Config.GetLines(), (std::vector<std::u16string>{u"contfreq=60", u"  ; not one"}));
    WriteFile(folder.Path() / "game.cfu",
              "Foo=\"\\x31\"\r\nfoo=\"\\x32\"\r\nmemusage=\"\\x6C\\x6F\\x77\"\r\n"
              "debug=\"\\x79\\x65\\x73\"\r\nmystery=\"\\x3042\"\r\n");
    l.User.LoadFromFile(folder.Native("game.cfu"));

    struct tLookup
    {
        const char16_t* Name;
        const char* Value; // null: none
    };
    // The answers come from different layers: contfreq from Config, which covers the 0 in Default,
    // wsfreq from Embedded and datapath from Default. Reading respects case, so FOO matches
    // neither Foo nor foo.
    const tLookup kLookups[] = {
            {u"contfreq", "60"},  {u"memusage", "low"},
            {u"wsfreq", "48000"}, {u"datapath", "$(exepath)\\savedata"},
            {u"foo", "2"}, // the line that matched, not the first of another case
            {u"Foo", "1"},        {u"FOO", nullptr},
            {u"mystery", "あ"},   {u"none", nullptr},
    };
    for (const tLookup& c : kLookups) {
        std::u16string value;
        const bool found = l.User.GetValue(c.Name, value);
        EXPECT_EQ(found, c.Value != nullptr) << U8(c.Name);
        if (c.Value) {
            EXPECT_EQ(U8(value), c.Value) << U8(c.Name);
        }
    }

    // A value equal to the layers below is not written; hidden and unknown
    // names stay.
    EXPECT_EQ(U8(l.User.GetWriteText()), "Foo=\"\\x31\"\r\nfoo=\"\\x32\"\r\n"
                                         "debug=\"\\x79\\x65\\x73\"\r\nmystery=\"\\x3042\"\r\n");

    // Set back to the value below: kept in the list, not written.
    l.User.SetValue(u"contfreq", u"60");
    // Setting ignores case, unlike reading: this replaces the memusage line where it stands, at
    // index 2, and the name takes the new spelling.
    l.User.SetValue(u"MEMUSAGE", u"normal");
    // Both Foo and foo would match; the first of them is replaced and the second stays.
    l.User.SetValue(u"FOO", u"3");
    // Five lines came from the file, and contfreq is the only one added.
    EXPECT_EQ(l.User.GetLines().size(), 6u);
    EXPECT_EQ(U8(l.User.GetLines()[2]), "MEMUSAGE=\"\\x6E\\x6F\\x72\\x6D\\x61\\x6C\"");
    // The contfreq line is missing because Config already gives 60; the others keep the order of
    // the list.
    EXPECT_EQ(U8(l.User.GetWriteText()), "FOO=\"\\x33\"\r\nfoo=\"\\x32\"\r\n"
                                         "MEMUSAGE=\"\\x6E\\x6F\\x72\\x6D\\x61\\x6C\"\r\n"
                                         "debug=\"\\x79\\x65\\x73\"\r\nmystery=\"\\x3042\"\r\n");

    std::vector<std::u16string> names;
    l.User.GetNames(names);
    // The names of all layers are merged without regard to case, so foo does not appear beside
    // FOO, and the order ignores case as well. The empty name comes from the Config line that has
    // no equals sign.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"", u"contfreq", u"datapath", u"debug", u"FOO",
                                                  u"MEMUSAGE", u"mystery", u"wsfreq"}));
}

TEST(tLayeredOption, FileBytes)
{
    // The length is fixed here because the first option is expected at exactly this offset further
    // down.
    EXPECT_EQ(std::strlen(kMOXOptionFileHeader), 649u);
    tTempFolder folder;
    tLayers l;
    l.Default.SetValue(u"contfreq", u"0");
    l.User.SetValue(u"contfreq", u"0");
    l.User.SaveToFile(folder.Native("a.cfu"));
    // The only value equals the one in Default, so nothing follows the header.
    EXPECT_EQ(ReadFile(folder.Path() / "a.cfu"), kMOXOptionFileHeader);

    l.User.SetValue(u"contfreq", u"60");
    l.User.SetValue(u"hkabout", u"Ctrl+あ");
    // Saving to the same name replaces the file, as the exact comparison below shows; appending
    // would leave two headers.
    l.User.SaveToFile(folder.Native("a.cfu"));
    const std::string bytes = ReadFile(folder.Path() / "a.cfu");
    EXPECT_EQ(bytes, std::string(kMOXOptionFileHeader) +
                             "contfreq=\"\\x36\\x30\"\r\n"
                             "hkabout=\"\\x43\\x74\\x72\\x6C\\x2B\\x3042\"\r\n");
    // The first CR of the file stands right after the first closing quote, so the header itself
    // contains none.
    EXPECT_EQ(bytes.find('\r'), bytes.find("\"\r\n") + 1);
    EXPECT_EQ(bytes.compare(649, 9, "contfreq="), 0);

    tMOXLayeredOption back;
    back.LoadFromFile(folder.Native("a.cfu"));
    // Reading back gives just the two option lines, so the header must be dropped as comment when
    // a file is loaded.
    EXPECT_EQ(back.GetLines(), l.User.GetLines());

    // A file that cannot be made raises the error and writes nothing.
    EXPECT_NE(ErrorOf([&] { l.User.SaveToFile(folder.Native("missing\\a.cfu")); }), "");
    // Saving does not create a missing folder on its way to the error.
    EXPECT_FALSE(FileExists(folder.Path() / "missing"));
    EXPECT_NE(ErrorOf([&] { back.LoadFromFile(folder.Native("none.cfu")); }), "");
}

std::string Marker()
{
    return MOXEmbedAreaMarker();
}

// The count is separate from the text, so that a test can write a length that does not match.
std::string Area(const std::string& texts, uint32_t count)
{
    std::string area = Marker();
    // The length follows the marker as four bytes with the lowest first: 4076, which is 0xFEC,
    // becomes EC 0F 00 00.
    for (int i = 0; i < 4; ++i)
        area += static_cast<char>(count >> (8 * i) & 0xFF);
    return area + texts;
}

TEST(tEmbedArea, FoundWhereTheDialogLooks)
{
    tTempFolder folder;
    struct tCase
    {
        size_t Offset;
        bool Found;
    };
    // A marker has to begin on a multiple of 16 and end within the first 4 MiB, which makes
    // 4194304 - 16 the last possible place.
    const tCase kCases[] = {
            {0, true},
            {4096, true},
            {1048576 + 8, false}, // not on a multiple of 16
            {4194304 - 16, true}, // the marker ends at 4 MiB
            {4194304, false},     // beyond the first 4 MiB
            {4194304 - 8, false},
    };
    // The explicit length keeps the zero bytes in the string. They end the two texts, and what
    // follows the second zero belongs to neither.
    const std::string texts("a=\"\\x31\"\nb=2\0datapath,debug\0ignored", 34);
    for (const tCase& c : kCases) {
        SCOPED_TRACE(c.Offset);
        std::string file(c.Offset, 'X');
        file += Area(texts, static_cast<uint32_t>(texts.size()));
        WriteFile(folder.Path() / "game.exe", file);
        const tZELString exe = folder.Native("game.exe");
        if (!c.Found) {
            EXPECT_EQ(ErrorOf([&] { (void)MOXFindEmbedArea(exe); }),
                      Marker() + " not found in executable.");
            // There is no area to read texts from in this case.
            continue;
        }
        EXPECT_EQ(MOXFindEmbedArea(exe), c.Offset);
        EXPECT_EQ(MOXTest::U8(MOXReadEmbedAreaString(exe, 0)), "a=\"\\x31\"\nb=2");
        EXPECT_EQ(MOXTest::U8(MOXReadEmbedAreaString(exe, 1)), "datapath,debug");
    }

    // Text 1 up to the area's end; none without text 0's end.
    EXPECT_EQ(MOXEmbedAreaText("ab\0cd", 5, 1), "cd");
    // A text without a closing zero runs to the end of the area.
    EXPECT_EQ(MOXEmbedAreaText("ab", 2, 0), "ab");
    EXPECT_EQ(MOXEmbedAreaText("ab", 2, 1), "");
    EXPECT_EQ(MOXFindEmbedAreaMarker(Marker().data(), 16, 16), 0u);
    EXPECT_EQ(MOXFindEmbedAreaMarker(Marker().data(), 16, 21), std::string::npos);
}

TEST(tEmbedArea, LengthBeyondTheFileIsAnError)
{
    tTempFolder folder;
    const struct
    {
        uint32_t Count;
        // The text is 12 bytes long, so 12 just fits and 13 reaches past the end of the file. With
        // 0xFFFFFFF0 a 32-bit sum would wrap: added to 512 + 20 it gives 516, which looks
        // harmless. A length of 0 is an empty area, not an error.
        bool Good;
    } kCases[] = {{0xFFFFFFF0u, false}, {13, false}, {12, true}, {0, true}};
    for (const auto& c : kCases) {
        // 512 is a multiple of 16, so the marker is found and only the length decides the result.
        WriteFile(folder.Path() / "game.exe",
                  std::string(512, '\0') + Area(std::string("a=1\0x,y\0\0\0\0\0", 12), c.Count));
        const tZELString exe = folder.Native("game.exe");
        const std::string error = ErrorOf([&] { (void)MOXReadEmbedAreaString(exe, 1); });
        EXPECT_EQ(error.empty(), c.Good) << c.Count << error;
    }
}

#ifdef MOX_OPTAREA
// The tool that gives the program file its area, and packagers' copies
// their options: appended at the next multiple of 16, or rewritten in place.
TEST(tEmbedArea, TheToolsArea)
{
    tTempFolder folder;
    const std::string tool = std::string(MOX_OPTAREA) + " ";
    const std::string exe = (folder.Path() / "game.exe").string();
    WriteFile(folder.Path() / "game.exe", std::string(600000 + 3, 'P'));
    ASSERT_EQ(std::system((tool + exe).c_str()), 0);
    const std::string bytes = ReadFile(folder.Path() / "game.exe");
    // 600003 is filled up with 13 zero bytes to 600016 = 37501 * 16, and the area adds 4096 bytes
    // in all.
    ASSERT_EQ(bytes.size(), 600016u + 4096u);
    EXPECT_EQ(bytes.substr(600003, 13), std::string(13, '\0'));
    // The stored length is 4096 less the 16 bytes of marker and 4 of length, so 4076.
    EXPECT_EQ(bytes.substr(600016, 20), Marker() + std::string("\xEC\x0F\0\0", 4));
    const tZELString native = folder.Native("game.exe");
    EXPECT_EQ(MOXFindEmbedArea(native), 600016u);
    // A fresh area has an empty option text but already a list of names in the second text.
    EXPECT_EQ(MOXTest::U8(MOXReadEmbedAreaString(native, 0)), "");
    EXPECT_EQ(MOXTest::U8(MOXReadEmbedAreaString(native, 1)),
              "datapath,debug,forcelog,logerror,debugwin,hkcontroller,hkeditor,hkwatch,"
              "hkconsole,hkclipenvinfo,hkabout,hkupdaterect,hkdumplayer,arcdelim,evalcontext,"
              "holdalpha,unaryaster");

    WriteFile(folder.Path() / "options.txt", "contfreq=\"\\x36\\x30\"\r\nwsfreq=48000\r\n");
    ASSERT_EQ(std::system(
                      (tool + "-o " + (folder.Path() / "options.txt").string() + " -h debug " + exe)
                              .c_str()),
              0);
    // The size is the same as before, so the second run changed the existing area and did not
    // append another.
    EXPECT_EQ(ReadFile(folder.Path() / "game.exe").size(), 600016u + 4096u);
    // The inner line end is kept as CR LF, while the one at the end of the options file is gone.
    EXPECT_EQ(MOXTest::U8(MOXReadEmbedAreaString(native, 0)),
              "contfreq=\"\\x36\\x30\"\r\nwsfreq=48000");
    // The name given with -h replaces the whole former list.
    EXPECT_EQ(MOXTest::U8(MOXReadEmbedAreaString(native, 1)), "debug");

    ASSERT_EQ(std::system((tool + "--check " + exe).c_str()), 0);

    // Where neither reader would find it all, the tool refuses.
    for (const size_t size : {size_t(100000), size_t(4194304 - 4096 + 1)}) {
        // 100000 lies below 512 KiB. The other size, 4190209, would put the area at 4190224, and
        // its 4096 bytes would end 16 bytes past 4 MiB.
        WriteFile(folder.Path() / "game.exe", std::string(size, 'P'));
        EXPECT_NE(std::system((tool + exe + " 2>/dev/null").c_str()), 0) << size;
        // A refusal must leave the file at its old size, with no padding and no partial area.
        EXPECT_EQ(ReadFile(folder.Path() / "game.exe").size(), size);
        EXPECT_NE(std::system((tool + "--check " + exe + " 2>/dev/null").c_str()), 0);
    }
    // An area below 512 KiB: the engine would not find it.
    WriteFile(folder.Path() / "game.exe",
              std::string(4096, 'P') + Area(std::string(4076, '\0'), 4076));
    // The area itself is well formed and at an offset where MOXFindEmbedArea finds one in the
    // table above, so the tool's check is stricter than that function.
    EXPECT_NE(std::system((tool + "--check " + exe + " 2>/dev/null").c_str()), 0);
}
#endif

} // namespace
