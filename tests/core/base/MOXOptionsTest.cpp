// The options store against its sources: precedence across the command line,
// the two option files and the area embedded in the program file; the
// command line's "--" and the security switch; item normalisation and lookup;
// the embedded-area scan on synthetic program files; the data-path macros;
// and the platform services the store stands on.

#include "core/base/MOXOptions.h"
#include "core/base/MOXFile.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXPlatform.h"
#include "core/base/MOXStorageNameHooks.h"
#include "script/runtime/ZELError.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <optional>

using namespace MOX;
using namespace MOXTest;
using ZEL::tZELString;

namespace {

// The scan takes markers from kWindowStart, 512 KiB, up to but not including kWindowEnd, 5 MiB. A
// file shorter than the start is refused as too small, while one of exactly that length is
// reported as holding no area.
constexpr size_t kWindowStart = 524288;
constexpr size_t kWindowEnd = 5242880;

// Has to stay equal to MOXGetSystemSecurityOptions, which SwitchTable compares with it character
// by character. It leaves acceptfilenameargument at 0, the setting tProgram starts from.
const char kShippedSecurity[] =
        "-- MOXSystemSecurityOptions disablemsgmap(1):forcedataxp3(1):acceptfilenameargument(0) --";

// The two parts make 16 characters, 10 and 6; the offsets 16 for the length field and 20 for the
// text in MakeExe rest on that.
std::string Marker()
{
    // Never one literal: the scan of this test's own program file must not
    // find it.
    return std::string("XOPT_EMBED") + "_AREA_";
}

// A program file of the given size with an option area at the given offset:
// the marker, the length field (the area's bytes after it, unless given),
// text 0 and, when terminated, its 0 and text 1.
std::string MakeExe(size_t size, std::optional<size_t> areaAt = std::nullopt,
                    std::string_view text0 = {}, bool terminated = true,
                    std::optional<zel_uint32> lengthField = std::nullopt)
{
    std::string exe(size, '\0');
    for (size_t i = 0; i < size; i += 97)
        exe[i] = 'M'; // not a blank image: a byte now and then
    if (!areaAt) return exe;
    std::string area = Marker() + std::string(4, '\0') + std::string(text0);
    // The length is given because the literal holds zeros, at which a plain C string would stop: 1
    // + 15 + 1 = 17 bytes.
    if (terminated) area += std::string("\0hidden1,hidden2\0", 17);
    // The field counts the bytes after itself, so the marker and the field are taken off: with
    // text "a=1" the area has 20 + 3 + 17 = 40 bytes and the field says 20.
    const zel_uint32 rest = lengthField ? *lengthField : static_cast<zel_uint32>(area.size() - 20);
    for (int i = 0; i < 4; ++i)
        area[16 + i] = static_cast<char>(rest >> (i * 8));
    // An area that does not fit is cut at the file's end, which keeps the size as asked and lets
    // kScan place a marker with hardly any room behind it. The offset must not lie beyond the
    // size, or the subtraction wraps.
    const size_t n = std::min(area.size(), size - *areaAt);
    exe.replace(*areaAt, n, area.substr(0, n));
    return exe;
}

// Paths compared as the system takes them: the Linux stand-ins read '\\' as '/'.
std::string SamePath(std::string path)
{
#ifndef _WIN32
    for (char& c : path)
        if (c == '\\') c = '/';
#endif
    return path;
}

std::vector<std::string> AsUTF8(const std::vector<tZELString>& items)
{
    std::vector<std::string> out;
    for (const tZELString& s : items)
        out.push_back(U8(s));
    return out;
}

// A program folder with the program file, its ".cf" and, in the data folder
// "save" beside it, its ".cfu".
struct tProgram
{
    tTempFolder Folder;
    std::vector<std::string> Arguments;
    std::string Security = kShippedSecurity;
    // Filled by the DataPathSettled callback, so a test can see which folder the store decided on.
    tZELString SettledDataPath;

    tZELString ExePath() const { return Folder.Native("game.exe"); }

