#include "core/sound/WaveIntf.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXAtExit.h"
#include "core/base/MOXClassFactories.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXWaveLoopManager.h"
#include "core/sound/MOXWaveSoundBuffer.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELRef.h"

#include <cstdint>
#include <limits>
#include <string>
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

// The unit that MOXInternalError names, and its lines.
constexpr const zel_char* kWaveIntfUnit = u"core/sound/WaveIntf";
constexpr zel_int kNoScriptObjectLine = 181;
constexpr zel_int kFlagsCreateLine = 468;
constexpr zel_int kFlagsBufferLine = 420;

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

void SetMember(iZELDispatch2* object, const zel_char* name, const tZELVariant& value)
{
    (void)object->SetMember(ZEL_F_CREATE, name, nullptr, &value, object);
}

// Position x 1000 / rate without overflow for any position whose result fits.
zel_int64 Milliseconds(zel_int64 position, zel_uint32 rate)
{
    if (rate == 0) return 0;
    const zel_int64 r = rate;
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
    FiltersArray.Reset();
    tZELNI_SoundBuffer::Invalidate();
}

void tZELNI_BaseWaveSoundBuffer::RecreateFilterChain()
{
    // The engine told the filters of the previous sound when it closed it.
    Filters.clear();
    FilterChainOutput = LoopManager;
    if (!FiltersArray) return;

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
            if (type == vtVoid || type == vtObject || type == vtOctet) continue;
            iMOXBasicWaveFilter* filter = MOXFindWaveFilter(value.AsInteger());
            if (!filter) continue;
            Filters.push_back({element, filter});
        }
        FilterChainOutput = LoopManager;
        for (const tFilterObjectAndInterface& entry : Filters) {
            FilterChainOutput = entry.Interface->Connect(FilterChainOutput);
            ++connected;
        }
    } catch (...) {
        // A filter that refused may serve another buffer: only those this
        // buffer connected are told.
        FilterChainOutput = nullptr;
        for (size_t i = 0; i < connected; ++i)
            Filters[i].Interface->Clear();
        Filters.clear();
        throw;
    }
}

void tZELNI_BaseWaveSoundBuffer::ClearFilterChain()
{
    FilterChainOutput = nullptr;
    for (const tFilterObjectAndInterface& entry : Filters)
        entry.Interface->Clear();
    Filters.clear();
}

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
    if (!EventOwner) return ZEL_R_OK;
    if (numparams < 1) return ZEL_R_BAD_PARAM_COUNT;
    return CallOwnerAction(LabelEventName(), &NameMemberName(), params[0], result, objthis);
}

iZELDispatch2* tZELNI_BaseWaveSoundBuffer::GetWaveFlagsObject()
{
    if (WaveFlagsObject) return WaveFlagsObject.Get();
    if (!ScriptObject)
        MOXThrowExceptionMessage(MOXInternalError, kWaveIntfUnit, kNoScriptObjectLine);
    WaveFlagsObject = tZELRef<iZELDispatch2>::Adopt(MOXCreateWaveFlagsObject(ScriptObject));
    return WaveFlagsObject.Get();
}

iZELDispatch2* tZELNI_BaseWaveSoundBuffer::GetWaveLabelsObject()
{
    if (LabelsObject) return LabelsObject.Get();
    LabelsObject = tZELRef<iZELDispatch2>::Adopt(ZELCreateDictionaryObject());
    if (!LoopManager) return LabelsObject.Get();
    tMOXSampleAndLabelSource* output = FilterChainOutput ? FilterChainOutput : LoopManager;
    const zel_uint32 rate = output->GetFormat().SamplesPerSec;
    for (const tMOXWaveLabel& label : LoopManager->GetLabelList()) {
        if (label.Name.IsEmpty()) continue;
        const tZELRef<iZELDispatch2> item =
                tZELRef<iZELDispatch2>::Adopt(ZELCreateDictionaryObject());
        const tZELString name = label.Name.ToString();
        SetMember(item.Get(), u"name", tZELVariant(name));
        SetMember(item.Get(), u"samplePosition", tZELVariant(label.Position));
        SetMember(item.Get(), u"position", tZELVariant(Milliseconds(label.Position, rate)));
        SetMember(LabelsObject.Get(), name.c_str(), tZELVariant(item.Get(), item.Get()));
    }
    return LabelsObject.Get();
}

