// Installing processor versions: the matrix of flags words against the
// golden list of versions each slot gets, the slots themselves after an
// installation, the word-in-force seam and the switch that keeps every
// portable routine.

#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXCPU.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/common/MoxTestData.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace MOX;

namespace {

// Every line the library logs during the run.
std::vector<std::u16string> gLogLines;

void CaptureLog(const zel_char* line)
{
    // Storing a u16string copies the text, so it can be read after the caller's buffer is gone.
    gLogLines.emplace_back(line);
}

struct tCaptureLog : ::testing::Environment
{
    void SetUp() override { (void)MOXExchangeOverrides(tMOXPixelOverrides{{}, {}, CaptureLog}); }
    void TearDown() override { (void)MOXExchangeOverrides(tMOXPixelOverrides{}); }
};
// Registered during static initialisation, since environments must be known before the tests
// start; GoogleTest owns and deletes the object. The capture thus begins before the first test,
// which the count of log lines in the last test relies on.
const auto* const gCaptureLog = ::testing::AddGlobalTestEnvironment(new tCaptureLog);

struct tMatrixCase
{
    std::string Name;
    zel_uint32 Word = 0;
    std::map<std::string, std::string> Versions; // slot name -> version name
};

std::vector<tMatrixCase> MatrixCases()
{
    // A line of the word case, a name and a hexadecimal word opens a case; each line after it
    // gives a slot and its expected version. Blank lines and lines starting with # are skipped.
    std::vector<tMatrixCase> cases;
    std::istringstream in{std::string(MoxTestData("install_matrix.golden"))};
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string first, second, third;
        words >> first >> second >> third;
        if (first == "case") {
            cases.push_back({second, static_cast<zel_uint32>(std::stoul(third, nullptr, 16)), {}});
        } else {
            // Needs a case line before it, because back() on an empty vector is undefined.
            cases.back().Versions[first] = second;
        }
    }
    return cases;
}

int SlotByName(const std::string& name)
{
    for (const tMOXPixelSlotInfo& slot : MOXPixelSlotList)
        if (name == slot.Name) return slot.Position;
    ADD_FAILURE() << "no slot " << name;
    // Position 0 is in range, so a caller that goes on after the failure can still index a plan.
    return 0;
}

TEST(PixelInstall, EachWordGetsTheVersionsOfTheMatrix)
{
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "no processor versions here";
#endif
    const std::vector<tMatrixCase> cases = MatrixCases();
    // Without this floor an empty or cut list would let the loop pass with little or nothing
    // checked.
    ASSERT_GE(cases.size(), 9u);
    for (const tMatrixCase& c : cases) {
        const tMOXPixelPlan plan = MOXPlanPixelInstallation(c.Word);
        std::map<std::string, std::string> planned;
        // Only slots with a planned version enter the map, so comparing whole maps catches a
        // version too many as well as one missing or wrong.
        for (int i = 0; i < kMOXPixelSlotCount; ++i)
            if (plan[i]) planned[MOXPixelSlotList[i].Name] = plan[i]->Name;
        EXPECT_EQ(planned, c.Versions) << c.Name;
    }
}