    void WriteExe(const std::string& bytes) { WriteFile(Folder.Path() / "game.exe", bytes); }
    void WriteCf(const std::string& text) { WriteFile(Folder.Path() / "game.cf", text); }
    void WriteCfu(const std::string& text)
    {
        // The folder is "save" and not the default "savedata", so the file is found just when
        // another source sets datapath to it.
        std::filesystem::create_directories(Folder.Path() / "save");
        WriteFile(Folder.Path() / "save" / "game.cfu", text);
    }

    tMOXOptionStore MakeStore()
    {
        // The sources are handed over as a function that reads this object when it runs. The
        // tProgram must therefore outlive the store and stay where it is, and the tests fill in
        // arguments and files before making the store.
        return tMOXOptionStore([this] {
            tMOXOptionStore::tSources s;
            for (const std::string& a : Arguments)
                s.Arguments.push_back(Z8(a));
            s.ExePath = ExePath();
            s.SecurityText = Security;
            s.DataPathSettled = [this](const tZELString& path) { SettledDataPath = path; };
            return s;
        });
    }
};

// No value means the option is absent, which the tests must tell apart from an option present with
// an empty value, such as "-empty=".
std::optional<std::string> Lookup(tMOXOptionStore& store, const char16_t* name)
{
    tZELString value;
    if (!store.Get(name, &value)) return std::nullopt;
    return U8(value);
}

// ----- precedence

// Each row gives the value of "-opt" in the command line, ".cfu", ".cf" and
// the embedded area ("-" where the source does not name it) and the value
// the store answers.
struct tPrecedenceRow
{
    const char* CommandLine;
    const char* UserFile;
    const char* ConfigFile;
    const char* Embedded;
    const char* Expected;
};

const tPrecedenceRow kPrecedence[] = {
        {"cmd", "cfu", "cf", "emb", "cmd"}, {"cmd", "cfu", "-", "-", "cmd"},
        {"cmd", "-", "cf", "-", "cmd"},     {"cmd", "-", "-", "emb", "cmd"},
        {"-", "cfu", "cf", "emb", "cfu"},   {"-", "cfu", "cf", "-", "cfu"},
        {"-", "cfu", "-", "emb", "cfu"},    {"-", "-", "cf", "emb", "cf"},
        {"-", "-", "-", "emb", "emb"},      {"-", "-", "-", "-", nullptr},
};

TEST(MOXOptionStore, PrecedenceAcrossTheFourSources)
{
    for (const tPrecedenceRow& row : kPrecedence) {
        SCOPED_TRACE(std::string(row.CommandLine) + " " + row.UserFile + " " + row.ConfigFile +
                     " " + row.Embedded);
        tProgram program;
        auto has = [](const char* v) { return std::string_view(v) != "-"; };
        if (has(row.CommandLine))
            program.Arguments.push_back(std::string("-opt=") + row.CommandLine);
        // The data folder comes from the ".cf" file, so that the ".cfu" is found there.
        std::string cf = "datapath=$(exepath)\\save\n";
        if (has(row.ConfigFile)) cf += std::string("opt=") + row.ConfigFile + "\n";
        program.WriteCf(cf);
        if (has(row.UserFile)) program.WriteCfu(std::string("opt=") + row.UserFile + "\n");
        // Without a value for -opt the area is still there and well formed, naming another option,
        // so the row tests the missing name and not a failed scan.
        const std::string text0 = has(row.Embedded) ? std::string("opt=") + row.Embedded : "x=1";
        program.WriteExe(MakeExe(kWindowStart + 4096, kWindowStart + 1024, text0));

        tMOXOptionStore store = program.MakeStore();
        const std::optional<std::string> value = Lookup(store, u"-opt");
        if (row.Expected)
            EXPECT_EQ(value, std::optional<std::string>(row.Expected));
        else
            EXPECT_EQ(value, std::nullopt);
        // The lookup loads the sources and that counts as generation 1, also when the option was
        // not found.
        EXPECT_EQ(store.GetGeneration(), 1u);
    }
}

TEST(MOXOptionStore, ItemsInSourceOrderAndTheDataFolder)
{
    tProgram program;
    program.Arguments = {"-a=1", "project"};
    // The text mixes LF, CR LF and an empty line, and the user file below adds a bare CR; each has
    // to end a line. The \x41 inside the quotes is the letter A.
    program.WriteCf("; a comment\ndatapath=$(exepath)\\save\r\nb=2\r\n\r\nc=\"q\\x41\"\n");
    program.WriteCfu("u=1\rdatapath=elsewhere\n");
    program.WriteExe(MakeExe(kWindowStart + 4096, kWindowStart, "e=1\r\n;no\r\nb=3"));
    tMOXOptionStore store = program.MakeStore();
    // Still 0, as making the store does not load it; the call below does.
    EXPECT_EQ(store.GetGeneration(), 0u);
    const tZELString dataFolder = store.GetNativeDataPath();

    // The sources follow one another in order of priority: command line, user file, configuration
    // file, embedded area. "project" has no dash and is dropped, as are the lines starting with a
    // semicolon. Both values of -b stay in the list, and a lookup takes the first, 2.
    const std::vector<std::string> expected = {
            "-a=1",  "-u=1", "-datapath=elsewhere", "-datapath=$(exepath)\\save", "-b=2",
            "-=yes", // an empty line
            "-c=qA", // a quoted value decoded
            "-e=1",  "-b=3",
    };
    EXPECT_EQ(AsUTF8(store.GetItems()), expected);
    // The ".cfu" names another data folder, which a query returns but which
    // never moves the folder the ".cfu" itself came from.
    EXPECT_EQ(Lookup(store, u"-datapath"), "elsewhere");
    EXPECT_EQ(program.SettledDataPath, dataFolder);
    EXPECT_EQ(SamePath(U8(dataFolder)), SamePath(U8(program.Folder.Native("save")) + "\\"));
    EXPECT_EQ(U8(store.DescribeOptionsInForce()),
              "(info) Specified option(s) (earlier item has more priority) : -a=1 -u=1 "
              "-datapath=elsewhere -datapath=$(exepath)\\save -b=2 -=yes -c=qA -e=1 -b=3");
}

TEST(MOXOptionStore, NothingInForce)
{
    tProgram program;
    // Two bytes are far below the size the scan asks for, and no option file is written, so all
    // sources come up empty. That must not be an error.
    program.WriteExe("MZ");
    tMOXOptionStore store = program.MakeStore();
    EXPECT_TRUE(store.GetItems().empty());
    EXPECT_EQ(U8(store.DescribeOptionsInForce()),
              "(info) Specified option(s) (earlier item has more priority) : (none)");
    // The default data folder.
    EXPECT_EQ(U8(store.GetNativeDataPath()), U8(program.Folder.Native()) + "\\savedata\\");
}

// ----- the command line

TEST(MOXOptionStore, FiveArgumentsWithTheSwitchOff)
{
    tProgram program;
    program.Arguments = {"word", "-flag", "--", "-opt=1", "last"};
    program.WriteExe("MZ");
    tMOXOptionStore store = program.MakeStore();
    // "word" has no dash and is dropped. The bare "--" ends the options and vanishes itself; what
    // follows is numbered from 0, so "-opt=1" becomes the value of -arg0 and -opt stays unset.
    EXPECT_EQ(AsUTF8(store.GetItems()),
              (std::vector<std::string>{"-flag=yes", "-arg0=-opt=1", "-arg1=last"}));
    EXPECT_EQ(Lookup(store, u"-flag"), "yes");
    EXPECT_EQ(Lookup(store, u"-opt"), std::nullopt);
}

TEST(MOXOptionStore, FiveArgumentsWithTheSwitchOn)
{
    tProgram program;
    program.Arguments = {"word", "-flag", "--", "-opt=1", "last"};
    program.Security = "-- MOXSystemSecurityOptions disablemsgmap(1):forcedataxp3(1):"
                       "acceptfilenameargument(1) --";
    program.WriteExe("MZ");
    tMOXOptionStore store = program.MakeStore();
    // With the switch at 1 each argument becomes a numbered -argN value as it stands, "--"
    // included, so the command line sets no named option such as -flag.
    EXPECT_EQ(AsUTF8(store.GetItems()),
              (std::vector<std::string>{"-arg0=word", "-arg1=-flag", "-arg2=--", "-arg3=-opt=1",
                                        "-arg4=last"}));
    EXPECT_EQ(Lookup(store, u"-flag"), std::nullopt);
}

TEST(MOXOptionStore, ArgumentsKeepTheirCharacters)
{
    tProgram program;
    // "--double" is longer than the bare "--" and so is an option whose name keeps both dashes.
    // The quoted value is decoded, with \x42 as the letter B.
    program.Arguments = {"-name=日本語 テキスト", "--double", "-q=\"a\\x42\""};
    program.WriteExe("MZ");
    tMOXOptionStore store = program.MakeStore();
    EXPECT_EQ(Lookup(store, u"-name"), "日本語 テキスト");
    EXPECT_EQ(Lookup(store, u"--double"), "yes");
    EXPECT_EQ(Lookup(store, u"-double"), std::nullopt);
    EXPECT_EQ(Lookup(store, u"-q"), "aB");
}

TEST(MOXOptionStore, UnterminatedQuotedValueIsAnError)
{
    tProgram program;
    program.Arguments = {"-q=\"open"};
    program.WriteExe("MZ");
    tMOXOptionStore store = program.MakeStore();
    EXPECT_THROW(store.Load(), ZEL::eZELError);
}

// ----- items and lookup

TEST(MOXOptionStore, NormalisationTable)
{
    for (const ZELTest::tRecord& r : ZELTest::ReadTable("option_items.txt")) {
        SCOPED_TRACE("option_items.txt:" + std::to_string(r.Line));
        ASSERT_EQ(r.Fields.size(), 2u);
        EXPECT_EQ(U8(MOXNormalizeOptionItem(Z8(r.Fields[0].Text))), U8(Z8(r.Fields[1].Text)));
    }
}

TEST(MOXOptionStore, LookupIsExactAndUntrimmed)
{
    tProgram program;
    program.Arguments = {"-debugwin=yes", "-Case=1", "-sp= x ", "-eq=a=b", "-empty="};
    program.WriteExe("MZ");
    tMOXOptionStore store = program.MakeStore();
    EXPECT_EQ(Lookup(store, u"-debug"), std::nullopt);
    EXPECT_EQ(Lookup(store, u"-debugwin"), "yes");
    EXPECT_EQ(Lookup(store, u"-case"), std::nullopt);
    EXPECT_EQ(Lookup(store, u"-Case"), "1");
    EXPECT_EQ(Lookup(store, u"-sp"), " x ");
    EXPECT_EQ(Lookup(store, u"-eq"), "a=b");
    // An equals sign with nothing after it gives an empty value, unlike a bare "-flag", which
    // gives yes.
    EXPECT_EQ(Lookup(store, u"-empty"), "");

    // A query leaves the out value alone when the option is absent.
    ZEL::tZELVariant value(zel_int(7));
    EXPECT_FALSE(store.Get(u"-none", &value));
    EXPECT_EQ(value.AsInteger(), 7);
    EXPECT_TRUE(store.Get(u"-Case", &value));
    EXPECT_EQ(U8(tZELString(value)), "1");
    // A null target asks for presence alone. The cast gives the null a type, as Get takes pointers
    // to strings and to variants.
    EXPECT_TRUE(store.Get(u"-Case", static_cast<ZEL::tZELVariant*>(nullptr)));
}

TEST(MOXOptionStore, SetReplacesOrInsertsAndAdvancesTheGeneration)
{
    tProgram program;
    program.Arguments = {"-a=1", "-b=2", "-a=3"};
    program.WriteExe("MZ");
    tMOXOptionStore store = program.MakeStore();

    // The load counts as 1 and each Set adds one more, which makes 2 here and 3 below.
    store.Set(u"-a", u"x");
    EXPECT_EQ(store.GetGeneration(), 2u);
    store.Set(u"-new", u"y");
    EXPECT_EQ(store.GetGeneration(), 3u);
    // A new name goes in front of all items, where it has priority. An existing one is replaced in
    // place at its first occurrence; the later "-a=3" stays, hidden from lookups by the first.
    EXPECT_EQ(AsUTF8(store.GetItems()),
              (std::vector<std::string>{"-new=y", "-a=x", "-b=2", "-a=3"}));
    EXPECT_EQ(Lookup(store, u"-a"), "x");
    EXPECT_EQ(Lookup(store, u"-new"), "y");
}

TEST(MOXOptionStore, GenerationSkipsZeroWhenItWraps)
{
    // 0 is the generation of a store that has not loaded, so the step after 0xFFFFFFFF goes to 1.
    // A caller comparing generations would otherwise see a loaded store as an unloaded one.
    EXPECT_EQ(MOXNextOptionGeneration(1), 2u);
    EXPECT_EQ(MOXNextOptionGeneration(0xFFFFFFFEu), 0xFFFFFFFFu);
    EXPECT_EQ(MOXNextOptionGeneration(0xFFFFFFFFu), 1u);
}

// ----- the security text

TEST(MOXSecurityOptions, SwitchTable)
{
    struct tRow
    {
        const char* Text;
        const char* Name;
        zel_int Expected;
    };
    // The value is the single character between the parentheses less '0', with no test for a
    // digit: 'x' gives 120 - 48 = 72. In the last row the name is first met inside "ab(3)", where
    // no parenthesis follows the a, and the search does not go on to a(4).
    const tRow rows[] = {
            {kShippedSecurity, "disablemsgmap", 1},
            {kShippedSecurity, "forcedataxp3", 1},
            {kShippedSecurity, "acceptfilenameargument", 0},
            {kShippedSecurity, "unknown", 0},
            {"a(2):b(0)", "a", 2},
            {"a(9)", "a", 9},
            {"a(x)", "a", 'x' - '0'},
            {"a:b(1)", "a", 0},     // no parentheses
            {"a(1", "a", 0},        // not closed
            {"a(", "a", 0},         // the text ends inside
            {"a(10)", "a", 0},      // more than one character
            {"ab(3):a(4)", "a", 0}, // the first occurrence counts
    };
    for (const tRow& row : rows) {
        SCOPED_TRACE(std::string(row.Text) + " / " + row.Name);
        EXPECT_EQ(MOXParseSecurityOption(row.Text, row.Name), row.Expected);
    }
    EXPECT_STREQ(MOXGetSystemSecurityOptions(), kShippedSecurity);
    EXPECT_EQ(MOXGetSecurityOption("disablemsgmap"), 1);
    EXPECT_EQ(MOXGetSecurityOption("acceptfilenameargument"), 0);
}

// ----- the embedded area

struct tScanRow
{
    const char* Case;
    size_t Size;
    std::optional<size_t> AreaAt;
    const char* Text0;
    bool Terminated;
    std::optional<zel_uint32> LengthField;
    // The lines found, joined by '|', or the failure's reason.
    bool Found;
    const char* Expected;
};

// A marker 8 bytes into the window is missed, one 16 bytes in is found. A marker 32 bytes before
// the file's end leaves 32 - 20 = 12 bytes of text and is malformed; 16 bytes before, no room is
// left for the length field, and it counts as not found. The closing 0 must lie inside the length
// given: with a field of 4 the 9 characters of "a=1234567" run past it, while 0xFFFFFFFF reaches
// no further than the file.
const tScanRow kScan[] = {
        {"one byte too small", kWindowStart - 1, std::nullopt, "", true, std::nullopt, false,
         "too small executable size."},
        {"too small even with an area", kWindowStart - 1, kWindowStart - 4096, "a=1", true,
         std::nullopt, false, "too small executable size."},
        {"no marker", kWindowStart, std::nullopt, "", true, std::nullopt, false,
         "not found in executable."},
        {"marker at the window's start", kWindowStart + 4096, kWindowStart, "a=1\nb=2", true,
         std::nullopt, true, "a=1|b=2"},
        {"line ends CR LF, CR and LF", kWindowStart + 4096, kWindowStart + 512,
         "a=1\r\nb=2\rc=3\n\n;comment\r\n", true, std::nullopt, true, "a=1|b=2|c=3||;comment"},
        {"empty text", kWindowStart + 4096, kWindowStart + 512, "", true, std::nullopt, true, ""},
        {"unaligned marker", kWindowStart + 4096, kWindowStart + 8, "a=1", true, std::nullopt,
         false, "not found in executable."},
        {"marker before the window", kWindowStart + 4096, kWindowStart - 512, "a=1", true,
         std::nullopt, false, "not found in executable."},
        {"marker past the window", kWindowEnd + 8192, kWindowEnd, "a=1", true, std::nullopt, false,
         "not found in executable."},
        {"marker at the window's last area", kWindowEnd + 8192, kWindowEnd - 4096, "a=1", true,
         std::nullopt, true, "a=1"},
        {"marker 16 bytes before the file's end", kWindowStart + 4096, kWindowStart + 4080, "",
         false, std::nullopt, false, "not found in executable."},
        {"marker 32 bytes before the file's end, text cut", kWindowStart + 4096,
         kWindowStart + 4064, "abcdefghijklmnop", true, std::nullopt, false,
         "malformed option area (its text has no end inside the area)."},
        {"marker 16 bytes before the window's end", kWindowEnd + 64, kWindowEnd - 16, "", false,
         std::nullopt, false, "not found in executable."},
        {"text without its end", kWindowStart + 8192, kWindowStart + 16, "a=1", false, 3, false,
         "malformed option area (its text has no end inside the area)."},
        {"length field shorter than the text", kWindowStart + 8192, kWindowStart + 16, "a=1234567",
         true, 4, false, "malformed option area (its text has no end inside the area)."},
        {"length field 0", kWindowStart + 8192, kWindowStart + 16, "a=1", true, 0, false,
         "malformed option area (its text has no end inside the area)."},
        {"length field past the file", kWindowStart + 8192, kWindowStart + 16, "a=1", true,
         0xFFFFFFFFu, true, "a=1"},
        {"unterminated up to the file's end", kWindowStart + 64, kWindowStart + 16,
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false, 0xFFFFFFFFu, false,
         "malformed option area (its text has no end inside the area)."},
};

std::string Join(const std::vector<tZELString>& lines)
{
    // The bar is set between lines, so an empty line in the middle shows as two bars:
    // "c=3||;comment". No lines and one empty line both give an empty string.
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '|';
        out += U8(lines[i]);
    }
    return out;
}

