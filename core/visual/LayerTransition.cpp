// A layer's transition: starting it, the clock that drives it, the pieces
// of composition that go through its handler, and its end with the
// exchange of the two layers and "onTransitionCompleted".
//
// One step with the clock hook: the hook stores the time and marks the layer
// dirty; the next composition calls the handler's StartProcess before
// drawing (FirePaintEvents), Process for every piece, and EndProcess after
// drawing (FinishTransitionSteps), so the end comes right after the frame
// that drew the final phase. The end exchanges layers and runs script code,
// so it never happens while the engine breathes: it waits for the next
// clock step then.
//
// The handler and provider may come from plug-ins; every call into them is
// made from a function marked MOX_CALLS_PLUGIN.

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/utils/TickCount.h"
#include "core/visual/LayerIntf.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScopeGuard.h"

#include <optional>
#include <utility>

namespace MOX {

using namespace ZEL;

namespace {

// A provider kept over a layer's life, bound to the bitmap of the moment.
tMOXScanLineProviderForBaseBitmap* Bind(tZELRef<tMOXScanLineProviderForBaseBitmap>& provider,
                                        const tMOXBaseBitmap* bitmap)
{
    auto* b = const_cast<tMOXBaseBitmap*>(bitmap);
    if (!provider)
        provider = tZELRef<tMOXScanLineProviderForBaseBitmap>::Adopt(
                new tMOXScanLineProviderForBaseBitmap(b, false));
    else
        provider->SetBitmap(b);
    return provider.Get();
}

// Reads a member of the options as the option provider does.
MOX_CALLS_PLUGIN zel_int ReadOption(const tZELVariantClosure& options, const zel_char* name,
                                    tZELVariant& value)
{
    if (!options.Object) ZELThrowNullAccess();
    return options.Object->GetMember(0, name, nullptr, &value,
                                     options.ObjThis ? options.ObjThis : options.Object);
}

} // namespace

MOX_CALLS_PLUGIN void tZELNI_BaseLayer::BeginTransition(const tZELString& name, bool withChildren,
                                                        const tZELVariantClosure& options,
                                                        tZELNI_BaseLayer* source)
{
    if (InTransition) MOXThrowExceptionMessage(MOXCurrentTransitionMustBeStopping);
    if (source && source->TransSrc == this) MOXThrowExceptionMessage(MOXTransitionMutualSource);

    auto provider =
            tMOXPluginRef<iMOXTransHandlerProvider>::Adopt(MOXFindTransHandlerProvider(name));
    tMOXPluginRef<iMOXSimpleOptionProvider> optionProvider;
    tMOXPluginRef<iMOXBaseTransHandler> handler;
    bool started = false;
    const tZELScopeGuard release([&] {
        if (!started) {
            handler.Reset();
            TransCallback.Reset();
            TransHasCallback = false;
        }
        optionProvider.Reset();
        provider.Reset();
    });

    TransSelfUpdate = false;
    {
        tZELVariant value;
        if (ReadOption(options, u"selfupdate", value) >= 0 && value.Type() != vtVoid)
            TransSelfUpdate = value.AsInteger() != 0;
    }
    TransCallback.Reset();
    TransHasCallback = false;
    {
        tZELVariant value;
        if (ReadOption(options, u"callback", value) >= 0 && value.Type() != vtVoid) {
            TransCallback = tZELClosureRef::Retain(value.AsObjectClosureNoAddRef());
            TransHasCallback = true;
        }
    }
    optionProvider =
            tMOXPluginRef<iMOXSimpleOptionProvider>::Adopt(new tMOXSimpleOptionProvider(options));

    if (!withChildren && (!MainImage || (source && !source->MainImage)))
        MOXThrowExceptionMessage(MOXTransitionSourceAndDestinationMustHaveImage);
    zel_int w1, h1, w2 = 0, h2 = 0;
    if (withChildren) {
        w1 = GetWidth();
        h1 = GetHeight();
        if (source) {
            w2 = source->GetWidth();
            h2 = source->GetHeight();
        }
    } else {
        w1 = MainImage->GetWidth();
        h1 = MainImage->GetHeight();
        if (source) {
            w2 = source->MainImage->GetWidth();
            h2 = source->MainImage->GetHeight();
        }
    }

    zel_int type = 0, updateType = 0;
    iMOXBaseTransHandler* made = nullptr;
    const zel_int answer = provider->StartTransition(
            optionProvider.Get(), MOXGetSimpleImageProvider(), DisplayType, zel_uint(w1),
            zel_uint(h1), zel_uint(w2), zel_uint(h2), &type, &updateType, &made);
    handler.Reset(made);
    if (answer < 0 || !handler)
        MOXThrowExceptionMessage(MOXTransHandlerError,
                                 tZELString(u"iMOXTransHandlerProvider::StartTransition failed"));
    if (updateType < tutPieceWise || updateType > tutGiveUpdate)
        MOXThrowExceptionMessage(MOXTransHandlerError, tZELString(u"Unknown update type"));
    if (type != transSimple && type != transExchange)
        MOXThrowExceptionMessage(MOXTransHandlerError, tZELString(u"Unknown transition type"));
    if (updateType == tutGiveUpdate)
        MOXThrowExceptionMessage(MOXTransHandlerError,
                                 tZELString(u"Update type of tutGiveUpdate is not yet supported"));
    if (type == transExchange && !source) MOXThrowExceptionMessage(MOXSpecifyTransitionSource);
    TransType = type;
    TransUpdateType = updateType;

    // Nothing below raises but the callback's first call; what it leaves
    // half made is taken back.
    TransWithChildren = withChildren;
    if (withChildren) {
        AddCacheRequest();
        if (source) source->AddCacheRequest();
    }
    TransSrc = source;
    if (source) source->TransDest = this;
    TransHandler = tMOXPluginRef<iMOXDivisibleTransHandler>::Adopt(
            static_cast<iMOXDivisibleTransHandler*>(handler.Leak()));
    TransDestObject = tZELRef<iZELDispatch2>::Retain(Owner);
    TransSrcObject = tZELRef<iZELDispatch2>::Retain(source ? source->Owner : nullptr);
    TransIdleCallback.Owner = this;
    if (!TransSelfUpdate) MOXAddContinuousEventHook(&TransIdleCallback);
    MOXEnsureTickCountWatch();
    {
        tZELScopeGuard undo([&] {
            if (!TransSelfUpdate) MOXRemoveContinuousEventHook(&TransIdleCallback);
            if (withChildren) {
                ReleaseCacheRequest();
                if (source) source->ReleaseCacheRequest();
            }
            if (source) source->TransDest = nullptr;
            TransSrc = nullptr;
            // Back to the handler that the guard above lets go of.
            handler.Reset(TransHandler.Leak());
            TransDestObject.Reset();
            TransSrcObject.Reset();
            TransWithChildren = false;
        });
        if (TransHasCallback) {
            TransTime = 0;
            (void)TransHandler->StartProcess(0);
            (void)TransHandler->EndProcess();
        } else {
            TransTime = GetTransitionTime();
        }
        undo.Disarm();
    }
    started = true;
    InTransition = true;
    TransFinishPending = false;
    MarkWholeDirty(true);
}

zel_uint64 tZELNI_BaseLayer::GetTransitionTime()
{
    if (!TransHasCallback) return MOXGetTickCount();
    iZELDispatch2* function = TransCallback.GetObject();
    if (!function) ZELThrowNullAccess();
    // The closure may go while it runs (the transition stopped from it).
    const tZELClosureRef hold = tZELClosureRef::Retain(TransCallback.Get());
    tZELVariant result;
    const zel_int hr =
            function->CallMember(0, nullptr, nullptr, &result, 0, nullptr, hold.GetCallThis());
    if (hr < 0) ZELThrowFromResultCode(hr);
    return zel_uint64(result.AsInteger());
}

void tZELNI_BaseLayer::OnTransitionTick(zel_uint64 tick)
{
    if (TransFinishPending) {
        if (!MOXGetBreathing()) FinishTransition();
        return;
    }
    TransTime = TransHasCallback ? GetTransitionTime() : tick;
    if (!Visible || !AncestorsVisible()) {
        RequestTransitionFinish();
        return;
    }
    if (MainImage || !TransWithChildren || TransUpdateType != tutPieceWise ||
        DisplayType == ltOpaque) {
        MarkWholeDirty(true);
    } else {
        MarkChildrenDirty(true);
        if (TransSrc) TransSrc->MarkChildrenDirty(true);
    }
}

void tZELNI_BaseLayer::RequestTransitionFinish()
{
    if (MOXGetBreathing())
        TransFinishPending = true;
    else
        FinishTransition();
}

MOX_CALLS_PLUGIN void tZELNI_BaseLayer::FinishTransition()
{
    if (!InTransition) return;
    InTransition = false;
    TransFinishPending = false;
    if (!TransSelfUpdate) MOXRemoveContinuousEventHook(&TransIdleCallback);
    tZELNI_BaseLayer* source = TransSrc;
    // The objects stay held while the event runs. This layer holds its own
    // object among them, so they leave it before anything here can fail.
    const tZELRef<iZELDispatch2> dest = std::move(TransDestObject);
    const tZELRef<iZELDispatch2> src = std::move(TransSrcObject);
    {
        // An exchange that fails (out of memory) still parts the layers and
        // lets the handler and the callback go; its error goes on without
        // the event.
        const tZELScopeGuard part([&] {
            if (source) source->TransDest = nullptr;
            TransSrc = nullptr;
            TransHandler.Reset();
            TransCallback.Reset();
            TransHasCallback = false;
        });
        if (TransWithChildren) {
            ReleaseCacheRequest();
            if (source) source->ReleaseCacheRequest();
        }
        if (TransType == transExchange && source) {
            const zel_int left = Rect.left, top = Rect.top;
            const zel_int srcLeft = source->Rect.left, srcTop = source->Rect.top;
            const bool visible = Visible, srcVisible = source->Visible;
            Exchange(source, !TransWithChildren);
            SetPosition(srcLeft, srcTop);
            source->SetPosition(left, top);
            SetVisible(srcVisible);
            source->SetVisible(visible);
        }
    }
    const bool notify = source && !source->Shutdown;
    if (Owner && !Shutdown && notify) {
        tZELVariant args[2];
        args[0].SetObject(dest.Get(), dest.Get());
        args[1].SetObject(src.Get(), src.Get());
        MOXPostEvent(Owner, Owner, tZELString(u"onTransitionCompleted"), 0, MOX_EVENT_IMMEDIATE, 2,
                     args);
    }
}

void tZELNI_BaseLayer::ReleaseTransitionProviders()
{
    TransDestProvider.Reset();
    TransSrcProvider.Reset();
}

// ----- steps of composition

MOX_CALLS_PLUGIN void tZELNI_BaseLayer::StepTransition()
{
    if (!InTransition || !TransHandler) return;
    if (TransSelfUpdate) TransTime = GetTransitionTime();
    if (TransHandler->StartProcess(TransTime) != MOX_TRANS_CONTINUE) {
        RequestTransitionFinish();
        if (!InTransition) return;
    }
    if (TransWithChildren && TransUpdateType == tutWholeImages) {
        InTransition = false;
        {
            const tZELScopeGuard restore([this] { InTransition = true; });
            TransDrawable.TransSrcImage = BuildWholeCompleteImage();
        }
        TransDrawable.TransSrc2Image = TransSrc ? TransSrc->BuildWholeCompleteImage() : nullptr;
    }
}

MOX_CALLS_PLUGIN void tZELNI_BaseLayer::EndTransitionStep()
{
    if (!InTransition || !TransHandler) return;
    if (TransHandler->EndProcess() != MOX_TRANS_CONTINUE) RequestTransitionFinish();
}

MOX_CALLS_PLUGIN void tZELNI_BaseLayer::TransitionOwnPiece(tMOXBaseBitmap& bitmap, zel_int x,
                                                           zel_int y, const tMOXRect& rect)
{
    if (!InTransition || !TransHandler) return;
    tMOXDivisibleData d{};
    d.Left = rect.left;
    d.Top = rect.top;
    d.Width = rect.GetWidth();
    d.Height = rect.GetHeight();
    d.Src1 = Bind(TransSrcProvider, MainImage.get());
    d.Src1Left = rect.left;
    d.Src1Top = rect.top;
    ImageModified = true;
    tZELNI_BaseLayer* source = TransSrc;
    if (source && source->MainImage) {
        d.Src2 = Bind(source->TransSrcProvider, source->MainImage.get());
        d.Src2Left = rect.left;
        d.Src2Top = rect.top;
    }
    d.Dest = Bind(TransDestProvider, &bitmap);
    d.DestLeft = x;
    d.DestTop = y;
    // A handler that fails a piece shows the first source's.
    if (TransHandler->Process(&d) < 0) d.Dest = d.Src1;
    if (d.Dest == d.Src1)
        bitmap.CopyRect(x, y, *MainImage, rect, 3);
    else if (d.Dest == d.Src2 && d.Src2)
        bitmap.CopyRect(x, y, *source->MainImage, rect, 3);
}

tMOXBaseBitmap* tZELNI_BaseLayer::tTransDrawable::GetDrawTargetBitmap(const tMOXRect& rect,
                                                                      tMOXRect& target)
{
    Target = Next->GetDrawTargetBitmap(rect, target);
    TargetRect = target;
    return Target;
}

zel_uint8 tZELNI_BaseLayer::tTransDrawable::GetTargetLayerType()
{
    return Next->GetTargetLayerType();
}

MOX_CALLS_PLUGIN void tZELNI_BaseLayer::tTransDrawable::DrawCompleted(const tMOXRect& dest,
                                                                      tMOXBaseBitmap* bitmap,
                                                                      const tMOXRect& clip,
                                                                      zel_uint8 type,
                                                                      zel_int opacity)
{
    tZELNI_BaseLayer* l = Owner;
    if (!l->InTransition || !l->TransHandler) return;
    tMOXDivisibleData d{};
    d.Left = dest.left - l->Rect.left;
    d.Top = dest.top - l->Rect.top;
    d.Width = clip.GetWidth();
    d.Height = clip.GetHeight();
    const bool whole = l->TransUpdateType == tutWholeImages;
    const tMOXBaseBitmap* first = whole ? TransSrcImage : bitmap;
    if (!first) return;
    d.Src1 = Bind(l->TransSrcProvider, first);
    d.Src1Left = clip.left;
    d.Src1Top = clip.top;
    l->ImageModified = true;
    const tMOXBaseBitmap* second = nullptr;
    if (tZELNI_BaseLayer* s = l->TransSrc) {
        // The piece is read at its place in the layers' own coordinates,
        // so that part of the source is brought up to date.
        second = whole ? TransSrc2Image
                       : s->BuildCompleteImage({d.Left, d.Top, d.Left + d.Width, d.Top + d.Height});
        if (second) {
            d.Src2 = Bind(s->TransSrcProvider, second);
            d.Src2Left = d.Left;
            d.Src2Top = d.Top;
        }
    }
    std::optional<tMOXTempBitmapLender> lent;
    tMOXBaseBitmap* out;
    if (Target && Target != bitmap) {
        out = Target;
        d.DestLeft = TargetRect.left;
        d.DestTop = TargetRect.top;
    } else {
        lent.emplace(d.Width, d.Height, true);
        out = &lent->Get();
    }
    d.Dest = Bind(l->TransDestProvider, out);
    if (l->TransHandler->Process(&d) < 0) {
        d.Dest = d.Src1;
        d.DestLeft = d.Src1Left;
        d.DestTop = d.Src1Top;
    }
    const tMOXBaseBitmap* result = nullptr;
    if (d.Dest == l->TransDestProvider.Get())
        result = out;
    else if (d.Dest == d.Src1)
        result = bitmap;
    else if (d.Dest && d.Dest == d.Src2)
        result = second;
    if (!result) return;
    Next->DrawCompleted(dest, const_cast<tMOXBaseBitmap*>(result),
                        {d.DestLeft, d.DestTop, d.DestLeft + d.Width, d.DestTop + d.Height}, type,
                        opacity);
}

} // namespace MOX
