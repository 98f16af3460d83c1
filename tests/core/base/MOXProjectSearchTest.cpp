// The project search on a file system and a folder selector of the test's
// own: which project wins, what the security switches and the switches
// "-sel", "-nosel" and "-about" change, and how the selector's answers end.

#include "core/base/MOXProjectSearch.h"
#include "core/base/MOXAppErrors.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

// Paths compare as written (the program's folder is C:\game).
class tFakeHost final : public iMOXProjectSearchHost
{
public:
    // The three sets are independent of each other: a path listed in Files does not pass
    // IsXP3Archive unless Archives holds it too. The rows use this to tell a data.exe that merely
    // exists from a program that carries its own archive.
    std::set<std::string> Folders, Files, Archives;
    // The selector: its answer and the path it leaves; "" leaves it as given.
    zel_int SelectorAnswer = 3;
    std::string SelectorChoice;
    // Gets one entry per showing, so a test can check both where the selector opened and how
    // often.
    std::vector<std::string> SelectorStarts;

    bool FolderExists(const tZELString& path) override { return Folders.count(U8(path)) != 0; }
    bool FileExists(const tZELString& path) override { return Files.count(U8(path)) != 0; }
    bool IsXP3Archive(const tZELString& path) override { return Archives.count(U8(path)) != 0; }
    // Covers three shapes of path. A leading slash or backslash gets the drive, a path with a
    // colon in second place comes back unchanged, and the rest goes under C:\work, so "proj"
    // becomes "C:\work\proj".
    tZELString ExpandFullPath(const tZELString& path) override
    {
        const std::string p = U8(path);
        // Slashes are kept as they are: "/games/a.xp3" becomes "C:/games/a.xp3". A network path
        // would also match here and become "C:\\srv\proj", so the network row holds only if the
        // search does not pass such an argument through this method.
        if (!p.empty() && (p[0] == '\\' || p[0] == '/')) return Z8("C:" + p);
        return Z8(p.size() > 1 && p[1] == ':' ? p : "C:\\work\\" + p);
    }
    zel_int ShowFolderSelector(tZELString& path) override
    {
        // Must come before the assignment below, because path is a reference and would by then
        // hold the choice instead of the start.
        SelectorStarts.push_back(U8(path));
        if (!SelectorChoice.empty()) path = Z8(SelectorChoice);
        return SelectorAnswer;
    }
};

// Rows are filled by position. Arguments aside, the three sets share one type, so swapping two of
// them in a row still compiles and silently tests something else.
struct tRow
{
    const char* Name;
    std::vector<std::string> Arguments;
    std::set<std::string> Folders, Files, Archives;
    // Any of "force" (only archives), "accept" (arguments for scripts),
    // "nosel", "about", "sel".
    std::string Switches;
    // Expected: the project, whether it counts as found, where the selector
    // started ("" when it was not shown).
    std::string Project;
    // False does not mean an empty project: with nothing to find, the expected project is still
    // "C:\game\".
    bool Found;
    std::string SelectorStart;
};

// 303 characters with the drive prefix. It has to stay above kRows, which copies it while being
// initialised; objects of one source file are initialised in the order they are defined.
const std::string kLong = "D:\\" + std::string(300, 'x');

