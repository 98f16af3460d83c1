/*
 * Replaces the portable routines in the pixel slots with versions suited to the processor.
 * MOXInstallCPUPixelRoutines is the entry: it gets the feature word, MOXPlanPixelInstallation
 * picks at most one row of the static version table for each slot, and MOXInstallPixelPlan writes
 * the picks into the global slot list. Planning changes no shared state, so a plan can be made and
 * looked at for any feature word without installing it. A slot for which no row applies is left as
 * it was, so the portable routines have to be in the slots beforehand.
 */
#include "pixel/MOXPixelInstall.h"

#include "pixel/MOXCPU.h"
#include "pixel/MOXResample.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
// Where neither macro is defined this name stays undefined, which #if reads as 0, so the empty
// table further down is compiled instead of the x86 one.
#define MOX_PIXEL_X86 1
#include "pixel/x86/MOXBlendModesX86.h"
#include "pixel/x86/MOXDecodeX86.h"
#include "pixel/x86/MOXGeometryX86.h"
#include "pixel/x86/MOXPixelX86.h"
#endif

namespace MOX {

namespace {

#if MOX_PIXEL_X86
// The MMX and EMMX arithmetic is written with SSE2.
constexpr zel_uint32 kSSE2 = kMOXCPUSSE2;
// The SSE fills use the SSE instructions alone.
constexpr zel_uint32 kSSE = kMOXCPUSSE;

// Both rows of a slot whose EMMX version gives exactly the bytes of its MMX
// version (it only added prefetch hints), so one code serves both.
#define MOX_MMX_EMMX(slot, code)                                                                   \
    MOX_PIXEL_VERSION(slot, mmx, MMX, kSSE2, code##_mmx_sse2, code##_mmx_avx2),                    \
            MOX_PIXEL_VERSION(slot, emmx, EMMX, kSSE2, code##_mmx_sse2, code##_mmx_avx2)

// An MMX row of the MMX code of its slot with the AVX2 code given, and an EMMX row of another
// slot's MMX code (a row of a slot whose EMMX version added only prefetch hints).
#define MOX_MMX_SLOT(slot, avx2) MOX_PIXEL_VERSION(slot, mmx, MMX, kSSE2, slot##_mmx_sse2, avx2)
// Where a slot's EMMX row applies it displaces the MMX row, so an AVX2 routine for such a slot has
// to be named in the EMMX row too; named in the MMX row alone it would be passed over.
#define MOX_EMMX(slot, code) MOX_PIXEL_VERSION(slot, emmx, EMMX, kSSE2, code##_mmx_sse2, nullptr)

// The row of a slot with an MMX version only.
#define MOX_MMX(slot, code)                                                                        \
    MOX_PIXEL_VERSION(slot, mmx, MMX, kSSE2, code##_mmx_sse2, code##_mmx_avx2)

// The four forms of a layer blend mode.
#define MOX_PS_MMX(mode)                                                                           \
    MOX_MMX(MOXPs##mode##Blend, MOXPs##mode##Blend),                                               \
            MOX_MMX(MOXPs##mode##Blend_o, MOXPs##mode##Blend_o),                                   \
            MOX_MMX(MOXPs##mode##Blend_HDA, MOXPs##mode##Blend_HDA),                               \
            MOX_MMX(MOXPs##mode##Blend_HDA_o, MOXPs##mode##Blend_HDA_o),

// Returns the table and its row count. A slot may have several rows; their order in the table
// matters only between rows of one slot with equal Rank, where the later one wins.
const tMOXPixelVersion* Versions(size_t& count)
{
    // Static, because plans keep pointers to these rows after the call returns. Only the row
    // chosen for a slot supplies its AVX2 routine: MOXFillARGB names the same one in its mmx and
    // sse rows, since the sse row outranks the mmx row and would otherwise bring its plain SSE
    // code to an AVX2 processor.
    static const tMOXPixelVersion versions[] = {
            // Alpha blending rows
            MOX_MMX_EMMX(MOXAdditiveAlphaBlend, MOXAdditiveAlphaBlend),
            MOX_MMX_EMMX(MOXAdditiveAlphaBlend_o, MOXAdditiveAlphaBlend_o),
            MOX_MMX_EMMX(MOXAdditiveAlphaBlend_HDA, MOXAdditiveAlphaBlend_HDA),
            // The MMX arithmetic of the plain form already keeps the additive
            // alpha of the destination.
            MOX_MMX_EMMX(MOXAdditiveAlphaBlend_a, MOXAdditiveAlphaBlend),
            MOX_MMX_EMMX(MOXAlphaBlend, MOXAlphaBlend),
            MOX_MMX_EMMX(MOXAlphaBlend_o, MOXAlphaBlend_o),
            MOX_MMX_EMMX(MOXAlphaBlend_HDA, MOXAlphaBlend_HDA),
            MOX_PIXEL_VERSION(MOXAlphaBlend_d, mmx, MMX, kSSE2, MOXAlphaBlend_d_mmx_sse2, nullptr),
            MOX_PIXEL_VERSION(MOXAlphaBlend_d, emmx, EMMX, kSSE2, MOXAlphaBlend_d_mmx_sse2,
                              nullptr),
            MOX_MMX_EMMX(MOXConstAlphaBlend, MOXConstAlphaBlend),
            MOX_MMX_EMMX(MOXConstAlphaBlend_SD, MOXConstAlphaBlend_SD),

            // Fills, masks and colour keys
            MOX_PIXEL_VERSION(MOXFillARGB, mmx, MMX, kSSE2, MOXFillARGB_mmx_sse2,
                              MOXFillARGB_mmx_avx2),
            MOX_PIXEL_VERSION(MOXFillARGB, sse, SSEOnly, kSSE, MOXFillARGB_sse,
                              MOXFillARGB_mmx_avx2),
            MOX_PIXEL_VERSION(MOXFillARGB_NC, sse, SSEOnly, kSSE, MOXFillARGB_NC_sse, nullptr),
            MOX_PIXEL_VERSION(MOXFillColor, mmx, MMX, kSSE2, MOXFillColor_mmx_sse2,
                              MOXFillColor_mmx_avx2),
            MOX_PIXEL_VERSION(MOXMakeAlphaFromKey, cmov, CMOV, 0, MOXMakeAlphaFromKey_cmov,
                              nullptr),

            // Stretched and affine rows, box blur and premultiplied gamma
            MOX_MMX_SLOT(MOXLinTransCopy, MOXLinTransCopy_mmx_avx2),
            MOX_MMX_SLOT(MOXLinTransConstAlphaBlend, MOXLinTransConstAlphaBlend_mmx_avx2),
            MOX_MMX_SLOT(MOXInterpLinTransCopy, MOXInterpLinTransCopy_mmx_avx2),
            MOX_MMX_SLOT(MOXInterpLinTransConstAlphaBlend,
                         MOXInterpLinTransConstAlphaBlend_mmx_avx2),
            MOX_MMX_SLOT(MOXInterpLinTransAdditiveAlphaBlend,
                         MOXInterpLinTransAdditiveAlphaBlend_mmx_avx2),
            MOX_MMX_SLOT(MOXInterpLinTransAdditiveAlphaBlend_o,
                         MOXInterpLinTransAdditiveAlphaBlend_o_mmx_avx2),
            MOX_MMX_SLOT(MOXStretchCopy, MOXStretchCopy_mmx_avx2),
            MOX_MMX_SLOT(MOXStretchConstAlphaBlend, MOXStretchConstAlphaBlend_mmx_avx2),
            MOX_MMX_SLOT(MOXStretchAlphaBlend, MOXStretchAlphaBlend_mmx_avx2),
            MOX_MMX_SLOT(MOXStretchAdditiveAlphaBlend, MOXStretchAdditiveAlphaBlend_mmx_avx2),
            MOX_MMX_SLOT(MOXFastLinearInterpV2, MOXFastLinearInterpV2_mmx_avx2),
            MOX_MMX_SLOT(MOXFastLinearInterpH2F, nullptr),
            MOX_MMX_SLOT(MOXFastLinearInterpH2B, nullptr),
            MOX_MMX_SLOT(MOXInterpStretchCopy, MOXInterpStretchCopy_mmx_avx2),
            MOX_MMX_SLOT(MOXInterpStretchConstAlphaBlend, MOXInterpStretchConstAlphaBlend_mmx_avx2),
            MOX_MMX_SLOT(MOXInterpStretchAdditiveAlphaBlend,
                         MOXInterpStretchAdditiveAlphaBlend_mmx_avx2),
            MOX_MMX_SLOT(MOXInterpStretchAdditiveAlphaBlend_o,
                         MOXInterpStretchAdditiveAlphaBlend_o_mmx_avx2),
            MOX_MMX_SLOT(MOXAddSubVertSum16, nullptr),
            MOX_EMMX(MOXAddSubVertSum16, MOXAddSubVertSum16),
            MOX_MMX_SLOT(MOXAddSubVertSum16_d, nullptr),
            MOX_EMMX(MOXAddSubVertSum16_d, MOXAddSubVertSum16_d),
            MOX_MMX_SLOT(MOXAddSubVertSum32, nullptr),
            MOX_EMMX(MOXAddSubVertSum32, MOXAddSubVertSum32),
            MOX_MMX_SLOT(MOXAddSubVertSum32_d, nullptr),
            MOX_EMMX(MOXAddSubVertSum32_d, MOXAddSubVertSum32_d),
            MOX_MMX_SLOT(MOXDoBoxBlurAvg16, nullptr),
            MOX_EMMX(MOXDoBoxBlurAvg16, MOXDoBoxBlurAvg16),
            MOX_PIXEL_VERSION(MOXDoBoxBlurAvg16, sse, SSEFull, kSSE2, MOXDoBoxBlurAvg16_sse_sse2,
                              nullptr),
            MOX_MMX_SLOT(MOXDoBoxBlurAvg16_d, nullptr),
            MOX_EMMX(MOXDoBoxBlurAvg16_d, MOXDoBoxBlurAvg16_d),
            MOX_PIXEL_VERSION(MOXDoBoxBlurAvg16_d, sse, SSEFull, kSSE2,
                              MOXDoBoxBlurAvg16_d_sse_sse2, nullptr),
            MOX_MMX_SLOT(MOXDoBoxBlurAvg32, nullptr),
            MOX_EMMX(MOXDoBoxBlurAvg32, MOXDoBoxBlurAvg32),
            MOX_MMX_SLOT(MOXDoBoxBlurAvg32_d, nullptr),
            MOX_EMMX(MOXDoBoxBlurAvg32_d, MOXDoBoxBlurAvg32_d),
            MOX_MMX_SLOT(MOXAdjustGamma_a, nullptr),

            // Transitions: the table and its blends change together.
            MOX_PIXEL_VERSION(MOXInitUnivTransBlendTable, mmx, MMX, kSSE2,
                              MOXInitUnivTransBlendTable_mmx, nullptr),
            MOX_MMX_EMMX(MOXUnivTransBlend, MOXUnivTransBlend),
            MOX_MMX_EMMX(MOXUnivTransBlend_switch, MOXUnivTransBlend_switch),

            // Coverage maps and constant colour
            MOX_MMX_EMMX(MOXApplyColorMap65, MOXApplyColorMap65),
            MOX_MMX_EMMX(MOXApplyColorMap65_d, MOXApplyColorMap65_d),
            MOX_MMX_EMMX(MOXApplyColorMap65_a, MOXApplyColorMap65_a),
            MOX_MMX(MOXConstColorAlphaBlend, MOXConstColorAlphaBlend),
            MOX_PIXEL_VERSION(MOXConstColorAlphaBlend_d, mmx, MMX, kSSE2,
                              MOXConstColorAlphaBlend_d_mmx_sse2, nullptr),
            MOX_MMX(MOXConstColorAlphaBlend_a, MOXConstColorAlphaBlend_a),

            // Per-channel blend modes; the _o slots of Add and Sub hold the
            // _HDA_o code, which already keeps the destination alpha.
            MOX_MMX(MOXAddBlend, MOXAddBlend),
            MOX_MMX(MOXAddBlend_HDA, MOXAddBlend_HDA),
            MOX_MMX(MOXAddBlend_o, MOXAddBlend_HDA_o),
            MOX_MMX(MOXAddBlend_HDA_o, MOXAddBlend_HDA_o),
            MOX_MMX(MOXSubBlend, MOXSubBlend),
            MOX_MMX(MOXSubBlend_HDA, MOXSubBlend_HDA),
            MOX_MMX(MOXSubBlend_o, MOXSubBlend_HDA_o),
            MOX_MMX(MOXSubBlend_HDA_o, MOXSubBlend_HDA_o),
            MOX_MMX(MOXMulBlend, MOXMulBlend),
            MOX_MMX(MOXMulBlend_HDA, MOXMulBlend_HDA),
            MOX_MMX(MOXMulBlend_o, MOXMulBlend_o),
            MOX_MMX(MOXMulBlend_HDA_o, MOXMulBlend_HDA_o),
            MOX_MMX(MOXDarkenBlend, MOXDarkenBlend),
            MOX_MMX(MOXDarkenBlend_HDA, MOXDarkenBlend_HDA),
            MOX_MMX(MOXLightenBlend, MOXLightenBlend),
            MOX_MMX(MOXLightenBlend_HDA, MOXLightenBlend_HDA),
            MOX_MMX(MOXScreenBlend, MOXScreenBlend),
            MOX_MMX(MOXScreenBlend_HDA, MOXScreenBlend_HDA),
            MOX_MMX(MOXScreenBlend_o, MOXScreenBlend_o),
            MOX_MMX(MOXScreenBlend_HDA_o, MOXScreenBlend_HDA_o),

            // Layer blend modes
            MOX_PS_MODES(MOX_PS_MMX)

            // Row conversions and dithers; one code serves both 24-bit slots.
            MOX_PIXEL_VERSION(MOXBLConvert24BitTo32Bit, mmx, MMX, kSSE2,
                              MOXBLConvert24BitTo32Bit_mmx_sse2, nullptr),
            MOX_PIXEL_VERSION(MOXConvert24BitTo32Bit, mmx, MMX, kSSE2,
                              MOXBLConvert24BitTo32Bit_mmx_sse2, nullptr),
            MOX_PIXEL_VERSION(MOXDither32BitTo16Bit565, mmx, MMX, kSSE2,
                              MOXDither32BitTo16Bit565_mmx_sse2, nullptr),
            MOX_PIXEL_VERSION(MOXDither32BitTo16Bit555, mmx, MMX, kSSE2,
                              MOXDither32BitTo16Bit555_mmx_sse2, nullptr),

            // QIM5 and QIM6 decoding; the x86 decoders on every processor.
            MOX_PIXEL_VERSION(MOXQIM5DecompressSlide, x86, X86, 0, MOXQIM5DecompressSlide_x86,
                              nullptr),
            MOX_PIXEL_VERSION(MOXQIM5ComposeColors3To4, mmx, MMX, kSSE2,
                              MOXQIM5ComposeColors3To4_mmx_sse2, nullptr),
            MOX_PIXEL_VERSION(MOXQIM5ComposeColors4To4, mmx, MMX, kSSE2,
                              MOXQIM5ComposeColors4To4_mmx_sse2, nullptr),
#define MOX_GOLOMB_VERSIONS(slot)                                                                  \
    MOX_PIXEL_VERSION(slot, x86, X86, 0, slot##_x86, nullptr),                                     \
            MOX_PIXEL_VERSION(slot, mmx, MMX, kSSE2, slot##_mmx_sse2, nullptr),                    \
            MOX_PIXEL_VERSION(slot, emmx, EMMX, kSSE2, slot##_emmx_sse2, nullptr)
            MOX_GOLOMB_VERSIONS(MOXQIM6DecodeGolombValuesForFirst),
            MOX_GOLOMB_VERSIONS(MOXQIM6DecodeGolombValues),
#undef MOX_GOLOMB_VERSIONS
            MOX_PIXEL_VERSION(MOXQIM6DecodeLine, mmx, MMX, kSSE2, MOXQIM6DecodeLine_mmx_sse2,
                              nullptr),
            MOX_PIXEL_VERSION(MOXQIM6DecodeLine, sse, SSEFull, kSSE2, MOXQIM6DecodeLine_sse_sse2,
                              nullptr),
    };
    // Rows are counted, not slots: a slot with x86, mmx and emmx rows adds three.
    count = sizeof versions / sizeof versions[0];
    return versions;
}

#undef MOX_MMX_EMMX
#undef MOX_MMX
#undef MOX_MMX_SLOT
#undef MOX_EMMX
#undef MOX_PS_MMX
#else
// Elsewhere than on x86 every slot keeps its portable routine.
const tMOXPixelVersion* Versions(size_t& count)
{
    // A null pointer with count 0 makes an empty span, so the planning loop has nothing to visit
    // and the plan holds only null pointers.
    count = 0;
    return nullptr;
}
#endif

// The order in which a slot's candidates are tried; the last that applies
// stays.
int Rank(tMOXPixelCondition condition)
{
    // A higher rank displaces a lower one, but only within one slot. The two SSE conditions share
    // rank 3, so a slot with a row for each would take whichever stands later in the table, if
    // both applied.
    switch (condition) {
    case tMOXPixelCondition::X86: return 0;
    case tMOXPixelCondition::MMX: return 1;
    case tMOXPixelCondition::EMMX: return 2;
    case tMOXPixelCondition::SSEFull:
    case tMOXPixelCondition::SSEOnly: return 3;
    case tMOXPixelCondition::CMOV: return 4;
    }
    // Reached only by a condition without a case above; it would rank level with X86, and
    // ConditionHolds would refuse it.
    return 0;
}

// Tells whether the word grants the kind of version asked for; the instructions the code itself
// uses are tested apart, in MOXPixelVersionApplies. EMMX counts only together with MMX, and
// SSEFull only with both of them, so a word with EMMX and SSE but no MMX meets SSEOnly and fails
// SSEFull.
bool ConditionHolds(tMOXPixelCondition condition, zel_uint32 word)
{
    const bool mmx = (word & kMOXCPUMMX) != 0;
    const bool emmx = mmx && (word & kMOXCPUEMMX) != 0;
    switch (condition) {
    case tMOXPixelCondition::X86: return true;
    case tMOXPixelCondition::MMX: return mmx;
    case tMOXPixelCondition::EMMX: return emmx;
    case tMOXPixelCondition::SSEFull: return emmx && (word & kMOXCPUSSE) != 0;
    case tMOXPixelCondition::SSEOnly: return (word & kMOXCPUSSE) != 0;
    case tMOXPixelCondition::CMOV: return (word & kMOXCPUCMOV) != 0;
    }
    return false;
}

void WriteToStandardError(const zel_char* line)
{
    // Units from 0x80 up become '?', one for each unit, so the output stays plain ASCII. The loop
    // runs to the terminating zero, which the line must have; the newline is added here, so
    // messages carry none.
    for (; *line; ++line)
        std::fputc(*line < 0x80 ? static_cast<char>(*line) : '?', stderr);
    std::fputc('\n', stderr);
}

} // namespace

std::span<const tMOXPixelVersion> MOXPixelVersions()
{
    size_t count = 0;
    const tMOXPixelVersion* versions = Versions(count);
    return {versions, count};
}

// Both tests are needed: the condition says which kind of processor the row is meant for, Needs
// which instructions its code uses. With MMX and SSE but no SSE2 in the word, the mmx row of
// MOXFillARGB meets its condition but lacks SSE2, while the sse row passes both tests and is
// taken. A Needs of 0, as in the x86 rows, passes with any word.
bool MOXPixelVersionApplies(const tMOXPixelVersion& version, zel_uint32 word)
{
    return ConditionHolds(version.Condition, word) && (word & version.Needs) == version.Needs;
}

tMOXPixelPlan MOXPlanPixelInstallation(zel_uint32 word)
{
    // Every entry starts null, which MOXInstallPixelPlan reads as "leave this slot alone".
    tMOXPixelPlan plan{};
    // One pass over the whole table for each rank, lowest first, so a later pass overwrites an
    // earlier pick wherever the rows stand. For MOXQIM6DecodeGolombValues and a word with MMX,
    // EMMX and SSE2, the x86 row is set in pass 0, mmx in pass 1, and emmx in pass 2 stays;
    // without SSE2 the x86 row stays. The bound 4 must keep up with the highest value Rank
    // returns, or rows of a higher rank are ignored.
    for (int rank = 0; rank <= 4; ++rank) {
        for (const tMOXPixelVersion& version : MOXPixelVersions()) {
            if (Rank(version.Condition) == rank && MOXPixelVersionApplies(version, word))
                plan[static_cast<int>(version.Slot)] = &version;
        }
    }
    return plan;
}

// Writes only the slots the plan names and resets none. Installing a plan for a lesser processor
// after one for a better one therefore leaves the earlier routines wherever the second plan is
// null.
void MOXInstallPixelPlan(const tMOXPixelPlan& plan, bool avx2)
{
    for (int position = 0; position < kMOXPixelSlotCount; ++position) {
        const tMOXPixelVersion* version = plan[position];
        if (!version) continue;
        // The choice is made slot by slot: a row with no AVX2 routine uses its ordinary one even
        // when avx2 is true. The version name passed on below is the same in both cases, so it
        // does not tell which of the two was installed.
        const tMOXAnyRoutine routine =
                avx2 && version->RoutineAVX2 ? version->RoutineAVX2 : version->Routine;
        // The plan is indexed by the slot's enum value and the list by position, so
        // MOXPixelSlotList has to keep the order of the enum; otherwise a routine would land in
        // another slot.
        MOXPixelSlotList[position].Set(routine);
        MOXSetPixelSlotVersion(version->Slot, version->Name);
    }
}

// Reads the environment on each call, so a change of the variable counts from the next call on.
bool MOXPixelPortableOnly()
{
    const char* value = std::getenv("MOX_PIXEL_PORTABLE");
    // Unset, empty and exactly "0" mean no; anything else means yes, "00" and "false" included.
    // The null test has to come first, because getenv returns null for an unset variable.
    return value && *value && std::strcmp(value, "0") != 0;
}

// In portable mode it returns before touching the slots or the resample lines, so routines
// installed by an earlier call would stay.
void MOXInstallCPUPixelRoutines()
{
    if (MOXPixelPortableOnly()) {
        static std::atomic<bool> logged{false};
        // exchange sets the flag and returns its old value in one step, so when several threads
        // arrive together only one writes the message. Later calls skip the message but still
        // return without installing.
        if (!logged.exchange(true)) {
            tMOXPixelOverrides overrides;
            MOXGetOverrides(overrides);
            const tMOXPixelLogSink sink =
                    overrides.LogSink ? overrides.LogSink : WriteToStandardError;
            sink(u"(info) Pixel routines: MOX_PIXEL_PORTABLE is set; "
                 u"the portable versions stay in every slot");
        }
        return;
    }
    const zel_uint32 word = MOXCPUTypeInForce();
    // AVX2 is asked for apart from the word, and the SSE2 test ties the two together. Without it,
    // a word cut down to SSE would still send MOXFillARGB to its AVX2 routine, because its sse row
    // needs only SSE.
    const bool avx2 = (word & kMOXCPUSSE2) != 0 && MOXCPUHasAVX2();
    MOXInstallPixelPlan(MOXPlanPixelInstallation(word), avx2);
    // Gets the same word and avx2 flag as the plan, so the resample lines are chosen on the same
    // terms as the slots.
    MOXInstallResampleLines(word, avx2);
}

} // namespace MOX
