// Layer blend modes: sixteen ways to lay a source row on a destination row,
// each in four forms: plain, _o (an opacity), _HDA (the destination alpha
// held) and _HDA_o. These are the portable versions, one per slot.
//
// Each colour channel of a weighted mode moves from the destination value d
// towards the target T = F(s, d) by the weight a, the source alpha (times
// opa / 256 in the _o forms): d + floor((T - d) a / 256), the floor toward
// minus infinity. The two 5 modes instead scale the source first, s' =
// floor(s a / 256), and write F(s', d) directly. The plain and _o forms write
// alpha 0, the _HDA forms keep the destination's (difference (5) keeps it in
// all four).
//
//   mode           F(s, d)
//   Alpha          s (the bytes of MOXAlphaBlend and its forms)
//   Add            min(255, s + d)
//   Sub            max(0, s + d - 255)
//   Mul            floor(s d / 256)
//   Screen         d + s - floor(s d / 256), up to 256
//   Overlay        MOXPsOverlayTable[s][d]
//   HardLight      MOXPsOverlayTable[d][s]
//   SoftLight      MOXPsSoftLightTable[s][d]
//   ColorDodge     MOXPsColorDodgeTable[s][d]
//   ColorDodge5    MOXPsColorDodgeTable[s'][d]
//   ColorBurn      MOXPsColorBurnTable[s][d]
//   Lighten        max(s, d)
//   Darken         min(s, d)
//   Diff           |s - d|
//   Diff5          |s' - d|
//   Exclusion      d + s - floor(s d / 128)
//
// The tables are 256 x 256 bytes, row s, column d.

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

// The modes in slot order (each with its four forms: plain, _o, _HDA,
// _HDA_o); the slot of mode X's plain form is MOXPsXBlend.
#define MOX_PS_MODES(X)                                                                            \
    X(Alpha)                                                                                       \
    X(Add)                                                                                         \
    X(Sub)                                                                                         \
    X(Mul)                                                                                         \
    X(Screen)                                                                                      \
    X(Overlay)                                                                                     \
    X(HardLight)                                                                                   \
    X(SoftLight)                                                                                   \
    X(ColorDodge)                                                                                  \
    X(ColorDodge5)                                                                                 \
    X(ColorBurn)                                                                                   \
    X(Lighten)                                                                                     \
    X(Darken)                                                                                      \
    X(Diff)                                                                                        \
    X(Diff5)                                                                                       \
    X(Exclusion)

// The modes by name, in slot order: tMOXPsMode::Overlay is 5.
enum class tMOXPsMode
{
#define MOX_PS_ENUM(mode) mode,
    MOX_PS_MODES(MOX_PS_ENUM)
#undef MOX_PS_ENUM
};
inline constexpr int kMOXPsModeCount = 16;

#define MOX_PS_DECLARE(mode, suffix)                                                               \
    void MOXPs##mode##Blend##suffix(zel_uint32* dest, const zel_uint32* src, zel_int len);         \
    void MOXPs##mode##Blend_o##suffix(zel_uint32* dest, const zel_uint32* src, zel_int len,        \
                                      zel_int opa);                                                \
    void MOXPs##mode##Blend_HDA##suffix(zel_uint32* dest, const zel_uint32* src, zel_int len);     \
    void MOXPs##mode##Blend_HDA_o##suffix(zel_uint32* dest, const zel_uint32* src, zel_int len,    \
                                          zel_int opa);
#define MOX_PS_DECLARE_PORTABLE(mode) MOX_PS_DECLARE(mode, _portable)
MOX_PS_MODES(MOX_PS_DECLARE_PORTABLE)
#undef MOX_PS_DECLARE_PORTABLE

// Embedded: its definition needs the x87 unit's extended precision
// (tools/softlight).
extern const zel_uint8 MOXPsSoftLightTable[256][256];
// floor(d 255 / (255 - s)) below 255 - s, else 255.
extern zel_uint8 MOXPsColorDodgeTable[256][256];
// 255 - floor((255 - d) 255 / s) where s > 255 - d, else 0.
extern zel_uint8 MOXPsColorBurnTable[256][256];
// floor(2 s d / 255) for d < 128, else 255 - floor(2 (255 - s)(255 - d) / 255).
extern zel_uint8 MOXPsOverlayTable[256][256];

// Fills the tables; a step of MOXBuildPixelTables.
void MOXBuildPsTables();

} // namespace MOX
