// The event system: calls of script objects' methods made on the GUI thread,
// at once or later from queues, and the hooks that take part in the GUI
// thread's rhythm.
//
// An event names a method ("onClick") of a target object; delivering it calls
// that method with the event's arguments. Posted events wait in the event
// queue with a sequence number and one of three priorities; input events
// (clicks, keys, activation) are objects that carry themselves out and wait in
// a second queue. A delivery round (MOXDeliverEvents) serves everything that
// waits, in this order:
//
//   phase "event"          exclusive events, then input events one at a
//                          time (also those queued meanwhile), then normal
//                          events
//   phase "idle event"     low-priority events
//   continuous phase       native hooks and script handlers, when due
//   phase "window update"  the windows that asked to be redrawn
//
// Queued events posted during a round wait for the next one (their sequence
// is above the round's limit). An exclusive event queued before or during the
// first phase ends the round after that phase; one queued later only stops
// the continuous handlers. While MOXBreathe processes messages a round skips
// its first phase and the script handlers.
//
// Every phase runs under one error guard (MOXRunGuarded, MOXErrorGuard.h): an
// engine error is
// offered to System.exceptionHandler and shown when nobody took it, which
// switches event delivery off; other exceptions pass to the caller.
//
// The registries (compact hooks, native continuous hooks, script continuous
// handlers) never shrink while they are walked: removing replaces an entry by
// null, and the next walk erases the nulls, so a hook may remove itself or
// others from inside its call. They do not own the hooks: an owner removes
// its hook before it goes.
//
// Everything here runs on the GUI thread without locks; worker threads only
// set MOXContinuousEventDue and wake the GUI thread.

#pragma once

#include "core/base/MOXCompactHook.h"
#include "core/base/MOXContinuousHook.h"
#include "core/base/MOXErrorGuard.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELString.h"
#include "script/runtime/ZELVariant.h"

#include <atomic>
#include <vector>

namespace MOX {

// ----- posting flags

enum : zel_uint32
{
    // Bits 0-3: the delivery mode; values 3 to 15 act as MOX_EVENT_POST.
    MOX_EVENT_POST = 0x00,      // append to the queue
    MOX_EVENT_POST_ONCE = 0x01, // first cancel the matching queued events, then append
    MOX_EVENT_IMMEDIATE = 0x02, // deliver before posting returns; never queued
    MOX_EVENT_MODE_MASK = 0x0F,
    // Bit 4: dropped instead of posted while delivery is held back (events
    // off, breathing) or a round was interrupted.
    MOX_EVENT_DISCARDABLE = 0x10,
    // Bits 5-7: the priority of a queued event; other values count as normal.
    MOX_EVENT_NORMAL = 0x00,
    MOX_EVENT_EXCLUSIVE = 0x20, // before input events; cuts the round short
    MOX_EVENT_IDLE = 0x40,      // after the other events of a round
    MOX_EVENT_PRIORITY_MASK = 0xE0,
};

// ----- one event

class tMOXEvent
{
public:
    // Copies the name and every argument (sharing references) and holds one
    // reference on the target and on a source that is not null; takes the
    // sequence counter's value.
    tMOXEvent(ZEL::iZELDispatch2* target, ZEL::iZELDispatch2* source,
              const ZEL::tZELString& eventName, zel_uint32 tag, zel_uint numArgs,
              const ZEL::tZELVariant* args, zel_uint32 flags);
    tMOXEvent(const tMOXEvent&) = delete;
    tMOXEvent& operator=(const tMOXEvent&) = delete;

    // Calls the target's method of the event's name with the arguments when
    // the target answers IsValid with 1 or "not implemented"; otherwise the
    // event quietly does nothing. The method's result code is not looked at,
    // so a target without that method ignores the event.
    void Deliver();