void tZELNI_BaseWaveSoundBuffer::ReleaseLabelsObject()
{
    if (!LabelsObject) return;
    const tZELRef<iZELDispatch2> labels = std::move(LabelsObject);
    (void)labels->Invalidate(0, nullptr, nullptr, labels.Get());
}

// ----- WaveFlags

namespace {

class tZELNI_WaveFlags final : public tZELNativeInstance
{
public:
    zel_int Construct(zel_int numparams, tZELVariant** params, iZELDispatch2*) override
    {
        if (numparams < 1) return ZEL_R_BAD_PARAM_COUNT;
        iZELDispatch2* object = params[0]->AsObjectNoAddRef();
        tZELNI_WaveSoundBuffer* buffer = nullptr;
        if (!object || ZELGetNativeInstance(object, MOXGetWaveSoundBufferClassID(), buffer) < 0 ||
            !buffer)
            MOXThrowExceptionMessage(MOXInternalError, kWaveIntfUnit, kFlagsBufferLine);
        Buffer = buffer;
        return ZEL_R_OK;
    }
    void Invalidate() override { Buffer = nullptr; }
    void Detach() { Buffer = nullptr; }

    tMOXWaveLoopManager* LoopManager() const { return Buffer ? Buffer->LoopManager : nullptr; }

private:
    // The buffer, no reference held; null once either is invalidated.
    tZELNI_BaseWaveSoundBuffer* Buffer = nullptr;
};

class tZELNC_WaveFlags final : public tZELNativeClass
{
public:
    tZELNC_WaveFlags() : tZELNativeClass(u"WaveFlags")
    {
        if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"WaveFlags");
        SetClassID(ClassID);
        RegisterMethod(u"finalize", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) {
            return ZEL_R_OK;
        });
        RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            return ZELConstructNativeInstance(ClassID, n, p, o);
        });
        RegisterMethod(u"reset", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
            return With(o, [](tMOXWaveLoopManager* manager) {
                if (manager) manager->ResetFlags();
            });
        });
        RegisterProperty(
                u"count",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return With(o, [r](tMOXWaveLoopManager*) {
                        *r = static_cast<zel_int64>(tMOXWaveLoopManager::kFlagCount);
                    });
                },
                ZELNativeClassDenyWrite);
        RegisterFlag<0>();
    }
    static inline zel_int32 ClassID = -1;

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_WaveFlags; }

private:
    template <typename Func>
    static zel_int With(iZELDispatch2* o, Func func)
    {
        return ZELWithNativeInstance<tZELNI_WaveFlags>(o, ClassID, [&](tZELNI_WaveFlags* ni) {
            func(ni->LoopManager());
            return ZEL_R_OK;
        });
    }

    // The properties "0" to "15", in order.
    template <int N>
    void RegisterFlag()
    {
        static const std::u16string name = [] {
            std::u16string n;
            for (const char c : std::to_string(N))
                n += static_cast<char16_t>(c);
            return n;
        }();
        RegisterProperty(
                name.c_str(),
                [](tZELVariant* r, iZELDispatch2* o) {
                    return With(o, [r](tMOXWaveLoopManager* manager) {
                        *r = static_cast<zel_int64>(manager ? manager->ReadFlag(N) : 0);
                    });
                },
                [](const tZELVariant* v, iZELDispatch2* o) {
                    return With(o, [v](tMOXWaveLoopManager* manager) {
                        if (manager) manager->WriteFlag(N, static_cast<zel_int32>(v->AsInteger()));
                    });
                });
        if constexpr (N + 1 < tMOXWaveLoopManager::kFlagCount) RegisterFlag<N + 1>();
    }
};

// Made at the first flags object; released at exit, before the leak report
// counts the objects left. The holder itself is never destroyed: a static
// destructor would release the class after the engine has gone.
tZELRef<tZELNC_WaveFlags>& WaveFlagsClass()
{
    static auto* held = new tZELRef<tZELNC_WaveFlags>;
    return *held;
}

void ReleaseWaveFlagsClass()
{
    WaveFlagsClass().Reset();
}

} // namespace

void MOXMakeWaveFlagsClass()
{
    if (WaveFlagsClass()) return;
    WaveFlagsClass() = tZELRef<tZELNC_WaveFlags>::Adopt(new tZELNC_WaveFlags);
    MOXAddAtExitHandler(tMOXAtExitRow::WaveFlagsClass, ReleaseWaveFlagsClass);
}

