// The log: the in-memory queue and its trim rule, time stamps, important
// lines, the last lines; the log file byte by byte against goldens (a new
// file, an existing one, a truncating start), the options that start it, a
// folder without a local name, the end of the log, and lines from several
// threads at once.

#include "core/base/MOXLog.h"
#include "core/base/MOXStorageNameHooks.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <thread>

using namespace MOX;
using namespace MOXTest;
using ZEL::tZELString;

namespace {

// A clock that stands still until moved; its stamp is the second of the day
// (UTC), its long date a fixed text.
class tTestClock final : public iMOXLogClock
{
public:
    // 12 * 3600 + 34 * 60 + 56 = 45296. It is public so that a test can move the time between two
    // lines.
    std::time_t Now = 45296; // 12:34:56

    std::time_t GetCurrentTime() override { return Now; }
    tZELString FormatTimeStamp(std::time_t t) override
    {
        char text[16];
        // The remainder drops whole days. For 45296 the parts are 45296 / 3600 = 12, 754 % 60 = 34
        // and 45296 % 60 = 56.
        const long s = static_cast<long>(t % 86400);
        std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
        return tZELString(text);
    }
    tZELString FormatLongDateTime(std::time_t) override
    {
        // The argument is ignored, so the date in a golden does not depend on the zone or language
        // of the machine.
        return u"Thursday, January 01, 1970 12:34:56";
    }
};

// A log with the test clock and the options it is given.
struct tLogFixture
{
    // The log alone: names as they stand, whether or not the program links
    // the storages (which install their own).
    const tMOXOverrideScope<tMOXStorageNameHooks> AsItStands{tMOXStorageNameHooks{}};
    // The clock stands before the log because members are built in this order and destroyed in
    // reverse: the log refers to the clock, which therefore has to exist first and go last.
    tTestClock Clock;
    tMOXLog Log{Clock};
    // Empty means that every option is absent. A test fills it before SetLogLocation, whose
    // outcome depends on these values.
    std::map<std::u16string, std::u16string> Options;

