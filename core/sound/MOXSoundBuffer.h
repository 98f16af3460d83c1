// The native-instance base of every sound buffer class (wave, MIDI, CD
// audio): the playing status with its event onStatusChanged, and volume
// fades that end with onFadeCompleted.
//
// Status changes that a script call causes are delivered at once, after the
// object's queued events are cancelled (ChangeStatus); those that a timer tick
// or a worker finds are queued (ChangeStatusQueued).
//
// Fades: fade(volume, time, delay) steps the volume every 60 ms tick of one
// process-wide timer, which exists exactly while a sound buffer does. A fade
// of time t (t >= 60) waits delay ms, then makes t / 60 - 1 steps, each
// clamped to 0..100000, and at the last tick sets the target exactly (not
// clamped: the buffer's SetVolume decides) and queues onFadeCompleted. A fade
// shorter than one tick without a delay completes before fade returns; one
// with a delay completes at the first tick after the delay.
//
// Everything here runs on the GUI thread.

#pragma once

#include "core/base/MOXMemberTable.h"
#include "script/runtime/ZELClosureRef.h"
#include "script/runtime/ZELNativeClass.h"

namespace MOX {

class tMOXSoundTimer;

enum class tMOXSoundStatus : zel_uint8
{
    Unload = 0,
    Stop = 1,
    Play = 2,
};

class tZELNI_BaseSoundBuffer : public ZEL::tZELNativeInstance
{
public:
    // Argument 0 is the owner whose "action" receives the events.
    zel_int Construct(zel_int numparams, ZEL::tZELVariant** params,
                      ZEL::iZELDispatch2* objthis) override;
    // No events from here on; the queued ones go.
    void Invalidate() override;
    ~tZELNI_BaseSoundBuffer() override;

    // Volume 0..100000 of the derived buffer.
    virtual void SetVolume(zel_int volume) = 0;
    [[nodiscard]] virtual zel_int GetVolume() = 0;
    // One tick of the fade timer.
    virtual void FadeTick();

    tMOXSoundStatus GetStatus() const { return Status; }
    // "unload", "stop", "play" or "unknown".
    const ZEL::tZELString& StatusName() const;
    void ChangeStatus(tMOXSoundStatus status);
    void ChangeStatusQueued(tMOXSoundStatus status);

    // Raises the invalid-parameter message for time <= 0 or delay < 0.
    void Fade(zel_int target, zel_int time, zel_int delay);
    void StopFade(bool fromTimer, bool applyTarget);
    bool IsFading() const { return Fading; }

    // The default event methods (the owner's action with an event object).
    zel_int OnStatusChanged(ZEL::tZELVariant* result, zel_int numparams, ZEL::tZELVariant** params,
                            ZEL::iZELDispatch2* objthis);
    zel_int OnFadeCompleted(ZEL::tZELVariant* result, ZEL::iZELDispatch2* objthis);

    ZEL::iZELDispatch2* GetScriptObject() const { return ScriptObject; }
    bool GetEventsEnabled() const { return EventsEnabled; }

protected:
    void PostEvent(const ZEL::tZELString& name, zel_uint32 flags, zel_uint numArgs,
                   const ZEL::tZELVariant* args);
    // Calls the event owner's action with an event object named `eventName`
    // that carries `value` as `member` when a member is given; nothing
    // without an owner.
    zel_int CallOwnerAction(const ZEL::tZELString& eventName, const ZEL::tZELString* member,
                            const ZEL::tZELVariant* value, ZEL::tZELVariant* result,
                            ZEL::iZELDispatch2* objthis);