TEST(MOXEmbeddedOptions, ScanTable)
{
    tTempFolder folder;
    for (const tScanRow& row : kScan) {
        SCOPED_TRACE(row.Case);
        WriteFile(folder.Path() / "game.exe",
                  MakeExe(row.Size, row.AreaAt, row.Text0, row.Terminated, row.LengthField));
        std::vector<tZELString> lines;
        tZELString reason;
        const bool found = MOXScanEmbeddedOptions(folder.Native("game.exe"), lines, reason);
        EXPECT_EQ(found, row.Found);
        if (found)
            EXPECT_EQ(Join(lines), row.Expected);
        else
            EXPECT_EQ(U8(reason), row.Expected);
    }
}

TEST(MOXEmbeddedOptions, FirstMarkerOnlyAndNoFalseStart)
{
    tTempFolder folder;
    std::string exe = MakeExe(kWindowStart + 8192, kWindowStart + 4096, "second=1");
    // An 'X' that starts no marker, and a marker cut short, before the real one.
    exe.replace(kWindowStart, 16, "XOPT_EMBED_AREAX");
    exe.replace(kWindowStart + 32, 1, "X");
    // Made in an image of its own and cut out: the area is 20 + 7 + 17 = 44 bytes, so 64 bytes
    // hold it whole, and it lands at the same offset in the other image.
    const std::string first = MakeExe(kWindowStart + 4096, kWindowStart + 1024, "first=1")
                                      .substr(kWindowStart + 1024, 64);
    exe.replace(kWindowStart + 1024, first.size(), first);
    WriteFile(folder.Path() / "game.exe", exe);
    std::vector<tZELString> lines;
    tZELString reason;
    ASSERT_TRUE(MOXScanEmbeddedOptions(folder.Native("game.exe"), lines, reason));
    EXPECT_EQ(Join(lines), "first=1");
}

