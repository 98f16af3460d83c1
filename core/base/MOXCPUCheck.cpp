/*
 * Settles one word of processor features for the whole process. MOXCheckCPU runs RunCheck through
 * gOnce; that detects each allowed processor in turn, merges the words, applies the command-line
 * overrides and logs the outcome. MOXGetCPUType forces the check, whereas MOXCheckedCPUType reads
 * gFeatures only after gChecked says it is settled. Exchanging the platform resets all of this
 * state, so it must not overlap a running check.
 */
#include "core/base/MOXCPUCheck.h"

#include "core/base/MOXAppErrors.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXOptions.h"
#include "pixel/MOXCPU.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

namespace MOX {

using ZEL::tZELString;

zel_uint32 MOXDecoderMMX = 0;

namespace {

zel_uint32 gFeatures = 0;
// Set once a check has settled gFeatures, for readers on other threads.
std::atomic<bool> gChecked{false};
// Held by pointer because a once_flag can be neither reset nor assigned; putting a new one in its
// place lets the check run again.
auto gOnce = std::make_unique<std::once_flag>();

tMOXCPUCheckPlatform& Platform()
{
    // Constructed on first use, whatever the order of static initialisers.
    static tMOXCPUCheckPlatform platform;
    return platform;
}

// The feature names of the log lines, in their order.
struct tFeatureName
{
    zel_uint32 Bit;
    const zel_char* Name;
};
constexpr tFeatureName kFeatureNames[] = {
        {kMOXCPUFPU, u"  FPU"},   {kMOXCPUMMX, u"  MMX"},     {kMOXCPU3DNow, u"  3DN"},
        {kMOXCPUSSE, u"  SSE"},   {kMOXCPUCMOV, u"  CMOVcc"}, {kMOXCPUE3DNow, u"  E3DN"},
        {kMOXCPUEMMX, u"  EMMX"}, {kMOXCPUSSE2, u"  SSE2"},   {kMOXCPUTSC, u"  TSC"},
};

// The users' overrides, in the order they apply.
struct tOverride
{
    zel_uint32 Bit;
    tMOXOption Option;
};
constexpr tOverride kOverrides[] = {
        {kMOXCPUMMX, tMOXOption::CPUMMX},     {kMOXCPU3DNow, tMOXOption::CPU3DN},
        {kMOXCPUSSE, tMOXOption::CPUSSE},     {kMOXCPUCMOV, tMOXOption::CPUCMOV},
        {kMOXCPUE3DNow, tMOXOption::CPUE3DN}, {kMOXCPUEMMX, tMOXOption::CPUEMMX},
        {kMOXCPUSSE2, tMOXOption::CPUSSE2},
};

struct tVendorName
{
    zel_uint32 Code;
    const zel_char* Name;
};
constexpr tVendorName kVendorNames[] = {
        {kMOXCPUIntel, u"  Intel"},
        {kMOXCPUAMD, u"  AMD"},
        {kMOXCPUCentaur, u"  IDT"},
        {kMOXCPUCyrix, u"  Cyrix"},
        {kMOXCPUNexGen, u"  NexGen"},
        {kMOXCPURise, u"  Rise"},
        {kMOXCPUUMC, u"  UMC"},
        {kMOXCPUTransmeta, u"  Transmeta"},
        {0, u"  Unknown"},
};

// Only the exact texts "no" and "force" act; a missing option or another value leaves the bit
// alone. This runs after the merge, so "force" can set a bit that no processor reported.
void ApplyOverride(zel_uint32 bit, tMOXOption option)
{
    tZELString value;
    if (!MOXGetCommandLine(option, &value)) return;
    if (value == u"no") gFeatures &= ~bit;
    if (value == u"force") gFeatures |= bit;
}

void RunCheck()
{
    tMOXCPUCheckPlatform& platform = Platform();
    const zel_uint32 mask = platform.AffinityMask ? platform.AffinityMask() : 1;
    tZELString report;
    bool first = true;
    zel_uint32 common = 0;
    for (int i = 0; i < 32; i++) {
        if (!(mask & (zel_uint32(1) << i))) continue;
        bool succeeded = true;
        if (platform.RunOnProcessor) {
            succeeded = platform.RunOnProcessor(i, MOXRunCPUDetection);
        } else {
            try {
                MOXRunCPUDetection();
            } catch (...) {
                succeeded = false;
            }
        }
        if (!succeeded) throw eMOXAppException(u"CPU check failure");
        // Has to come before the next detection, because the line is built from globals that
        // describe only the processor just detected. It raises for an old family, which ends the
        // whole check.
        report += MOXDescribeProcessor(i) + u"\r\n";
        if (first) {
            gFeatures = MOXDetectedCPUFeatures;
            common = MOXDetectedCPUFeatures & 0xFFFF0000;
            first = false;
        } else {
            common &= MOXDetectedCPUFeatures;
        }
    }
    // The low half comes from the first processor, the high half from what all share. First word
    // 0x00070012 and second 0x00030012: common goes from 0x00070000 to 0x00030000, and the result
    // is 0x00030012.
    gFeatures = (gFeatures & 0xFFFF) | common;
    for (const tOverride& o : kOverrides)
        ApplyOverride(o.Bit, o.Option);
    // An affinity mask of 0 also ends here unless an override forced a bit, since the loop then
    // detects nothing.
    if (gFeatures == 0)
        throw eMOXAppException(u"CPU check failure: Not supported CPU\r\n" + report);
    MOXAddImportantLog(u"(info) finally detected CPU features : " +
                       MOXFormatCPUFeatures(gFeatures));
}

} // namespace

zel_uint32 MOXCheckedCPUType()
{
    return gChecked.load() ? gFeatures : MOXDetectCPUOnce();
}

tMOXCPUCheckPlatform MOXExchangeOverrides(tMOXCPUCheckPlatform platform)
{
    // The result belonged to the platform it ran on: the next call checks
    // again on the new one.
    gOnce = std::make_unique<std::once_flag>();
    gFeatures = 0;
    MOXDecoderMMX = 0;
    gChecked.store(false);
    return std::exchange(Platform(), std::move(platform));
}

void MOXGetOverrides(tMOXCPUCheckPlatform& record)
{
    record = Platform();
}

const tMOXCPUCheckPlatform& MOXGetCPUCheckPlatform()
{
    return Platform();
}

void MOXCheckCPU()
{
    // Marked as run even when it fails: a failed check is not repeated, and
    // only the caller that ran it sees the failure.
    std::exception_ptr failure;
    // An exception leaving the callable would keep the flag unset and make the next call try
    // again, so it is caught inside and rethrown outside.
    std::call_once(*gOnce, [&failure] {
        try {
            RunCheck();
        } catch (...) {
            failure = std::current_exception();
        }
        // Stored once RunCheck is done with gFeatures, so a reader that sees true does not see a
        // half-merged word.
        gChecked.store(true);
    });
    if (failure) std::rethrow_exception(failure);
}

zel_uint32 MOXGetCPUType()
{
    MOXCheckCPU();
    return gFeatures;
}

void MOXCheckMMXForDecoders()
{
    // A snapshot: exchanging the platform zeroes it, and this function must run again to fill it.
    MOXDecoderMMX = MOXGetCPUType() & kMOXCPUMMX;
}

void MOXRunCPUDetection()
{
    try {
        MOXDetectCPU();
    } catch (...) {
        throw eMOXAppException(u"CPU check failure.");
    }
    if (!(MOXDetectedCPUFeatures & kMOXCPUSSE)) return;
    const auto& probe = Platform().SSEProbe;
    try {
        if (probe) probe();
    } catch (...) {
        // SSE2 uses the same registers as SSE, so both bits go. The probe's exception stops here
        // and the check continues without them.
        MOXDetectedCPUFeatures &= ~(kMOXCPUSSE | kMOXCPUSSE2);
    }
}

tZELString MOXDescribeProcessor(int processor)
{
    const zel_uint32 word = MOXDetectedCPUFeatures;
    tZELString line = u"(info) CPU #" + tZELString(processor) + u" : " + MOXFormatCPUFeatures(word);
    const zel_uint32 vendor = word & kMOXCPUVendorMask;
    for (const tVendorName& v : kVendorNames)
        if (v.Code == vendor) {
            line += v.Name;
            break;
        }
    line += u"(" + tZELString(MOXCPUVendorString) + u")";
    if (MOXCPUBrandString[0]) line += u" [" + tZELString(MOXCPUBrandString) + u"]";
    line += u"  CPUID(1)/EAX=" + ZEL::ZELInt32ToHex(MOXCPUSignature, 8);
    line += u" CPUID(1)/EBX=" + ZEL::ZELInt32ToHex(MOXCPUExtraInfo, 8);
    MOXAddImportantLog(line);
    // Bits 8 to 11 of the signature hold the family: 0x000006F0 gives 6 and passes, 0x00000480
    // gives 4 and is refused. Logging comes first, so the log still shows the refused processor.
    if (((MOXCPUSignature >> 8) & 0xF) <= 4)
        throw eMOXAppException(u"CPU check failure: CPU family 4 or lesser is not supported\r\n" +
                               line);
    return line;
}

tZELString MOXFormatCPUFeatures(zel_uint32 word)
{
    tZELString text;
    for (const tFeatureName& f : kFeatureNames)
        text += tZELString(f.Name) + ((word & f.Bit) ? u":yes" : u":no");
    return text;
}

} // namespace MOX