// clang-format off
const tRow kRows[] = {
    {"content-data beats data.xp3 and data",
     {}, {"C:\\game\\content-data", "C:\\game\\data"}, {"C:\\game\\data.xp3"}, {}, "",
     "C:\\game\\content-data\\", true, ""},
    {"data.xp3 beats data.exe and data",
     {}, {"C:\\game\\data"}, {"C:\\game\\data.xp3", "C:\\game\\data.exe"}, {}, "",
     "C:\\game\\data.xp3>", true, ""},
    {"data.exe",
     {}, {"C:\\game\\data"}, {"C:\\game\\data.exe"}, {}, "",
     "C:\\game\\data.exe>", true, ""},
    {"the program's own archive beats data",
     {}, {"C:\\game\\data"}, {}, {"C:\\game\\moxwin32.exe"}, "",
     "C:\\game\\moxwin32.exe>", true, ""},
    {"data",
     {}, {"C:\\game\\data"}, {}, {}, "",
     "C:\\game\\data\\", true, ""},
    {"nothing: the selector opens on the program's folder",
     {}, {}, {}, {}, "",
     "C:\\game\\", false, "C:\\game\\"},
    {"a folder argument wins over everything beside the program",
     {"D:\\proj"}, {"D:\\proj", "C:\\game\\content-data"}, {"C:\\game\\data.xp3"}, {}, "",
     "D:\\proj\\", true, ""},
    {"the last of two folder arguments wins",
     {"D:\\one", "-forcelog", "D:\\two"}, {"D:\\one", "D:\\two"}, {}, {}, "",
     "D:\\two\\", true, ""},
    {"an archive argument names the archive's root",
     {"D:\\game.xp3"}, {}, {"D:\\game.xp3"}, {}, "",
     "D:\\game.xp3>", true, ""},
    {"a folder that already ends in its delimiter keeps one",
     {"D:\\proj\\"}, {"D:\\proj\\"}, {}, {}, "",
     "D:\\proj\\", true, ""},
    {"an argument after -- is for scripts",
     {"--", "D:\\proj"}, {"D:\\proj", "C:\\game\\data"}, {}, {}, "",
     "C:\\game\\data\\", true, ""},
    {"a root-relative argument names a folder on the current drive",
     {"\\proj"}, {"C:\\proj"}, {}, {}, "",
     "C:\\proj\\", true, ""},
    {"a root-relative archive argument too",
     {"/games/a.xp3"}, {}, {}, {}, "",
     "C:/games/a.xp3>", true, ""},
    {"a network argument is taken as written",
     {"\\\\srv\\proj"}, {"\\\\srv\\proj"}, {}, {}, "",
     "\\\\srv\\proj\\", true, ""},
    {"a path longer than 259 characters is taken whole",
     {kLong}, {kLong}, {}, {}, "",
     kLong + "\\", true, ""},
    {"-nosel: no argument, no default, no selector",
     {"D:\\proj"}, {"D:\\proj", "C:\\game\\data"}, {}, {}, "nosel",
     "C:\\game\\", false, ""},
    {"-about decides as -nosel does",
     {}, {"C:\\game\\data"}, {}, {}, "about",
     "C:\\game\\", false, ""},
    {"-sel opens the selector on the argument's full path",
     {"proj"}, {"proj"}, {}, {}, "sel",
     "C:\\work\\proj\\", false, "C:\\work\\proj\\"},
    {"-sel alone opens the selector on the program's folder",
     {}, {"C:\\game\\data"}, {}, {}, "sel",
     "C:\\game\\", false, "C:\\game\\"},
    {"only archives: folders, arguments and -sel are ignored",
     {"D:\\proj"}, {"D:\\proj", "C:\\game\\content-data", "C:\\game\\data"},
     {"C:\\game\\data.exe"}, {}, "force sel",
     "C:\\game\\data.exe>", true, ""},
    {"only archives: the program's own",
     {}, {"C:\\game\\data"}, {}, {"C:\\game\\moxwin32.exe"}, "force",
     "C:\\game\\moxwin32.exe>", true, ""},
    {"arguments for scripts: no argument names the project",
     {"D:\\proj"}, {"D:\\proj", "C:\\game\\data"}, {}, {}, "accept",
     "C:\\game\\data\\", true, ""},
};
// clang-format on

tMOXProjectSearchInput InputOf(const tRow& row)
{
    tMOXProjectSearchInput input;
    for (const std::string& arg : row.Arguments)
        input.Arguments.push_back(Z8(arg));
    // Every default location in the rows, such as C:\game\data.xp3, depends on this folder, and
    // the rows on the program's own archive depend on the file name too.
    input.ExePath = u"C:\\game\\moxwin32.exe";
    const auto has = [&row](const char* word) {
        // The spaces around both strings make this a match on whole words. " nosel " contains "sel
        // " but not " sel ", so "nosel" does not switch on Sel, while "force sel" sets both of its
        // switches.
        return (" " + row.Switches + " ").find(std::string(" ") + word + " ") != std::string::npos;
    };
    input.ForceDataXP3 = has("force");
    input.AcceptFileNameArgument = has("accept");
    input.NoSel = has("nosel");
    input.About = has("about");
    input.Sel = has("sel");
    return input;
}

