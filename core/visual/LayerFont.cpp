// The layer's font: its description, the operations that measure and
// choose with it, and the Font objects that view it.

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/FontClass.h"
#include "core/visual/LayerIntf.h"

#include <algorithm>
#include <limits>

namespace MOX {

using namespace ZEL;

namespace {

// One full turn in the unit of the font angle, so one step is a tenth of a degree.
constexpr zel_int kFullCircle = 3600;

} // namespace

void tZELNI_BaseLayer::SetFontFace(const tZELString& face)
{
    // The font setters store the value and raise FontChanged; ApplyLayerFont passes the font on at
    // the next measuring or drawing. Several changes in a row thus cost one SetFont, and setting
    // the same face again costs none.
    if (face == Font.Face) return;
    Font.Face = face;
    FontChanged = true;
}

void tZELNI_BaseLayer::SetFontHeight(zel_int height)
{
    // The most negative height has no positive twin; it becomes the largest.
    if (height < 0)
        height = height == std::numeric_limits<zel_int>::min() ? std::numeric_limits<zel_int>::max()
                                                               : -height;
    // Compared after the sign is dropped, so -24 on a font of height 24 is no change.
    if (height == Font.Height) return;
    Font.Height = height;
    FontChanged = true;
}

void tZELNI_BaseLayer::SetFontAngle(zel_int angle)
{
    if (angle == Font.Angle) return;
    // The remainder keeps the sign of the angle, so one turn is added to a negative one: -900
    // becomes 2700, and 4500 becomes 900. The stored angle stays within 0 to 3599.
    zel_int normal = angle % kFullCircle;
    if (normal < 0) normal += kFullCircle;
    Font.Angle = normal;
    FontChanged = true;
}

void tZELNI_BaseLayer::SetFontFlag(zel_uint32 flag, bool on)
{
    // The flag has to be a single bit, since one set bit is enough here for it to count as on.
    if (((Font.Flags & flag) != 0) == on) return;
    Font.Flags = on ? Font.Flags | flag : Font.Flags & ~flag;
    FontChanged = true;
}

// The way in for the font operations: they run on the main image's bitmap, so there must be one,
// and it must have the layer's current font first. The member name goes into the error message.
tMOXBaseBitmap& tZELNI_BaseLayer::RequireFontImage(const zel_char* member)
{
    if (!MainImage) MOXThrowExceptionMessage(MOXUnsupportedLayerType, tZELString(member));
    ApplyLayerFont();
    return *MainImage;
}

zel_int tZELNI_BaseLayer::GetTextWidth(const tZELString& text)
{
    return RequireFontImage(u"getTextWidth").GetTextWidth(text);
}

zel_int tZELNI_BaseLayer::GetTextHeight(const tZELString& text)
{
    return RequireFontImage(u"getTextHeight").GetTextHeight(text);
}

zel_real tZELNI_BaseLayer::GetEscWidthX(const tZELString& text)
{
    return RequireFontImage(u"getEscWidthX").GetEscWidthX(text);
}

zel_real tZELNI_BaseLayer::GetEscWidthY(const tZELString& text)
{
    return RequireFontImage(u"getEscWidthY").GetEscWidthY(text);
}

zel_real tZELNI_BaseLayer::GetEscHeightX(const tZELString& text)
{
    return RequireFontImage(u"getEscHeightX").GetEscHeightX(text);
}

zel_real tZELNI_BaseLayer::GetEscHeightY(const tZELString& text)
{
    return RequireFontImage(u"getEscHeightY").GetEscHeightY(text);
}

bool tZELNI_BaseLayer::DoUserFontSelect(zel_uint32 flags, const tZELString& caption,
                                        const tZELString& prompt, const tZELString& sampleText)
{
    tMOXBaseBitmap& image = RequireFontImage(u"doUserSelect");
    // The dialog works on a copy of the face name, so a cancelled selection leaves the layer's
    // font untouched.
    tZELString face = Font.Face;
    if (!image.SelectFont(flags, caption, face, prompt, sampleText)) return false;
    Font.Face = face;
    FontChanged = true;
    return true;
}

void tZELNI_BaseLayer::GetFontList(zel_uint32 flags, std::vector<tZELString>& list)
{
    RequireFontImage(u"getList").GetFontList(flags, list);
}

void tZELNI_BaseLayer::MapPrerenderedFont(const tZELString& storage)
{
    RequireFontImage(u"mapPrerenderedFont").MapPrerenderedFont(storage);
}

void tZELNI_BaseLayer::UnmapPrerenderedFont()
{
    RequireFontImage(u"unmapPrerenderedFont").UnmapPrerenderedFont();
}

// Creates the Font object on first use and keeps it for later calls. Adopt takes over the
// reference that comes with the new object. The pointer is returned without another reference, so
// it belongs to the layer.
iZELDispatch2* tZELNI_BaseLayer::GetFontObject()
{
    if (!FontObject) {
        if (!Owner)
            MOXThrowExceptionMessage(u"Panic! Layer object is not properly constructed. The "
                                     u"constructor was not called??");
        FontObject = tZELRef<iZELDispatch2>::Adopt(MOXCreateFontObject(Owner));
    }
    return FontObject.Get();
}

void tZELNI_BaseLayer::AddFontView(tZELNI_Font* view)
{
    // Adding a view twice keeps one entry. The list holds plain pointers and owns nothing, so a
    // view has to be taken off with RemoveFontView before it goes away.
    if (std::find(FontViews.begin(), FontViews.end(), view) == FontViews.end())
        FontViews.push_back(view);
}

void tZELNI_BaseLayer::RemoveFontView(tZELNI_Font* view)
{
    FontViews.erase(std::remove(FontViews.begin(), FontViews.end(), view), FontViews.end());
}

void tZELNI_BaseLayer::ReleaseFontViews()
{
    // Each view is taken off the list before its object is invalidated, so
    // nothing the invalidation runs can reach this layer through it.
    while (!FontViews.empty()) {
        tZELNI_Font* view = FontViews.back();
        FontViews.pop_back();
        // The view lets go of the layer before its script object is invalidated.
        view->DetachFromLayer();
        if (iZELDispatch2* object = view->GetOwner()) {
            // Keeps the object alive through its own invalidation, which could otherwise drop the
            // last reference while the call is still running.
            const tZELRef<iZELDispatch2> hold = tZELRef<iZELDispatch2>::Retain(object);
            (void)object->Invalidate(0, nullptr, nullptr, object);
        }
    }
    FontObject.Reset();
}

} // namespace MOX
