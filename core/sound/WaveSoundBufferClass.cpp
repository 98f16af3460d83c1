// The script class "WaveSoundBuffer": the members of the wave buffer
// engine (MOXWaveSoundBuffer.h), those every sound buffer shares, and the
// platform's device release and visualisation copy. Each member finds the
// engine of its this object (-1008 without one) and calls one operation.

#include "core/base/MOXClassFactories.h"
#include "core/sound/MOXSoundBuffer.h"
#include "core/sound/MOXWavePlatform.h"
#include "core/sound/MOXWaveSoundBuffer.h"
#include "core/sound/WaveIntf.h"
#include "script/runtime/ZELError.h"

#include <cstdint>
#include <limits>

namespace MOX {

using namespace ZEL;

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