// Uses EXPECT checks throughout, so a failing row is reported under its name and the remaining
// rows still run.
TEST(tProjectSearch, Table)
{
    for (const tRow& row : kRows) {
        SCOPED_TRACE(row.Name);
        // A new host per row keeps selector starts recorded for one row out of the next.
        tFakeHost host;
        host.Folders = row.Folders;
        host.Files = row.Files;
        host.Archives = row.Archives;
        const tMOXProjectSearchResult result = MOXSearchProject(InputOf(row), host);
        EXPECT_EQ(U8(result.Project), row.Project);
        EXPECT_EQ(result.Found, row.Found);
        // The emptiness test guards front(), which is undefined on an empty vector, and maps "not
        // shown" to the "" used in the rows.
        EXPECT_EQ(host.SelectorStarts.empty() ? "" : host.SelectorStarts.front(),
                  row.SelectorStart);
        // The check above looks at the first start alone; this one catches a selector that is
        // shown a second time.
        EXPECT_LE(host.SelectorStarts.size(), 1u);
    }
}

// The selector's answers: 1 chose a project, 2 cancelled (the run ends
// silently), anything else goes on without a project from what it left.
TEST(tProjectSearch, SelectorAnswers)
{
    // Only the switch matters here: InputOf reads Arguments and Switches, and the expected values
    // come from kAnswers instead. "sel" brings up the selector without any argument or file being
    // set.
    tRow row{"", {}, {}, {}, {}, "sel", "", false, ""};
    struct tAnswer
    {
        zel_int Answer;
        std::string Choice;
        std::string Project;
        bool Found;
    };
    // The host's sets stay empty, yet "D:\chosen.xp3" must come back with the archive delimiter
    // ">". In the last row the empty choice leaves the path alone, so the program's folder that
    // the selector was given comes back.
    const tAnswer kAnswers[] = {
            {1, "D:\\chosen\\", "D:\\chosen\\", true},
            {1, "D:\\chosen.xp3", "D:\\chosen.xp3>", true},
            {0, "D:\\left\\", "D:\\left\\", false},
            {3, "", "C:\\game\\", false},
    };
    for (const tAnswer& a : kAnswers) {
        SCOPED_TRACE(a.Answer);
        tFakeHost host;
        host.SelectorAnswer = a.Answer;
        host.SelectorChoice = a.Choice;
        const tMOXProjectSearchResult result = MOXSearchProject(InputOf(row), host);
        EXPECT_EQ(U8(result.Project), a.Project);
        EXPECT_EQ(result.Found, a.Found);
    }

    tFakeHost cancelling;
    // Answer 2 is kept out of the table because it ends in an exception rather than a result.
    cancelling.SelectorAnswer = 2;
    try {
        (void)MOXSearchProject(InputOf(row), cancelling);
        // Reached when the search returns normally; without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "no abort";
    } catch (const eMOXAppAbort& e) {
        EXPECT_EQ(U8(e.GetMessage()), "Canceled");
    }
}

// Only archives allowed and none there: the run ends silently.
TEST(tProjectSearch, NoArchiveAborts)
{
    // Both the argument and C:\game\data exist on this host and would win without "force", so the
    // abort shows that neither is used as a way out.
    tRow row{"", {"D:\\proj"}, {}, {}, {}, "force", "", false, ""};
    tFakeHost host;
    host.Folders = {"D:\\proj", "C:\\game\\data"};
    try {
        (void)MOXSearchProject(InputOf(row), host);
        ADD_FAILURE() << "no abort";
    } catch (const eMOXAppAbort& e) {
        EXPECT_EQ(U8(e.GetMessage()), "Aborted");
    }
    // The abort must come without the selector having been offered first.
    EXPECT_TRUE(host.SelectorStarts.empty());
}

// A selector that cannot be shown raises to the entry, which shows it.
TEST(tProjectSearch, SelectorErrorsReachTheCaller)
{
    // Answers no to every lookup, so the search runs out of candidates and has to call the
    // selector, which throws.
    class tMissingModule final : public iMOXProjectSearchHost
    {
    public:
        bool FolderExists(const tZELString&) override { return false; }
        bool FileExists(const tZELString&) override { return false; }
        bool IsXP3Archive(const tZELString&) override { return false; }
        tZELString ExpandFullPath(const tZELString& path) override { return path; }
        zel_int ShowFolderSelector(tZELString&) override { throw eMOXAppException(u"no module"); }
    } host;
    // No switch is set: the selector is reached as the last resort, not through "-sel".
    tRow row{"", {}, {}, {}, {}, "", "", false, ""};
    EXPECT_THROW((void)MOXSearchProject(InputOf(row), host), eMOXAppException);
}

} // namespace
