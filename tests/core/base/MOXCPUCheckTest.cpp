// The processor check on played processors: each processor of the mask gets
// a probe of its own, so the tests choose what every processor reports, and
// the users' overrides, the lines and the failures follow.

#include "core/base/MOXCPUCheck.h"
#include "core/base/MOXAppErrors.h"
#include "core/base/MOXOptions.h"
#include "pixel/MOXCPU.h"
#include "pixel/MOXPixelOverrides.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

using namespace MOX;
using MOXTest::tLogCapture;
using MOXTest::U8;

namespace {

// EDX of CPUID leaf 1.
constexpr zel_uint32 kFPU = 1u << 0, kTSC = 1u << 4, kCMOV = 1u << 15, kMMX = 1u << 23,
                     kSSE = 1u << 25, kSSE2 = 1u << 26;
// Tests play an older processor by clearing bits from this word, as in kModern & ~kSSE2.
constexpr zel_uint32 kModern = kFPU | kTSC | kCMOV | kMMX | kSSE | kSSE2;

// Answers the detection from a table of CPUID leaves instead of the real processor. The
// constructor fills leaves 0 and 1, and the vendor text must have exactly 12 characters besides
// its terminator.
class tPlayedProcessor : public iMOXCPUProbe
{
public:
    tPlayedProcessor(const char (&vendor)[13], zel_uint32 signature, zel_uint32 edx)
    {
        zel_uint32 w[3];
        std::memcpy(w, vendor, 12);
        // CPUID returns the vendor text in the order EBX, EDX, ECX, while the result is filled as
        // EAX, EBX, ECX, EDX, so the last two words change places. For GenuineIntel, w[0] is Genu,
        // w[1] is ineI and w[2] is ntel.
        Leaves[0] = {1, w[0], w[2], w[1]};
        Leaves[1] = {signature, 0x00010800, 0, edx};
    }
    void ReadFPUWords(zel_uint16& status, zel_uint16& control) override
    {
        status = 0;
        control = 0x037F;
    }
    bool CanSetIDFlag() override { return true; }
    zel_uint8 DivisionFlags() override { return 0x02; }
    tMOXCPUIDResult CPUID(zel_uint32 leaf, zel_uint32) override
    {
        const auto found = Leaves.find(leaf);
        // A leaf without an entry reads as four zeros instead of failing, and the subleaf is
        // ignored.
        return found == Leaves.end() ? tMOXCPUIDResult{0, 0, 0, 0} : found->second;
    }
    zel_uint64 ReadTimeStampCounter() override { return 1; }
    zel_uint64 ReadXCR0() override { return 7; }

    std::map<zel_uint32, tMOXCPUIDResult> Leaves;
    // The probe itself does not act on this flag; the platform's SSEProbe reads it and throws.
    bool SSEFaults = false;
};

class CPUCheck : public ::testing::Test
{
protected:
    std::map<int, tPlayedProcessor*> Processors;
    zel_uint32 Mask = 0;
    tPlayedProcessor* Running = nullptr;
    // Installing the platform also starts the check over.
    std::optional<tMOXOverrideScope<tMOXCPUCheckPlatform>> Platform;