    // The script object owning this instance; no reference.
    ZEL::iZELDispatch2* ScriptObject = nullptr;
    ZEL::tZELClosureRef EventOwner;
    tMOXSoundStatus Status = tMOXSoundStatus::Unload;
    bool EventsEnabled = true;
    bool Fading = false;
    zel_int TargetVolume = 0;
    // 64 bits: a target far outside 0..100000 must not overflow the step.
    zel_int64 VolumeStep = 0;
    zel_int TicksLeft = 0;
    zel_int DelayLeft = 0;
};

// A sound buffer on the fade list while constructed.
class tZELNI_SoundBuffer : public tZELNI_BaseSoundBuffer
{
public:
    zel_int Construct(zel_int numparams, ZEL::tZELVariant** params,
                      ZEL::iZELDispatch2* objthis) override;
    void Invalidate() override;
    // Off the list also when never invalidated.
    ~tZELNI_SoundBuffer() override;

private:
    bool Listed = false;
};

// ----- the fade list

inline constexpr zel_uint32 kMOXFadeInterval = 60; // ms

void MOXAddFadingSoundBuffer(tZELNI_SoundBuffer* buffer);
void MOXRemoveFadingSoundBuffer(tZELNI_SoundBuffer* buffer);
// FadeTick of every listed buffer in list order, then the deferred 3D
// settings.
void MOXFadeTimerTick();
// The fade timer; null while no sound buffer exists.
tMOXSoundTimer* MOXGetFadeTimer();

// ----- the script members of every sound buffer class

// fade(volume, time[, delay]), stopFade(), status (read-only),
// onStatusChanged(status), onFadeCompleted(), on the native instance of
// classId (-1008 without one).
zel_int MOXSoundBufferFade(zel_int32 classId, zel_int numparams, ZEL::tZELVariant** params,
                           ZEL::iZELDispatch2* objthis);
zel_int MOXSoundBufferStopFade(zel_int32 classId, ZEL::iZELDispatch2* objthis);
zel_int MOXSoundBufferGetStatus(zel_int32 classId, ZEL::tZELVariant* result,
                                ZEL::iZELDispatch2* objthis);
zel_int MOXSoundBufferOnStatusChanged(zel_int32 classId, ZEL::tZELVariant* result,
                                      zel_int numparams, ZEL::tZELVariant** params,
                                      ZEL::iZELDispatch2* objthis);
zel_int MOXSoundBufferOnFadeCompleted(zel_int32 classId, ZEL::tZELVariant* result,
                                      ZEL::iZELDispatch2* objthis);

// The five members' rows for a class whose native instances derive from
// tZELNI_BaseSoundBuffer; tClass::ClassID is its class ID.
template <class tClass>
struct tMOXSoundBufferMembers
{
    static zel_int Fade(ZEL::tZELVariant*, zel_int n, ZEL::tZELVariant** p, ZEL::iZELDispatch2* o)
    {
        return MOXSoundBufferFade(tClass::ClassID, n, p, o);
    }
    static zel_int StopFade(ZEL::tZELVariant*, zel_int, ZEL::tZELVariant**, ZEL::iZELDispatch2* o)
    {
        return MOXSoundBufferStopFade(tClass::ClassID, o);
    }
    static zel_int GetStatus(ZEL::tZELVariant* r, ZEL::iZELDispatch2* o)
    {
        return MOXSoundBufferGetStatus(tClass::ClassID, r, o);
    }
    static zel_int OnStatusChanged(ZEL::tZELVariant* r, zel_int n, ZEL::tZELVariant** p,
                                   ZEL::iZELDispatch2* o)
    {
        return MOXSoundBufferOnStatusChanged(tClass::ClassID, r, n, p, o);
    }
    static zel_int OnFadeCompleted(ZEL::tZELVariant* r, zel_int, ZEL::tZELVariant**,
                                   ZEL::iZELDispatch2* o)
    {
        return MOXSoundBufferOnFadeCompleted(tClass::ClassID, r, o);
    }

    static constexpr tMOXMemberRow kRows[] = {
            MOXMethod(u"fade", Fade, 0, 2),
            MOXMethod(u"stopFade", StopFade),
            MOXProperty(u"status", GetStatus, nullptr),
            MOXEvent(u"onStatusChanged", OnStatusChanged),
            MOXEvent(u"onFadeCompleted", OnFadeCompleted),
    };
};

// Registers the five members on the class, in the rows' order.
template <class tClass>
void MOXRegisterSoundBufferMembers(ZEL::tZELNativeClass& cls)
{
    MOXRegisterMembers(cls, tMOXSoundBufferMembers<tClass>::kRows);
}

} // namespace MOX
