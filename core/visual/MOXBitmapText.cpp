// The bitmap's font and text: applying the font, measuring and drawing.

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXComplexRect.h"
#include "core/visual/MOXFontSelect.h"
#include "core/visual/MOXPrerenderedFont.h"
#include "core/visual/MOXTextDrawing.h"
#include "pixel/MOXPixelRoutines.h"
#include "script/runtime/ZELHashTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace MOX {

using namespace ZEL;

// ----- the font

void tMOXNativeBaseBitmap::SetFont(const tMOXFont& font)
{
    // Setting a font does no lookup; the flag makes the next ApplyFont rebuild everything derived
    // from it.
    Font = font;
    FontChanged = true;
}

void tMOXNativeBaseBitmap::ApplyFont()
{
    // The derived data is stale after SetFont or when the font mapping generation has moved on.
    // Otherwise the stored LogFont is simply selected again.
    if (!FontChanged && FontMappingStamp == MOXGetFontMappingGeneration()) {
        MOXSelectFontToCanvases(this, LogFont, false);
        return;
    }
    Independ();
    FontChanged = false;
    FontMappingStamp = MOXGetFontMappingGeneration();
    // The cached extent belongs to the old font. UpdateTextExtent compares texts alone, so the
    // text must be emptied here for it to measure again.
    CachedText = tZELString();
    TextWidth = TextHeight = 0;
    PrerenderedFont = tZELRef<tMOXPrerenderedFont>::Adopt(MOXFindPrerenderedFontFor(Font));

    LogFont = tMOXLogFont{};
    // The sign of Font.Height is dropped: 12 and -12 both give -12, which in the LOGFONT
    // convention asks for a character height rather than a cell height.
    LogFont.lfHeight = -std::abs(Font.Height);
    LogFont.lfItalic = (Font.Flags & MOX_FONT_ITALIC) ? 1 : 0;
    LogFont.lfWeight = (Font.Flags & MOX_FONT_BOLD) ? 700 : 400;
    LogFont.lfUnderline = (Font.Flags & MOX_FONT_UNDERLINE) ? 1 : 0;
    LogFont.lfStrikeOut = (Font.Flags & MOX_FONT_STRIKEOUT) ? 1 : 0;
    LogFont.lfEscapement = LogFont.lfOrientation = Font.Angle;
    LogFont.lfCharSet = MOXGetDefaultLogFont().lfCharSet;
    const std::string face = MOXResolveFontFace(Font.Face);
    // A longer face name is cut to leave room for the terminating zero.
    const size_t n = std::min(face.size(), sizeof LogFont.lfFaceName - 1);
    std::memcpy(LogFont.lfFaceName, face.data(), n);
    LogFont.lfFaceName[n] = 0;

    // Must come before MOXGetFontAscent, which takes no font argument and so depends on what is
    // selected.
    MOXSelectFontToCanvases(this, LogFont, true);

    // Font.Angle counts tenths of a degree: 900 becomes a quarter turn.
    RadianAngle = Font.Angle * kMOXFontPi / 1800.0;
    const zel_int a = MOXGetFontAscent();
    // The ascent turned with the text. With an ascent of 20, angle 0 gives the offset (0, 20) and
    // angle 900 gives (20, 0).
    AscentOfsX = static_cast<zel_int>(-std::cos(RadianAngle + kMOXFontPi / 2) * a);
    AscentOfsY = static_cast<zel_int>(std::sin(RadianAngle + kMOXFontPi / 2) * a);
    // Different fonts can share this hash, so tTextDrawer::Start puts the whole font into the
    // glyph key beside it.
    FontHash = ZELHashString(Font.Face) ^ zel_uint32(Font.Height) ^ Font.Flags ^
               zel_uint32(Font.Angle);
}

void tMOXNativeBaseBitmap::MapPrerenderedFont(const tZELString& storage)
{
    ApplyFont();
    MOXMapPrerenderedFont(Font, storage);
    // Set after ApplyFont, which would clear it again. The next ApplyFont then looks the
    // prerendered font up anew and finds the mapping just made.
    FontChanged = true;
}

void tMOXNativeBaseBitmap::UnmapPrerenderedFont()
{
    ApplyFont();
    MOXUnmapPrerenderedFont(Font);
    // PrerenderedFont still holds the unmapped font until the next ApplyFont replaces it.
    FontChanged = true;
}

// ----- choosing a face