iZELDispatch2* MOXCreateWaveFlagsObject(iZELDispatch2* buffer)
{
    MOXMakeWaveFlagsClass();
    tZELVariant arg(buffer, buffer);
    tZELVariant* args[] = {&arg};
    iZELDispatch2* flags = nullptr;
    tZELNC_WaveFlags* cls = WaveFlagsClass().Get();
    if (cls->NewInstance(0, nullptr, nullptr, &flags, 1, args, cls) < 0 || !flags)
        MOXThrowExceptionMessage(MOXInternalError, kWaveIntfUnit, kFlagsCreateLine);
    return flags;
}

void MOXDetachWaveFlagsObject(iZELDispatch2* flags)
{
    tZELNI_WaveFlags* ni = nullptr;
    if (WaveFlagsClass() && ZELGetNativeInstance(flags, tZELNC_WaveFlags::ClassID, ni) >= 0 && ni)
        ni->Detach();
}

// ----- WaveSoundBuffer

zel_int32 MOXGetWaveSoundBufferClassID()
{
    static const zel_int32 id = ZELRegisterNativeClass(u"WaveSoundBuffer");
    return id;
}

namespace {

using tNI = tZELNI_WaveSoundBuffer;

// The member's work on the object's native instance; -1008 without one.
template <typename Func>
zel_int WithBuffer(iZELDispatch2* o, Func func)
{
    return ZELWithNativeInstance<tNI>(o, MOXGetWaveSoundBufferClassID(), [&](tNI* ni) {
        func(ni);
        return ZEL_R_OK;
    });
}

tZELVariant ObjectValue(iZELDispatch2* object)
{
    return tZELVariant(object, object);
}

class tZELNC_WaveSoundBuffer final : public tZELNativeClass
{
public:
    tZELNC_WaveSoundBuffer() : tZELNativeClass(u"WaveSoundBuffer")
    {
        SetClassID(MOXGetWaveSoundBufferClassID());
        RegisterMethod(u"finalize", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) {
            return ZEL_R_OK;
        });
        RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            return ZELConstructNativeInstance(MOXGetWaveSoundBufferClassID(), n, p, o);
        });
        RegisterMethod(u"open", [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            return ZELWithNativeInstance<tNI>(o, MOXGetWaveSoundBufferClassID(), [&](tNI* ni) {
                if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
                ni->Open(tZELString(*p[0]));
                return ZEL_R_OK;
            });
        });
        RegisterMethod(u"play", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
            return WithBuffer(o, [](tNI* ni) { ni->Play(); });
        });
        RegisterMethod(u"stop", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
            return WithBuffer(o, [](tNI* ni) { ni->Stop(); });
        });
        RegisterMethod(u"fade", [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            return MOXSoundBufferFade(MOXGetWaveSoundBufferClassID(), n, p, o);
        });
        RegisterMethod(u"stopFade", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
            return MOXSoundBufferStopFade(MOXGetWaveSoundBufferClassID(), o);
        });
        RegisterMethod(u"setPos", [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            return ZELWithNativeInstance<tNI>(o, MOXGetWaveSoundBufferClassID(), [&](tNI* ni) {
                if (n < 3) return ZEL_R_BAD_PARAM_COUNT;
                ni->Set3DPosition(static_cast<float>(p[0]->AsReal()),
                                  static_cast<float>(p[1]->AsReal()),
                                  static_cast<float>(p[2]->AsReal()));
                return ZEL_R_OK;
            });
        });
        RegisterMethod(u"onStatusChanged", [](tZELVariant* r, zel_int n, tZELVariant** p,
                                              iZELDispatch2* o) {
            return MOXSoundBufferOnStatusChanged(MOXGetWaveSoundBufferClassID(), r, n, p, o);
        });
        RegisterMethod(
                u"onFadeCompleted", [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o) {
                    return MOXSoundBufferOnFadeCompleted(MOXGetWaveSoundBufferClassID(), r, o);
                });
        RegisterMethod(u"onLabel", [](tZELVariant* r, zel_int n, tZELVariant** p,
                                      iZELDispatch2* o) {
            return ZELWithNativeInstance<tNI>(o, MOXGetWaveSoundBufferClassID(),
                                              [&](tNI* ni) { return ni->OnLabel(r, n, p, o); });
        });
        RegisterProperty(
                u"position",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return WithBuffer(
                            o, [r](tNI* ni) { *r = static_cast<zel_int64>(ni->GetPosition()); });
                },
                [](const tZELVariant* v, iZELDispatch2* o) {
                    return WithBuffer(o, [v](tNI* ni) {
                        ni->SetPosition(static_cast<zel_uint64>(v->AsInteger()));
                    });
                });
        RegisterProperty(
                u"samplePosition",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return WithBuffer(o, [r](tNI* ni) { *r = ni->GetSamplePosition(); });
                },
                [](const tZELVariant* v, iZELDispatch2* o) {
                    return WithBuffer(o, [v](tNI* ni) {
                        ni->SetSamplePosition(static_cast<zel_uint64>(v->AsInteger()));
                    });
                });
        RegisterProperty(
                u"paused",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return WithBuffer(
                            o, [r](tNI* ni) { *r = static_cast<zel_int64>(ni->GetPaused()); });
                },
                [](const tZELVariant* v, iZELDispatch2* o) {
                    return WithBuffer(o, [v](tNI* ni) { ni->SetPaused(static_cast<bool>(*v)); });
                });
        RegisterProperty(
                u"totalTime",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return WithBuffer(
                            o, [r](tNI* ni) { *r = static_cast<zel_int64>(ni->GetTotalTime()); });
                },
                // Accepted and ignored.
                [](const tZELVariant*, iZELDispatch2* o) { return WithBuffer(o, [](tNI*) {}); });
        RegisterProperty(
                u"looping",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return WithBuffer(
                            o, [r](tNI* ni) { *r = static_cast<zel_int64>(ni->GetLooping()); });
                },
                [](const tZELVariant* v, iZELDispatch2* o) {
                    return WithBuffer(o, [v](tNI* ni) { ni->SetLooping(static_cast<bool>(*v)); });
                });
        RegisterIntegerProperty<&tNI::GetVolume, &tNI::SetVolume>(u"volume");
        RegisterIntegerProperty<&tNI::GetVolume2, &tNI::SetVolume2>(u"volume2");
        RegisterIntegerProperty<&tNI::GetPan, &tNI::SetPan>(u"pan");
        RegisterRealProperty<&tNI::GetPosX, &tNI::SetPosX>(u"posX");
        RegisterRealProperty<&tNI::GetPosY, &tNI::SetPosY>(u"posY");
        RegisterRealProperty<&tNI::GetPosZ, &tNI::SetPosZ>(u"posZ");
        RegisterProperty(
                u"status",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return MOXSoundBufferGetStatus(MOXGetWaveSoundBufferClassID(), r, o);
                },
                ZELNativeClassDenyWrite);
        RegisterIntegerProperty<&tNI::GetFrequency, &tNI::SetFrequency>(u"frequency");
        RegisterProperty(
                u"bits",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return WithBuffer(o,
                                      [r](tNI* ni) { *r = static_cast<zel_int64>(ni->GetBits()); });
                },
                ZELNativeClassDenyWrite);
        RegisterProperty(
                u"channels",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return WithBuffer(
                            o, [r](tNI* ni) { *r = static_cast<zel_int64>(ni->GetChannels()); });
                },
                ZELNativeClassDenyWrite);
        RegisterProperty(
                u"flags",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return WithBuffer(o,
                                      [r](tNI* ni) { *r = ObjectValue(ni->GetWaveFlagsObject()); });
                },
                ZELNativeClassDenyWrite);
        RegisterProperty(
                u"labels",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return WithBuffer(
                            o, [r](tNI* ni) { *r = ObjectValue(ni->GetWaveLabelsObject()); });
                },
                ZELNativeClassDenyWrite);
        RegisterProperty(
                u"filters",
                [](tZELVariant* r, iZELDispatch2* o) {
                    return WithBuffer(o, [r](tNI* ni) { *r = ObjectValue(ni->GetFiltersArray()); });
                },
                ZELNativeClassDenyWrite);
        RegisterProperty(
                u"globalVolume",
                [](tZELVariant* r, iZELDispatch2*) {
                    *r = static_cast<zel_int64>(MOXGetWaveGlobalVolume());
                    return ZEL_R_OK;
                },
                [](const tZELVariant* v, iZELDispatch2*) {
                    MOXSetWaveGlobalVolume(static_cast<zel_int>(v->AsInteger()));
                    return ZEL_R_OK;
                },
                ZEL_F_STATIC);
        RegisterProperty(
                u"globalFocusMode",
                [](tZELVariant* r, iZELDispatch2*) {
                    *r = static_cast<zel_int64>(MOXGetWaveGlobalFocusMode());
                    return ZEL_R_OK;
                },
                [](const tZELVariant* v, iZELDispatch2*) {
                    MOXSetWaveGlobalFocusMode(static_cast<zel_int>(v->AsInteger()));
                    return ZEL_R_OK;
                },
                ZEL_F_STATIC);
    }

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_WaveSoundBuffer; }