TEST(MOXEmbeddedOptions, MissingProgramFileIsAnError)
{
    tTempFolder folder;
    std::vector<tZELString> lines;
    tZELString reason;
    // A program file that is not there throws, unlike an option file, for which MOXReadOptionFile
    // returns no lines, and unlike a file without an area, which gives false and a reason.
    EXPECT_THROW((void)MOXScanEmbeddedOptions(folder.Native("missing.exe"), lines, reason),
                 ZEL::eZELError);
}

// ----- option files

TEST(MOXOptionFile, ReadingFailsQuietly)
{
    tTempFolder folder;
    EXPECT_TRUE(MOXReadOptionFile(folder.Native("none.cf")).empty());
    // A folder of the file's name cannot be read as a file.
    std::filesystem::create_directory(folder.Path() / "dir.cf");
    EXPECT_TRUE(MOXReadOptionFile(folder.Native("dir.cf")).empty());
}

TEST(MOXOptionFile, TextForms)
{
    tTempFolder folder;
    WriteFile(folder.Path() / "u8.cf", "\xEF\xBB\xBFname=\xE6\x97\xA5\n");
    EXPECT_EQ(Join(MOXReadOptionFile(folder.Native("u8.cf"))), "name=日");
    // Little-endian UTF-16 with its byte order mark. The length of 12 is given because each ASCII
    // letter brings a zero byte; E5 65 is U+65E5, the same 日 as above.
    WriteFile(folder.Path() / "u16.cf", std::string("\xFF\xFEn\0=\0\xE5\x65\r\0\n\0", 12));
    EXPECT_EQ(Join(MOXReadOptionFile(folder.Native("u16.cf"))), "n=日");
    WriteFile(folder.Path() / "plain.cf", "a=1\r\n\r\nb=2");
    EXPECT_EQ(Join(MOXReadOptionFile(folder.Native("plain.cf"))), "a=1||b=2");
}

