#include "pixel/MOXPixelRoutines.h"

#include "pixel/MOXAlphaBlend.h"
#include "pixel/MOXBoxBlur.h"
#include "pixel/MOXCharBlur.h"
#include "pixel/MOXColorAdjust.h"
#include "pixel/MOXFill.h"
#include "pixel/MOXFlip.h"
#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPixelTables.h"
#include "pixel/MOXStretch.h"

namespace MOX {

#define MOX_PIXEL_SLOT(pos, name, result, args, text) result(*name) args = nullptr;
#include "pixel/MOXPixelSlots.inc"
#undef MOX_PIXEL_SLOT

const tMOXPixelSlotInfo MOXPixelSlotList[kMOXPixelSlotCount] = {
#define MOX_PIXEL_SLOT(pos, name, result, args, text)                                              \
    {pos,                                                                                          \
     #name,                                                                                        \
     #result,                                                                                      \
     text,                                                                                         \
     [] { return reinterpret_cast<tMOXAnyRoutine>(name); },                                        \
     [](tMOXAnyRoutine routine) { name = reinterpret_cast<result(*) args>(routine); }},
#include "pixel/MOXPixelSlots.inc"
#undef MOX_PIXEL_SLOT
};

namespace {

const char* gVersions[kMOXPixelSlotCount];

struct tMOXPortableRoutine
{
    tMOXPixelSlotId Slot;
    tMOXAnyRoutine Routine;
};

#define MOX_PORTABLE(slot)                                                                         \
    {                                                                                              \
        tMOXPixelSlotId::slot, MOXPixelRoutineFor<slot>(slot##_portable)                           \
    }

// The portable routine of every slot whose family the library has, in slot
// order. Each routine family adds its slots here.
const tMOXPortableRoutine* PortableRoutines(size_t& count)
{
    static const tMOXPortableRoutine routines[] = {
            MOX_PORTABLE(MOXAlphaBlend),
            MOX_PORTABLE(MOXAlphaBlend_HDA),
            MOX_PORTABLE(MOXAlphaBlend_o),
            MOX_PORTABLE(MOXAlphaBlend_HDA_o),
            MOX_PORTABLE(MOXAlphaBlend_d),
            MOX_PORTABLE(MOXAlphaBlend_a),
            MOX_PORTABLE(MOXAlphaBlend_do),
            MOX_PORTABLE(MOXAlphaBlend_ao),
            MOX_PORTABLE(MOXAlphaColorMat),
            MOX_PORTABLE(MOXAdditiveAlphaBlend),
            MOX_PORTABLE(MOXAdditiveAlphaBlend_HDA),
            MOX_PORTABLE(MOXAdditiveAlphaBlend_o),
            MOX_PORTABLE(MOXAdditiveAlphaBlend_HDA_o),
            MOX_PORTABLE(MOXAdditiveAlphaBlend_a),
            MOX_PORTABLE(MOXAdditiveAlphaBlend_ao),
            MOX_PORTABLE(MOXConvertAdditiveAlphaToAlpha),
            MOX_PORTABLE(MOXConvertAlphaToAdditiveAlpha),
            MOX_PORTABLE(MOXCopyOpaqueImage),
            MOX_PORTABLE(MOXConstAlphaBlend),
            MOX_PORTABLE(MOXConstAlphaBlend_HDA),
            MOX_PORTABLE(MOXConstAlphaBlend_d),
            MOX_PORTABLE(MOXConstAlphaBlend_a),
            MOX_PORTABLE(MOXConstAlphaBlend_SD),
            MOX_PORTABLE(MOXConstAlphaBlend_SD_a),
            MOX_PORTABLE(MOXConstAlphaBlend_SD_d),
            MOX_PORTABLE(MOXMakeAlphaFromKey),
            MOX_PORTABLE(MOXCopyMask),
            MOX_PORTABLE(MOXCopyColor),
            MOX_PORTABLE(MOXBindMaskToMain),
            MOX_PORTABLE(MOXFillARGB),
            MOX_PORTABLE(MOXFillARGB_NC),
            MOX_PORTABLE(MOXFillColor),
            MOX_PORTABLE(MOXFillMask),

            // Stretched and affine rows, box blur, flips, colour adjustments and
            // character blur
            MOX_PORTABLE(MOXStretchAlphaBlend),
            MOX_PORTABLE(MOXStretchAlphaBlend_HDA),
            MOX_PORTABLE(MOXStretchAlphaBlend_o),
            MOX_PORTABLE(MOXStretchAlphaBlend_HDA_o),
            MOX_PORTABLE(MOXStretchAlphaBlend_d),
            MOX_PORTABLE(MOXStretchAlphaBlend_a),
            MOX_PORTABLE(MOXStretchAlphaBlend_do),
            MOX_PORTABLE(MOXStretchAlphaBlend_ao),
            MOX_PORTABLE(MOXStretchAdditiveAlphaBlend),
            MOX_PORTABLE(MOXStretchAdditiveAlphaBlend_HDA),
            MOX_PORTABLE(MOXStretchAdditiveAlphaBlend_o),
            MOX_PORTABLE(MOXStretchAdditiveAlphaBlend_HDA_o),
            MOX_PORTABLE(MOXStretchAdditiveAlphaBlend_a),
            MOX_PORTABLE(MOXStretchAdditiveAlphaBlend_ao),
            MOX_PORTABLE(MOXStretchConstAlphaBlend),
            MOX_PORTABLE(MOXStretchConstAlphaBlend_HDA),
            MOX_PORTABLE(MOXStretchConstAlphaBlend_d),
            MOX_PORTABLE(MOXStretchConstAlphaBlend_a),
            MOX_PORTABLE(MOXStretchCopyOpaqueImage),
            MOX_PORTABLE(MOXStretchCopy),
            MOX_PORTABLE(MOXStretchColorCopy),
            MOX_PORTABLE(MOXLinTransAlphaBlend),
            MOX_PORTABLE(MOXLinTransAlphaBlend_HDA),
            MOX_PORTABLE(MOXLinTransAlphaBlend_o),
            MOX_PORTABLE(MOXLinTransAlphaBlend_HDA_o),
            MOX_PORTABLE(MOXLinTransAlphaBlend_d),
            MOX_PORTABLE(MOXLinTransAlphaBlend_a),
            MOX_PORTABLE(MOXLinTransAlphaBlend_do),
            MOX_PORTABLE(MOXLinTransAlphaBlend_ao),
            MOX_PORTABLE(MOXLinTransAdditiveAlphaBlend),
            MOX_PORTABLE(MOXLinTransAdditiveAlphaBlend_HDA),
            MOX_PORTABLE(MOXLinTransAdditiveAlphaBlend_o),
            MOX_PORTABLE(MOXLinTransAdditiveAlphaBlend_HDA_o),
            MOX_PORTABLE(MOXLinTransAdditiveAlphaBlend_a),
            MOX_PORTABLE(MOXLinTransAdditiveAlphaBlend_ao),
            MOX_PORTABLE(MOXLinTransConstAlphaBlend),
            MOX_PORTABLE(MOXLinTransConstAlphaBlend_HDA),
            MOX_PORTABLE(MOXLinTransConstAlphaBlend_d),
            MOX_PORTABLE(MOXLinTransConstAlphaBlend_a),
            MOX_PORTABLE(MOXLinTransCopyOpaqueImage),
            MOX_PORTABLE(MOXLinTransCopy),
            MOX_PORTABLE(MOXLinTransColorCopy),
            MOX_PORTABLE(MOXInterpStretchCopy),
            MOX_PORTABLE(MOXInterpStretchConstAlphaBlend),
            MOX_PORTABLE(MOXInterpStretchAdditiveAlphaBlend),
            MOX_PORTABLE(MOXInterpStretchAdditiveAlphaBlend_o),
            MOX_PORTABLE(MOXInterpLinTransCopy),
            MOX_PORTABLE(MOXInterpLinTransConstAlphaBlend),
            MOX_PORTABLE(MOXInterpLinTransAdditiveAlphaBlend),
            MOX_PORTABLE(MOXInterpLinTransAdditiveAlphaBlend_o),
            MOX_PORTABLE(MOXFastLinearInterpH2F),
            MOX_PORTABLE(MOXFastLinearInterpH2B),
            MOX_PORTABLE(MOXFastLinearInterpV2),
            MOX_PORTABLE(MOXAddSubVertSum16),
            MOX_PORTABLE(MOXAddSubVertSum16_d),
            MOX_PORTABLE(MOXAddSubVertSum32),
            MOX_PORTABLE(MOXAddSubVertSum32_d),
            MOX_PORTABLE(MOXDoBoxBlurAvg16),
            MOX_PORTABLE(MOXDoBoxBlurAvg16_d),
            MOX_PORTABLE(MOXDoBoxBlurAvg32),
            MOX_PORTABLE(MOXDoBoxBlurAvg32_d),
            MOX_PORTABLE(MOXSwapLine8),
            MOX_PORTABLE(MOXSwapLine32),
            MOX_PORTABLE(MOXReverse8),
            MOX_PORTABLE(MOXReverse32),
            MOX_PORTABLE(MOXDoGrayScale),
            MOX_PORTABLE(MOXInitGammaAdjustTempData),
            MOX_PORTABLE(MOXUninitGammaAdjustTempData),
            MOX_PORTABLE(MOXAdjustGamma),
            MOX_PORTABLE(MOXAdjustGamma_a),
            MOX_PORTABLE(MOXChBlurMulCopy65),
            MOX_PORTABLE(MOXChBlurAddMulCopy65),
            MOX_PORTABLE(MOXChBlurCopy65),
    };
    count = sizeof routines / sizeof routines[0];
    return routines;
}

#undef MOX_PORTABLE

} // namespace

const char* MOXPixelSlotVersion(tMOXPixelSlotId slot)
{
    return gVersions[static_cast<int>(slot)];
}

void MOXSetPixelSlotVersion(tMOXPixelSlotId slot, const char* version)
{
    gVersions[static_cast<int>(slot)] = version;
}

void MOXInitPixelRoutines()
{
    size_t count = 0;
    const tMOXPortableRoutine* routines = PortableRoutines(count);
    for (size_t i = 0; i < count; ++i) {
        const int position = static_cast<int>(routines[i].Slot);
        MOXPixelSlotList[position].Set(routines[i].Routine);
        gVersions[position] = "portable";
    }
    MOXBuildPixelTables();
}

void MOXUninitPixelRoutines() {}

} // namespace MOX
