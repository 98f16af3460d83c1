// The script class "WaveSoundBuffer": the members of the wave buffer
// engine (MOXWaveSoundBuffer.h), those every sound buffer shares, and the
// platform's device release and visualisation copy. Each member finds the
// engine of its this object (-1008 without one) and calls one operation.

#include "core/base/MOXClassFactories.h"
#include "core/base/MOXMemberTable.h"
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

// The class's bodies; named apart from those of other classes built in one batch.
namespace WaveSoundBufferMembers {

using tNI = tZELNI_WaveSoundBuffer;

// The member's work on the object's native instance; -1008 without one.
template <typename Func>
zel_int WithBuffer(iZELDispatch2* o, Func func)
{
    // Callers hand in lambdas that return nothing, so the result code is made by the helper. A
    // body that must report a code of its own, such as a bad argument count, goes through
    // ZELWithNativeInstance instead.
    return MOXWithInstance<tNI>(o, MOXGetWaveSoundBufferClassID(), func);
}

tZELVariant ObjectValue(iZELDispatch2* object)
{
    // The object is passed twice to the variant's constructor, in both of its object places. The
    // flags, labels and filters getters share this so that the three hand their objects to scripts
    // in the same form.
    return tZELVariant(object, object);
}

zel_int Finalize(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    // The object is not looked up here, so this succeeds even when it has no native instance.
    return ZEL_R_OK;
}

// Argument 0 is the owner whose "action" receives the events.
zel_int Construct(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    // The arguments go on unread; their count is not tested here but stated in the constructor's
    // row of the member table.
    return ZELConstructNativeInstance(MOXGetWaveSoundBufferClassID(), n, p, o);
}

zel_int Open(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return ZELWithNativeInstance<tNI>(o, MOXGetWaveSoundBufferClassID(), [&](tNI* ni) {
        // The test sits inside the lambda, after the instance lookup: an object without an engine
        // answers -1008 even when the argument is missing as well. It must come before p[0] is
        // read. Arguments past the first are ignored.
        if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
        ni->Open(tZELString(*p[0]));
        return ZEL_R_OK;
    });
}

zel_int Play(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return WithBuffer(o, [](tNI* ni) { ni->Play(); });
}

zel_int Stop(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return WithBuffer(o, [](tNI* ni) { ni->Stop(); });
}

zel_int Fade(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return MOXSoundBufferFade(MOXGetWaveSoundBufferClassID(), n, p, o);
}

zel_int StopFade(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return MOXSoundBufferStopFade(MOXGetWaveSoundBufferClassID(), o);
}

zel_int SetPos(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return ZELWithNativeInstance<tNI>(o, MOXGetWaveSoundBufferClassID(), [&](tNI* ni) {
        // All three coordinates are required, and they reach the engine in one call, where posX,
        // posY and posZ change one at a time.
        if (n < 3) return ZEL_R_BAD_PARAM_COUNT;
        ni->Set3DPosition(static_cast<float>(p[0]->AsReal()), static_cast<float>(p[1]->AsReal()),
                          static_cast<float>(p[2]->AsReal()));
        return ZEL_R_OK;
    });
}

zel_int OnStatusChanged(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return MOXSoundBufferOnStatusChanged(MOXGetWaveSoundBufferClassID(), r, n, p, o);
}

zel_int OnFadeCompleted(tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return MOXSoundBufferOnFadeCompleted(MOXGetWaveSoundBufferClassID(), r, o);
}

zel_int OnLabel(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    // The engine's own result code is returned unchanged, which is why this goes through
    // ZELWithNativeInstance. The engine gets the script object too, along with the raw arguments;
    // their count is not tested here.
    return ZELWithNativeInstance<tNI>(o, MOXGetWaveSoundBufferClassID(),
                                      [&](tNI* ni) { return ni->OnLabel(r, n, p, o); });
}

zel_int GetPosition(tZELVariant* r, iZELDispatch2* o)
{
    return WithBuffer(o, [r](tNI* ni) { *r = static_cast<zel_int64>(ni->GetPosition()); });
}

zel_int SetPosition(const tZELVariant* v, iZELDispatch2* o)
{
    // The script's integer is signed and the engine's position unsigned. A negative value is not
    // refused here but wraps: -1 arrives as 18446744073709551615. SetSamplePosition converts the
    // same way.
    return WithBuffer(o,
                      [v](tNI* ni) { ni->SetPosition(static_cast<zel_uint64>(v->AsInteger())); });
}

zel_int GetSamplePosition(tZELVariant* r, iZELDispatch2* o)
{
    return WithBuffer(o, [r](tNI* ni) { *r = ni->GetSamplePosition(); });
}

zel_int SetSamplePosition(const tZELVariant* v, iZELDispatch2* o)
{
    return WithBuffer(
            o, [v](tNI* ni) { ni->SetSamplePosition(static_cast<zel_uint64>(v->AsInteger())); });
}

zel_int GetPaused(tZELVariant* r, iZELDispatch2* o)
{
    return WithBuffer(o, [r](tNI* ni) { *r = static_cast<zel_int64>(ni->GetPaused()); });
}

zel_int SetPaused(const tZELVariant* v, iZELDispatch2* o)
{
    return WithBuffer(o, [v](tNI* ni) { ni->SetPaused(static_cast<bool>(*v)); });
}

zel_int GetTotalTime(tZELVariant* r, iZELDispatch2* o)
{
    return WithBuffer(o, [r](tNI* ni) { *r = static_cast<zel_int64>(ni->GetTotalTime()); });
}

// Accepted and ignored.
zel_int SetTotalTime(const tZELVariant*, iZELDispatch2* o)
{
    // The empty body still goes through the instance lookup, so an object without an engine
    // answers -1008 here as in the other instance properties. The value is not even read.
    return WithBuffer(o, [](tNI*) {});
}

zel_int GetLooping(tZELVariant* r, iZELDispatch2* o)
{
    return WithBuffer(o, [r](tNI* ni) { *r = static_cast<zel_int64>(ni->GetLooping()); });
}

zel_int SetLooping(const tZELVariant* v, iZELDispatch2* o)
{
    return WithBuffer(o, [v](tNI* ni) { ni->SetLooping(static_cast<bool>(*v)); });
}

// An integer property of the engine read and written through Get and Set.
template <auto Get>
zel_int GetInteger(tZELVariant* r, iZELDispatch2* o)
{
    // Get is a pointer to a member function fixed at compile time, so each instantiation is an
    // ordinary function with the getter signature the member table takes, and needs no captured
    // state. GetInteger<&tNI::GetVolume>, for example, calls ni->GetVolume().
    return WithBuffer(o, [r](tNI* ni) { *r = static_cast<zel_int64>((ni->*Get)()); });
}

template <auto Set>
zel_int SetInteger(const tZELVariant* v, iZELDispatch2* o)
{
    // The script's 64-bit integer is narrowed to zel_int before the setter sees it. No range is
    // tested here.
    return WithBuffer(o, [v](tNI* ni) { (ni->*Set)(static_cast<zel_int>(v->AsInteger())); });
}

// A real property of the engine, kept as float.
template <auto Get>
zel_int GetReal(tZELVariant* r, iZELDispatch2* o)
{
    return WithBuffer(o, [r](tNI* ni) { *r = static_cast<zel_real>((ni->*Get)()); });
}

template <auto Set>
zel_int SetReal(const tZELVariant* v, iZELDispatch2* o)
{
    // The script's real loses precision on the way to float, so a value may not read back exactly:
    // 0.1 becomes about 0.10000000149 as a float, and GetReal widens that without restoring it.
    return WithBuffer(o, [v](tNI* ni) { (ni->*Set)(static_cast<float>(v->AsReal())); });
}

zel_int GetStatus(tZELVariant* r, iZELDispatch2* o)
{
    // Status and both shared events go to helpers that take the class ID and do the instance
    // lookup themselves, so this file adds no check before them.
    return MOXSoundBufferGetStatus(MOXGetWaveSoundBufferClassID(), r, o);
}

zel_int GetBits(tZELVariant* r, iZELDispatch2* o)
{
    return WithBuffer(o, [r](tNI* ni) { *r = static_cast<zel_int64>(ni->GetBits()); });
}

zel_int GetChannels(tZELVariant* r, iZELDispatch2* o)
{
    return WithBuffer(o, [r](tNI* ni) { *r = static_cast<zel_int64>(ni->GetChannels()); });
}

zel_int GetFlags(tZELVariant* r, iZELDispatch2* o)
{
    return WithBuffer(o, [r](tNI* ni) { *r = ObjectValue(ni->GetWaveFlagsObject()); });
}

zel_int GetLabels(tZELVariant* r, iZELDispatch2* o)
{
    return WithBuffer(o, [r](tNI* ni) { *r = ObjectValue(ni->GetWaveLabelsObject()); });
}

zel_int GetFilters(tZELVariant* r, iZELDispatch2* o)
{
    return WithBuffer(o, [r](tNI* ni) { *r = ObjectValue(ni->GetFiltersArray()); });
}

// The volume belongs to the whole wave output and not to one buffer. The object is therefore
// unused, and this works without a native instance, as do the other three accessors of global
// values.
zel_int GetGlobalVolume(tZELVariant* r, iZELDispatch2*)
{
    *r = static_cast<zel_int64>(MOXGetWaveGlobalVolume());
    return ZEL_R_OK;
}

zel_int SetGlobalVolume(const tZELVariant* v, iZELDispatch2*)
{
    MOXSetWaveGlobalVolume(static_cast<zel_int>(v->AsInteger()));
    return ZEL_R_OK;
}

zel_int GetGlobalFocusMode(tZELVariant* r, iZELDispatch2*)
{
    *r = static_cast<zel_int64>(MOXGetWaveGlobalFocusMode());
    return ZEL_R_OK;
}

zel_int SetGlobalFocusMode(const tZELVariant* v, iZELDispatch2*)
{
    MOXSetWaveGlobalFocusMode(static_cast<zel_int>(v->AsInteger()));
    return ZEL_R_OK;
}

// ----- the platform's members

zel_int FreeDirectSound(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    // The device is shared by the wave buffers, so the call reaches beyond the object it is made
    // on. That object is not looked up, and a missing instance is no error here.
    MOXGetWavePlatform().ReleaseDevice();
    return ZEL_R_OK;
}

zel_int GetVisBuffer(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return ZELWithNativeInstance<tNI>(o, MOXGetWaveSoundBufferClassID(), [&](tNI* ni) {
        // Three arguments are required: address, frames and channels. The fourth, ahead, is
        // optional and counts as 0 when left out.
        if (n < 3) return ZEL_R_BAD_PARAM_COUNT;
        const zel_int64 address = p[0]->AsInteger();
        const zel_int64 frames = p[1]->AsInteger();
        const zel_int64 channels = p[2]->AsInteger();
        const zel_int64 ahead = n >= 4 ? p[3]->AsInteger() : 0;
        // The address comes from a script: only memory of this process
        // that may be written, the whole range.
        if (address == 0) return ZEL_R_INVALID_PARAM;
        // Stays 0 when frames or channels is zero or negative: the call then succeeds with 0 and
        // touches no memory. A null address has already been refused by then, even for such an
        // empty request.
        zel_int written = 0;
        if (frames > 0 && channels > 0) {
            // These limits keep the casts to zel_int below lossless, and they keep the byte count
            // within 64 bits: 0x7FFFFFFF frames of 0xFFFF channels come to about 2.8e14 bytes.
            // They must be tested before the multiplication.
            if (frames > 0x7FFFFFFF || channels > 0xFFFF) return ZEL_R_INVALID_PARAM;
            // Samples are 16 bits wide and interleaved sizes multiply: 1024 frames of 2 channels
            // need 1024 * 2 * 2 = 4096 bytes.
            const zel_uint64 bytes = static_cast<zel_uint64>(frames) *
                                     static_cast<zel_uint64>(channels) * sizeof(zel_int16);
            const auto at = static_cast<zel_uint64>(address);
            // Three ways for a range to be unusable: its end wraps past 64 bits, its last byte
            // lies beyond what a pointer of this build can hold (possible where pointers have 32
            // bits), or its start is odd and so misaligned for 16-bit samples. bytes is at least 2
            // here, so subtracting 1 cannot underflow.
            if (at + bytes < at || at + bytes - 1 > std::numeric_limits<uintptr_t>::max() ||
                at % alignof(zel_int16) != 0)
                return ZEL_R_INVALID_PARAM;
            auto* dest = reinterpret_cast<zel_int16*>(static_cast<uintptr_t>(at));
            // Asked after the arithmetic tests, so that the platform sees a range that neither
            // wraps nor gets cut by the pointer cast. The engine writes to dest only once this has
            // agreed.
            if (!MOXGetWavePlatform().IsWritableMemory(dest, static_cast<size_t>(bytes)))
                return ZEL_R_INVALID_PARAM;
            written = ni->GetVisBuffer(dest, static_cast<zel_int>(frames),
                                       static_cast<zel_int>(channels), static_cast<zel_int>(ahead));
        }
        // The result pointer may be null when the caller wants no result; the copy has been made
        // all the same.
        if (r) *r = static_cast<zel_int64>(written);
        return ZEL_R_OK;
    });
}

zel_int GetUseVisBuffer(tZELVariant* r, iZELDispatch2* o)
{
    return WithBuffer(o, [r](tNI* ni) { *r = static_cast<zel_int64>(ni->GetUseVisBuffer()); });
}

zel_int SetUseVisBuffer(const tZELVariant* v, iZELDispatch2* o)
{
    return WithBuffer(o, [v](tNI* ni) { ni->SetUseVisBuffer(v->AsInteger() != 0); });
}

// Binds the script names to the functions above. A null setter marks a property that can only be
// read, as with status or bits. The two global properties carry ZEL_F_STATIC, which fits their
// accessors, since these ignore the object. The names are what scripts use, so renaming one breaks
// them.
constexpr tMOXMemberRow kMembers[] = {
        MOXMethod(u"finalize", Finalize),
        MOXConstructor(u"WaveSoundBuffer", Construct, 1),
        MOXMethod(u"open", Open, 0, 1),
        MOXMethod(u"play", Play),
        MOXMethod(u"stop", Stop),
        MOXMethod(u"fade", Fade, 0, 2),
        MOXMethod(u"stopFade", StopFade),
        MOXMethod(u"setPos", SetPos, 0, 3),
        MOXEvent(u"onStatusChanged", OnStatusChanged),
        MOXEvent(u"onFadeCompleted", OnFadeCompleted),
        MOXEvent(u"onLabel", OnLabel),
        MOXProperty(u"position", GetPosition, SetPosition),
        MOXProperty(u"samplePosition", GetSamplePosition, SetSamplePosition),
        MOXProperty(u"paused", GetPaused, SetPaused),
        MOXProperty(u"totalTime", GetTotalTime, SetTotalTime),
        MOXProperty(u"looping", GetLooping, SetLooping),
        MOXProperty(u"volume", GetInteger<&tNI::GetVolume>, SetInteger<&tNI::SetVolume>),
        MOXProperty(u"volume2", GetInteger<&tNI::GetVolume2>, SetInteger<&tNI::SetVolume2>),
        MOXProperty(u"pan", GetInteger<&tNI::GetPan>, SetInteger<&tNI::SetPan>),
        MOXProperty(u"posX", GetReal<&tNI::GetPosX>, SetReal<&tNI::SetPosX>),
        MOXProperty(u"posY", GetReal<&tNI::GetPosY>, SetReal<&tNI::SetPosY>),
        MOXProperty(u"posZ", GetReal<&tNI::GetPosZ>, SetReal<&tNI::SetPosZ>),
        MOXProperty(u"status", GetStatus, nullptr),
        MOXProperty(u"frequency", GetInteger<&tNI::GetFrequency>, SetInteger<&tNI::SetFrequency>),
        MOXProperty(u"bits", GetBits, nullptr),
        MOXProperty(u"channels", GetChannels, nullptr),
        MOXProperty(u"flags", GetFlags, nullptr),
        MOXProperty(u"labels", GetLabels, nullptr),
        MOXProperty(u"filters", GetFilters, nullptr),
        MOXProperty(u"globalVolume", GetGlobalVolume, SetGlobalVolume, ZEL_F_STATIC),
        MOXProperty(u"globalFocusMode", GetGlobalFocusMode, SetGlobalFocusMode, ZEL_F_STATIC),
};

// Added by the platform's maker after the common members: the device's
// release, and the visualisation copy.
constexpr tMOXMemberRow kPlatformMembers[] = {
        MOXMethod(u"freeDirectSound", FreeDirectSound),
        MOXMethod(u"getVisBuffer", GetVisBuffer, 0, 3),
        MOXProperty(u"useVisBuffer", GetUseVisBuffer, SetUseVisBuffer),
};

} // namespace WaveSoundBufferMembers

// Describes the class to the script engine: its name, its ID, its members and how an engine
// instance is made. The members arrive in two steps, the common ones in the constructor and the
// platform's through AddPlatformMembers.
class tZELNC_WaveSoundBuffer final : public tZELNativeClass
{
public:
    tZELNC_WaveSoundBuffer() : tZELNativeClass(u"WaveSoundBuffer")
    {
        // The members above look up their engine by this same ID. With another one here they would
        // not find the instance of their object.
        SetClassID(MOXGetWaveSoundBufferClassID());
        MOXRegisterMembers(*this, WaveSoundBufferMembers::kMembers);
    }

    void AddPlatformMembers()
    {
        MOXRegisterMembers(*this, WaveSoundBufferMembers::kPlatformMembers);
    }

protected:
    // A fresh engine without arguments; the script's arguments come separately, through Construct.
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_WaveSoundBuffer; }
};

} // namespace

// The class with the members of this platform.
tZELNativeClass* MOXCreateNativeClass_WaveSoundBuffer()
{
    auto* cls = new tZELNC_WaveSoundBuffer;
    cls->AddPlatformMembers();
    return cls;
}

} // namespace MOX
