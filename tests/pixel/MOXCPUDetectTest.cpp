// Processor detection on played processors (a probe that answers with given
// CPUID leaves and x87 words), the AVX2 check, the time-stamp counter, and
// one detection on the processor itself.

#include "pixel/MOXCPU.h"
#include "pixel/MOXPixelOverrides.h"
#include "tests/common/MOXOverrideScope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using namespace MOX;

namespace {

// Answers the detection's probe from plain fields and a table of CPUID leaves, so a test can
// describe a processor and see what is made of it. The CPUDetect fixture puts one such processor
// in force for the length of a test. A test fills in leaves, calls a detection function, and
// compares the returned word and the globals. The override holds a pointer to the processor, so a
// changed field counts from the next call on. One test leaves the played processor out and runs on
// the real one.
class tPlayedProcessor : public iMOXCPUProbe
{
public:
    zel_uint16 Status = 0;
    zel_uint16 Control = 0x037F; // as FNINIT leaves it
    bool HasCPUID = true;
    zel_uint8 Division = 0x02;
    zel_uint64 Counter = 0x123456789ABCDEFull;
    zel_uint64 XCR0 = 0x7;
    // Keyed by leaf and subleaf, the values of EAX and ECX that select a CPUID answer.
    std::map<std::pair<zel_uint32, zel_uint32>, tMOXCPUIDResult> Leaves;

    void ReadFPUWords(zel_uint16& status, zel_uint16& control) override
    {
        status = Status;
        control = Control;
    }
    bool CanSetIDFlag() override { return HasCPUID; }
    zel_uint8 DivisionFlags() override { return Division; }
    tMOXCPUIDResult CPUID(zel_uint32 leaf, zel_uint32 subleaf) override
    {
        // A leaf that was not described answers with zeros, which also ends a list of cache
        // descriptions after its last entry.
        const auto found = Leaves.find({leaf, subleaf});
        return found == Leaves.end() ? tMOXCPUIDResult{0, 0, 0, 0} : found->second;
    }
    zel_uint64 ReadTimeStampCounter() override { return Counter; }
    zel_uint64 ReadXCR0() override { return XCR0; }

