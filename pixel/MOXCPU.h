// Processor detection and the CPU feature word.
//
// MOXDetectCPU examines the processor it runs on and returns a 32-bit word:
//
//   bits 0-3   family (4 for a processor without CPUID or of family 4)
//   bits 4-7   vendor: 0x10 Intel, 0x20 AMD, 0x30 Centaur (IDT), 0x40 Cyrix,
//              0x50 NexGen, 0x60 Rise, 0x70 UMC, 0x80 Transmeta, 0 unknown
//   0x00010000 floating-point unit          0x00200000 extended 3DNow!
//   0x00020000 MMX                          0x00400000 MMX extensions (EMMX)
//   0x00040000 3DNow!                       0x00800000 SSE2
//   0x00080000 SSE                          0x01000000 time-stamp counter
//   0x00100000 conditional moves
//
// The host's CPU check runs it on each processor, combines the words, applies
// the user's overrides and so settles the word in force, which alone decides
// which pixel routines are installed and whether the time-stamp counter is
// read.
//
// Every instruction the detection depends on (the x87 probe, the ID flag,
// the 486 division test, CPUID, RDTSC, XGETBV) goes through one probe
// object, which tests replace to play any processor.

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

inline constexpr zel_uint32 kMOXCPUFamilyMask = 0x0000000F;
inline constexpr zel_uint32 kMOXCPUVendorMask = 0x000000F0;
inline constexpr zel_uint32 kMOXCPUIntel = 0x10;
inline constexpr zel_uint32 kMOXCPUAMD = 0x20;
inline constexpr zel_uint32 kMOXCPUCentaur = 0x30;
inline constexpr zel_uint32 kMOXCPUCyrix = 0x40;
inline constexpr zel_uint32 kMOXCPUNexGen = 0x50;
inline constexpr zel_uint32 kMOXCPURise = 0x60;
inline constexpr zel_uint32 kMOXCPUUMC = 0x70;
inline constexpr zel_uint32 kMOXCPUTransmeta = 0x80;
inline constexpr zel_uint32 kMOXCPUFPU = 0x00010000;
inline constexpr zel_uint32 kMOXCPUMMX = 0x00020000;
inline constexpr zel_uint32 kMOXCPU3DNow = 0x00040000;
inline constexpr zel_uint32 kMOXCPUSSE = 0x00080000;
inline constexpr zel_uint32 kMOXCPUCMOV = 0x00100000;
inline constexpr zel_uint32 kMOXCPUE3DNow = 0x00200000;
inline constexpr zel_uint32 kMOXCPUEMMX = 0x00400000;
inline constexpr zel_uint32 kMOXCPUSSE2 = 0x00800000;
inline constexpr zel_uint32 kMOXCPUTSC = 0x01000000;

// The results of the last detection, zero until the first one.
extern zel_uint32 MOXDetectedCPUFeatures;
extern char MOXCPUVendorString[16]; // 12 characters, then zero bytes
extern char MOXCPUBrandString[52];  // 48 characters, then zero bytes; all zero when absent
extern zel_uint32 MOXCPUSignature;  // CPUID leaf 1, EAX
extern zel_uint32 MOXCPUExtraInfo;  // CPUID leaf 1, EBX

struct tMOXCPUIDResult
{
    zel_uint32 EAX, EBX, ECX, EDX;
};

class iMOXCPUProbe
{
public:
    // FNINIT, then the status word and the control word. The caller's control
    // word is loaded again before this returns.
    virtual void ReadFPUWords(zel_uint16& status, zel_uint16& control) = 0;
    // Whether the ID bit (0x00200000) of the flags register stays set when
    // set; the flags are restored.
    virtual bool CanSetIDFlag() = 0;
    // The arithmetic flag byte (as LAHF reads it) after clearing the flags
    // and dividing 5 by 2 with the 8-bit division: 0x02 when the division
    // left them unchanged.
    virtual zel_uint8 DivisionFlags() = 0;
    virtual tMOXCPUIDResult CPUID(zel_uint32 leaf, zel_uint32 subleaf) = 0;
    virtual zel_uint64 ReadTimeStampCounter() = 0;
    // The extended control register 0 (the register states that the
    // operating system saves); only asked when CPUID reports OSXSAVE.
    virtual zel_uint64 ReadXCR0() = 0;

protected:
    ~iMOXCPUProbe() = default;
};

// The processor itself. Elsewhere than on x86 it reports no FPU, so the
// detected word is 0.
// Tests put a probe of their own in tMOXPixelOverrides.
iMOXCPUProbe& MOXHardwareCPUProbe();

// Detects the processor the calling thread runs on, stores the results in
// the globals above and returns the word. Not reentrant: the globals are
// shared.
zel_uint32 MOXDetectCPU();

// Whether AVX2 code can run: the processor has it and the operating system
// saves the 256-bit registers. A start-up check of its own, outside the word.
bool MOXCPUHasAVX2();

// The size in bytes of the processor's largest cache, from CPUID's cache
// descriptions (leaf 4, or AMD's leaves 0x8000001D and 0x80000006); 0 when
// the processor does not tell.
zel_uint64 MOXCPULastLevelCacheBytes();

// The word of one detection on the first calling thread, kept for the
// process.
zel_uint32 MOXDetectCPUOnce();

// The word in force: the source in tMOXPixelOverrides (the host's CPU check
// at start-up, or a test's word), else the word of one detection.
using tMOXCPUTypeSource = zel_uint32 (*)();
zel_uint32 MOXCPUTypeInForce();

// The processor's time-stamp counter when the word in force has the TSC
// bit, else 0.
zel_uint64 MOXReadTimeStampCounter();

} // namespace MOX
