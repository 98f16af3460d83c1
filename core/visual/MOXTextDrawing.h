// Text drawn into a 32-bit bitmap glyph by glyph: each glyph's coverage map
// laid on the target in a colour by the method that suits the target's alpha
// (bltAlpha on opaque images, bltAlphaOnAlpha on plain alpha,
// bltAlphaOnAddAlpha on premultiplied alpha), optionally after a shadow in
// another colour at an offset, each drawn area added to a region. On plain
// alpha a negative opacity erases alpha along the glyphs instead.

#pragma once

#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXGlyphCache.h"

namespace MOX {

struct tMOXTextDrawParams
{
    tMOXRect Clip{}; // what may be written
    zel_int X = 0;   // the first character cell's top-left
    zel_int Y = 0;
    zel_uint32 Color = 0; // 0xRRGGBB
    zel_int Method = bltAlpha;
    zel_int Opacity = 255;  // -255 to 255 with bltAlphaOnAlpha, else 0 to 255
    bool HoldAlpha = false; // bltAlpha only
    bool Antialiased = true;
    zel_int ShadowLevel = 0; // 0: no shadow; 255 full
    zel_uint32 ShadowColor = 0;
    zel_int ShadowWidth = 0; // blur width; 0 a sharp shadow
    zel_int ShadowOfsX = 0;
    zel_int ShadowOfsY = 0;
};

// What every glyph of one text is drawn with.
struct tMOXGlyphDrawState
{
    tMOXRect Clip{};
    zel_int Method = bltAlpha;
    zel_int Opacity = 255;
    bool HoldAlpha = false;
};

// Draws the glyph with its origin at (x, y) into the target (32 bits, its
// own buffer) inside the clip; rect receives the clipped rectangle drawn.
// False when nothing of it lies inside.
bool MOXDrawGlyph(tMOXNativeBaseBitmap& target, const tMOXCharacterData& glyph, zel_int x,
                  zel_int y, zel_uint32 color, const tMOXGlyphDrawState& state, tMOXRect& rect);

// Draws the text, the first character only (DrawTextSingle) or up to the
// first NUL (DrawTextMultiple), adding the drawn areas to region when given.
// A target of 8 bits raises MOXInvalidOperationFor8BPP; opacity 0 draws
// nothing and leaves the target as it was, shared or not.
void MOXDrawTextSingle(tMOXNativeBaseBitmap& target, const tMOXTextDrawParams& params,
                       const ZEL::tZELString& text, tMOXComplexRect* region);
void MOXDrawTextMultiple(tMOXNativeBaseBitmap& target, const tMOXTextDrawParams& params,
                         const ZEL::tZELString& text, tMOXComplexRect* region);

} // namespace MOX