bool tMOXNativeBaseBitmap::SelectFont(zel_uint32 flags, const tZELString& caption, tZELString& face,
                                      const tZELString& prompt, const tZELString& sampleText)
{
    // Brings LogFont up to date, since it is the reference handed to the selection.
    ApplyFont();
    tMOXFontSelectRequest request;
    request.Flags = flags;
    request.Caption = caption;
    request.Prompt = prompt;
    request.SampleText = sampleText;
    request.Reference = LogFont;
    std::string chosen;
    // When no face is chosen, the caller's face keeps its value.
    if (!MOXRunFontSelect(request, chosen)) return false;
    face = tZELString(chosen.c_str());
    return true;
}

void tMOXNativeBaseBitmap::GetFontList(zel_uint32 flags, std::vector<tZELString>& list)
{
    ApplyFont();
    std::vector<std::string> faces;
    // Names are gathered separately and then appended; entries already in the list stay.
    MOXEnumerateFontFaces(faces, flags, LogFont);
    for (const std::string& name : faces)
        list.emplace_back(name.c_str());
}

// ----- measuring

void tMOXNativeBaseBitmap::UpdateTextExtent(const tZELString& text)
{
    ApplyFont();
    // Empty text is not taken from the cache: an empty CachedText is also the state ApplyFont
    // leaves, where TextHeight is 0 and the font's height has yet to be filled in.
    if (text.GetLen() > 0 && text == CachedText) return;
    CachedText = text;
    zel_int64 width = 0;
    const zel_int length = text.GetLen();
    const zel_char* chars = text.c_str();
    for (zel_int i = 0; i < length; ++i) {
        // Chosen for each character, so one text can mix prerendered advances with measured ones.
        const tMOXPrerenderedGlyph* entry =
                PrerenderedFont ? PrerenderedFont->Find(chars[i]) : nullptr;
        if (entry) {
            width += entry->Advance;
        } else {
            zel_int w = 0, h = 0;
            MOXGetCharExtent(chars[i], w, h);
            // Bold text is counted wider by a share of the character height: 1 pixel at a height
            // of 24, 2 at 50.
            if (LogFont.lfWeight >= 700) w += h / 50 + 1;
            width += w;
        }
    }
    // The sum is kept in 64 bits and limited here, so a very long text saturates instead of
    // wrapping.
    TextWidth = static_cast<zel_int>(std::clamp<zel_int64>(
            width, std::numeric_limits<zel_int>::min(), std::numeric_limits<zel_int>::max()));
    // The height comes from the font alone, whatever the text holds.
    TextHeight = std::abs(Font.Height);
}

zel_int tMOXNativeBaseBitmap::GetTextWidth(const tZELString& text)
{
    UpdateTextExtent(text);
    return TextWidth;
}

zel_int tMOXNativeBaseBitmap::GetTextHeight(const tZELString& text)
{
    UpdateTextExtent(text);
    return TextHeight;
}

zel_real tMOXNativeBaseBitmap::GetEscWidthX(const tZELString& text)
{
    // Measuring comes first because its ApplyFont also refreshes RadianAngle. The four Esc methods
    // project the unrotated extent onto the axes: for a width of 100 at angle 900, X is about 0
    // and Y is -100, upwards on the bitmap.
    UpdateTextExtent(text);
    return std::cos(RadianAngle) * TextWidth;
}

zel_real tMOXNativeBaseBitmap::GetEscWidthY(const tZELString& text)
{
    UpdateTextExtent(text);
    return -std::sin(RadianAngle) * TextWidth;
}

zel_real tMOXNativeBaseBitmap::GetEscHeightX(const tZELString& text)
{
    UpdateTextExtent(text);
    // The line's height points across the text: a height of 20 at angle 900 gives about (20, 0),
    // at angle 0 (0, 20).
    return std::sin(RadianAngle) * TextHeight;
}

zel_real tMOXNativeBaseBitmap::GetEscHeightY(const tZELString& text)
{
    UpdateTextExtent(text);
    return std::cos(RadianAngle) * TextHeight;
}

// ----- drawing

