/*
 * Gives script sound buffers their status events and timed volume fades. Script calls reach the
 * native object through the functions at the end; status changes and finished fades post events to
 * the script object, whose handlers forward them to the owner's action method. One timer, shared
 * by all listed buffers, advances the fades. A buffer joins the list in Construct and must leave
 * it before it dies, since the list holds plain pointers. Handlers run by immediate events may
 * invalidate the buffer, so ScriptObject is tested again after such calls.
 */
#include "core/sound/MOXSoundBuffer.h"

#include "core/base/EventIntf.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXSoundTimer.h"
#include "core/sound/MOXWaveOutput.h"
#include "script/runtime/ZELRef.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace MOX {

using namespace ZEL;

namespace {

// Made once and kept, with their hash hints.
const tZELString& StatusChangedName()
{
    // Allocated and never deleted, so the name stays usable even while other static objects are
    // being destroyed at exit.
    static const tZELString* name = new tZELString(u"onStatusChanged");
    return *name;
}

const tZELString& FadeCompletedName()
{
    static const tZELString* name = new tZELString(u"onFadeCompleted");
    return *name;
}

const tZELString& StatusMemberName()
{
    static const tZELString* name = new tZELString(u"status");
    return *name;
}

} // namespace

// ----- tZELNI_BaseSoundBuffer

zel_int tZELNI_BaseSoundBuffer::Construct(zel_int numparams, tZELVariant** params,
                                          iZELDispatch2* objthis)
{
    if (numparams < 1) return ZEL_R_BAD_PARAM_COUNT;
    // Raises the conversion error for anything but an object.
    const tZELVariantClosure& owner = params[0]->AsObjectClosureNoAddRef();
    // Nothing is stored until the conversion above has succeeded, so a bad argument leaves the
    // buffer without an owner or script object.
    EventOwner = tZELClosureRef::Retain(owner);
    ScriptObject = objthis;
    return ZEL_R_OK;
}

void tZELNI_BaseSoundBuffer::Invalidate()
{
    // Events are switched off first, and pending ones are cancelled while ScriptObject still
    // identifies them. Once it is null, the fade methods return at once.
    EventsEnabled = false;
    if (ScriptObject) MOXCancelSourceEvents(ScriptObject);
    ScriptObject = nullptr;
    EventOwner.Reset();
}

tZELNI_BaseSoundBuffer::~tZELNI_BaseSoundBuffer() = default;

const tZELString& tZELNI_BaseSoundBuffer::StatusName() const
{
    static const tZELString* const names[4] = {new tZELString(u"unload"), new tZELString(u"stop"),
                                               new tZELString(u"play"), new tZELString(u"unknown")};
    const auto status = static_cast<size_t>(Status);
    // The first three names are indexed by the numeric value of tMOXSoundStatus, so the
    // enumeration and this table must keep the same order. Other values give "unknown".
    return *names[status < 3 ? status : 3];
}

// Tests neither ScriptObject nor EventsEnabled; the caller must have done so.
void tZELNI_BaseSoundBuffer::PostEvent(const tZELString& name, zel_uint32 flags, zel_uint numArgs,
                                       const tZELVariant* args)
{
    MOXPostEvent(ScriptObject, ScriptObject, name, 0, flags, numArgs, args);
}

void tZELNI_BaseSoundBuffer::ChangeStatus(tMOXSoundStatus status)
{
    if (status == Status) return;
    Status = status;
    if (!ScriptObject) return;
    // Drops what is still queued, so that an older status from ChangeStatusQueued is not delivered
    // after this newer one. It comes before the EventsEnabled test and so also happens while
    // events are off.
    MOXCancelSourceEvents(ScriptObject);
    if (!EventsEnabled) return;
    const tZELVariant arg(StatusName());
    PostEvent(StatusChangedName(), MOX_EVENT_IMMEDIATE, 1, &arg);
}

// Unlike ChangeStatus, this leaves earlier events in the queue. Each carries the name of the
// status at the time it was posted, not at delivery.
void tZELNI_BaseSoundBuffer::ChangeStatusQueued(tMOXSoundStatus status)
{
    if (status == Status) return;
    Status = status;
    if (!EventsEnabled || !ScriptObject) return;
    const tZELVariant arg(StatusName());
    PostEvent(StatusChangedName(), MOX_EVENT_POST, 1, &arg);
}

