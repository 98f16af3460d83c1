// The bindings to the system settled at start-up: the wide-character table
// (filled on the NT family only; local files through the narrow functions
// when it is empty) and the multimedia library bound on first use, with the
// "_inmm.dll" redirect taking the test's own module (built beside this
// program) for the clock.

#include "core/base/MOXFile.h"
#include "core/base/win32/MOXMultimedia.h"
#include "core/base/win32/MOXWideAPI.h"
#include "core/utils/TickCount.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace MOX;
using ZEL::tZELString;

// The fake module's clock starts here (FakeInmm.cpp).
constexpr zel_uint64 kFakeClockStart = 0x70000000;

// The macro list expands to one name and address pair for each function, so a function added to
// the list is checked without a change here. The slots have different pointer types, hence the
// cast to one common type.
std::vector<std::pair<const char*, void*>> Slots(const tMOXWideAPI& table)
{
    return {
#define MOX_SLOT(name, module) {#name, reinterpret_cast<void*>(table.name)},
            MOX_WIDE_API_FUNCTIONS(MOX_SLOT)
#undef MOX_SLOT
    };
}

TEST(WideAPI, FilledOnTheNTFamilyOnly)
{
    tMOXWideAPI table;
    // The platform is an argument, so the empty table can be tested on an NT system too.
    MOXFillWideAPITable(table, VER_PLATFORM_WIN32_WINDOWS);
    for (const auto& [name, address] : Slots(table))
        EXPECT_EQ(address, nullptr) << name;

    MOXFillWideAPITable(table, VER_PLATFORM_WIN32_NT);
    // Comparing with GetProcAddress shows that the slot holds the system's own export and not
    // merely some address.
    EXPECT_EQ(reinterpret_cast<void*>(table.CreateFileW),
              reinterpret_cast<void*>(
                      GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateFileW")));
    EXPECT_NE(table.FindNextFileW, nullptr);
    EXPECT_NE(table.RegOpenKeyExW, nullptr);

    // The program's own table, filled before the entry on this system.
    EXPECT_NE(MOXWideAPI.GetFileAttributesW, nullptr);
    EXPECT_NE(MOXWideAPI.CreateMutexW, nullptr);
}

TEST(WideAPI, LocalFilesThroughTheNarrowFunctionsWithoutIt)
{
    // The table is shared by the whole program. Without this copy, put back at the end, later
    // tests would go on with the narrow functions.
    const tMOXWideAPI saved = MOXWideAPI;
    MOXFillWideAPITable(MOXWideAPI, VER_PLATFORM_WIN32_WINDOWS);
    MOXTest::tTempFolder temp;
    // File names are appended to this form with its trailing backslash; the folder calls get the
    // path without it.
    const tZELString folder = temp.Native("narrow") + u"\\";
    EXPECT_TRUE(MOXCreateNativeFolder(temp.Native("narrow")));
    EXPECT_TRUE(MOXNativeFolderExists(temp.Native("narrow")));
    {
        // The inner block ends the file object before the file is looked up, listed and deleted.
        tMOXFile file;
        ASSERT_TRUE(file.Open(folder + u"a.txt", tMOXFile::fmWrite));
        EXPECT_EQ(file.Write("abc", 3), 3u);
    }
    EXPECT_TRUE(MOXNativeFileExists(folder + u"a.txt"));
    std::vector<std::string> names;
    MOXListNativeFiles(folder, [&](const tZELString& name) { names.push_back(MOXTest::U8(name)); });
    EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(MOXGetNativeTemporaryFolder().IsEmpty());
    // The file goes before its folder, since Windows' own call removes only empty folders.
    EXPECT_TRUE(MOXDeleteNativeFile(folder + u"a.txt"));
    EXPECT_TRUE(MOXRemoveNativeFolder(temp.Native("narrow")));
    EXPECT_FALSE(MOXNativeFolderExists(temp.Native("narrow")));
    MOXWideAPI = saved;
}

TEST(MultimediaRedirect, WantedOnlyForYes)
{
    struct tCase
    {
        std::map<std::u16string, std::u16string> Options;
        bool Wanted;
    };
    // "-_inmm" decides whenever it is present, and "-inmm" counts only without it: "no" with "yes"
    // gives false, "yes" with "no" gives true. The value must be exactly "yes", so another case or
    // a trailing blank means false.
    const tCase cases[] = {
            {{}, false},
            {{{u"-inmm", u"yes"}}, true},
            {{{u"-_inmm", u"yes"}}, true},
            {{{u"-_inmm", u"no"}, {u"-inmm", u"yes"}}, false},
            {{{u"-_inmm", u"yes"}, {u"-inmm", u"no"}}, true},
            {{{u"-inmm", u"Yes"}}, false},
            {{{u"-inmm", u"yes "}}, false},
    };
    for (const tCase& c : cases) {
        const bool wanted =
                MOXMultimediaRedirectWanted([&](const zel_char* name, tZELString& value) {
                    // Plays the option lookup: false means the option is absent and leaves value
                    // alone, which is different from an option that is present with another text.
                    const auto it = c.Options.find(name);
                    if (it == c.Options.end()) return false;
                    value = it->second.c_str();
                    return true;
                });
        EXPECT_EQ(wanted, c.Wanted) << c.Options.size();
    }
}

// What a hook of the test's own hears, in order.
std::vector<std::string> gHeard;
// Returning null takes nothing over, so this hook only listens and the calls still reach the
// system's library. Library is read for a load and Function for a function.
void* RecordingHook(tMOXBindNotification notification, const tMOXBindInfo& info)
{
    gHeard.push_back(notification == tMOXBindNotification::BeforeLoadLibrary
                             ? std::string("load ") + info.Library
                             : std::string("function ") + info.Function);
    return nullptr;
}

TEST(MultimediaBinding, NotificationsBeforeLoadAndBeforeEachFunction)
{
    // A binding is kept after its first use. Without the reset, functions bound by an earlier test
    // would send no notification and the list would come out short.
    MOXResetMultimediaBinding();
    gHeard.clear();
    const tMOXOverrideScope heard(tMOXMultimediaOverrides{RecordingHook});
    (void)MOXMM::timeGetTime();
    (void)MOXMM::timeGetTime();
    TIMECAPS caps{};
    EXPECT_EQ(MOXMM::timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    // Two calls of timeGetTime leave one entry, because the address is looked up once, and the
    // second function does not load the library again.
    EXPECT_EQ(gHeard, (std::vector<std::string>{"load winmm.dll", "function timeGetTime",
                                                "function timeGetDevCaps"}));
    MOXResetMultimediaBinding();
}

TEST(MultimediaBinding, TheClockFromInmmBesideTheProgram)
{
    // Drops any binding to the system's library, so that the next clock call has to go through the
    // redirect hook.
    MOXResetMultimediaBinding();
    TIMECAPS caps{};
    {
        const tMOXOverrideScope redirect(tMOXMultimediaOverrides{MOXMultimediaRedirectHook});
        // The real clock, its count started again on the new timer.
        (void)MOXExchangeOverrides(tMOXClockOverrides{});
        // This first clock call does the binding, so the module pointer is checked only after it.
        const zel_uint64 fake = MOXGetTickCount();
        EXPECT_NE(MOXInmmModule, nullptr);
        EXPECT_GE(fake, kFakeClockStart);
        // The fake clock runs on from its start value; the bound leaves it 600000 ms, ten minutes,
        // which a real tick count would only match by chance.
        EXPECT_LT(fake, kFakeClockStart + 600000);
        EXPECT_EQ(MOXMM::timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
        EXPECT_EQ(caps.wPeriodMax, 1000000u);
    }
    // Without the hook the system's library answers.
    MOXResetMultimediaBinding();
    (void)MOXExchangeOverrides(tMOXClockOverrides{});
    // The reset must forget the redirected module as well, not just the function addresses.
    EXPECT_EQ(MOXInmmModule, nullptr);
    const zel_uint64 real = MOXGetTickCount();
    const zel_uint64 system = GetTickCount();
    // The values are unsigned, so the smaller is taken from the larger; the other way round a
    // difference of -1 would wrap to a huge number. Ten seconds of difference are allowed.
    EXPECT_LT(real > system ? real - system : system - real, 10000u) << real << " " << system;
    EXPECT_EQ(MOXMM::timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_NE(caps.wPeriodMax, 1000000u);
}

} // namespace
