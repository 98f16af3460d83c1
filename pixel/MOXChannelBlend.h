// Per-channel blend modes: a source row combined into a destination row
// channel by channel, never weighed by the source alpha. Seven modes, each
// in four forms: plain, _HDA (the destination alpha held), _o (an opacity o,
// which first scales or complements the source, or for darken and lighten
// moves the destination towards the plain result) and _HDA_o. These are the
// portable versions, one per slot.
//
//   mode        colour channel                         alpha, plain   alpha, _o
//   Add         min(255, d + s)                        min(255, sum)  da
//   Sub         max(0, d + s - 255)                    max(0, ...)    da
//   Mul         floor(d s / 256)                       0              0
//   ColorDodge  min(255, floor(d R[255 - s] / 256))    0              0
//   Darken      min(d, s)                              min            0
//   Lighten     max(d, s)                              max            0
//   Screen      255 - floor((255 - d)(255 - s) / 256)  255            255
//
// R is MOXRecipTable32. In the _o forms s becomes floor(s o / 256) (Add,
// ColorDodge, Screen) or 255 - floor((255 - s) o / 256) (Sub, Mul); darken
// and lighten give d + floor((m - d) o / 256) with m the plain result.

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

// The modes in slot order (each with its four forms: plain, _HDA, _o,
// _HDA_o).
#define MOX_CHANNEL_MODES(X)                                                                       \
    X(Add)                                                                                         \
    X(Sub)                                                                                         \
    X(Mul)                                                                                         \
    X(ColorDodge)                                                                                  \
    X(Darken)                                                                                      \
    X(Lighten)                                                                                     \
    X(Screen)

#define MOX_CHANNEL_DECLARE_PORTABLE(mode)                                                         \
    void MOX##mode##Blend_portable(zel_uint32* dest, const zel_uint32* src, zel_int len);          \
    void MOX##mode##Blend_HDA_portable(zel_uint32* dest, const zel_uint32* src, zel_int len);      \
    void MOX##mode##Blend_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,         \
                                     zel_int opa);                                                 \
    void MOX##mode##Blend_HDA_o_portable(zel_uint32* dest, const zel_uint32* src, zel_int len,     \
                                         zel_int opa);
MOX_CHANNEL_MODES(MOX_CHANNEL_DECLARE_PORTABLE)
#undef MOX_CHANNEL_DECLARE_PORTABLE

} // namespace MOX