void tZELNI_BaseSoundBuffer::Fade(zel_int target, zel_int time, zel_int delay)
{
    if (!ScriptObject) return;
    // A time of 0 would divide by zero below.
    if (time <= 0 || delay < 0) MOXThrowExceptionMessage(MOXInvalidParam);
    if (Fading) {
        // The running fade ends where it is; its event is delivered now.
        StopFade(false, false);
        // The handler of the immediate event may have invalidated this object.
        if (!ScriptObject) return;
    }
    // Volume change per tick, widened to 64 bits before the multiplication. If the interval were
    // 50, going from 0 to 100000 in 1000 would give a step of 5000 and 20 ticks: 19 reach 95000
    // and the last sets the target. That last assignment also absorbs what the division truncates.
    VolumeStep = (static_cast<zel_int64>(target) - GetVolume()) * kMOXFadeInterval / time;
    TargetVolume = target;
    TicksLeft = time / static_cast<zel_int>(kMOXFadeInterval);
    DelayLeft = delay;
    Fading = true;
    // A fade shorter than one interval and without delay finishes here, with an immediate event.
    // Fading must already be true, or StopFade would return without doing anything.
    if (TicksLeft == 0 && DelayLeft == 0) StopFade(false, true);
}

void tZELNI_BaseSoundBuffer::FadeTick()
{
    if (!ScriptObject || !Fading) return;
    if (DelayLeft != 0) {
        // The tick that uses up the delay does not change the volume; the fade begins on the next
        // one. If the interval were 50, a delay of 120 would take three ticks: 70, 20, 0.
        DelayLeft = std::max<zel_int>(DelayLeft - static_cast<zel_int>(kMOXFadeInterval), 0);
        return;
    }
    // The last tick, or a fade shorter than a tick whose delay has run out:
    // the target, and the event queued.
    if (TicksLeft <= 1) {
        StopFade(true, true);
        return;
    }
    --TicksLeft;
    // Starts from the current volume, not from a value kept by the fade, so a volume set by
    // someone else meanwhile shifts the remaining steps, though not the final target.
    SetVolume(static_cast<zel_int>(std::clamp<zel_int64>(GetVolume() + VolumeStep, 0, 100000)));
}

void tZELNI_BaseSoundBuffer::StopFade(bool fromTimer, bool applyTarget)
{
    if (!ScriptObject || !Fading) return;
    // Cleared before the volume and the event, so that a handler calling back cannot complete the
    // same fade twice and may start a new one.
    Fading = false;
    if (applyTarget) SetVolume(TargetVolume);
    // Ticks queue the event, so no handler runs while MOXFadeTimerTick is walking the list.
    if (EventsEnabled && ScriptObject)
        PostEvent(FadeCompletedName(), fromTimer ? MOX_EVENT_POST : MOX_EVENT_IMMEDIATE, 0,
                  nullptr);
}

zel_int tZELNI_BaseSoundBuffer::OnStatusChanged(tZELVariant* result, zel_int numparams,
                                                tZELVariant** params, iZELDispatch2* objthis)
{
    // Without an owner the call succeeds before the parameters are counted.
    if (!EventOwner) return ZEL_R_OK;
    if (numparams < 1) return ZEL_R_BAD_PARAM_COUNT;
    return CallOwnerAction(StatusChangedName(), &StatusMemberName(), params[0], result, objthis);
}

zel_int tZELNI_BaseSoundBuffer::OnFadeCompleted(tZELVariant* result, iZELDispatch2* objthis)
{
    return CallOwnerAction(FadeCompletedName(), nullptr, nullptr, result, objthis);
}

// Builds an event object, adds the optional member, and passes it as the single argument to the
// owner's action method, whose return value lands in result. If the member cannot be set, the
// action is not called.
zel_int tZELNI_BaseSoundBuffer::CallOwnerAction(const tZELString& eventName,
                                                const tZELString* member, const tZELVariant* value,
                                                tZELVariant* result, iZELDispatch2* objthis)
{
    if (!EventOwner) return ZEL_R_OK;
    // The action may invalidate this object, which lets go of the owner.
    const tZELClosureRef owner =
            tZELClosureRef::Retain(EventOwner.GetObject(), EventOwner.GetObjThis());
    const tZELRef<iZELDispatch2> event = MOXCreateEventObject(eventName.c_str(), objthis, objthis);
    if (member) {
        if (const zel_int hr = event->SetMember(ZEL_F_CREATE, member->c_str(), member->GetHint(),
                                                value, event.Get());
            hr < 0)
            return hr;
    }
    tZELVariant eventValue(event.Get(), event.Get());
    tZELVariant* args[] = {&eventValue};
    const tZELString& action = MOXGetActionName();
    return owner.GetObject()->CallMember(0, action.c_str(), action.GetHint(), result, 1, args,
                                         owner.GetCallThis());
}

// ----- tZELNI_SoundBuffer

zel_int tZELNI_SoundBuffer::Construct(zel_int numparams, tZELVariant** params,
                                      iZELDispatch2* objthis)
{
    if (const zel_int hr = tZELNI_BaseSoundBuffer::Construct(numparams, params, objthis); hr < 0)
        return hr;
    // Guards against a repeated Construct: a buffer listed twice would be ticked twice per
    // interval and fade at double speed.
    if (!Listed) {
        MOXAddFadingSoundBuffer(this);
        Listed = true;
    }
    return ZEL_R_OK;
}

