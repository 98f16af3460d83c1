// The script class "Font": one table of members in their order of
// registration, wrapped as the Layer class wraps its own: the wrapper finds
// the view of the this object and the layer node it views
// (ZEL_R_NATIVE_CLASS_CRASH without either) and refuses too few arguments
// (ZEL_R_BAD_PARAM_COUNT) before the body runs.

#include "core/visual/FontClass.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXMemberTable.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELBuiltinClasses.h"

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace MOX {

using namespace ZEL;

namespace {

// Where a Font object that cannot be made is reported.
constexpr const zel_char* kFontClassUnit = u"core/visual/LayerIntf";
constexpr zel_int kCreateFontObjectLine = 9977;

constexpr zel_int OK = ZEL_R_OK;

// One method call as the bodies see it. L is never null here, because With has checked it. R is
// null when the caller drops the result. The bodies index P without looking at N, so the minimum
// count in a method's table row must cover the highest index its body reads.
struct tCall
{
    tZELNI_BaseLayer* L;
    tZELVariant* R;
    zel_int N;
    tZELVariant** P;

    tZELString Str(zel_int i) const { return tZELString(*P[i]); }
    // The cast keeps the low 32 bits, so a script's -1 arrives as 0xFFFFFFFF.
    zel_uint32 Flags(zel_int i) const { return static_cast<zel_uint32>(P[i]->AsInteger()); }
    template <typename T>
    void Result(T&& value) const
    {
        if (R) *R = std::forward<T>(value);
    }
};

using tMember = tMOXMember<tCall, tZELNI_BaseLayer>;
using tBody = tMember::tBody;
using tGetter = tMember::tGetter;
using tSetter = tMember::tSetter;

// ----- methods

zel_int Finalize(tCall&)
{
    // The table row needs a body, but CallMethod answers row 0 without calling it. Its address
    // lets the static_assert under the table prove that row 0 is finalize.
    return OK;
}

// A measure runs only when its result is asked for: a call that drops it
// raises nothing, even on a layer without an image.
template <typename T, T (tZELNI_BaseLayer::*Op)(const tZELString&)>
zel_int Measure(tCall& c)
{
    if (!c.R) return OK;
    // The argument is converted after the test above, so a dropped result skips the conversion as
    // well as the measuring.
    const tZELString text = c.Str(0);
    // An integer measure is widened to zel_int64 before it is stored; a real one is stored as it
    // is.
    if constexpr (std::is_same_v<T, zel_int>)
        *c.R = zel_int64{(c.L->*Op)(text)};
    else
        *c.R = (c.L->*Op)(text);
    return OK;
}

zel_int DoUserSelect(tCall& c)
{
    const zel_uint32 flags = c.Flags(0);
    const tZELString caption = c.Str(1), prompt = c.Str(2), sample = c.Str(3);
    // Unlike a measure, the selection runs even when the result is dropped, since it is called for
    // its effect on the layer.
    const bool chosen = c.L->DoUserFontSelect(flags, caption, prompt, sample);
    c.Result(zel_int64{chosen ? 1 : 0});
    return OK;
}

zel_int GetList(tCall& c)
{
    // The layer is asked for the names before R is looked at, so errors of the listing surface
    // even when the caller ignores the list.
    std::vector<tZELString> names;
    c.L->GetFontList(c.Flags(0), names);
    if (!c.R) return OK;
    // Adopt takes over the reference that the creation returned, so the early return in the loop
    // releases the half-filled array.
    const tZELRef<iZELDispatch2> array = tZELRef<iZELDispatch2>::Adopt(ZELCreateArrayObject());
    for (size_t i = 0; i < names.size(); ++i) {
        const tZELVariant name(names[i]);
        if (const zel_int hr = array->SetMemberByIndex(ZEL_F_CREATE, static_cast<zel_int>(i), &name,
                                                       array.Get());
            hr < 0)
            return hr;
    }
    *c.R = tZELVariant(array.Get(), array.Get());
    return OK;
}

zel_int MapPrerenderedFont(tCall& c)
{
    c.L->MapPrerenderedFont(c.Str(0));
    return OK;
}

zel_int UnmapPrerenderedFont(tCall& c)
{
    c.L->UnmapPrerenderedFont();
    return OK;
}

// ----- properties

zel_int GetFace(tZELNI_BaseLayer* l, tZELVariant& r)
{
    r = l->GetFontFace();
    return OK;
}

zel_int SetFace(tZELNI_BaseLayer* l, const tZELVariant& v)
{
    l->SetFontFace(tZELString(v));
    return OK;
}

// The layer's member function is a template argument, so each use yields a plain function of its
// own whose address fits in a table row. The same holds for the three templates below.
template <zel_int (tZELNI_BaseLayer::*Get)() const>
zel_int GetInt(tZELNI_BaseLayer* l, tZELVariant& r)
{
    r = zel_int64{(l->*Get)()};
    return OK;
}

template <void (tZELNI_BaseLayer::*Set)(zel_int)>
zel_int SetInt(tZELNI_BaseLayer* l, const tZELVariant& v)
{
    (l->*Set)(static_cast<zel_int>(v.AsInteger()));
    return OK;
}

template <bool (tZELNI_BaseLayer::*Get)() const>
zel_int GetBool(tZELNI_BaseLayer* l, tZELVariant& r)
{
    // Truth values go to scripts as the integers 1 and 0.
    r = zel_int64{(l->*Get)() ? 1 : 0};
    return OK;
}

template <void (tZELNI_BaseLayer::*Set)(bool)>
zel_int SetBool(tZELNI_BaseLayer* l, const tZELVariant& v)
{
    (l->*Set)(static_cast<bool>(v));
    return OK;
}

// ----- the table

constexpr auto M = &tMember::Method;

constexpr auto P = [](const zel_char* name, tGetter get, auto set) {
    return tMember::Property(name, get, set);
};

using B = tZELNI_BaseLayer;

constexpr tMember kMembers[] = {
        M(u"finalize", 0, Finalize),
        {u"Font", mkConstructor, 1, nullptr, nullptr, nullptr},
        M(u"getTextWidth", 1, Measure<zel_int, &B::GetTextWidth>),
        M(u"getTextHeight", 1, Measure<zel_int, &B::GetTextHeight>),
        M(u"getEscWidthX", 1, Measure<zel_real, &B::GetEscWidthX>),
        M(u"getEscWidthY", 1, Measure<zel_real, &B::GetEscWidthY>),
        M(u"getEscHeightX", 1, Measure<zel_real, &B::GetEscHeightX>),
        M(u"getEscHeightY", 1, Measure<zel_real, &B::GetEscHeightY>),
        M(u"doUserSelect", 4, DoUserSelect),
        M(u"getList", 1, GetList),
        M(u"mapPrerenderedFont", 1, MapPrerenderedFont),
        M(u"unmapPrerenderedFont", 0, UnmapPrerenderedFont),
        P(u"face", GetFace, SetFace),
        P(u"height", GetInt<&B::GetFontHeight>, SetInt<&B::SetFontHeight>),
        P(u"bold", GetBool<&B::GetFontBold>, SetBool<&B::SetFontBold>),
        P(u"italic", GetBool<&B::GetFontItalic>, SetBool<&B::SetFontItalic>),
        P(u"strikeout", GetBool<&B::GetFontStrikeout>, SetBool<&B::SetFontStrikeout>),
        P(u"underline", GetBool<&B::GetFontUnderline>, SetBool<&B::SetFontUnderline>),
        P(u"angle", GetInt<&B::GetFontAngle>, SetInt<&B::SetFontAngle>),
};
constexpr std::size_t kMemberCount = std::size(kMembers);
// CallMethod treats index 0 as finalize without looking at the name, so moving that row must stop
// the build.
static_assert(kMembers[0].Body == Finalize);

// ----- the wrappers: the view and its layer first, then the count

struct tFontMembers
{
    static constexpr const tMember* Members = kMembers;

    template <typename FuncT>
    static zel_int With(iZELDispatch2* objthis, FuncT&& func)
    {
        return ZELWithNativeInstance<tZELNI_Font>(
                objthis, tZELNI_Font::GetClassID(), [&](tZELNI_Font* font) {
                    tZELNI_BaseLayer* layer = font->GetLayerNode();
                    // A Font object can outlast its view: Invalidate and DetachFromLayer both set
                    // the node to null, and the call then ends here before a body can use it.
                    if (!layer) return ZEL_R_NATIVE_CLASS_CRASH;
                    return func(layer);
                });
    }

    template <std::size_t I>
    static zel_int CallMethod(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2* o)
    {
        const tMember& member = kMembers[I];
        // finalize does nothing, also for a view whose layer has gone.
        if constexpr (I == 0)
            return ZELWithNativeInstance<tZELNI_Font>(o, tZELNI_Font::GetClassID(),
                                                      [](tZELNI_Font*) { return OK; });
        // The count is tested inside With, so a call with both faults reports the missing layer:
        // getTextWidth without arguments on a detached Font gives ZEL_R_NATIVE_CLASS_CRASH, not
        // ZEL_R_BAD_PARAM_COUNT.
        return With(o, [&](tZELNI_BaseLayer* l) {
            if (n < member.Minimum) return ZEL_R_BAD_PARAM_COUNT;
            tCall call{l, r, n, p};
            return member.Body(call);
        });
    }

    static zel_int CallConstructor(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
    {
        const zel_int hr = ZELConstructNativeInstance(tZELNI_Font::GetClassID(), n, p, o);
        // Success codes other than ZEL_R_OK are flattened to it; failures pass through unchanged.
        return hr < 0 ? hr : ZEL_R_OK;
    }
};

class tZELNC_Font final : public tZELNativeClass
{
public:
    tZELNC_Font() : tZELNativeClass(u"Font")
    {
        SetClassID(tZELNI_Font::GetClassID());
        MOXRegisterMembers(*this, MOXTypedMemberRows<tFontMembers, kMemberCount>());
    }

protected:
    // The new view has no layer until Construct has run.
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_Font; }
};

} // namespace

// ----- the view

tZELNI_Font::~tZELNI_Font()
{
    // The node keeps a bare pointer to each view, so a view must take itself off the list before
    // its memory goes. After DetachFromLayer the pointer is null and the node is left alone.
    if (LayerNode) LayerNode->RemoveFontView(this);
}

zel_int32 tZELNI_Font::GetClassID()
{
    // Registered on the first call only; the class object, the lookups and the construction must
    // all share this one id.
    static const zel_int32 id = ZELRegisterNativeClass(u"Font");
    return id;
}

zel_int tZELNI_Font::Construct(zel_int numparams, tZELVariant** params, iZELDispatch2* objthis)
{
    // Construction does not pass through CallMethod, so the count is tested here before params[0]
    // is read.
    if (numparams < 1) return ZEL_R_BAD_PARAM_COUNT;
    tZELNI_BaseLayer* layer = tZELNI_BaseLayer::FromObject(params[0]->AsObjectNoAddRef());
    // Raised before anything changes, so a failed second construction leaves the object viewing
    // its old layer.
    if (!layer) MOXThrowExceptionMessage(MOXSpecifyLayer);
    // Constructed again, the object views the new layer only.
    if (LayerNode) LayerNode->RemoveFontView(this);
    LayerNode = layer;
    // Both pointers are borrowed: the view keeps neither the layer nor its own script object
    // alive.
    Owner = objthis;
    layer->AddFontView(this);
    return ZEL_R_OK;
}

void tZELNI_Font::Invalidate()
{
    // Once the node is null, a second Invalidate and the later destructor have nothing left to
    // remove.
    if (LayerNode) LayerNode->RemoveFontView(this);
    LayerNode = nullptr;
    Owner = nullptr;
}

std::vector<tMOXLayerMemberInfo> MOXGetFontClassMembers()
{
    std::vector<tMOXLayerMemberInfo> members;
    // Read from the same table that registers the members, so names, kinds and order cannot drift
    // apart.
    for (const tMember& member : kMembers)
        members.push_back({member.Name, static_cast<char>(member.Kind), member.Minimum});
    return members;
}

namespace {

// Owns the reference that came with new; MOXReleaseFontClassObject gives it up.
tZELNativeClass* gFontClass = nullptr;

} // namespace

tZELNativeClass* MOXGetFontClassObject()
{
    if (!gFontClass) {
        gFontClass = new tZELNC_Font;
        // Added only when the object is made, so a run that never asks for the class has no exit
        // step for it.
        MOXAddAtExitHandler(tMOXAtExitRow::FontClassObject, MOXReleaseFontClassObject);
    }
    return gFontClass;
}

void MOXReleaseFontClassObject()
{
    // The global is cleared before the reference is dropped, so code run by the release cannot
    // pick up the dying object.
    tZELRef<tZELNativeClass>::Adopt(std::exchange(gFontClass, nullptr)).Reset();
}

iZELDispatch2* MOXCreateFontObject(iZELDispatch2* layer)
{
    tZELNativeClass* cls = MOXGetFontClassObject();
    tZELVariant arg(layer, nullptr);
    // This single argument is the layer that tZELNI_Font::Construct reads as params[0].
    tZELVariant* params[] = {&arg};
    iZELDispatch2* object = nullptr;
    const zel_int hr = cls->NewInstance(0, nullptr, nullptr, &object, 1, params, cls);
    if (hr < 0 || !object)
        MOXThrowExceptionMessage(MOXInternalError, kFontClassUnit, kCreateFontObjectLine);
    return object;
}

} // namespace MOX