    tLogFixture()
    {
        // The lambda holds this, so a fixture must stay where it was built and not be copied or
        // moved. For an absent name it returns false and leaves value alone.
        Log.SetOptionReader([this](const zel_char* name, tZELString& value) {
            auto it = Options.find(name);
            if (it == Options.end()) return false;
            value = Z(it->second);
            return true;
        });
    }
};

std::string Lines(const tZELString& s)
{
    return U8(s);
}

// The bytes of a golden: UTF-8 text whose line ends stand for CR LF, "{BOM}"
// at its start for FF FE, and "{PATH}" for the log file's path.
std::string GoldenBytes(std::string_view name, const tZELString& path)
{
    std::string text(MoxTestData(name));
    std::string bytes;
    // The mark is written as two raw bytes, apart from the text that is turned into 16-bit units
    // below; the five characters of the placeholder then have to go.
    if (text.starts_with("{BOM}")) {
        bytes = "\xFF\xFE";
        text.erase(0, 5);
    }
    std::u16string units;
    for (const char16_t c : ZELTest::Decode(text)) {
        // The CR is added here, so a golden must hold bare LF line ends; a CR of its own would
        // appear twice.
        if (c == u'\n') units += u'\r';
        units += c;
    }
    const std::u16string placeholder = u"{PATH}";
    // The search starts at the front again after each replacement, so the path must not contain
    // the placeholder itself, or the loop would not end.
    for (size_t at; (at = units.find(placeholder)) != std::u16string::npos;)
        units.replace(at, placeholder.size(), Units(path));
    for (const char16_t c : units) {
        // The low byte goes first: 重, U+91CD, becomes CD 91.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The file's bytes as readable text for failure messages.
std::string Readable(const std::string& bytes)
{
    std::u16string units;
    // Bytes are joined in pairs with the low one first, and a single byte left at the end is
    // dropped. Without the unsigned casts a byte such as CD could turn negative and fill the high
    // half with ones. The mark FF FE comes out as U+FEFF.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
    return ZELTest::ToUTF8(units);
}

// The comparison is on raw bytes, the message on decoded text, since UTF-16 bytes are full of
// zeros. When it fails, both arguments are evaluated a second time, so they should have no side
// effects.
#define EXPECT_FILE_BYTES(actual, expected)                                                        \
    EXPECT_TRUE((actual) == (expected)) << "actual:\n"                                             \
                                        << Readable(actual) << "\nexpected:\n"                     \
                                        << Readable(expected)

// ----- the queue

TEST(MOXLog, TrimsTheOldestHundredAtTheLimit)
{
    tLogFixture f;
    // This stops one line short of the limit, so the checks below show that nothing has been
    // dropped at 2147.
    for (int i = 1; i <= 2147; ++i)
        f.Log.Add(tZELString(zel_int(i)), false);
    EXPECT_EQ(f.Log.GetItemCount(), 2147u);
    EXPECT_TRUE(Lines(f.Log.GetLastLog(2147)).starts_with("12:34:56 1\r\n"));

    f.Log.Add(u"2148", false);
    EXPECT_EQ(f.Log.GetItemCount(), 2048u);
    EXPECT_TRUE(Lines(f.Log.GetLastLog(5000)).starts_with("12:34:56 101\r\n"));
    EXPECT_EQ(Lines(f.Log.GetLastLog(1)), "12:34:56 2148\r\n");
}

TEST(MOXLog, LastLines)
{
    tLogFixture f;
    EXPECT_EQ(Lines(f.Log.GetLastLog(3)), "");
    f.Log.Add(u"one", false);
    f.Clock.Now += 1;
    // An empty text still makes a line: the stamp, the space after it and the line end.
    f.Log.Add(u"", false);
    f.Log.Add(u"three", true);
    EXPECT_EQ(Lines(f.Log.GetLastLog(0)), "");
    // The important line "three" has no exclamation mark here; that mark belongs to the important
    // text alone.
    EXPECT_EQ(Lines(f.Log.GetLastLog(2)), "12:34:57 \r\n12:34:57 three\r\n");
    EXPECT_EQ(Lines(f.Log.GetLastLog(10)), "12:34:56 one\r\n12:34:57 \r\n12:34:57 three\r\n");
}

TEST(MOXLog, ImportantLinesAndTheOnLogFunction)
{
    tLogFixture f;
    std::vector<std::string> seen;
    // The function gets each line with its stamp, but without the line end and without the mark of
    // an important line.
    f.Log.SetOnLog([&seen](const tZELString& line) { seen.push_back(U8(line)); });
    f.Log.Add(u"plain", false);
    f.Log.Add(u"(info) 重要", true);
    // The last second of the day, 23 * 3600 + 59 * 60 + 59, gives the new stamp 23:59:59.
    f.Clock.Now = 86399;
    f.Log.Add(u"", true);
    EXPECT_EQ(Lines(f.Log.GetImportantLog()), "12:34:56 ! (info) 重要\r\n23:59:59 ! \r\n");
    EXPECT_EQ(seen,
              (std::vector<std::string>{"12:34:56 plain", "12:34:56 (info) 重要", "23:59:59 "}));
    // A null function takes the old one away; the line after it is still logged, but seen stays at
    // three.
    f.Log.SetOnLog(nullptr);
    f.Log.Add(u"unseen", false);
    EXPECT_EQ(seen.size(), 3u);
}

TEST(MOXLog, StampFormattedOncePerSecond)
{
    struct tCountingClock final : iMOXLogClock
    {
        // Starting at 0 also covers the very first stamp: a log that took time 0 as already
        // formatted would print no stamp for a and b.
        std::time_t Now = 0;
        int Formats = 0;
        std::time_t GetCurrentTime() override { return Now; }
        tZELString FormatTimeStamp(std::time_t t) override
        {
            ++Formats;
            return tZELString(zel_int(t));
        }
        tZELString FormatLongDateTime(std::time_t) override { return {}; }
    } clock;
    tMOXLog log(clock);
    log.Add(u"a", false);
    log.Add(u"b", false);
    clock.Now = 1;
    log.Add(u"c", false);
    // Three lines fall into two different seconds, so the stamp of the first is used again for the
    // second.
    EXPECT_EQ(clock.Formats, 2);
    EXPECT_EQ(U8(log.GetLastLog(3)), "0 a\r\n0 b\r\n1 c\r\n");
}

TEST(MOXLog, SystemClockStamp)
{
    // Whatever the zone: two digits, colon, two, colon, two.
    const std::string stamp = U8(MOXGetSystemLogClock().FormatTimeStamp(std::time(nullptr)));
    // ASSERT ends the test here if the stamp is shorter, before the fixed positions 2 and 5 are
    // read.
    ASSERT_EQ(stamp.size(), 8u);
    EXPECT_EQ(stamp[2], ':');
    EXPECT_EQ(stamp[5], ':');
    EXPECT_FALSE(MOXGetSystemLogClock().FormatLongDateTime(std::time(nullptr)).IsEmpty());
}

TEST(MOXLog, NothingAfterTheEnd)
{
    tLogFixture f;
    f.Log.Add(u"before", true);
    // The end empties both the queue and the important text. From then on Add keeps nothing and
    // StartLogToFile leaves the copy off, which the checks below test in turn.
    f.Log.Shutdown();
    f.Log.Add(u"after", true);
    EXPECT_EQ(f.Log.GetItemCount(), 0u);
    EXPECT_EQ(Lines(f.Log.GetLastLog(10)), "");
    EXPECT_EQ(Lines(f.Log.GetImportantLog()), "");
    f.Log.StartLogToFile(false);
    EXPECT_FALSE(f.Log.GetLoggingToFile());
}

// ----- the file

TEST(MOXLogFile, NewFileGolden)
{
    tTempFolder folder;
    tLogFixture f;
    // These two lines are logged before there is a location, so when the copy starts only the
    // log's memory can supply them.
    f.Log.Add(u"(info) first", true);
    f.Log.Add(u"second", false);
    // The option has to be in place before the next call, because SetLogLocation is what starts
    // the copy.
    f.Options[u"-forcelog"] = u"yes";
    f.Log.SetLogLocation(folder.Native());
    EXPECT_TRUE(f.Log.GetLoggingToFile());
    f.Log.Add(u"third", false);
    f.Log.Add(u"", false);
    const tZELString path = folder.Native() + u"\\plvn.console.log";
    // The file is read while the log is still alive, so each line has to be readable as soon as
    // Add returns.
    EXPECT_FILE_BYTES(ReadFile(folder.Path() / "plvn.console.log"),
                      GoldenBytes("log_new_file.golden", path));
}

TEST(MOXLogFile, ExistingFileGetsNoSecondMark)
{
    tTempFolder folder;
    // The length is given because the text holds zero bytes and would otherwise end after the o.
    // Two bytes of mark and five units of two bytes (o, l, d, CR, LF) make 12.
    WriteFile(folder.Path() / "plvn.console.log", std::string("\xFF\xFEo\0l\0d\0\r\0\n\0", 12));
    tLogFixture f;
    f.Log.Add(u"line", false);
    f.Options[u"-forcelog"] = u"yes";
    f.Log.SetLogLocation(folder.Native());
    const tZELString path = folder.Native() + u"\\plvn.console.log";
    EXPECT_FILE_BYTES(ReadFile(folder.Path() / "plvn.console.log"),
                      GoldenBytes("log_existing_file.golden", path));
}

TEST(MOXLogFile, FirstErrorTruncatesWithLogErrorClear)
{
    tTempFolder folder;
    WriteFile(folder.Path() / "plvn.console.log", "old content");
    tLogFixture f;
    f.Options[u"-logerror"] = u"clear";
    f.Log.SetLogLocation(folder.Native());
    // The option -logerror only prepares the log: until an error comes, the old file is not
    // replaced.
    EXPECT_FALSE(f.Log.GetLoggingToFile());
    EXPECT_TRUE(f.Log.GetLogToFileOnError());
    EXPECT_TRUE(f.Log.GetClearLogFileOnError());
    f.Log.Add(u"(info) important", true);
    f.Log.Add(u"before the error", false);
    // The error starts the copy and, because of "clear", drops the old content; the two lines
    // logged before it have to come from memory.
    f.Log.OnError();
    EXPECT_TRUE(f.Log.GetLoggingToFile());
    f.Log.Add(u"after the error", false);
    f.Log.OnError(); // writes nothing more
    const tZELString path = folder.Native() + u"\\plvn.console.log";
    EXPECT_FILE_BYTES(ReadFile(folder.Path() / "plvn.console.log"),
                      GoldenBytes("log_after_error.golden", path));
}

TEST(MOXLogFile, ErrorAsksForTheConsole)
{
    tTempFolder folder;
    tLogFixture f;
    int shown = 0;
    f.Log.SetErrorDisplay([&shown] { ++shown; });
    f.Log.SetLogLocation(folder.Native());
    f.Log.OnError();
    f.Log.OnError();
    // The console is asked for at each error, although the file is started only by the first.
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(f.Log.GetLoggingToFile());
    EXPECT_TRUE(FileExists(folder.Path() / "plvn.console.log"));

    // With logging to the file on error off, an error only asks for the console.
    tTempFolder other;
    tLogFixture g;
    // The second log has no display function, so OnError also has to work without one.
    g.Options[u"-logerror"] = u"no";
    g.Log.SetLogLocation(other.Native());
    g.Log.OnError();
    EXPECT_FALSE(g.Log.GetLoggingToFile());
    EXPECT_FALSE(FileExists(other.Path() / "plvn.console.log"));
}

TEST(MOXLogFile, FolderMadeBeforeOpening)
{
    // Making the data folder logs a line of its own while the file opens, and
    // while copying runs that line opens the file first.
    tTempFolder folder;
    tLogFixture f;
    // The copy is first started in the outer folder, so that it is already running when the
    // location changes below.
    f.Log.SetLogLocation(folder.Native());
    f.Log.StartLogToFile(false);
    f.Log.SetFolderPreparer([&f, &folder] {
        // create_directory returns true only if it made the folder, so the line is logged once
        // even if the preparer runs again.
        if (std::filesystem::create_directory(folder.Path() / "save"))
            f.Log.Add(u"(info) made the folder", true);
    });
    // The preparer calls Add on this same log from within this call, so the log must not hold a
    // lock here that the same thread cannot take twice.
    f.Log.SetLogLocation(folder.Native("save"));
    EXPECT_TRUE(f.Log.GetLoggingToFile());
    f.Log.Add(u"line", false);
    const std::string text = Readable(ReadFile(folder.Path() / "save" / "plvn.console.log"));
    // The first and the last place of the header are the same, so it was not written a second time
    // by the line that came in between.
    EXPECT_EQ(text.find("Logging to "), text.rfind("Logging to ")) << text;
    EXPECT_LT(text.find("12:34:56 (info) made the folder"), text.find("12:34:56 line")) << text;
}

TEST(MOXLogFile, OptionMatrix)
{
    // -forcelog and -logerror as they start the copy and set the error rules.
    struct tRow
    {
        const char16_t* ForceLog; // null: absent
        const char16_t* LogError; // null: absent
        bool Logging, OnError, Clear;
    };
    // With both options absent there is no copy, but an error would start one. The values are
    // compared with case, so "Yes" does nothing, and the options stay apart: -forcelog=clear does
    // not set the clear rule for errors.
    const tRow rows[] = {
            {nullptr, nullptr, false, true, false}, {u"yes", nullptr, true, true, false},
            {u"clear", nullptr, true, true, false}, {u"no", nullptr, false, true, false},
            {u"Yes", nullptr, false, true, false},  {nullptr, u"no", false, false, false},
            {nullptr, u"clear", false, true, true}, {nullptr, u"yes", false, true, false},
            {u"yes", u"no", true, false, false},    {u"clear", u"clear", true, true, true},
    };
    for (const tRow& row : rows) {
        SCOPED_TRACE(U8(row.ForceLog ? row.ForceLog : u"-") + " " +
                     U8(row.LogError ? row.LogError : u"-"));
        tTempFolder folder;
        tLogFixture f;
        // A null leaves the name out of the map, so the reader reports it as absent, which is not
        // the same as an empty value.
        if (row.ForceLog) f.Options[u"-forcelog"] = row.ForceLog;
        if (row.LogError) f.Options[u"-logerror"] = row.LogError;
        f.Log.SetLogLocation(folder.Native());
        EXPECT_EQ(f.Log.GetLoggingToFile(), row.Logging);
        EXPECT_EQ(f.Log.GetLogToFileOnError(), row.OnError);
        EXPECT_EQ(f.Log.GetClearLogFileOnError(), row.Clear);
        // The file exists just where copying runs; being ready for an error does not create it.
        EXPECT_EQ(FileExists(folder.Path() / "plvn.console.log"), row.Logging);
    }
}

TEST(MOXLogFile, ForceLogRestartsAtEveryLocation)
{
    tTempFolder one, two;
    tLogFixture f;
    f.Options[u"-forcelog"] = u"yes";
    f.Log.Add(u"(info) start", true);
    f.Log.SetLogLocation(one.Native());
    f.Log.Add(u"in one", false);
    // The new location ends the first file and starts another. The plain line "in one" is then
    // found in both, the second time out of the last lines kept in memory.
    f.Log.SetLogLocation(two.Native());
    f.Log.Add(u"in two", false);
    const std::string first = Readable(ReadFile(one.Path() / "plvn.console.log"));
    const std::string second = Readable(ReadFile(two.Path() / "plvn.console.log"));
    EXPECT_NE(first.find("in one"), std::string::npos);
    EXPECT_EQ(first.find("in two"), std::string::npos);
    // The second file starts over: header, important text, rule, last lines.
    EXPECT_NE(second.find("Logging to "), std::string::npos);
    EXPECT_NE(second.find("12:34:56 ! (info) start"), std::string::npos);
    EXPECT_NE(second.find("12:34:56 in one"), std::string::npos);
    EXPECT_NE(second.find("12:34:56 in two"), std::string::npos);
}

TEST(MOXLogFile, StartingTwiceDoesNothing)
{
    tTempFolder folder;
    tLogFixture f;
    // Without options this only stores the place; the copy starts with the explicit call below.
    f.Log.SetLogLocation(folder.Native());
    f.Log.Add(u"line", false);
    f.Log.StartLogToFile(false);
    const std::string once = ReadFile(folder.Path() / "plvn.console.log");
    // Even with the other argument, a second start must neither shorten the file nor add to it.
    f.Log.StartLogToFile(true);
    EXPECT_EQ(ReadFile(folder.Path() / "plvn.console.log"), once);
}

TEST(MOXLogFile, LocationWithoutLocalNameWritesNothing)
{
    tTempFolder folder;
    tLogFixture f;
    f.Options[u"-forcelog"] = u"yes";
    {
        // The hooks apply only inside this block. Names get an archive prefix and the second hook
        // answers with an empty text, which stands for a storage that has no local name.
        const tMOXOverrideScope archived(
                tMOXStorageNameHooks{[](const tZELString& name) { return u"archive://" + name; },
                                     [](const tZELString&) { return tZELString(); }});
        f.Log.SetLogLocation(folder.Native());
    }
    EXPECT_TRUE(f.Log.GetLogLocation().IsEmpty());
    // The log counts as copying although it has no file to write to; the line still reaches the
    // queue, and the folder stays empty.
    EXPECT_TRUE(f.Log.GetLoggingToFile());
    f.Log.Add(u"line", false);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    EXPECT_EQ(f.Log.GetItemCount(), 1u);
}

TEST(MOXLogFile, UnwritableFolderOnlyStopsTheCopy)
{
    tTempFolder folder;
    tLogFixture f;
    f.Options[u"-forcelog"] = u"yes";
    // Nothing creates this folder, so the file cannot be opened; the line must still arrive in the
    // queue.
    f.Log.SetLogLocation(folder.Native("missing"));
    f.Log.Add(u"line", false);
    EXPECT_EQ(Lines(f.Log.GetLastLog(1)), "12:34:56 line\r\n");
    EXPECT_FALSE(FileExists(folder.Path() / "missing" / "plvn.console.log"));
    // A new location tries again.
    f.Log.SetLogLocation(folder.Native());
    EXPECT_TRUE(FileExists(folder.Path() / "plvn.console.log"));
}

TEST(MOXLogFile, LinesFromManyThreads)
{
    tTempFolder folder;
    tLogFixture f;
    f.Options[u"-forcelog"] = u"yes";
    f.Log.SetLogLocation(folder.Native());
    // It is atomic because the threads may call the function at the same time, and a plain int
    // could lose counts.
    std::atomic<int> seen{0};
    f.Log.SetOnLog([&seen](const tZELString&) { ++seen; });
    constexpr int kThreads = 8, kLines = 500;
    std::vector<std::thread> threads;
    // Each thread gets its own copy of t, as the loop goes on changing it, while f is shared by
    // reference and must outlive the threads, which the joins below ensure.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&f, t] {
            // Every seventh line is important, 72 of the 500 in each thread, so both kinds of line
            // are mixed under load.
            for (int i = 0; i < kLines; ++i)
                f.Log.Add(u"thread " + tZELString(zel_int(t)), i % 7 == 0);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(seen.load(), kThreads * kLines);
    // 4000 lines: trimmed at 2148 to 2048, then growing again.
    EXPECT_EQ(f.Log.GetItemCount(), 2048u + (kThreads * kLines - 2148) % 100u);
    const std::string text = Readable(ReadFile(folder.Path() / "plvn.console.log"));
    size_t lines = 0;
    // Copying began before the first of these lines, so each stands in the file once, and a lost
    // or torn line would lower the count.
    for (size_t at = 0; (at = text.find("12:34:56 thread ", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, static_cast<size_t>(kThreads * kLines));
}

} // namespace