    // Events come and go by the thousand on the GUI thread: their storage is
    // reused from a bounded free list before the heap is asked.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    zel_uint64 GetSequence() const { return Sequence; }
    ZEL::iZELDispatch2* GetTargetNoAddRef() const { return Target.Get(); }
    ZEL::iZELDispatch2* GetSourceNoAddRef() const { return Source.Get(); }
    const ZEL::tZELString& GetEventName() const { return EventName; }
    zel_uint32 GetTag() const { return Tag; }
    zel_uint32 GetFlags() const { return Flags; }

private:
    // Destroyed in reverse order: the arguments, then the target's reference,
    // then the source's.
    ZEL::tZELRef<ZEL::iZELDispatch2> Source;
    ZEL::tZELRef<ZEL::iZELDispatch2> Target;
    ZEL::tZELString EventName;
    zel_uint32 Tag;
    std::vector<ZEL::tZELVariant> Args;
    zel_uint32 Flags;
    zel_uint64 Sequence;
};

// ----- posting and the queue
//
// A queued event matches (source, target, name, tag) when its source and
// target are those objects (null matches null), its name is that text and the
// tag given is 0 or the event's tag.

// Posts an event (target never null, source may be). Everything is copied,
// so the caller's values may go away after the call. An immediate event's
// error is handled here under the place name "immediate event".
void MOXPostEvent(ZEL::iZELDispatch2* source, ZEL::iZELDispatch2* target,
                  const ZEL::tZELString& eventName, zel_uint32 tag, zel_uint32 flags,
                  zel_uint numArgs, const ZEL::tZELVariant* args);

// Removes the matching queued events; answers how many went.
zel_int MOXCancelEvents(ZEL::iZELDispatch2* source, ZEL::iZELDispatch2* target,
                        const ZEL::tZELString& eventName, zel_uint32 tag);
bool MOXAreEventsInQueue(ZEL::iZELDispatch2* source, ZEL::iZELDispatch2* target,
                         const ZEL::tZELString& eventName, zel_uint32 tag);
zel_int MOXCountEventsInQueue(ZEL::iZELDispatch2* source, ZEL::iZELDispatch2* target,
                              const ZEL::tZELString& eventName, zel_uint32 tag);
// Whatever the names: the events of the source and target with the tag.
void MOXCancelEventsByTag(ZEL::iZELDispatch2* source, ZEL::iZELDispatch2* target, zel_uint32 tag);
// Every queued event of the source.
void MOXCancelSourceEvents(ZEL::iZELDispatch2* source);

// The sequence counter: the sequence the next event gets. Rounds advance it
// and set it back to 0 when an outermost round leaves the queue empty.
zel_uint64 MOXGetEventSequenceCounter();

// Destroys every queued event and input event without delivering any (an
// at-exit handler of priority 10).
void MOXClearEventQueues();

// What a restart of the script engine must not leave behind: both queues,
// the script continuous handlers and the window-update list (a before-restart
// handler of the script manager).
void MOXClearEventsForRestart();

// ----- delivery rounds

// One round; its callers check that delivery is switched on.
void MOXDeliverEvents();
// The queued events of one priority (MOX_EVENT_NORMAL, _EXCLUSIVE or _IDLE)
// due in this round, from the front, each taken out before it is delivered.
void MOXDeliverEventsOfPriority(zel_uint32 priority);
// The first phase; answers whether it completed.
bool MOXDeliverMainEvents();

// Set (from any thread) when the next round shall run its continuous phase;
// read and cleared by the round.
extern std::atomic<bool> MOXContinuousEventDue;

// ----- window updates
//
// The list holds plain pointers; a window that goes away removes itself
// first. Outside an update pass a window is listed once; during a pass it
// may be listed twice (entries already served count), so it is redrawn at
// most twice per pass.

// What the list asks of a window (the display subsystem's script windows).
class iMOXWindowUpdate
{
public:
    // One redraw of the window's content; may raise.
    virtual void UpdateContent() = 0;

protected:
    ~iMOXWindowUpdate() = default;
};

void MOXPostWindowUpdate(iMOXWindowUpdate* window);
// Nulls the window's entries; a pass that is running skips them.
void MOXRemoveWindowUpdate(iMOXWindowUpdate* window);
// Redraws the listed windows, also those appended meanwhile; does nothing
// inside a pass. When a redraw raises, the windows not yet served stay
// listed for the next round and the error goes on.
void MOXDeliverWindowUpdateEvents();

// ----- input events

// A queued input event that carries itself out. Its source (a window's or a
// menu item's native instance, or the application) is only compared; its tag
// is its class's, drawn once per class with MOXNewInputEventTag.
class tMOXBaseInputEvent
{
public:
    tMOXBaseInputEvent(const void* source, zel_uint32 tag) : Source(source), Tag(tag) {}
    virtual ~tMOXBaseInputEvent() = default;
    tMOXBaseInputEvent(const tMOXBaseInputEvent&) = delete;
    tMOXBaseInputEvent& operator=(const tMOXBaseInputEvent&) = delete;