namespace {

using tGlyphRow = void (*)(zel_uint32* dest, const zel_uint8* glyph, zel_int len, zel_uint32 color,
                           zel_int level);

// The slots read when called, so the processor's versions installed at
// start-up are the ones used.
template <auto* Slot>
void Plain(zel_uint32* d, const zel_uint8* g, zel_int n, zel_uint32 color, zel_int)
{
    (*Slot)(d, g, n, color);
}

// The wrappers bring routines with different parameters to the one tGlyphRow signature, so that
// they can share a table; each drops the arguments its routine does not take.
template <auto* Slot>
void WithLevel(zel_uint32* d, const zel_uint8* g, zel_int n, zel_uint32 color, zel_int level)
{
    (*Slot)(d, g, n, color, level);
}

template <auto* Slot>
void Erase(zel_uint32* d, const zel_uint8* g, zel_int n, zel_uint32, zel_int)
{
    (*Slot)(d, g, n);
}

template <auto* Slot>
void EraseLevel(zel_uint32* d, const zel_uint8* g, zel_int n, zel_uint32, zel_int level)
{
    (*Slot)(d, g, n, level);
}

// The first index of kGlyphRows; the order here must match the table's rows.
enum tGlyphTarget
{
    kOpaque,     // bltAlpha
    kOpaqueHold, // bltAlpha keeping the target's alpha
    kAlpha,      // bltAlphaOnAlpha
    kAddAlpha,   // bltAlphaOnAddAlpha
};
// The second index of kGlyphRows, in the order of its columns.
enum tLevel
{
    kFull,        // 255
    kPartial,     // 1 to 254
    kEraseFull,   // -255
    kErasePartial // -254 to -1
};

// The row routine of every target and level; the level passed is the
// opacity, or its negation when erasing.
const tGlyphRow kGlyphRows[4][4] = {
        {Plain<&MOXApplyColorMap65>, WithLevel<&MOXApplyColorMap65_o>, nullptr, nullptr},
        {Plain<&MOXApplyColorMap65_HDA>, WithLevel<&MOXApplyColorMap65_HDA_o>, nullptr, nullptr},
        {Plain<&MOXApplyColorMap65_d>, WithLevel<&MOXApplyColorMap65_do>,
         Erase<&MOXRemoveOpacity65>, EraseLevel<&MOXRemoveOpacity65_o>},
        {Plain<&MOXApplyColorMap65_a>, WithLevel<&MOXApplyColorMap65_ao>, nullptr, nullptr},
};

// Picks the table entry and sets level to the opacity without its sign. For bltAlphaOnAlpha at
// -100 it gives the kErasePartial routine and level 100. HoldAlpha counts when the method is
// neither of the two alpha ones. The answer is null where a target has no erasing routine.
tGlyphRow RowRoutine(const tMOXGlyphDrawState& state, zel_int& level)
{
    tGlyphTarget target = kOpaque;
    if (state.Method == bltAlphaOnAlpha)
        target = kAlpha;
    else if (state.Method == bltAlphaOnAddAlpha)
        target = kAddAlpha;
    else if (state.HoldAlpha)
        target = kOpaqueHold;
    const zel_int o = state.Opacity;
    // Expects a nonzero opacity from -255 to 255, as Start leaves it; 0 would land in the erasing
    // column.
    tLevel kind = o == 255 ? kFull : o > 0 ? kPartial : o == -255 ? kEraseFull : kErasePartial;
    level = o < 0 ? -o : o;
    return kGlyphRows[target][kind];
}

// Limits a 64-bit coordinate to the 32-bit range, so that a far-off position stays far off and is
// clipped instead of wrapping back into view.
zel_int Clamp32(zel_int64 v)
{
    return static_cast<zel_int>(std::clamp<zel_int64>(v, std::numeric_limits<zel_int>::min(),
                                                      std::numeric_limits<zel_int>::max()));
}

// The references keep both glyphs alive until the drawing is done.
struct tGlyphPair
{
    tZELRef<tMOXCharacterData> Main;
    tZELRef<tMOXCharacterData> Shadow; // null, or the main glyph for a hard shadow
};

// The steps MOXDrawTextSingle and MOXDrawTextMultiple share: Start must succeed before Glyphs is
// called, because it fills the key that Glyphs completes for each character.
class tTextDrawer
{
public:
    // Null when nothing is to be drawn.
    static bool Start(tMOXNativeBaseBitmap& target, const tMOXTextDrawParams& p,
                      tMOXGlyphDrawState& state, tMOXFontAndCharacterData& key)
    {
        if (!target.Is32BPP()) MOXThrowExceptionMessage(MOXInvalidOperationFor8BPP);
        state.Clip = p.Clip;
        state.Method = p.Method;
        state.HoldAlpha = p.HoldAlpha;
        // A negative opacity erases, which bltAlphaOnAlpha alone supports. With another method
        // -100 becomes 0 and nothing is drawn; 300 becomes 255 with either.
        state.Opacity = p.Method == bltAlphaOnAlpha ? std::clamp(p.Opacity, -255, 255)
                                                    : std::clamp(p.Opacity, 0, 255);
        if (state.Opacity == 0) return false;
        // Nothing can be drawn outside the bitmap.
        if (!MOXIntersectRect(&state.Clip, state.Clip,
                              tMOXRect{0, 0, target.GetWidth(), target.GetHeight()}))
            return false;
        // Left until after the early exits, so a call that draws nothing does not touch the bitmap
        // or its font.
        target.Independ();
        // Must precede the key: ApplyFont computes the FontHash read below.
        target.ApplyFont();
        key.Font = target.GetFont();
        key.FontHash = target.GetFontHash();
        key.Antialiased = p.Antialiased;
        key.BlurLevel = p.ShadowLevel;
        key.BlurWidth = p.ShadowWidth;
        key.Blured = false;
        return true;
    }

