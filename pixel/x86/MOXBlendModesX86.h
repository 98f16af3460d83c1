// The processor versions of the coverage maps, the universal transition and
// the blend modes, as the installation table names them (see
// MOXPixelX86.h for the naming).

#pragma once

#include "pixel/MOXPixelTypes.h"
#include "pixel/MOXPsBlend.h"

namespace MOX {

// Declares the processor versions of the pixel row routines, without any code of its own. One
// macro holds the common signatures and pastes its argument onto each name, so the sse2 and avx2
// sets cannot drift apart: MOXAddBlend_mmx_##isa becomes MOXAddBlend_mmx_sse2 and
// MOXAddBlend_mmx_avx2. A second macro does the same for the layer modes, and two functions
// outside both sets are declared by hand at the end. In the macro body a new line needs its
// trailing backslash, and a // comment there would swallow the declarations after it, because
// lines are joined before comments are removed.
#define MOX_BLEND_MODES_X86(isa)                                                                   \
    void MOXApplyColorMap65_mmx_##isa(zel_uint32* dest, const zel_uint8* src, zel_int len,         \
                                      zel_uint32 color);                                           \
    void MOXApplyColorMap65_d_mmx_##isa(zel_uint32* dest, const zel_uint8* src, zel_int len,       \
                                        zel_uint32 color);                                         \
    void MOXApplyColorMap65_a_mmx_##isa(zel_uint32* dest, const zel_uint8* src, zel_int len,       \
                                        zel_uint32 color);                                         \
    void MOXConstColorAlphaBlend_mmx_##isa(zel_uint32* dest, zel_int len, zel_uint32 color,        \
                                           zel_int opa);                                           \
    void MOXConstColorAlphaBlend_a_mmx_##isa(zel_uint32* dest, zel_int len, zel_uint32 color,      \
                                             zel_int opa);                                         \
    void MOXUnivTransBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src1,                     \
                                     const zel_uint32* src2, const zel_uint8* rule,                \
                                     const zel_uint32* table, zel_int len);                        \
    void MOXUnivTransBlend_switch_mmx_##isa(zel_uint32* dest, const zel_uint32* src1,              \
                                            const zel_uint32* src2, const zel_uint8* rule,         \
                                            const zel_uint32* table, zel_int len, zel_int src1lv,  \
                                            zel_int src2lv);                                       \
    void MOXAddBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len);              \
    void MOXAddBlend_HDA_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len);          \
    void MOXAddBlend_HDA_o_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,         \
                                     zel_int opa);                                                 \
    void MOXSubBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len);              \
    void MOXSubBlend_HDA_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len);          \
    void MOXSubBlend_HDA_o_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,         \
                                     zel_int opa);                                                 \
    void MOXMulBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len);              \
    void MOXMulBlend_HDA_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len);          \
    void MOXMulBlend_o_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,             \
                                 zel_int opa);                                                     \
    void MOXMulBlend_HDA_o_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,         \
                                     zel_int opa);                                                 \
    void MOXDarkenBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len);           \
    void MOXDarkenBlend_HDA_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len);       \
    void MOXLightenBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len);          \
    void MOXLightenBlend_HDA_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len);      \
    void MOXScreenBlend_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len);           \
    void MOXScreenBlend_HDA_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len);       \
    void MOXScreenBlend_o_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,          \
                                    zel_int opa);                                                  \
    void MOXScreenBlend_HDA_o_mmx_##isa(zel_uint32* dest, const zel_uint32* src, zel_int len,      \
                                        zel_int opa);
// Each expansion declares 25 functions, so a name added to the macro needs a definition for both
// instruction sets wherever both are referenced. The last declaration in the macro brings its own
// semicolon, which is why none follows here. The signatures use only pointers and integers, no
// vector types, so a file compiled without AVX2 can still name the avx2 functions. The forms are
// not the same for each mode: Mul and Screen have _o and _HDA_o, Add and Sub have only _HDA_o, and
// Darken and Lighten take no opacity.
MOX_BLEND_MODES_X86(sse2)
MOX_BLEND_MODES_X86(avx2)
#undef MOX_BLEND_MODES_X86

// The layer blend modes, four forms each (MOX_PS_MODES).
#define MOX_PS_DECLARE_X86(mode)                                                                   \
    MOX_PS_DECLARE(mode, _mmx_sse2)                                                                \
    MOX_PS_DECLARE(mode, _mmx_avx2)
MOX_PS_MODES(MOX_PS_DECLARE_X86)
#undef MOX_PS_DECLARE_X86

// Its table lookups leave nothing for wider registers to gain.
void MOXConstColorAlphaBlend_d_mmx_sse2(zel_uint32* dest, zel_int len, zel_uint32 color,
                                        zel_int opa);
// Writes the table of the processor blends: (255 - w) x 128 in 16-bit entries.
void MOXInitUnivTransBlendTable_mmx(zel_uint32* table, zel_int phase, zel_int vague);

} // namespace MOX