TEST(PixelInstall, InstallingPutsEachPlannedRoutineInItsSlot)
{
    for (const tMatrixCase& c : MatrixCases()) {
        for (bool avx2 : {false, true}) {
            // Each pass starts from the portable routines; otherwise slots outside this plan could
            // keep what the last pass installed, and the snapshot would record it.
            MOXInitPixelRoutines();
            std::vector<tMOXAnyRoutine> portable;
            for (const tMOXPixelSlotInfo& slot : MOXPixelSlotList)
                portable.push_back(slot.Get());
            const tMOXPixelPlan plan = MOXPlanPixelInstallation(c.Word);
            MOXInstallPixelPlan(plan, avx2);
            for (int i = 0; i < kMOXPixelSlotCount; ++i) {
                const tMOXPixelSlotInfo& slot = MOXPixelSlotList[i];
                const char* version = MOXPixelSlotVersion(static_cast<tMOXPixelSlotId>(i));
                if (!plan[i]) {
                    EXPECT_EQ(slot.Get(), portable[i]) << c.Name << ": " << slot.Name;
                    continue;
                }
                // Versions with no AVX2 code are expected to use their baseline routine even with
                // avx2 set. The test compares pointers and calls none of the routines, so it needs
                // no processor with AVX2.
                const tMOXAnyRoutine expected =
                        avx2 && plan[i]->RoutineAVX2 ? plan[i]->RoutineAVX2 : plan[i]->Routine;
                EXPECT_EQ(slot.Get(), expected) << c.Name << ": " << slot.Name;
                EXPECT_STREQ(version, plan[i]->Name) << c.Name;
            }
        }
    }
    // Later tests in the same process find portable routines again.
    MOXInitPixelRoutines();
}

TEST(PixelInstall, SlotsSharingOneCodeHoldTheSameRoutine)
{
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "no processor versions here";
#endif
    const tMOXPixelPlan plan = MOXPlanPixelInstallation(0x00C20000);
    const tMOXPixelVersion* plain = plan[SlotByName("MOXAdditiveAlphaBlend")];
    const tMOXPixelVersion* onAdditive = plan[SlotByName("MOXAdditiveAlphaBlend_a")];
    // Stops before the dereferences below when either slot has no planned version.
    ASSERT_TRUE(plain && onAdditive);
    EXPECT_EQ(plain->Routine, onAdditive->Routine);
}

zel_uint32 gWordInForce = 0;
zel_uint32 WordInForce()
{
    return gWordInForce;
}

TEST(PixelInstall, TheWordInForceDecides)
{
    gWordInForce = 0x00C20000;
    // Optional, so that the override can end before the last MOXInitPixelRoutines and not at the
    // end of the test.
    std::optional<tMOXOverrideScope<tMOXPixelOverrides>> word(
            std::in_place, [](tMOXPixelOverrides& o) { o.CPUType = WordInForce; });
    MOXInitPixelRoutines();
    MOXInstallCPUPixelRoutines();
    const char* version = MOXPixelSlotVersion(tMOXPixelSlotId::MOXAlphaBlend);
#if defined(__i386__) || defined(__x86_64__)
    if (MOXPixelPortableOnly())
        EXPECT_STREQ(version, "portable");
    else
        EXPECT_STREQ(version, "MOXAlphaBlend_emmx");
#else
    EXPECT_STREQ(version, "portable");
#endif
    word.reset();
    MOXInitPixelRoutines();
}

TEST(PixelInstall, ThePortableSwitchKeepsEverySlotAndIsLoggedOnce)
{
    if (!MOXPixelPortableOnly()) GTEST_SKIP() << "MOX_PIXEL_PORTABLE is not set";
    gWordInForce = 0x01DB0026;
    const tMOXOverrideScope<tMOXPixelOverrides> word(
            [](tMOXPixelOverrides& o) { o.CPUType = WordInForce; });
    MOXInitPixelRoutines();
    MOXInstallCPUPixelRoutines();
    // The second call is there for the log: the count of lines below must still be 1.
    MOXInstallCPUPixelRoutines();
    for (int i = 0; i < kMOXPixelSlotCount; ++i) {
        const char* version = MOXPixelSlotVersion(static_cast<tMOXPixelSlotId>(i));
        if (version) {
            EXPECT_STREQ(version, "portable") << MOXPixelSlotList[i].Name;
        }
    }
    // ASSERT and not EXPECT, because the next line reads element 0.
    ASSERT_EQ(gLogLines.size(), 1u);
    EXPECT_NE(gLogLines[0].find(u"MOX_PIXEL_PORTABLE"), std::u16string::npos);
}

} // namespace