    static tGlyphPair Glyphs(tMOXNativeBaseBitmap& target, const tMOXTextDrawParams& p,
                             tMOXFontAndCharacterData& key, zel_char ch)
    {
        tGlyphPair pair;
        key.Character = ch;
        // The key is reused from character to character, and the shadow lookup of the previous one
        // may have left this set.
        key.Blured = false;
        pair.Main = MOXGetCharacterData(key, target.GetPrerenderedFont(), target.GetAscentOfsY(),
                                        target.GetAscentOfsX());
        if (!pair.Main || p.ShadowLevel == 0) return pair;
        // A full-strength shadow without blur has the same shape as the character, so it takes a
        // second reference to the main glyph instead of another lookup.
        if (p.ShadowLevel == 255 && p.ShadowWidth == 0) {
            pair.Shadow = tZELRef<tMOXCharacterData>::Retain(pair.Main.Get());
        } else {
            key.Blured = true;
            pair.Shadow = MOXGetCharacterData(key, target.GetPrerenderedFont(),
                                              target.GetAscentOfsY(), target.GetAscentOfsX());
        }
        return pair;
    }
};

void AddToRegion(tMOXComplexRect* region, const tMOXRect& r)
{
    if (region) region->Unite(r);
}

} // namespace

// Draws the part of a glyph inside state.Clip and answers whether it drew; rect is meaningful when
// it did. The clip must already lie within the bitmap, as Start ensures, because rect directly
// addresses scan lines and pixels.
bool MOXDrawGlyph(tMOXNativeBaseBitmap& target, const tMOXCharacterData& glyph, zel_int x,
                  zel_int y, zel_uint32 color, const tMOXGlyphDrawState& state, tMOXRect& rect)
{
    if (!glyph.HasBitmap()) return false;
    // Added in 64 bits, as positions near the 32-bit limits would overflow with the origin or the
    // box size.
    const zel_int64 left = zel_int64{x} + glyph.OriginX, top = zel_int64{y} + glyph.OriginY;
    const tMOXRect whole = {Clamp32(left), Clamp32(top), Clamp32(left + glyph.BlackBoxX),
                            Clamp32(top + glyph.BlackBoxY)};
    if (!MOXIntersectRect(&rect, whole, state.Clip)) return false;
    zel_int level = 0;
    const tGlyphRow routine = RowRoutine(state, level);
    if (!routine) return false;
    // What the clip cuts off at the left and top is skipped in the glyph as well. A 10-pixel-wide
    // glyph with its left edge at -2 and a clip from 0 has skipX 2 and width 8.
    const zel_int skipX = rect.left - whole.left, skipY = rect.top - whole.top;
    const zel_int width = rect.GetWidth();
    // Kept as a byte pointer because the pitch is added to it in bytes, while rect.left counts
    // 32-bit pixels.
    auto* row = static_cast<zel_uint8*>(target.GetScanLineForWrite(rect.top));
    const zel_int pitch = target.GetPitch();
    for (zel_int r = 0; r < rect.GetHeight(); ++r) {
        routine(reinterpret_cast<zel_uint32*>(row) + rect.left, glyph.GetRow(skipY + r) + skipX,
                width, color, level);
        row += pitch;
    }
    return true;
}