void tZELNI_SoundBuffer::Invalidate()
{
    // Leaves the list before the base class clears the object, and resets Listed so that the
    // destructor does not remove it again.
    if (Listed) {
        MOXRemoveFadingSoundBuffer(this);
        Listed = false;
    }
    tZELNI_BaseSoundBuffer::Invalidate();
}

tZELNI_SoundBuffer::~tZELNI_SoundBuffer()
{
    // Covers a buffer destroyed without Invalidate, whose pointer would otherwise dangle in the
    // list.
    if (Listed) MOXRemoveFadingSoundBuffer(this);
}

// ----- the fade list

namespace {

// Holds each constructed buffer, fading or not; FadeTick returns at once for the idle ones. As a
// function-local static it is ready at first use, whatever the order of static initialisation.
std::vector<tZELNI_SoundBuffer*>& FadeList()
{
    static std::vector<tZELNI_SoundBuffer*> list;
    return list;
}

std::unique_ptr<tMOXSoundTimer> gFadeTimer;

} // namespace

void MOXAddFadingSoundBuffer(tZELNI_SoundBuffer* buffer)
{
    auto& list = FadeList();
    // The first buffer starts the timer, and removing the last one destroys it, so no ticks occur
    // while the list is empty.
    if (list.empty() && !gFadeTimer)
        gFadeTimer = std::make_unique<tMOXSoundTimer>(kMOXFadeInterval, MOXFadeTimerTick, true);
    list.push_back(buffer);
}

void MOXRemoveFadingSoundBuffer(tZELNI_SoundBuffer* buffer)
{
    auto& list = FadeList();
    const auto it = std::find(list.begin(), list.end(), buffer);
    // A buffer that is not listed is ignored.
    if (it != list.end()) list.erase(it);
    if (list.empty()) gFadeTimer.reset();
}

void MOXFadeTimerTick()
{
    // A tick only queues events, but a buffer leaving the list meanwhile
    // must not make the walk read past its end.
    auto& list = FadeList();
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->FadeTick();
    // Committed once per tick after all the buffers, and also when nothing is fading, because the
    // timer runs as long as any buffer is listed.
    MOXCommitDeferred3DSettings();
}

// Null while no buffer is listed. The timer stays owned here, and the pointer is valid only until
// the last buffer leaves.
tMOXSoundTimer* MOXGetFadeTimer()
{
    return gFadeTimer.get();
}

// ----- the script members

namespace {

template <class FuncT>
zel_int WithSoundBuffer(zel_int32 classId, iZELDispatch2* objthis, FuncT&& func)
{
    return ZELWithNativeInstance<tZELNI_BaseSoundBuffer>(objthis, classId, func);
}

} // namespace

zel_int MOXSoundBufferFade(zel_int32 classId, zel_int numparams, tZELVariant** params,
                           iZELDispatch2* objthis)
{
    return WithSoundBuffer(classId, objthis, [&](tZELNI_BaseSoundBuffer* ni) {
        if (numparams < 2) return ZEL_R_BAD_PARAM_COUNT;
        const auto target = static_cast<zel_int>(params[0]->AsInteger());
        const auto time = static_cast<zel_int>(params[1]->AsInteger());
        // A void third argument counts as omitted and means no delay.
        const zel_int delay = numparams >= 3 && params[2]->Type() != vtVoid
                                      ? static_cast<zel_int>(params[2]->AsInteger())
                                      : 0;
        ni->Fade(target, time, delay);
        return ZEL_R_OK;
    });
}

zel_int MOXSoundBufferStopFade(zel_int32 classId, iZELDispatch2* objthis)
{
    return WithSoundBuffer(classId, objthis, [](tZELNI_BaseSoundBuffer* ni) {
        // Jumps to the target volume and delivers the event immediately, whereas a new Fade ends
        // the running one at its current volume.
        ni->StopFade(false, true);
        return ZEL_R_OK;
    });
}

zel_int MOXSoundBufferGetStatus(zel_int32 classId, tZELVariant* result, iZELDispatch2* objthis)
{
    return WithSoundBuffer(classId, objthis, [result](tZELNI_BaseSoundBuffer* ni) {
        if (result) *result = ni->StatusName();
        return ZEL_R_OK;
    });
}

zel_int MOXSoundBufferOnStatusChanged(zel_int32 classId, tZELVariant* result, zel_int numparams,
                                      tZELVariant** params, iZELDispatch2* objthis)
{
    return WithSoundBuffer(classId, objthis, [&](tZELNI_BaseSoundBuffer* ni) {
        return ni->OnStatusChanged(result, numparams, params, objthis);
    });
}

zel_int MOXSoundBufferOnFadeCompleted(zel_int32 classId, tZELVariant* result,
                                      iZELDispatch2* objthis)
{
    return WithSoundBuffer(classId, objthis, [&](tZELNI_BaseSoundBuffer* ni) {
        return ni->OnFadeCompleted(result, objthis);
    });
}

} // namespace MOX