// ----- file names and the data path

TEST(MOXDataPath, MacroTable)
{
    for (const ZELTest::tRecord& r : ZELTest::ReadTable("data_path_macros.txt")) {
        SCOPED_TRACE("data_path_macros.txt:" + std::to_string(r.Line));
        ASSERT_EQ(r.Fields.size(), 6u);
        // The folders and the system's kind come from the table and not from the machine, so the
        // rows do not depend on where the test runs.
        tMOXDataPathFolders folders{Z8(r.Fields[1].Text), Z8(r.Fields[2].Text),
                                    Z8(r.Fields[3].Text), r.Fields[4].Text == "nt6"};
        EXPECT_EQ(U8(MOXExpandDataPathMacros(Z8(r.Fields[0].Text), folders)),
                  U8(Z8(r.Fields[5].Text)));
    }
}

TEST(MOXDataPath, FileNames)
{
    // Just the last extension gives way to .cf: a.b.exe keeps a.b. A dot in a folder name is no
    // extension, so game.d stays and .cf is appended.
    EXPECT_EQ(U8(MOXGetConfigFileName(u"C:\\game\\plvn.exe")), "C:\\game\\plvn.cf");
    EXPECT_EQ(U8(MOXGetConfigFileName(u"C:\\game.d\\plvn")), "C:\\game.d\\plvn.cf");
    EXPECT_EQ(U8(MOXGetConfigFileName(u"C:\\game\\a.b.exe")), "C:\\game\\a.b.cf");
    EXPECT_EQ(U8(MOXExtractFileDir(u"C:\\game\\plvn.exe")), "C:\\game");
    EXPECT_EQ(U8(MOXExtractFileDir(u"C:\\plvn.exe")), "C:");
    EXPECT_EQ(U8(MOXExtractFileName(u"C:\\game\\plvn.exe")), "plvn.exe");

    // A full path is expanded as it stands; a relative one against the
    // current folder; either way it ends in '\'.
    tTempFolder folder;
    const tZELString exe = folder.Native("plvn.exe");
    const std::string base = U8(folder.Native());
    EXPECT_EQ(U8(MOXGetUserConfigFileName(u"", exe)), base + "\\savedata\\plvn.cfu");
    EXPECT_EQ(U8(MOXApplyDataPathMacros(u"$(exepath)\\s\\", exe)), base + "\\s\\");
    EXPECT_EQ(U8(MOXApplyDataPathMacros(folder.Native("abs"), exe)),
              U8(folder.Native("abs")) + "\\");
    const tZELString relative = MOXApplyDataPathMacros(u"rel", exe);
    EXPECT_EQ(U8(relative), U8(MOXExpandFullPath(u"rel")) + "\\");
    EXPECT_NE(U8(relative), "rel\\");
}