// Draws the first character of the text and ignores the rest.
void MOXDrawTextSingle(tMOXNativeBaseBitmap& target, const tMOXTextDrawParams& p,
                       const tZELString& text, tMOXComplexRect* region)
{
    tMOXGlyphDrawState state;
    tMOXFontAndCharacterData key;
    // The length is tested first, so empty text returns before Start can raise over the pixel
    // format.
    if (text.GetLen() == 0 || !tTextDrawer::Start(target, p, state, key)) return;
    const tGlyphPair glyphs = tTextDrawer::Glyphs(target, p, key, text.c_str()[0]);
    if (!glyphs.Main || !glyphs.Main->HasBitmap()) return;
    tMOXRect shadowRect{}, mainRect{};
    bool shadowDrawn = false;
    // The shadow goes first, so the character covers it where they overlap.
    if (glyphs.Shadow)
        shadowDrawn = MOXDrawGlyph(
                target, *glyphs.Shadow.Get(), Clamp32(zel_int64{p.X} + p.ShadowOfsX),
                Clamp32(zel_int64{p.Y} + p.ShadowOfsY), p.ShadowColor, state, shadowRect);
    const bool mainDrawn =
            MOXDrawGlyph(target, *glyphs.Main.Get(), p.X, p.Y, p.Color, state, mainRect);
    // The region receives one rectangle per character, enclosing the glyph and its shadow. A
    // rectangle counts when its draw succeeded, so a clipped-away part adds nothing.
    if (mainDrawn && shadowDrawn)
        MOXUnionRect(&mainRect, mainRect, shadowRect);
    else if (shadowDrawn)
        mainRect = shadowRect;
    if (mainDrawn || shadowDrawn) AddToRegion(region, mainRect);
}

// Works in three passes: lay out all characters, draw all shadows, then draw all glyphs. Merging
// the last two would let a character's shadow fall over its left neighbour.
void MOXDrawTextMultiple(tMOXNativeBaseBitmap& target, const tMOXTextDrawParams& p,
                         const tZELString& text, tMOXComplexRect* region)
{
    tMOXGlyphDrawState state;
    tMOXFontAndCharacterData key;
    if (text.GetLen() == 0 || !tTextDrawer::Start(target, p, state, key)) return;

    struct tCharacterDraw
    {
        tGlyphPair Glyphs;
        zel_int X, Y;
        tMOXRect ShadowRect;
        bool ShadowDrawn;
    };
    std::vector<tCharacterDraw> draws;
    draws.reserve(size_t(text.GetLen()));
    const zel_char* chars = text.c_str();
    const zel_int length = text.GetLen();
    // Angles below 180 degrees run up the bitmap, where y decreases.
    const bool upwards = target.GetFont().Angle < 1800;
    zel_int64 x = p.X, y = p.Y;
    // A zero character inside the text ends the drawing there.
    for (zel_int i = 0; i < length && chars[i]; ++i) {
        tGlyphPair glyphs = tTextDrawer::Glyphs(target, p, key, chars[i]);
        // A character without a glyph is left out, its advance too.
        if (!glyphs.Main) continue;
        tMOXCharacterData& main = *glyphs.Main.Get();
        // The position is taken before the advance is added, so the advance applies to the next
        // character.
        const zel_int cx = Clamp32(x), cy = Clamp32(y);
        x += main.CellIncX;
        if (main.CellIncY != 0) {
            // The cached glyph keeps the direction of the text it was drawn in.
            main.CellIncY = upwards ? -std::abs(main.CellIncY) : std::abs(main.CellIncY);
            y += main.CellIncY;
        }
        // A glyph without pixels, such as a space may have, is not queued, but its advance has
        // already moved the position.
        if (main.HasBitmap()) draws.push_back({std::move(glyphs), cx, cy, {}, false});
    }
    if (p.ShadowLevel != 0)
        for (tCharacterDraw& d : draws)
            if (d.Glyphs.Shadow)
                d.ShadowDrawn = MOXDrawGlyph(
                        target, *d.Glyphs.Shadow.Get(), Clamp32(zel_int64{d.X} + p.ShadowOfsX),
                        Clamp32(zel_int64{d.Y} + p.ShadowOfsY), p.ShadowColor, state, d.ShadowRect);
    // Glyphs are drawn in text order, so where neighbours overlap the later one is on top.
    for (tCharacterDraw& d : draws) {
        tMOXRect rect{};
        const bool drawn =
                MOXDrawGlyph(target, *d.Glyphs.Main.Get(), d.X, d.Y, p.Color, state, rect);
        if (drawn && d.ShadowDrawn)
            MOXUnionRect(&rect, rect, d.ShadowRect);
        else if (d.ShadowDrawn)
            rect = d.ShadowRect;
        if (drawn || d.ShadowDrawn) AddToRegion(region, rect);
    }
}

} // namespace MOX
