#include "pixel/MOXPixelRoutines.h"

#include "pixel/MOXAlphaBlend.h"
#include "pixel/MOXConvert.h"
#include "pixel/MOXDither.h"
#include "pixel/MOXFill.h"
#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPixelTables.h"
#include "pixel/MOXQIM.h"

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
            MOX_PORTABLE(MOXBLExpand1BitTo8BitPal),
            MOX_PORTABLE(MOXBLExpand1BitTo8Bit),
            MOX_PORTABLE(MOXBLExpand1BitTo32BitPal),
            MOX_PORTABLE(MOXBLExpand4BitTo8BitPal),
            MOX_PORTABLE(MOXBLExpand4BitTo8Bit),
            MOX_PORTABLE(MOXBLExpand4BitTo32BitPal),
            MOX_PORTABLE(MOXBLExpand8BitTo8BitPal),
            MOX_PORTABLE(MOXBLExpand8BitTo32BitPal),
            MOX_PORTABLE(MOXExpand8BitTo32BitGray),
            MOX_PORTABLE(MOXBLConvert15BitTo8Bit),
            MOX_PORTABLE(MOXBLConvert15BitTo32Bit),
            MOX_PORTABLE(MOXBLConvert24BitTo8Bit),
            MOX_PORTABLE(MOXBLConvert24BitTo32Bit),
            {tMOXPixelSlotId::MOXConvert24BitTo32Bit,
             MOXPixelRoutineFor<MOXConvert24BitTo32Bit>(MOXBLConvert24BitTo32Bit_portable)},
            MOX_PORTABLE(MOXBLConvert32BitTo8Bit),
            MOX_PORTABLE(MOXBLConvert32BitTo32Bit_NoneAlpha),
            MOX_PORTABLE(MOXBLConvert32BitTo32Bit_MulAddAlpha),
            MOX_PORTABLE(MOXBLConvert32BitTo32Bit_AddAlpha),
            MOX_PORTABLE(MOXDither32BitTo16Bit565),
            MOX_PORTABLE(MOXDither32BitTo16Bit555),
            MOX_PORTABLE(MOXDither32BitTo8Bit),
            MOX_PORTABLE(MOXQIM5ComposeColors3To4),
            MOX_PORTABLE(MOXQIM5ComposeColors4To4),
            MOX_PORTABLE(MOXQIM5DecompressSlide),
            MOX_PORTABLE(MOXQIM6DecodeGolombValuesForFirst),
            MOX_PORTABLE(MOXQIM6DecodeGolombValues),
            MOX_PORTABLE(MOXQIM6DecodeLineGeneric),
            MOX_PORTABLE(MOXQIM6DecodeLine),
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