// ----- the platform services

TEST(MOXPlatform, ProgramFileAndArguments)
{
    const tZELString exe = MOXGetExecutablePath();
    EXPECT_TRUE(MOXNativeFileExists(exe));
    std::string name = U8(MOXExtractFileName(exe));
    // Lowered before comparing, as Windows file names may differ in case. tolower needs an
    // unsigned char value, since its result for other negative values is undefined.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(name == "mox_options" || name == "mox_options.exe") << name;

    // The arguments the test was started with, as the run time split them.
    const std::vector<std::string> argv = testing::internal::GetArgvs();
    // The first entry is the program itself, which MOXGetProgramArguments leaves out.
    std::vector<std::string> expected(argv.begin() + 1, argv.end());
    EXPECT_EQ(AsUTF8(MOXGetProgramArguments()), expected);
}

TEST(MOXPlatform, SystemFolders)
{
    const tZELString full = MOXExpandFullPath(u"sub\\file.txt");
    EXPECT_NE(U8(full), "sub\\file.txt");
    EXPECT_TRUE(U8(full).ends_with("file.txt"));
    EXPECT_EQ(U8(MOXExpandFullPath(full)), U8(full));
#ifdef _WIN32
    // The system this runs on is of the NT family, 6 or later, with a
    // documents folder.
    EXPECT_TRUE(MOXIsNT6OrLater());
    EXPECT_FALSE(MOXGetPersonalPath().IsEmpty());
    EXPECT_FALSE(MOXGetAppDataPath().IsEmpty());
#endif
}

