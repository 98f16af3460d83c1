#include "pixel/MOXCPU.h"

#include "pixel/MOXPixelOverrides.h"

#include <cstring>

namespace MOX {

zel_uint32 MOXDetectedCPUFeatures;
char MOXCPUVendorString[16];
char MOXCPUBrandString[52];
zel_uint32 MOXCPUSignature;
zel_uint32 MOXCPUExtraInfo;

namespace {

iMOXCPUProbe& Probe()
{
    tMOXPixelOverrides overrides;
    MOXGetOverrides(overrides);
    return overrides.Probe ? *overrides.Probe : MOXHardwareCPUProbe();
}

// The vendor code by the last four characters of the vendor string, the
// word that CPUID leaf 0 returns in ECX.
struct tMOXVendorWord
{
    zel_uint32 ECX;
    zel_uint32 Code;
};

constexpr tMOXVendorWord kVendors[] = {
        {0x6C65746E, kMOXCPUIntel},     // "GenuineIntel"
        {0x444D4163, kMOXCPUAMD},       // "AuthenticAMD"
        {0x52455454, kMOXCPUAMD},       // "AMDisbetter!" ... "TTER"
        {0x64616574, kMOXCPUCyrix},     // "CyrixInstead"
        {0x736C7561, kMOXCPUCentaur},   // "CentaurHauls"
        {0x6E657669, kMOXCPUNexGen},    // "NexGenDriven"
        {0x65736952, kMOXCPURise},      // "RiseRiseRise"
        {0x20434D55, kMOXCPUUMC},       // "UMC UMC UMC "
        {0x3638784D, kMOXCPUTransmeta}, // "GenuineTMx86"
};

zel_uint32 VendorCode(zel_uint32 ecx)
{
    for (const tMOXVendorWord& v : kVendors)
        if (v.ECX == ecx) return v.Code;
    return 0;
}

void StoreWord(char* to, zel_uint32 word)
{
    std::memcpy(to, &word, 4); // the processor's byte order is the text's
}

// Without CPUID: a 486-class processor. Cyrix's division leaves the flags
// as they were; Intel's changes them.
zel_uint32 Detect486(iMOXCPUProbe& probe)
{
    return (probe.DivisionFlags() == 0x02 ? kMOXCPUCyrix : kMOXCPUIntel) | 4;
}

zel_uint32 DetectWithCPUID(iMOXCPUProbe& probe)
{
    const tMOXCPUIDResult leaf0 = probe.CPUID(0, 0);
    StoreWord(MOXCPUVendorString, leaf0.EBX);
    StoreWord(MOXCPUVendorString + 4, leaf0.EDX);
    StoreWord(MOXCPUVendorString + 8, leaf0.ECX);
    zel_uint32 word = VendorCode(leaf0.ECX);

    const tMOXCPUIDResult leaf1 = probe.CPUID(1, 0);
    MOXCPUSignature = leaf1.EAX;
    MOXCPUExtraInfo = leaf1.EBX;
    // Bits 8-11 alone, without the extended family.
    const zel_uint32 family = (leaf1.EAX >> 8) & 0xF;
    word |= family;
    if (family == 4) return word;

    const zel_uint32 maxExtended = probe.CPUID(0x80000000, 0).EAX;
    if (maxExtended >= 0x80000001) {
        const zel_uint32 edx = probe.CPUID(0x80000001, 0).EDX;
        if (edx & (1u << 31)) word |= kMOXCPU3DNow;
        if (edx & (1u << 15)) word |= kMOXCPUCMOV;
        if (edx & (1u << 30)) word |= kMOXCPUE3DNow;
        if (edx & (1u << 22)) word |= kMOXCPUEMMX;
    }
    const zel_uint32 edx = leaf1.EDX;
    if (edx & (1u << 23)) word |= kMOXCPUMMX;
    if (edx & (1u << 15)) word |= kMOXCPUCMOV;
    // The integer instructions that came with SSE are the MMX extensions.
    if (edx & (1u << 25)) word |= kMOXCPUSSE | kMOXCPUEMMX;
    if (edx & (1u << 26)) word |= kMOXCPUSSE2;
    if (edx & (1u << 4)) word |= kMOXCPUTSC;

    if (maxExtended >= 0x80000004) {
        for (zel_uint32 i = 0; i < 3; ++i) {
            const tMOXCPUIDResult r = probe.CPUID(0x80000002 + i, 0);
            char* to = MOXCPUBrandString + i * 16;
            StoreWord(to, r.EAX);
            StoreWord(to + 4, r.EBX);
            StoreWord(to + 8, r.ECX);
            StoreWord(to + 12, r.EDX);
        }
    }
    return word;
}

zel_uint32 Detect(iMOXCPUProbe& probe)
{
    zel_uint16 status = 0, control = 0;
    probe.ReadFPUWords(status, control);
    // An initialised unit reports no exception and masks all six.
    if ((status & 0xFF) != 0 || (control & 0x103F) != 0x003F) return 0;
    const zel_uint32 fpu = kMOXCPUFPU;
    if (!probe.CanSetIDFlag()) return fpu | Detect486(probe);
    return fpu | DetectWithCPUID(probe);
}

} // namespace

zel_uint32 MOXDetectCPUOnce()
{
    static const zel_uint32 word = MOXDetectCPU();
    return word;
}

zel_uint32 MOXDetectCPU()
{
    MOXDetectedCPUFeatures = 0;
    MOXCPUSignature = 0;
    MOXCPUExtraInfo = 0;
    std::memset(MOXCPUVendorString, 0, sizeof MOXCPUVendorString);
    std::memset(MOXCPUBrandString, 0, sizeof MOXCPUBrandString);
    MOXDetectedCPUFeatures = Detect(Probe());
    return MOXDetectedCPUFeatures;
}

bool MOXCPUHasAVX2()
{
    iMOXCPUProbe& probe = Probe();
    if (!probe.CanSetIDFlag()) return false;
    if (probe.CPUID(0, 0).EAX < 7) return false;
    const zel_uint32 ecx = probe.CPUID(1, 0).ECX;
    const zel_uint32 osxsave = 1u << 27, avx = 1u << 28;
    if ((ecx & (osxsave | avx)) != (osxsave | avx)) return false;
    // The SSE and AVX register states.
    if ((probe.ReadXCR0() & 0x6) != 0x6) return false;
    return (probe.CPUID(7, 0).EBX & (1u << 5)) != 0;
}

zel_uint64 MOXCPULastLevelCacheBytes()
{
    iMOXCPUProbe& probe = Probe();
    if (!probe.CanSetIDFlag()) return 0;
    const tMOXCPUIDResult leaf0 = probe.CPUID(0, 0);
    // The deterministic cache descriptions: one subleaf a cache, until one
    // of type 0. AMD's extended leaf has the same layout.
    const auto largest = [&probe](zel_uint32 leaf) {
        zel_uint64 best = 0;
        for (zel_uint32 i = 0; i < 16; ++i) {
            const tMOXCPUIDResult r = probe.CPUID(leaf, i);
            if ((r.EAX & 0x1F) == 0) break;
            const zel_uint64 ways = (r.EBX >> 22) + 1, partitions = ((r.EBX >> 12) & 0x3FF) + 1,
                             line = (r.EBX & 0xFFF) + 1, sets = zel_uint64(r.ECX) + 1;
            const zel_uint64 bytes = ways * partitions * line * sets;
            if (bytes > best) best = bytes;
        }
        return best;
    };
    const bool amd = VendorCode(leaf0.ECX) == kMOXCPUAMD;
    if (!amd && leaf0.EAX >= 4) {
        if (const zel_uint64 bytes = largest(4)) return bytes;
    }
    const zel_uint32 maxExtended = probe.CPUID(0x80000000, 0).EAX;
    if (maxExtended >= 0x8000001D && (probe.CPUID(0x80000001, 0).ECX & (1u << 22)) != 0) {
        if (const zel_uint64 bytes = largest(0x8000001D)) return bytes;
    }
    if (maxExtended >= 0x80000006) {
        // The third level in units of 512 KB, the second in KB.
        const tMOXCPUIDResult r = probe.CPUID(0x80000006, 0);
        if (const zel_uint64 l3 = zel_uint64(r.EDX >> 18) * (512 << 10)) return l3;
        return zel_uint64(r.ECX >> 16) << 10;
    }
    return 0;
}

zel_uint32 MOXCPUTypeInForce()
{
    tMOXPixelOverrides overrides;
    MOXGetOverrides(overrides);
    return overrides.CPUType ? overrides.CPUType() : MOXDetectCPUOnce();
}

zel_uint64 MOXReadTimeStampCounter()
{
    if (!(MOXCPUTypeInForce() & kMOXCPUTSC)) return 0;
    return Probe().ReadTimeStampCounter();
}

} // namespace MOX
