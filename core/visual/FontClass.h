// The script class "Font": a view on one layer's font. Scripts get its
// objects from Layer.font (the class is no global); each member works on the
// layer node the object views. The node lists every Font object viewing it
// and invalidates them all when it ends, so no object outlives its layer's
// node with a pointer to it.

#pragma once

#include "core/visual/LayerClass.h"

namespace MOX {

class tZELNI_Font : public ZEL::tZELNativeInstance
{
public:
    ~tZELNI_Font() override;

    // One argument: the layer to view.
    zel_int Construct(zel_int numparams, ZEL::tZELVariant** params,
                      ZEL::iZELDispatch2* objthis) override;
    void Invalidate() override;

    // Null once the layer or the object has ended.
    tZELNI_BaseLayer* GetLayerNode() const { return LayerNode; }
    ZEL::iZELDispatch2* GetOwner() const { return Owner; }
    // The layer lets go of the view: it reaches the layer no more.
    void DetachFromLayer() { LayerNode = nullptr; }

    [[nodiscard]] static zel_int32 GetClassID();

private:
    tZELNI_BaseLayer* LayerNode = nullptr;
    ZEL::iZELDispatch2* Owner = nullptr;
};

// The members in their order of registration (kinds M, C and P as for
// Layer).
[[nodiscard]] std::vector<tMOXLayerMemberInfo> MOXGetFontClassMembers();

// The class object (borrowed), made on the first call and kept until
// MOXReleaseFontClassObject (an at-exit step); Font objects made from it do
// not need it afterwards.
[[nodiscard]] ZEL::tZELNativeClass* MOXGetFontClassObject();
void MOXReleaseFontClassObject();

// A new Font object viewing the layer's script object, with one reference
// for the caller; MOXInternalError when it cannot be made.
[[nodiscard]] ZEL::iZELDispatch2* MOXCreateFontObject(ZEL::iZELDispatch2* layer);

} // namespace MOX