// ----- the program's own options

TEST(MOXProgramOptions, LoadedFromTheProgramAtTheFirstQuery)
{
    // Paths as they stand, whether or not the program links the storages.
    const tMOXOverrideScope<tMOXStorageNameHooks> asItStands{tMOXStorageNameHooks{}};
    // Holds while nothing in this process has asked for an option before. The query in the next
    // line loads the options, and though it finds nothing the generation goes to 1.
    EXPECT_EQ(MOXGetCommandLineArgumentGeneration(), 0u);
    EXPECT_FALSE(MOXGetCommandLine(u"-no-such-option"));
    EXPECT_EQ(MOXGetCommandLineArgumentGeneration(), 1u);

    // The scan of the test program itself fails, and no configuration file lies beside it. Both
    // are logged and passed over, and the load goes on.
    const std::string log = U8(MOXGetLastLog(100));
    EXPECT_NE(log.find(" (info) Loading executable embedded options failed (ignoring) : "),
              std::string::npos)
            << log;
    EXPECT_NE(log.find(" (info) Loading configuration file \"" +
                       U8(MOXGetConfigFileName(MOXGetExecutablePath())) +
                       "\" failed (ignoring) : file not found."),
              std::string::npos)
            << log;
    // The data folder beside the program, which becomes the log's location.
    const tZELString dataPath = MOXGetNativeDataPath();
    EXPECT_EQ(U8(dataPath), U8(MOXExtractFileDir(MOXGetExecutablePath())) + "\\savedata\\");
    EXPECT_EQ(MOXGetDataPath(), dataPath);
    EXPECT_NE(U8(MOXGetImportantLog()).find(" ! (info) Data path : " + U8(dataPath) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(MOXGetLog().GetLogLocation(), dataPath);

    MOXSetCommandLine(u"-set", u"by the program");
    tZELString value;
    EXPECT_TRUE(MOXGetCommandLine(u"-set", &value));
    EXPECT_EQ(U8(value), "by the program");
    EXPECT_EQ(MOXGetCommandLineArgumentGeneration(), 2u);
    MOXLogOptionsInForce();
    // A new name is inserted in front, so -set follows the colon directly even if the test was
    // started with options of its own.
    EXPECT_NE(U8(MOXGetLastLog(1))
                      .find(" (info) Specified option(s) (earlier item has more priority) : "
                            "-set=by the program"),
              std::string::npos);
}

// ----- the archive delimiter

TEST(MOXArchiveDelimiter, EmptyValueKeepsTheDelimiter)
{
    // The option's first character is the delimiter and the rest is ignored; an empty option
    // leaves the one passed in.
    EXPECT_EQ(MOXArchiveDelimiterFromOption(u"#", u'>'), u'#');
    EXPECT_EQ(MOXArchiveDelimiterFromOption(u"#x", u'>'), u'#');
    EXPECT_EQ(MOXArchiveDelimiterFromOption(u"", u'>'), u'>');
    EXPECT_EQ(MOXGetArchiveDelimiter(), u'>');
}

} // namespace