    void SetUp() override
    {
        // The command line outlives a test, and TheSSEOverride ends with -cpusse at yes, so the
        // overrides are emptied before each test.
        for (const char16_t* name : {u"-cpusse", u"-cpusse2", u"-cpummx"})
            MOXSetCommandLine(name, u"");
        Platform.emplace(Played());
    }
    void TearDown() override { Platform.reset(); }
    // The processors of Processors, each running the detection on its own
    // probe.
    tMOXCPUCheckPlatform Played()
    {
        tMOXCPUCheckPlatform platform;
        // Mask is read when the check asks for it, not when the platform is built, so processors
        // added after SetUp still count.
        platform.AffinityMask = [this] { return Mask; };
        platform.RunOnProcessor = [this](int i, const std::function<void()>& body) {
            // Running has to be set before the body, because SSEProbe looks at it. The lookup
            // stands outside the try, so a number missing from Processors raises instead of
            // passing for a failed detection.
            Running = Processors.at(i);
            const tMOXOverrideScope played(tMOXPixelOverrides{Running});
            try {
                body();
            } catch (...) {
                // An exception out of the detection becomes a false result and does not reach the
                // caller from here.
                return false;
            }
            return true;
        };
        platform.SSEProbe = [this] {
            if (Running->SSEFaults) throw std::runtime_error("fault");
        };
        return platform;
    }
    void Add(int i, tPlayedProcessor& p)
    {
        // Only the pointer is kept, so the processor must live until the check has run. Adding 1
        // and 3 gives the mask 2 + 8 = 10.
        Processors[i] = &p;
        Mask |= 1u << i;
    }
    // Turns the outcome into text: an empty string means that the check passed. Exceptions of
    // other types go through to the test.
    std::string Failure()
    {
        try {
            MOXCheckCPU();
        } catch (const eMOXAppException& e) {
            return U8(e.GetMessage());
        }
        return {};
    }
};

TEST_F(CPUCheck, TheCommonWordOfTheAllowedProcessors)
{
    tPlayedProcessor one("GenuineIntel", 0x00000F29, kModern);
    // Lacks only SSE2, so the common word must lose SSE2 although the line of processor 1 still
    // says SSE2:yes. In the signature 0x00000F29, bits 8 to 11 hold F, which is family 15.
    tPlayedProcessor three("GenuineIntel", 0x00000F29, kModern & ~kSSE2);
    Add(1, one);
    Add(3, three);
    tLogCapture log;
    EXPECT_EQ(Failure(), "");
    const zel_uint32 word = MOXGetCPUType();
    EXPECT_EQ(word & 0xFF, 0x1Fu); // family 15 and Intel, from processor 1
    EXPECT_TRUE(word & kMOXCPUSSE);
    EXPECT_FALSE(word & kMOXCPUSSE2);
    EXPECT_TRUE(log.Has("(info) CPU #1 :   FPU:yes  MMX:yes  3DN:no  SSE:yes  CMOVcc:yes  E3DN:no"
                        "  EMMX:yes  SSE2:yes  TSC:yes  Intel(GenuineIntel)"
                        "  CPUID(1)/EAX=00000F29 CPUID(1)/EBX=00010800"));
    EXPECT_TRUE(log.HasPrefix("(info) CPU #3 : "));
    EXPECT_FALSE(log.HasPrefix("(info) CPU #0 : "));
    EXPECT_FALSE(log.HasPrefix("(info) CPU #2 : "));
    EXPECT_TRUE(log.Has("(info) finally detected CPU features :   FPU:yes  MMX:yes  3DN:no"
                        "  SSE:yes  CMOVcc:yes  E3DN:no  EMMX:yes  SSE2:no  TSC:yes"));
    MOXCheckMMXForDecoders();
    EXPECT_EQ(MOXDecoderMMX, kMOXCPUMMX);
}

TEST_F(CPUCheck, AnSSEFaultClearsSSEAndSSE2BeforeTheLine)
{
    tPlayedProcessor p("AuthenticAMD", 0x00000F48, kModern);
    // CPUID still reports both features here, so only the probe's exception can clear them. EMMX
    // stays yes in the expected line.
    p.SSEFaults = true;
    Add(0, p);
    tLogCapture log;
    EXPECT_EQ(Failure(), "");
    EXPECT_FALSE(MOXGetCPUType() & (kMOXCPUSSE | kMOXCPUSSE2));
    EXPECT_TRUE(log.HasPrefix("(info) CPU #0 :   FPU:yes  MMX:yes  3DN:no  SSE:no  CMOVcc:yes"
                              "  E3DN:no  EMMX:yes  SSE2:no  TSC:yes  AMD(AuthenticAMD)"));
}

TEST_F(CPUCheck, AnUnknownVendorAndItsLine)
{
    tPlayedProcessor p("SomeoneElse!", 0x00000695, kModern);
    Add(0, p);
    tLogCapture log;
    EXPECT_EQ(Failure(), "");
    // A vendor that is not recognised leaves the vendor bits at zero but does not fail the check.
    EXPECT_EQ(MOXGetCPUType() & kMOXCPUVendorMask, 0u);
    EXPECT_TRUE(log.HasPrefix("(info) CPU #0 :   FPU:yes  MMX:yes  3DN:no  SSE:yes  CMOVcc:yes"
                              "  E3DN:no  EMMX:yes  SSE2:yes  TSC:yes  Unknown(SomeoneElse!)"));
}

TEST_F(CPUCheck, AFamilyFourProcessorIsLoggedAndRefusedOnce)
{
    tPlayedProcessor p("GenuineIntel", 0x00000480, kFPU);
    Add(0, p);
    tLogCapture log;
    const std::string failure = Failure();
    // With 0 as its position, rfind returns 0 only if the message starts with this text. What
    // follows the processor's number is left open.
    EXPECT_EQ(failure.rfind("CPU check failure: CPU family 4 or lesser is not supported\r\n"
                            "(info) CPU #0 : ",
                            0),
              0u)
            << failure;
    EXPECT_TRUE(log.HasPrefix("(info) CPU #0 : "));
    // The check is not repeated.
    EXPECT_EQ(Failure(), "");
}

TEST_F(CPUCheck, ADetectionThatRaisesFailsTheCheck)
{
    tPlayedProcessor p("GenuineIntel", 0x00000F29, kModern);
    Add(0, p);
    // Replaces the fixture's platform for this test. Its mask names processor 0, and its runner
    // returns false without calling the body, so the message has no processor line after it.
    const tMOXOverrideScope failing(
            tMOXCPUCheckPlatform{[] { return zel_uint32(1); },
                                 [](int, const std::function<void()>&) { return false; },
                                 {}});
    EXPECT_EQ(Failure(), "CPU check failure");
}

struct tOverrideCase
{
    const char16_t* Value;
    zel_uint32 Edx;
    bool SSEAfter;
};

TEST_F(CPUCheck, TheSSEOverride)
{
    // "no" removes a reported feature and "force" adds one that is not reported, while "yes"
    // leaves the detected state as it is, which takes two rows to show.
    const tOverrideCase cases[] = {
            {u"no", kModern, false},
            {u"force", kModern & ~(kSSE | kSSE2), true},
            {u"yes", kModern & ~(kSSE | kSSE2), false},
            {u"yes", kModern, true},
    };
    for (const tOverrideCase& c : cases) {
        // Starts the check over for each row. Without it the check would run for the first row
        // only, and later rows would read that row's word.
        const tMOXOverrideScope again(Played());
        tPlayedProcessor p("GenuineIntel", 0x00000F29, c.Edx);
        // The processor of the previous row no longer exists, so its pointer has to go before the
        // next one is added.
        Processors.clear();
        Mask = 0;
        Add(0, p);
        MOXSetCommandLine(u"-cpusse", c.Value);
        EXPECT_EQ(Failure(), "");
        const zel_uint32 word = MOXGetCPUType();
        EXPECT_EQ((word & kMOXCPUSSE) != 0, c.SSEAfter) << U8(c.Value);
        // Only SSE moves.
        EXPECT_EQ(word & kMOXCPUSSE2, c.Edx & kSSE2 ? kMOXCPUSSE2 : 0u) << U8(c.Value);
    }
}

} // namespace
