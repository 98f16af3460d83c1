/*
 * Holds what a wave buffer shows to scripts beside its sound: the filter chain, the labels
 * dictionary, the label event and the flags object. RecreateFilterChain turns the elements of the
 * filters array into live filter pointers, then links them from LoopManager to FilterChainOutput;
 * clearing, resetting and updating afterwards walk the Filters list it left, not the array. The
 * labels dictionary takes its sample rate from the end of that chain, so the chain must stand
 * before the labels are first read. Labels and flags objects are made on demand and kept, and
 * Invalidate cuts them off before the base class is invalidated.
 */
#include "core/sound/WaveIntf.h"

#include "core/base/EventIntf.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXWaveLoopManager.h"
#include "core/sound/WaveFlagsClass.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELRef.h"

#include <utility>

namespace MOX {

using namespace ZEL;

namespace {

// Made once and kept, with their hash hints.
const tZELString& LabelEventName()
{
    static const tZELString* name = new tZELString(u"onLabel");
    return *name;
}

const tZELString& NameMemberName()
{
    static const tZELString* name = new tZELString(u"name");
    return *name;
}

// The unit that MOXInternalError names, and its line.
constexpr const zel_char* kWaveIntfUnit = u"core/sound/WaveIntf";
constexpr zel_int kNoScriptObjectLine = 181;

const tZELString& CountName()
{
    static const tZELString* name = new tZELString(u"count");
    return *name;
}

const tZELString& InterfaceName()
{
    static const tZELString* name = new tZELString(u"interface");
    return *name;
}

// Makes the member when it is missing; a failure to set it is dropped.
void SetMember(iZELDispatch2* object, const zel_char* name, const tZELVariant& value)
{
    (void)object->SetMember(ZEL_F_CREATE, name, nullptr, &value, object);
}

// Position x 1000 / rate without overflow for any position whose result fits.
zel_int64 Milliseconds(zel_int64 position, zel_uint32 rate)
{
    if (rate == 0) return 0;
    const zel_int64 r = rate;
    // Whole seconds and the remainder are scaled apart, so position is never multiplied by 1000 as
    // a whole. Position 100000 at rate 44100 gives 2 * 1000 + 11800 * 1000 / 44100 = 2267, rounded
    // down.
    return position / r * 1000 + position % r * 1000 / r;
}

} // namespace

tZELNI_BaseWaveSoundBuffer::tZELNI_BaseWaveSoundBuffer()
    : FiltersArray(tZELRef<iZELDispatch2>::Adopt(ZELCreateArrayObject()))
{}

tZELNI_BaseWaveSoundBuffer::~tZELNI_BaseWaveSoundBuffer()
{
    // In this order, not the members' reverse one.
    WaveFlagsObject.Reset();
    // Filters is not reset here, so its entries go last, when the members themselves are
    // destroyed.
    LabelsObject.Reset();
    FiltersArray.Reset();
}

zel_int tZELNI_BaseWaveSoundBuffer::Construct(zel_int numparams, tZELVariant** params,
                                              iZELDispatch2* objthis)
{
    const zel_int hr = tZELNI_SoundBuffer::Construct(numparams, params, objthis);
    return hr < 0 ? hr : ZEL_R_OK;
}

void tZELNI_BaseWaveSoundBuffer::Invalidate()
{
    // The flags object stays held and usable, but shows zeros from now on.
    if (WaveFlagsObject) MOXDetachWaveFlagsObject(WaveFlagsObject.Get());
    ReleaseLabelsObject();
    // From here on RecreateFilterChain finds no array and leaves LoopManager as the whole chain.
    FiltersArray.Reset();
    tZELNI_SoundBuffer::Invalidate();
}

void tZELNI_BaseWaveSoundBuffer::RecreateFilterChain()
{
    // The engine told the filters of the previous sound when it closed it.
    Filters.clear();
    FilterChainOutput = LoopManager;
    if (!FiltersArray) return;

    // Counts the filters whose Connect has returned. The first loop below only resolves handles,
    // so an error raised there leaves this 0 and no filter is told Clear.
    size_t connected = 0;
    try {
        const tZELString& count = CountName();
        tZELVariant n;
        (void)FiltersArray->GetMember(0, count.c_str(), count.GetHint(), &n, FiltersArray.Get());
        const zel_int64 total = n.AsInteger();
        const tZELString& member = InterfaceName();
        for (zel_int64 i = 0; i < total; ++i) {
            tZELVariant element;
            (void)FiltersArray->GetMemberByIndex(0, static_cast<zel_int>(i), &element,
                                                 FiltersArray.Get());
            const tZELVariantClosure& closure = element.AsObjectClosureNoAddRef();
            if (!closure.Object) ZELThrowNullAccess();
            iZELDispatch2* objthis = closure.ObjThis ? closure.ObjThis : closure.Object;
            tZELVariant value;
            if (closure.Object->GetMember(0, member.c_str(), member.GetHint(), &value, objthis) < 0)
                continue;
            // Only handles of live filters: a script cannot make the buffer
            // call through an address of its choosing.
            const tZELVariantType type = value.Type();
            // These types cannot carry a handle, so they are skipped before AsInteger is tried on
            // them.
            if (type == vtVoid || type == vtObject || type == vtOctet) continue;
            iMOXBasicWaveFilter* filter = MOXFindWaveFilter(value.AsInteger());
            if (!filter) continue;
            Filters.push_back({element, filter});
        }
        FilterChainOutput = LoopManager;
        // Each Connect takes the source so far and returns the next one. With filters A and B, A
        // gets LoopManager, B gets what A returned, and what B returned stays as the output.
        for (const tFilterObjectAndInterface& entry : Filters) {
            FilterChainOutput = entry.Interface->Connect(FilterChainOutput);
            ++connected;
        }
    } catch (...) {
        // A filter that refused may serve another buffer: only those this
        // buffer connected are told.
        FilterChainOutput = nullptr;
        // If the second of three filters raises in Connect, connected is 1 and only Filters[0] is
        // cleared.
        for (size_t i = 0; i < connected; ++i)
            Filters[i].Interface->Clear();
        Filters.clear();
        throw;
    }
}

void tZELNI_BaseWaveSoundBuffer::ClearFilterChain()
{
    // The output may be a source that the last filter returned, so the pointer is dropped before
    // the filters are told.
    FilterChainOutput = nullptr;
    for (const tFilterObjectAndInterface& entry : Filters)
        entry.Interface->Clear();
    Filters.clear();
}

// Runs in chain order, the filter next to the loop manager first.
void tZELNI_BaseWaveSoundBuffer::ResetFilterChain()
{
    for (const tFilterObjectAndInterface& entry : Filters)
        entry.Interface->Reset();
}

void tZELNI_BaseWaveSoundBuffer::UpdateFilterChain()
{
    for (const tFilterObjectAndInterface& entry : Filters)
        entry.Interface->Update();
}

void tZELNI_BaseWaveSoundBuffer::InvokeLabelEvent(const tZELString& name)
{
    iZELDispatch2* object = ScriptObject;
    if (!object || !EventsEnabled) return;
    const tZELVariant arg(name);
    MOXPostEvent(object, object, LabelEventName(), 0, MOX_EVENT_POST, 1, &arg);
}

zel_int tZELNI_BaseWaveSoundBuffer::OnLabel(tZELVariant* result, zel_int numparams,
                                            tZELVariant** params, iZELDispatch2* objthis)
{
    // Checked before the argument count, so without an owner even a call with no arguments
    // succeeds.
    if (!EventOwner) return ZEL_R_OK;
    if (numparams < 1) return ZEL_R_BAD_PARAM_COUNT;
    return CallOwnerAction(LabelEventName(), &NameMemberName(), params[0], result, objthis);
}

iZELDispatch2* tZELNI_BaseWaveSoundBuffer::GetWaveFlagsObject()
{
    // After Invalidate this still returns the detached object rather than making a new one.
    if (WaveFlagsObject) return WaveFlagsObject.Get();
    if (!ScriptObject)
        MOXThrowExceptionMessage(MOXInternalError, kWaveIntfUnit, kNoScriptObjectLine);
    // Adopt takes over the one reference the new object comes with, so none is added.
    WaveFlagsObject = tZELRef<iZELDispatch2>::Adopt(MOXCreateWaveFlagsObject(ScriptObject));
    return WaveFlagsObject.Get();
}

iZELDispatch2* tZELNI_BaseWaveSoundBuffer::GetWaveLabelsObject()
{
    if (LabelsObject) return LabelsObject.Get();
    LabelsObject = tZELRef<iZELDispatch2>::Adopt(ZELCreateDictionaryObject());
    // Without an open sound the empty dictionary is kept as well. ReleaseLabelsObject must run
    // before the labels of a sound opened later can appear.
    if (!LoopManager) return LabelsObject.Get();
    tMOXSampleAndLabelSource* output = FilterChainOutput ? FilterChainOutput : LoopManager;
    const zel_uint32 rate = output->GetFormat().SamplesPerSec;
    for (const tMOXWaveLabel& label : LoopManager->GetLabelList()) {
        // The name is the key in the dictionary, so a label without one has no place there.
        if (label.Name.IsEmpty()) continue;
        const tZELRef<iZELDispatch2> item =
                tZELRef<iZELDispatch2>::Adopt(ZELCreateDictionaryObject());
        const tZELString name = label.Name.ToString();
        SetMember(item.Get(), u"name", tZELVariant(name));
        SetMember(item.Get(), u"samplePosition", tZELVariant(label.Position));
        SetMember(item.Get(), u"position", tZELVariant(Milliseconds(label.Position, rate)));
        // Of two labels with the same name, the later in the list replaces the earlier.
        SetMember(LabelsObject.Get(), name.c_str(), tZELVariant(item.Get(), item.Get()));
    }
    return LabelsObject.Get();
}

void tZELNI_BaseWaveSoundBuffer::ReleaseLabelsObject()
{
    if (!LabelsObject) return;
    // The member is emptied before Invalidate runs, so a read during that call makes a new
    // dictionary instead of returning the one going away.
    const tZELRef<iZELDispatch2> labels = std::move(LabelsObject);
    (void)labels->Invalidate(0, nullptr, nullptr, labels.Get());
}

zel_int32 MOXGetWaveSoundBufferClassID()
{
    static const zel_int32 id = ZELRegisterNativeClass(u"WaveSoundBuffer");
    return id;
}

} // namespace MOX
