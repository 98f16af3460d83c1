/*
 * Defines the global function pointers through which rows of pixels are processed, a list that
 * reads and writes those pointers by position, and a record of the version each one holds. The
 * slot list is included twice here under different definitions of one macro, so the pointers and
 * their descriptions come from the same source and agree on names and types. Start-up walks a
 * table of portable routines, stores each through the list's setter, notes its version at the same
 * position and then builds the lookup tables. Processor versions have to be installed after that,
 * because this step overwrites the slots it covers.
 */
#include "pixel/MOXPixelRoutines.h"

#include "pixel/MOXAlphaBlend.h"
#include "pixel/MOXBoxBlur.h"
#include "pixel/MOXChannelBlend.h"
#include "pixel/MOXCharBlur.h"
#include "pixel/MOXColorAdjust.h"
#include "pixel/MOXColorMap.h"
#include "pixel/MOXConvert.h"
#include "pixel/MOXDither.h"
#include "pixel/MOXFill.h"
#include "pixel/MOXFlip.h"
#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPixelTables.h"
#include "pixel/MOXPsBlend.h"
#include "pixel/MOXQIM.h"
#include "pixel/MOXStretch.h"
#include "pixel/MOXUnivTrans.h"

namespace MOX {

// Each line of the slot list becomes one pointer definition here; the position and the argument
// text go unused. The nullptr initialisers are constants, so the pointers are already null before
// any dynamic initialiser runs. Calling through a slot before MOXInitPixelRoutines has filled it
// is therefore a call through a null pointer, not a harmless no-op.
#define MOX_PIXEL_SLOT(pos, name, result, args, text) result(*name) args = nullptr;
#include "pixel/MOXPixelSlots.inc"
#undef MOX_PIXEL_SLOT

// Rows land in the order of the slot list, while callers index this array by slot id, so row i
// must be the one whose position is i; a line out of order there would make a setter write another
// routine's pointer. Too many lines fail to compile, but too few leave zeroed rows at the end
// whose Set is null. The lambdas need no capture because the slots are globals, which lets them
// convert to plain function pointers. Get reads the slot when it is called, so it sees later
// replacements too. Set converts back to the slot's exact type and leaves the version record
// alone.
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

// Indexed by slot position like MOXPixelSlotList, and zeroed at program start, so nullptr means
// that nothing has been recorded yet. Only the pointers are kept, so the strings must live as long
// as the program, as literals do. The entries are plain pointers without atomics or a lock, which
// is why they may be written only during start-up, before other threads read them.
const char* gVersions[kMOXPixelSlotCount];

// Pairs a routine with the slot it belongs to. Since each row carries its own slot id, the loop in
// MOXInitPixelRoutines doesn't depend on the order of the rows; if two rows named the same slot,
// the later one would stay.
struct tMOXPortableRoutine
{
    // Its numeric value is the index into both MOXPixelSlotList and gVersions.
    tMOXPixelSlotId Slot;
    // Held with its real type erased so that routines with different arguments fit in one array.
    // It must not be called in this form; the slot's Set casts it back first, and that round trip
    // gives the original pointer.
    tMOXAnyRoutine Routine;
};

// The one name serves as the enumerator, as the slot whose type is checked, and as the stem of the
// routine's name. MOX_PORTABLE(MOXAlphaBlend) gives the id tMOXPixelSlotId::MOXAlphaBlend, which
// is 0, and the function MOXAlphaBlend_portable. MOXPixelRoutineFor compares the function's type
// with the slot's at compile time, so a routine whose arguments differ stops the build before the
// cast could hide the mismatch.
#define MOX_PORTABLE(slot)                                                                         \
    {                                                                                              \
        tMOXPixelSlotId::slot, MOXPixelRoutineFor<slot>(slot##_portable)                           \
    }

// The portable routine of every slot whose family the library has, in slot
// order. Each routine family adds its slots here.
const tMOXPortableRoutine* PortableRoutines(size_t& count)
{
    // Static, so the array is set up once, on the first call, and the pointer handed back stays
    // valid after the function returns. The row for MOXConvert24BitTo32Bit is written out by hand
    // because it borrows MOXBLConvert24BitTo32Bit_portable, whereas the macro would look for a
    // function named after the slot itself. Those two slots start with the same code but remain
    // separate pointers, so replacing one later does not change the other.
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

            // Transitions, coverage maps, constant colour, opacity removal,
            // per-channel and layer blend modes
            MOX_PORTABLE(MOXInitUnivTransBlendTable),
            MOX_PORTABLE(MOXInitUnivTransBlendTable_d),
            MOX_PORTABLE(MOXInitUnivTransBlendTable_a),
            MOX_PORTABLE(MOXUnivTransBlend),
            MOX_PORTABLE(MOXUnivTransBlend_switch),
            MOX_PORTABLE(MOXUnivTransBlend_d),
            MOX_PORTABLE(MOXUnivTransBlend_switch_d),
            MOX_PORTABLE(MOXUnivTransBlend_a),
            MOX_PORTABLE(MOXUnivTransBlend_switch_a),
            MOX_PORTABLE(MOXApplyColorMap),
            MOX_PORTABLE(MOXApplyColorMap_o),
            MOX_PORTABLE(MOXApplyColorMap65),
            MOX_PORTABLE(MOXApplyColorMap65_o),
            MOX_PORTABLE(MOXApplyColorMap_HDA),
            MOX_PORTABLE(MOXApplyColorMap_HDA_o),
            MOX_PORTABLE(MOXApplyColorMap65_HDA),
            MOX_PORTABLE(MOXApplyColorMap65_HDA_o),
            MOX_PORTABLE(MOXApplyColorMap_d),
            MOX_PORTABLE(MOXApplyColorMap65_d),
            MOX_PORTABLE(MOXApplyColorMap_a),
            MOX_PORTABLE(MOXApplyColorMap65_a),
            MOX_PORTABLE(MOXApplyColorMap_do),
            MOX_PORTABLE(MOXApplyColorMap65_do),
            MOX_PORTABLE(MOXApplyColorMap_ao),
            MOX_PORTABLE(MOXApplyColorMap65_ao),
            MOX_PORTABLE(MOXConstColorAlphaBlend),
            MOX_PORTABLE(MOXConstColorAlphaBlend_d),
            MOX_PORTABLE(MOXConstColorAlphaBlend_a),
            MOX_PORTABLE(MOXRemoveConstOpacity),
            MOX_PORTABLE(MOXRemoveOpacity),
            MOX_PORTABLE(MOXRemoveOpacity_o),
            MOX_PORTABLE(MOXRemoveOpacity65),
            MOX_PORTABLE(MOXRemoveOpacity65_o),
            MOX_PORTABLE(MOXAddBlend),
            MOX_PORTABLE(MOXAddBlend_HDA),
            MOX_PORTABLE(MOXAddBlend_o),
            MOX_PORTABLE(MOXAddBlend_HDA_o),
            MOX_PORTABLE(MOXSubBlend),
            MOX_PORTABLE(MOXSubBlend_HDA),
            MOX_PORTABLE(MOXSubBlend_o),
            MOX_PORTABLE(MOXSubBlend_HDA_o),
            MOX_PORTABLE(MOXMulBlend),
            MOX_PORTABLE(MOXMulBlend_HDA),
            MOX_PORTABLE(MOXMulBlend_o),
            MOX_PORTABLE(MOXMulBlend_HDA_o),
            MOX_PORTABLE(MOXColorDodgeBlend),
            MOX_PORTABLE(MOXColorDodgeBlend_HDA),
            MOX_PORTABLE(MOXColorDodgeBlend_o),
            MOX_PORTABLE(MOXColorDodgeBlend_HDA_o),
            MOX_PORTABLE(MOXDarkenBlend),
            MOX_PORTABLE(MOXDarkenBlend_HDA),
            MOX_PORTABLE(MOXDarkenBlend_o),
            MOX_PORTABLE(MOXDarkenBlend_HDA_o),
            MOX_PORTABLE(MOXLightenBlend),
            MOX_PORTABLE(MOXLightenBlend_HDA),
            MOX_PORTABLE(MOXLightenBlend_o),
            MOX_PORTABLE(MOXLightenBlend_HDA_o),
            MOX_PORTABLE(MOXScreenBlend),
            MOX_PORTABLE(MOXScreenBlend_HDA),
            MOX_PORTABLE(MOXScreenBlend_o),
            MOX_PORTABLE(MOXScreenBlend_HDA_o),
            MOX_PORTABLE(MOXPsAlphaBlend),
            MOX_PORTABLE(MOXPsAlphaBlend_o),
            MOX_PORTABLE(MOXPsAlphaBlend_HDA),
            MOX_PORTABLE(MOXPsAlphaBlend_HDA_o),
            MOX_PORTABLE(MOXPsAddBlend),
            MOX_PORTABLE(MOXPsAddBlend_o),
            MOX_PORTABLE(MOXPsAddBlend_HDA),
            MOX_PORTABLE(MOXPsAddBlend_HDA_o),
            MOX_PORTABLE(MOXPsSubBlend),
            MOX_PORTABLE(MOXPsSubBlend_o),
            MOX_PORTABLE(MOXPsSubBlend_HDA),
            MOX_PORTABLE(MOXPsSubBlend_HDA_o),
            MOX_PORTABLE(MOXPsMulBlend),
            MOX_PORTABLE(MOXPsMulBlend_o),
            MOX_PORTABLE(MOXPsMulBlend_HDA),
            MOX_PORTABLE(MOXPsMulBlend_HDA_o),
            MOX_PORTABLE(MOXPsScreenBlend),
            MOX_PORTABLE(MOXPsScreenBlend_o),
            MOX_PORTABLE(MOXPsScreenBlend_HDA),
            MOX_PORTABLE(MOXPsScreenBlend_HDA_o),
            MOX_PORTABLE(MOXPsOverlayBlend),
            MOX_PORTABLE(MOXPsOverlayBlend_o),
            MOX_PORTABLE(MOXPsOverlayBlend_HDA),
            MOX_PORTABLE(MOXPsOverlayBlend_HDA_o),
            MOX_PORTABLE(MOXPsHardLightBlend),
            MOX_PORTABLE(MOXPsHardLightBlend_o),
            MOX_PORTABLE(MOXPsHardLightBlend_HDA),
            MOX_PORTABLE(MOXPsHardLightBlend_HDA_o),
            MOX_PORTABLE(MOXPsSoftLightBlend),
            MOX_PORTABLE(MOXPsSoftLightBlend_o),
            MOX_PORTABLE(MOXPsSoftLightBlend_HDA),
            MOX_PORTABLE(MOXPsSoftLightBlend_HDA_o),
            MOX_PORTABLE(MOXPsColorDodgeBlend),
            MOX_PORTABLE(MOXPsColorDodgeBlend_o),
            MOX_PORTABLE(MOXPsColorDodgeBlend_HDA),
            MOX_PORTABLE(MOXPsColorDodgeBlend_HDA_o),
            MOX_PORTABLE(MOXPsColorDodge5Blend),
            MOX_PORTABLE(MOXPsColorDodge5Blend_o),
            MOX_PORTABLE(MOXPsColorDodge5Blend_HDA),
            MOX_PORTABLE(MOXPsColorDodge5Blend_HDA_o),
            MOX_PORTABLE(MOXPsColorBurnBlend),
            MOX_PORTABLE(MOXPsColorBurnBlend_o),
            MOX_PORTABLE(MOXPsColorBurnBlend_HDA),
            MOX_PORTABLE(MOXPsColorBurnBlend_HDA_o),
            MOX_PORTABLE(MOXPsLightenBlend),
            MOX_PORTABLE(MOXPsLightenBlend_o),
            MOX_PORTABLE(MOXPsLightenBlend_HDA),
            MOX_PORTABLE(MOXPsLightenBlend_HDA_o),
            MOX_PORTABLE(MOXPsDarkenBlend),
            MOX_PORTABLE(MOXPsDarkenBlend_o),
            MOX_PORTABLE(MOXPsDarkenBlend_HDA),
            MOX_PORTABLE(MOXPsDarkenBlend_HDA_o),
            MOX_PORTABLE(MOXPsDiffBlend),
            MOX_PORTABLE(MOXPsDiffBlend_o),
            MOX_PORTABLE(MOXPsDiffBlend_HDA),
            MOX_PORTABLE(MOXPsDiffBlend_HDA_o),
            MOX_PORTABLE(MOXPsDiff5Blend),
            MOX_PORTABLE(MOXPsDiff5Blend_o),
            MOX_PORTABLE(MOXPsDiff5Blend_HDA),
            MOX_PORTABLE(MOXPsDiff5Blend_HDA_o),
            MOX_PORTABLE(MOXPsExclusionBlend),
            MOX_PORTABLE(MOXPsExclusionBlend_o),
            MOX_PORTABLE(MOXPsExclusionBlend_HDA),
            MOX_PORTABLE(MOXPsExclusionBlend_HDA_o),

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
    // Taken from the array itself, so adding a row needs no count to be updated. It has to be
    // worked out here, where routines is still an array; on the pointer that the caller receives,
    // sizeof would give the size of a pointer.
    count = sizeof routines / sizeof routines[0];
    return routines;
}

#undef MOX_PORTABLE

} // namespace

// Answers what was last recorded, without looking at the slot's pointer, so it is right only while
// every change of a slot is paired with MOXSetPixelSlotVersion. The id is used as an index without
// a range check and must be one of the enumerators.
const char* MOXPixelSlotVersion(tMOXPixelSlotId slot)
{
    return gVersions[static_cast<int>(slot)];
}

// Changes the record only; the caller must also store the routine through the slot's Set, or the
// name and the code will disagree. The string is not copied, so it has to outlive the record: a
// literal or a name from the installation table will do, a temporary buffer will not. Passing
// nullptr marks the slot as empty again.
void MOXSetPixelSlotVersion(tMOXPixelSlotId slot, const char* version)
{
    gVersions[static_cast<int>(slot)] = version;
}

// Running it again would put the portable routines back over any processor versions and reset
// their names, so the installation would have to be repeated afterwards. The slots are ordinary
// pointers written without synchronisation, so no other thread may be calling pixel routines
// meanwhile.
void MOXInitPixelRoutines()
{
    size_t count = 0;
    const tMOXPortableRoutine* routines = PortableRoutines(count);
    for (size_t i = 0; i < count; ++i) {
        // Enumerator values are the slot positions, so one number finds both the setter and the
        // version entry. MOXAlphaBlend, for example, has the value 0 and uses element 0 of each
        // array.
        const int position = static_cast<int>(routines[i].Slot);
        MOXPixelSlotList[position].Set(routines[i].Routine);
        // Recorded next to the store so that the name and the pointer stay in step. A slot that
        // has no row in the table is never reached by this loop, and both its pointer and its
        // version stay nullptr.
        gVersions[position] = "portable";
    }
    // Filling the slots is not enough on its own, since the shared tables hold only zeros until
    // they are built. The opacity-on-opacity entry for source 128 over destination 255, for
    // instance, reads 0 before this call and 255 * 255 * 128 / (255 * 128 + 255 * 127) = 128 after
    // it. It must therefore finish before anything draws.
    MOXBuildPixelTables();
}

// Leaves the pointers and the version names as they were, so a routine called late in shutdown
// still reaches valid code, and a slot's version can still be asked for.
void MOXUninitPixelRoutines() {}

} // namespace MOX