    virtual void Deliver() = 0;

    const void* GetSource() const { return Source; }
    zel_uint32 GetTag() const { return Tag; }

private:
    const void* Source;
    zel_uint32 Tag;
};

// The counter of input-event class tags, 0 at start.
extern zel_uint32 MOXInputEventTagCounter;
// A new class tag: the counter plus one (never 0).
zel_uint32 MOXNewInputEventTag();

enum : zel_uint32
{
    MOX_INPUT_EVENT_SINGLE = 0x01,      // first delete the queued ones of the same source and tag
    MOX_INPUT_EVENT_DISCARDABLE = 0x10, // deleted instead while delivery is held back
};

// Queues an input event, which the queue owns from the call on (also when it
// is deleted at once).
void MOXPostInputEvent(tMOXBaseInputEvent* event, zel_uint32 flags);
void MOXCancelInputEvents(const void* source);
void MOXCancelInputEventsByTag(const void* source, zel_uint32 tag);

// ----- event objects handed to scripts

// A new Dictionary with "type" (the text, or "" for null) and "target" (the
// object with the this-object).
[[nodiscard]] ZEL::tZELRef<ZEL::iZELDispatch2>
MOXCreateEventObject(const zel_char* type, ZEL::iZELDispatch2* object, ZEL::iZELDispatch2* objthis);
// The shared method name "action" of the default event methods.
const ZEL::tZELString& MOXGetActionName();

// ----- continuous handlers

// The native hooks: MOXContinuousHook.h.
// A function and its this-object (may be null); a pair already listed is
// not added again. The list holds a reference on both.
void MOXAddContinuousHandler(ZEL::iZELDispatch2* function, ZEL::iZELDispatch2* objthis);
void MOXRemoveContinuousHandler(ZEL::iZELDispatch2* function, ZEL::iZELDispatch2* objthis);

// The continuous phase: MOXCallContinuousHandlers under the guard ("continuous
// event"); nothing when a continuous phase is already running.
void MOXDeliverContinuousEvent();
// Calls every native hook, then (unless breathing) every script handler, once
// with the tick; stops after the entry that sees an exclusive event posted.
// A script handler that fails is dropped. Ends continuous calling when both
// lists are empty.
void MOXCallContinuousHandlers();
// Releases and forgets every script handler (an at-exit handler of priority 10).
void MOXClearScriptContinuousHandlers();

// ----- the event pump
//
// The controller form's side of the event system: the wake-up request, the
// event switch, breathing and continuous-calling mode (MOXEventPump.cpp, which
// reaches the controller through the interface of MOXEventPump.h).

// Requests a round: wakes the message loop once until the next round begins.
void MOXInvokeEvents();
// The first phase of a round has begun: later posts request a new round.
void MOXNotifyEventDeliveryBegun();
// Requests another round at once, whatever was requested before.
void MOXRepostInvokeEvents();
// The event switch. Switching delivery on runs one round at once.
void MOXSetSystemEventDisabledState(bool disabled);
bool MOXGetSystemEventDisabledState();
// Processes the pending window messages without delivering events; true
// while it does.
void MOXBreathe();
bool MOXGetBreathing();
void MOXBeginContinuousEvent();
void MOXEndContinuousEvent();

// ----- internal

// Whether an exclusive event was queued since the first phase began.
bool MOXIsExclusiveEventPosted();

} // namespace MOX