    // Leaf 0 with the vendor string's three words in EBX, EDX, ECX.
    void Vendor(const char (&text)[13], zel_uint32 maxLeaf = 1)
    {
        // Twelve characters without the terminator. The result is laid out as EAX, EBX, ECX, EDX
        // while the text runs EBX, EDX, ECX, so the last two words change places.
        zel_uint32 w[3];
        std::memcpy(w, text, 12);
        Leaves[{0, 0}] = {maxLeaf, w[0], w[2], w[1]};
    }
    // The arguments put EDX first because most tests need only that; the order differs from the
    // result's own.
    void Leaf1(zel_uint32 signature, zel_uint32 edx, zel_uint32 ecx = 0,
               zel_uint32 ebx = 0x00010800)
    {
        Leaves[{1, 0}] = {signature, ebx, ecx, edx};
    }
    void Extended(zel_uint32 maxLeaf, zel_uint32 edx = 0)
    {
        // The second leaf is stored even when maxLeaf lies below it, so a test can tell whether
        // the limit is respected.
        Leaves[{0x80000000, 0}] = {maxLeaf, 0, 0, 0};
        Leaves[{0x80000001, 0}] = {0, 0, 0, edx};
    }
    void Brand(const char (&text)[49])
    {
        // 48 characters, 16 to a leaf in the order EAX, EBX, ECX, EDX: leaf 0x80000003 carries
        // characters 16 to 31.
        for (zel_uint32 i = 0; i < 3; ++i) {
            zel_uint32 w[4];
            std::memcpy(w, text + 16 * i, 16);
            Leaves[{0x80000002 + i, 0}] = {w[0], w[1], w[2], w[3]};
        }
    }
};

class CPUDetect : public ::testing::Test
{
protected:
    // Declared before Played, which points to it: members are destroyed in reverse order, so the
    // override ends while the processor still exists.
    tPlayedProcessor Cpu;
    const tMOXOverrideScope<tMOXPixelOverrides> Played{tMOXPixelOverrides{&Cpu}};
};

// Bits as CPUID reports them in EDX of leaf 1, not the kMOXCPU bits of the detected word.
constexpr zel_uint32 kEdxTSC = 1u << 4, kEdxCMOV = 1u << 15, kEdxMMX = 1u << 23, kEdxSSE = 1u << 25,
                     kEdxSSE2 = 1u << 26;

TEST_F(CPUDetect, WithoutAWorkingFPUTheWordIsZero)
{
    // Vendor and features are there to be found, so the zeros below can only come from the FPU
    // words.
    Cpu.Vendor("GenuineIntel");
    Cpu.Leaf1(0x0663, kEdxMMX);
    // Each pair spoils one thing: a status that is not zero, a control word with bit 0 clear, and
    // one with bit 12 set.
    for (auto [status, control] :
         {std::pair<zel_uint16, zel_uint16>{0x0001, 0x037F}, {0x0000, 0x037E}, {0x0000, 0x137F}}) {
        Cpu.Status = status;
        Cpu.Control = control;
        EXPECT_EQ(MOXDetectCPU(), 0u) << status << " " << control;
        EXPECT_EQ(MOXDetectedCPUFeatures, 0u);
        EXPECT_EQ(MOXCPUSignature, 0u);
        EXPECT_EQ(MOXCPUVendorString[0], 0);
    }
}

TEST_F(CPUDetect, A486WithoutCPUIDIsToldByItsDivision)
{
    // Without CPUID the family is taken as 4, and the flags after a division are all that tells
    // the vendors apart.
    Cpu.HasCPUID = false;
    Cpu.Division = 0x02; // flags unchanged
    EXPECT_EQ(MOXDetectCPU(), kMOXCPUFPU | kMOXCPUCyrix | 4);
    Cpu.Division = 0x56;
    EXPECT_EQ(MOXDetectCPU(), kMOXCPUFPU | kMOXCPUIntel | 4);
    EXPECT_EQ(MOXCPUVendorString[0], 0);
}

TEST_F(CPUDetect, TheVendorComesFromTheLastFourCharacters)
{
    const struct
    {
        // A reference to an array of 13, so a name that is not exactly twelve characters long does
        // not compile.
        const char (&Text)[13];
        zel_uint32 Code;
    } vendors[] = {
            {"GenuineIntel", kMOXCPUIntel},
            {"AuthenticAMD", kMOXCPUAMD},
            {"AMDisbetter!", 0},
            {"AMD ISBETTER", kMOXCPUAMD},
            {"CyrixInstead", kMOXCPUCyrix},
            {"CentaurHauls", kMOXCPUCentaur},
            {"XXXXXXXXauls", kMOXCPUCentaur},
            {"NexGenDriven", kMOXCPUNexGen},
            {"RiseRiseRise", kMOXCPURise},
            {"UMC UMC UMC ", kMOXCPUUMC},
            {"GenuineTMx86", kMOXCPUTransmeta},
            {"HygonGenuine", 0},
            {"GenuineIotel", 0},
    };
    // The pairs of similar names show what counts: eight X before "auls" are still recognised,
    // while one changed letter in "otel" is not.
    for (const auto& v : vendors) {
        Cpu.Vendor(v.Text);
        Cpu.Leaf1(0x0543, 0);
        const zel_uint32 word = MOXDetectCPU();
        EXPECT_EQ(word & kMOXCPUVendorMask, v.Code) << v.Text;
        // The text is kept in full even when the vendor has no code.
        EXPECT_EQ(std::string(MOXCPUVendorString), v.Text);
        EXPECT_EQ(MOXCPUVendorString[12], 0);
    }
}

TEST_F(CPUDetect, FamilyFourStopsAfterTheSignature)
{
    Cpu.Vendor("GenuineIntel");
    // Bits 8 to 11 of 0x0480 give family 4. The feature bits, the extended leaf and the brand
    // string are all offered, and none may show up in the results.
    Cpu.Leaf1(0x0480, kEdxMMX | kEdxTSC | kEdxCMOV, 0, 0x42);
    Cpu.Extended(0x80000004, 1u << 31);
    Cpu.Brand("An MMX 486 that should not have a brand string..");
    EXPECT_EQ(MOXDetectCPU(), kMOXCPUFPU | kMOXCPUIntel | 4);
    EXPECT_EQ(MOXCPUSignature, 0x0480u);
    // The extra information is EBX of leaf 1, still stored for this family.
    EXPECT_EQ(MOXCPUExtraInfo, 0x42u);
    EXPECT_EQ(MOXCPUBrandString[0], 0);
}

TEST_F(CPUDetect, FeatureBitsOfLeafOne)
{
    Cpu.Vendor("GenuineIntel");
    // A Pentium III: SSE brings the MMX extensions with it; no SSE2.
    Cpu.Leaf1(0x0673, kEdxMMX | kEdxCMOV | kEdxSSE | kEdxTSC);
    EXPECT_EQ(MOXDetectCPU(), kMOXCPUFPU | kMOXCPUIntel | 6 | kMOXCPUMMX | kMOXCPUCMOV |
                                      kMOXCPUSSE | kMOXCPUEMMX | kMOXCPUTSC);
    // Family 15 without the CMOV and TSC bits: the comparison of the whole word shows that neither
    // is assumed from the family.
    Cpu.Leaf1(0x0F29, kEdxMMX | kEdxSSE | kEdxSSE2);
    EXPECT_EQ(MOXDetectCPU(),
              kMOXCPUFPU | kMOXCPUIntel | 15 | kMOXCPUMMX | kMOXCPUSSE | kMOXCPUEMMX | kMOXCPUSSE2);
    // The family is bits 8-11 alone: the extended family does not count.
    Cpu.Leaf1(0x00A20F12, 0);
    // Adding the extended family of 10 would give 25.
    EXPECT_EQ(MOXDetectCPU() & kMOXCPUFamilyMask, 15u);
}

TEST_F(CPUDetect, ExtendedFeatureBits)
{
    Cpu.Vendor("AuthenticAMD");
    // A K6-2: 3DNow! and the AMD MMX extensions from the extended leaf.
    Cpu.Leaf1(0x058C, kEdxMMX | kEdxTSC);
    // Leaf 1 above does not report CMOV, so that bit of the word must come from bit 15 here.
    Cpu.Extended(0x80000001, (1u << 31) | (1u << 22) | (1u << 30) | (1u << 15));
    EXPECT_EQ(MOXDetectCPU(), kMOXCPUFPU | kMOXCPUAMD | 5 | kMOXCPUMMX | kMOXCPUTSC | kMOXCPU3DNow |
                                      kMOXCPUEMMX | kMOXCPUE3DNow | kMOXCPUCMOV);
    // Below 0x80000001 the extended leaf is not read.
    Cpu.Extended(0x80000000, (1u << 31));
    EXPECT_EQ(MOXDetectCPU() & kMOXCPU3DNow, 0u);
}

TEST_F(CPUDetect, TheBrandStringNeedsTheWholeExtendedRange)
{
    Cpu.Vendor("AuthenticAMD");
    Cpu.Leaf1(0x0681, kEdxMMX);
    Cpu.Brand("AMD Athlon(tm) Processor                        ");
    // 0x80000004 is the last of the three brand leaves, so this is the smallest maximum that
    // covers the text.
    Cpu.Extended(0x80000004);
    MOXDetectCPU();
    EXPECT_EQ(std::string(MOXCPUBrandString, 48),
              "AMD Athlon(tm) Processor                        ");
    EXPECT_EQ(MOXCPUBrandString[48], 0);
    // A later detection clears what the earlier one left.
    Cpu.Extended(0x80000003);
    MOXDetectCPU();
    for (char c : MOXCPUBrandString)
        EXPECT_EQ(c, 0);
}

// The returned word and the stored one must agree, and signature and EBX are kept beside it.
TEST_F(CPUDetect, TheResultIsAlsoTheGlobalWord)
{
    Cpu.Vendor("GenuineIntel");
    Cpu.Leaf1(0x0652, kEdxMMX | kEdxCMOV, 0, 0x1234);
    const zel_uint32 word = MOXDetectCPU();
    EXPECT_EQ(MOXDetectedCPUFeatures, word);
    EXPECT_EQ(MOXCPUSignature, 0x0652u);
    EXPECT_EQ(MOXCPUExtraInfo, 0x1234u);
}

TEST_F(CPUDetect, AVX2NeedsTheProcessorAndTheOperatingSystem)
{
    // Bits of ECX in leaf 1: the system has enabled XSAVE, and the processor has AVX.
    const zel_uint32 osxsave = 1u << 27, avx = 1u << 28;
    const struct
    {
        zel_uint32 MaxLeaf, Leaf1ECX, Leaf7EBX;
        zel_uint64 XCR0;
        bool Expected;
    } cases[] = {
            {7, osxsave | avx, 1u << 5, 0x7, true},  {6, osxsave | avx, 1u << 5, 0x7, false},
            {7, avx, 1u << 5, 0x7, false},           {7, osxsave, 1u << 5, 0x7, false},
            {7, osxsave | avx, 1u << 5, 0x3, false}, // the system does not save the AVX state
            {7, osxsave | avx, 0, 0x7, false},
    };
    for (const auto& c : cases) {
        Cpu.Vendor("GenuineIntel", c.MaxLeaf);
        Cpu.Leaf1(0x306C3, kEdxSSE2, c.Leaf1ECX);
        // Stored even for a maximum leaf of 6, so that case is refused because of the limit and
        // not for a missing bit.
        Cpu.Leaves[{7, 0}] = {0, c.Leaf7EBX, 0, 0};
        Cpu.XCR0 = c.XCR0;
        EXPECT_EQ(MOXCPUHasAVX2(), c.Expected)
                << c.MaxLeaf << " " << c.Leaf1ECX << " " << c.Leaf7EBX << " " << c.XCR0;
    }
    Cpu.HasCPUID = false;
    EXPECT_FALSE(MOXCPUHasAVX2());
}

// A global, so that the test can change the answer of Word between two calls under the same
// override.
zel_uint32 gWord = 0;
zel_uint32 Word()
{
    return gWord;
}

TEST_F(CPUDetect, TheTimeStampCounterFollowsTheWordInForce)
{
    // Changes only CPUType; the played processor stays in force, and its Counter is what the last
    // line expects.
    const tMOXOverrideScope<tMOXPixelOverrides> word(
            [](tMOXPixelOverrides& o) { o.CPUType = Word; });
    gWord = kMOXCPUFPU | kMOXCPUMMX; // the processor has a counter, the word not
    EXPECT_EQ(MOXReadTimeStampCounter(), 0u);
    gWord |= kMOXCPUTSC;
    EXPECT_EQ(MOXReadTimeStampCounter(), Cpu.Counter);
}

#if defined(__i386__) || defined(__x86_64__)
zel_uint16 X87ControlWord()
{
    zel_uint16 word;
    // The form without a wait, which stores the word without first handling pending x87
    // exceptions.
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void LoadX87ControlWord(zel_uint16 word)
{
    __asm__ volatile("fldcw %0" : : "m"(word));
}

// Uses TEST and not the fixture, so no played processor is in force and the detection runs real
// instructions.
TEST(CPUDetectHardware, ThisProcessorAndTheCallersControlWord)
{
    const zel_uint16 saved = X87ControlWord();
    // Round towards zero, double precision: far from what FNINIT sets.
    const zel_uint16 unusual = 0x0E7F;
    LoadX87ControlWord(unusual);
    const zel_uint32 word = MOXDetectCPU();
    const zel_uint16 after = X87ControlWord();
    // Restored before the first check, so that the unusual rounding does not last into the test
    // framework or later tests.
    LoadX87ControlWord(saved);
    EXPECT_EQ(after, unusual);
    EXPECT_TRUE(word & kMOXCPUFPU);
    EXPECT_NE(word & kMOXCPUFamilyMask, 0u);
    EXPECT_EQ(std::strlen(MOXCPUVendorString), 12u);
#if defined(__x86_64__)
    // Every 64-bit processor has these.
    const zel_uint32 base = kMOXCPUMMX | kMOXCPUSSE | kMOXCPUSSE2 | kMOXCPUCMOV | kMOXCPUTSC;
    EXPECT_EQ(word & base, base);
#endif
    // The counter runs.
    const tMOXOverrideScope counting(tMOXPixelOverrides{{}, [] { return kMOXCPUTSC; }});
    const zel_uint64 first = MOXReadTimeStampCounter();
    EXPECT_NE(first, 0u);
    // Two readings may be equal, so only a step backwards fails.
    EXPECT_GE(MOXReadTimeStampCounter(), first);
}
#endif

} // namespace

namespace {

// EAX: the type (1 data, 2 instruction, 3 unified) and the level; EBX: ways,
// partitions and line size less one; ECX: sets less one.
tMOXCPUIDResult CacheLeaf(zel_uint32 type, zel_uint32 level, zel_uint32 ways, zel_uint32 sets)
{
    // One partition and 64-byte lines are built in, both stored less one. The size is ways * 64 *
    // sets: 8 ways and 64 sets make 32 KB.
    return {type | (level << 5), ((ways - 1) << 22) | 63, sets - 1, 0};
}

} // namespace

TEST_F(CPUDetect, LastLevelCacheFromTheCacheDescriptions)
{
    // None told.
    Cpu.Vendor("GenuineIntel", 1);
    EXPECT_EQ(MOXCPULastLevelCacheBytes(), 0u);
    // Leaf 4: 32 KB data, 32 KB instruction, 1 MB, 12 MB; the largest counts.
    Cpu.Vendor("GenuineIntel", 4);
    Cpu.Leaves[{4, 0}] = CacheLeaf(1, 1, 8, 64);
    Cpu.Leaves[{4, 1}] = CacheLeaf(2, 1, 8, 64);
    // The 12 MB third level is listed before the 1 MB second, so taking the last entry instead of
    // the largest would fail.
    Cpu.Leaves[{4, 2}] = CacheLeaf(3, 3, 12, 16384);
    Cpu.Leaves[{4, 3}] = CacheLeaf(3, 2, 16, 1024);
    EXPECT_EQ(MOXCPULastLevelCacheBytes(), zel_uint64(12) << 20);
    // AMD: the extended descriptions when the topology extensions are there,
    // else leaf 0x80000006 (the third level in 512 KB units, then the second
    // in KB).
    Cpu.Leaves.clear();
    // The leaves of the earlier processor were cleared first, so none of its cache descriptions
    // can be picked up here.
    Cpu.Vendor("AuthenticAMD", 0x10);
    Cpu.Leaves[{0x80000000, 0}] = {0x80000006, 0, 0, 0};
    // ECX holds the second level from bit 16, 512 KB; EDX holds the third from bit 18, 64 units of
    // 512 KB, which is 32 MB.
    Cpu.Leaves[{0x80000006, 0}] = {0, 0, 512u << 16, 64u << 18};
    EXPECT_EQ(MOXCPULastLevelCacheBytes(), zel_uint64(32) << 20);
    // With no third level the second one counts.
    Cpu.Leaves[{0x80000006, 0}] = {0, 0, 512u << 16, 0};
    EXPECT_EQ(MOXCPULastLevelCacheBytes(), zel_uint64(512) << 10);
    // The older leaf still says 512 KB, so the 32 MB expected below can only come from the
    // extended descriptions: 16 ways * 64 bytes * 32768 sets.
    Cpu.Leaves[{0x80000000, 0}] = {0x8000001D, 0, 0, 0};
    Cpu.Leaves[{0x80000001, 0}] = {0, 0, 1u << 22, 0};
    Cpu.Leaves[{0x8000001D, 0}] = CacheLeaf(1, 1, 12, 64);
    Cpu.Leaves[{0x8000001D, 1}] = CacheLeaf(3, 3, 16, 32768);
    EXPECT_EQ(MOXCPULastLevelCacheBytes(), zel_uint64(32) << 20);
    // No CPUID.
    Cpu.HasCPUID = false;
    EXPECT_EQ(MOXCPULastLevelCacheBytes(), 0u);
}