private:
    template <auto Get, auto Set>
    void RegisterIntegerProperty(const zel_char* name)
    {
        RegisterProperty(
                name,
                [](tZELVariant* r, iZELDispatch2* o) {
                    return WithBuffer(o,
                                      [r](tNI* ni) { *r = static_cast<zel_int64>((ni->*Get)()); });
                },
                [](const tZELVariant* v, iZELDispatch2* o) {
                    return WithBuffer(
                            o, [v](tNI* ni) { (ni->*Set)(static_cast<zel_int>(v->AsInteger())); });
                });
    }
    template <auto Get, auto Set>
    void RegisterRealProperty(const zel_char* name)
    {
        RegisterProperty(
                name,
                [](tZELVariant* r, iZELDispatch2* o) {
                    return WithBuffer(o,
                                      [r](tNI* ni) { *r = static_cast<zel_real>((ni->*Get)()); });
                },
                [](const tZELVariant* v, iZELDispatch2* o) {
                    return WithBuffer(
                            o, [v](tNI* ni) { (ni->*Set)(static_cast<float>(v->AsReal())); });
                });
    }
};

} // namespace

// The class with the members of this platform: the device's release, and
// the visualisation copy.
tZELNativeClass* MOXCreateNativeClass_WaveSoundBuffer()
{
    auto* cls = new tZELNC_WaveSoundBuffer;
    cls->RegisterMethod(u"freeDirectSound",
                        [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) {
                            MOXGetWavePlatform().ReleaseDevice();
                            return ZEL_R_OK;
                        });
    cls->RegisterMethod(u"getVisBuffer", [](tZELVariant* r, zel_int n, tZELVariant** p,
                                            iZELDispatch2* o) {
        return ZELWithNativeInstance<tNI>(o, MOXGetWaveSoundBufferClassID(), [&](tNI* ni) {
            if (n < 3) return ZEL_R_BAD_PARAM_COUNT;
            const zel_int64 address = p[0]->AsInteger();
            const zel_int64 frames = p[1]->AsInteger();
            const zel_int64 channels = p[2]->AsInteger();
            const zel_int64 ahead = n >= 4 ? p[3]->AsInteger() : 0;
            // The address comes from a script: only memory of this process
            // that may be written, the whole range.
            if (address == 0) return ZEL_R_INVALID_PARAM;
            zel_int written = 0;
            if (frames > 0 && channels > 0) {
                if (frames > 0x7FFFFFFF || channels > 0xFFFF) return ZEL_R_INVALID_PARAM;
                const zel_uint64 bytes = static_cast<zel_uint64>(frames) *
                                         static_cast<zel_uint64>(channels) * sizeof(zel_int16);
                const auto at = static_cast<zel_uint64>(address);
                if (at + bytes < at || at + bytes - 1 > std::numeric_limits<uintptr_t>::max() ||
                    at % alignof(zel_int16) != 0)
                    return ZEL_R_INVALID_PARAM;
                auto* dest = reinterpret_cast<zel_int16*>(static_cast<uintptr_t>(at));
                if (!MOXGetWavePlatform().IsWritableMemory(dest, static_cast<size_t>(bytes)))
                    return ZEL_R_INVALID_PARAM;
                written = ni->GetVisBuffer(dest, static_cast<zel_int>(frames),
                                           static_cast<zel_int>(channels),
                                           static_cast<zel_int>(ahead));
            }
            if (r) *r = static_cast<zel_int64>(written);
            return ZEL_R_OK;
        });
    });
    cls->RegisterProperty(
            u"useVisBuffer",
            [](tZELVariant* r, iZELDispatch2* o) {
                return WithBuffer(
                        o, [r](tNI* ni) { *r = static_cast<zel_int64>(ni->GetUseVisBuffer()); });
            },
            [](const tZELVariant* v, iZELDispatch2* o) {
                return WithBuffer(o, [v](tNI* ni) { ni->SetUseVisBuffer(v->AsInteger() != 0); });
            });
    return cls;
}

} // namespace MOX
