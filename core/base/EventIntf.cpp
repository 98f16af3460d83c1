#include "core/base/EventIntf.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXScriptManager.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELScopeGuard.h"

#include <algorithm>
#include <deque>
#include <memory>

namespace MOX {

using namespace ZEL;

std::atomic<bool> MOXContinuousEventDue{false};
zel_uint32 MOXInputEventTagCounter = 0;

namespace {

// The unit that MOXInternalError names.
constexpr const zel_char* kEventIntfUnit = u"core/base/EventIntf";
// The lines that MOXInternalError names when an event object cannot take its
// type or its target.
constexpr zel_int kEventTypeLine = 885;
constexpr zel_int kEventTargetLine = 892;

// A queued event, its place in the posting order of all priorities, and
// the keys that matching compares first, kept beside it so that a walk over
// the queue reads the event itself only where they match.
struct tQueuedEvent
{
    zel_uint64 Serial;
    iZELDispatch2* Source;
    iZELDispatch2* Target;
    zel_uint32 Tag;
    std::unique_ptr<tMOXEvent> Event;
};

// The event queue keeps one list per priority, each in posting order. A
// round asks for the first event of one priority whose sequence is within
// its limit; sequences never decrease along a list (the counter only grows,
// and goes back to 0 only while the queue is empty), so only a list's front
// can be due and a round takes its events in constant time each. Matching
// walks all three lists.
enum tPriorityList : size_t
{
    kNormalList,
    kExclusiveList,
    kIdleList,
    kListCount
};

using tEventList = std::deque<tQueuedEvent>;

// The module's state. Never destroyed: events left at the very end must not
// release their strings after the string pool is gone.
struct tEventState
{
    tEventList Lists[kListCount];
    zel_uint64 NextSerial = 0;

    zel_uint64 Sequence = 0;
    zel_uint64 RoundLimit = 0;
    bool ExclusivePosted = false;
    // The first phase of a round was left by an error: the next round keeps
    // this round's limit, and discardable events are dropped meanwhile.
    bool Interrupted = false;
    zel_int RoundDepth = 0;

    std::deque<std::unique_ptr<tMOXBaseInputEvent>> InputEvents;

    std::vector<iMOXWindowUpdate*> WindowUpdates;
    bool UpdatePass = false;
};

tEventState& EventState()
{
    static tEventState* state = new tEventState;
    return *state;
}

tPriorityList ListOf(zel_uint32 flags)
{
    switch (flags & MOX_EVENT_PRIORITY_MASK) {
    case MOX_EVENT_EXCLUSIVE: return kExclusiveList;
    case MOX_EVENT_IDLE: return kIdleList;
    // Any other priority is delivered as normal: an event no round would
    // ever choose would keep its target alive until the program ends.
    default: return kNormalList;
    }
}

bool QueueEmpty()
{
    for (const tEventList& list : EventState().Lists)
        if (!list.empty()) return false;
    return true;
}

struct tMatch
{
    iZELDispatch2* Source;
    iZELDispatch2* Target;
    const tZELString* Name; // null: any name
    zel_uint32 Tag;         // 0: any tag
    bool SourceOnly;

    bool operator()(const tQueuedEvent& entry) const
    {
        if (entry.Source != Source) return false;
        if (SourceOnly) return true;
        return entry.Target == Target && (Tag == 0 || entry.Tag == Tag) &&
               (!Name || entry.Event->GetEventName() == *Name);
    }
};

// Removes and destroys every matching event. Destroying an event releases
// objects, which may run script code that posts again; a new matching event
// posted meanwhile is removed as well, as the walk would have found it.
zel_int Cancel(const tMatch& match)
{
    tEventState& state = EventState();
    zel_int count = 0;
    for (;;) {
        struct tDoomed
        {
            zel_uint64 Serial;
            std::unique_ptr<tMOXEvent> Event;
        };
        std::vector<tDoomed> doomed;
        size_t ends[kListCount];
        for (size_t k = 0; k < kListCount; ++k) {
            tEventList& list = state.Lists[k];
            auto kept = list.begin();
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (match(*it)) {
                    doomed.push_back({it->Serial, std::move(it->Event)});
                } else {
                    if (kept != it) *kept = std::move(*it);
                    ++kept;
                }
            }
            list.erase(kept, list.end());
            ends[k] = doomed.size();
        }
        if (doomed.empty()) return count;
        count += static_cast<zel_int>(doomed.size());
        // Each list's part is in posting order: merged, they die in the
        // order they were posted.
        const auto bySerial = [](const tDoomed& a, const tDoomed& b) {
            return a.Serial < b.Serial;
        };
        for (size_t k = 1; k < kListCount; ++k)
            std::inplace_merge(doomed.begin(), doomed.begin() + static_cast<ptrdiff_t>(ends[k - 1]),
                               doomed.begin() + static_cast<ptrdiff_t>(ends[k]), bySerial);
        const zel_uint64 serialBefore = state.NextSerial;
        doomed.clear();
        if (state.NextSerial == serialBefore) return count;
    }
}

zel_int Count(const tMatch& match)
{
    zel_int count = 0;
    for (const tEventList& list : EventState().Lists)
        for (const tQueuedEvent& entry : list)
            if (match(entry)) ++count;
    return count;
}

bool HeldBack()
{
    return MOXGetBreathing() || MOXGetSystemEventDisabledState();
}

template <typename Pred>
void CancelInput(Pred match)
{
    auto& queue = EventState().InputEvents;
    std::vector<std::unique_ptr<tMOXBaseInputEvent>> doomed;
    auto kept = queue.begin();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (match(**it)) {
            doomed.push_back(std::move(*it));
        } else {
            if (kept != it) *kept = std::move(*it);
            ++kept;
        }
    }
    queue.erase(kept, queue.end());
    // The events die here, after the queue is whole again: their destructors
    // may post or cancel.
    for (auto& event : doomed)
        event.reset();
}

// The module's clean-up: the queues at the end, and everything that refers
// to the engine before it is restarted.
[[maybe_unused]] const bool gEventRegistered = [] {
    MOXAddAtExitHandler(tMOXAtExitRow::EventQueues, MOXClearEventQueues);
    MOXAddAtExitHandler(tMOXAtExitRow::ScriptContinuousHandlers, MOXClearScriptContinuousHandlers);
    MOXAddBeforeRestartHandler(tMOXBeforeRestartRow::Events, MOXClearEventsForRestart);
    return true;
}();

} // namespace

// ----- one event

namespace {

// Storage of destroyed events, kept for the next ones (GUI thread only, as
// the queue is). Bounded, so that a burst does not keep its memory for good.
struct tFreeBlock
{
    tFreeBlock* Next;
};
tFreeBlock* gFreeEvents = nullptr;
size_t gFreeEventCount = 0;
// Under AddressSanitizer every event goes back to the heap, which then
// catches a use after destruction.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMaxFreeEvents = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kMaxFreeEvents = 0;
#else
constexpr size_t kMaxFreeEvents = 16384;
#endif
#else
constexpr size_t kMaxFreeEvents = 16384;
#endif

} // namespace

void* tMOXEvent::operator new(size_t size)
{
    if (size == sizeof(tMOXEvent) && gFreeEvents) {
        tFreeBlock* block = gFreeEvents;
        gFreeEvents = block->Next;
        --gFreeEventCount;
        return block;
    }
    return ::operator new(size);
}

void tMOXEvent::operator delete(void* p, size_t size)
{
    if (!p) return;
    if (size != sizeof(tMOXEvent) || gFreeEventCount >= kMaxFreeEvents) {
        ::operator delete(p);
        return;
    }
    auto* block = static_cast<tFreeBlock*>(p);
    block->Next = gFreeEvents;
    gFreeEvents = block;
    ++gFreeEventCount;
}

tMOXEvent::tMOXEvent(iZELDispatch2* target, iZELDispatch2* source, const tZELString& eventName,
                     zel_uint32 tag, zel_uint numArgs, const tZELVariant* args, zel_uint32 flags)
    : Source(tZELRef<iZELDispatch2>::Retain(source)),
      Target(tZELRef<iZELDispatch2>::Retain(target)), EventName(eventName), Tag(tag), Flags(flags),
      Sequence(EventState().Sequence)
{
    Args.reserve(numArgs);
    for (zel_uint i = 0; i < numArgs; ++i)
        Args.emplace_back(args[i]);
}

void tMOXEvent::Deliver()
{
    const zel_int valid = Target->IsValid(0, nullptr, nullptr, Target.Get());
    if (valid != ZEL_R_TRUE && valid != ZEL_R_NOT_IMPLEMENTED) return;

    constexpr size_t kInPlace = 8;
    tZELVariant* inPlace[kInPlace];
    std::unique_ptr<tZELVariant*[]> onHeap;
    tZELVariant** params = inPlace;
    if (Args.size() > kInPlace) {
        onHeap.reset(new tZELVariant*[Args.size()]);
        params = onHeap.get();
    }
    for (size_t i = 0; i < Args.size(); ++i)
        params[i] = &Args[i];
    // An empty name is the empty text, never "no name" (the object itself).
    (void)Target->CallMember(0, EventName.c_str(), EventName.GetHint(), nullptr,
                             static_cast<zel_int>(Args.size()), params, Target.Get());
}

// ----- posting and the queue

void MOXPostEvent(iZELDispatch2* source, iZELDispatch2* target, const tZELString& eventName,
                  zel_uint32 tag, zel_uint32 flags, zel_uint numArgs, const tZELVariant* args)
{
    tEventState& state = EventState();
    const bool heldBack = HeldBack();
    if ((flags & MOX_EVENT_DISCARDABLE) && (state.Interrupted || heldBack)) return;

    switch (flags & MOX_EVENT_MODE_MASK) {
    case MOX_EVENT_IMMEDIATE: {
        // Dropped while held back, discardable or not.
        if (heldBack) return;
        tMOXEvent event(target, source, eventName, tag, numArgs, args, flags);
        MOXRunGuarded(u"immediate event", [&event] { event.Deliver(); });
        return;
    }
    case MOX_EVENT_POST_ONCE: (void)Cancel({source, target, &eventName, tag, false}); break;
    default: break;
    }

    auto event = std::make_unique<tMOXEvent>(target, source, eventName, tag, numArgs, args, flags);
    state.Lists[ListOf(flags)].push_back(
            {state.NextSerial++, source, target, tag, std::move(event)});
    if ((flags & MOX_EVENT_PRIORITY_MASK) == MOX_EVENT_EXCLUSIVE) state.ExclusivePosted = true;
    MOXInvokeEvents();
}

zel_int MOXCancelEvents(iZELDispatch2* source, iZELDispatch2* target, const tZELString& eventName,
                        zel_uint32 tag)
{
    return Cancel({source, target, &eventName, tag, false});
}

bool MOXAreEventsInQueue(iZELDispatch2* source, iZELDispatch2* target, const tZELString& eventName,
                         zel_uint32 tag)
{
    const tMatch match{source, target, &eventName, tag, false};
    for (const tEventList& list : EventState().Lists)
        for (const tQueuedEvent& entry : list)
            if (match(entry)) return true;
    return false;
}

zel_int MOXCountEventsInQueue(iZELDispatch2* source, iZELDispatch2* target,
                              const tZELString& eventName, zel_uint32 tag)
{
    return Count({source, target, &eventName, tag, false});
}

void MOXCancelEventsByTag(iZELDispatch2* source, iZELDispatch2* target, zel_uint32 tag)
{
    (void)Cancel({source, target, nullptr, tag, false});
}

void MOXCancelSourceEvents(iZELDispatch2* source)
{
    (void)Cancel({source, nullptr, nullptr, 0, true});
}

zel_uint64 MOXGetEventSequenceCounter()
{
    return EventState().Sequence;
}

void MOXClearEventQueues()
{
    tEventState& state = EventState();
    // From the back, one at a time: what an event's release runs may post.
    for (;;) {
        tEventList* last = nullptr;
        for (tEventList& list : state.Lists)
            if (!list.empty() && (!last || list.back().Serial > last->back().Serial)) last = &list;
        if (!last) break;
        std::unique_ptr<tMOXEvent> event = std::move(last->back().Event);
        last->pop_back();
    }
    while (!state.InputEvents.empty()) {
        std::unique_ptr<tMOXBaseInputEvent> event = std::move(state.InputEvents.back());
        state.InputEvents.pop_back();
    }
}

void MOXClearEventsForRestart()
{
    MOXClearEventQueues();
    MOXClearScriptContinuousHandlers();
    tEventState& state = EventState();
    state.WindowUpdates.clear();
    if (state.RoundDepth == 0) {
        state.Sequence = 0;
        state.RoundLimit = 0;
        state.ExclusivePosted = false;
        state.Interrupted = false;
    }
}

// ----- delivery rounds

void MOXDeliverEvents()
{
    tEventState& state = EventState();
    ++state.RoundDepth;
    const tZELScopeGuard leave([] { --EventState().RoundDepth; });

    if (!state.Interrupted) {
        state.RoundLimit = state.Sequence;
        ++state.Sequence;
    }

    // A first phase left by an error counts as not completed: the rest of the
    // round waits, and the next round, requested at once, goes on with this
    // round's limit.
    bool completed = false;
    MOXRunGuarded(u"event", [&] {
        state.Interrupted = false;
        completed = MOXDeliverMainEvents();
    });
    if (!completed) {
        state.Interrupted = true;
        MOXRepostInvokeEvents();
    }

    if (!state.ExclusivePosted && !state.Interrupted) {
        MOXRunGuarded(u"idle event", [] { MOXDeliverEventsOfPriority(MOX_EVENT_IDLE); });
        if (MOXContinuousEventDue.exchange(false)) MOXDeliverContinuousEvent();
        MOXRunGuarded(u"window update", [] { MOXDeliverWindowUpdateEvents(); });
    }

    // Only an outermost round sets the counter back. After a nested round has
    // emptied the queue, what the outer round's methods post must still get
    // sequences above the outer limit; an event that posts itself again
    // would otherwise be delivered in the same round without end.
    if (state.RoundDepth == 1 && QueueEmpty()) state.Sequence = 0;
}

bool MOXDeliverMainEvents()
{
    tEventState& state = EventState();
    if (MOXGetBreathing()) return true;
    MOXNotifyEventDeliveryBegun();
    state.ExclusivePosted = false;

    MOXDeliverEventsOfPriority(MOX_EVENT_EXCLUSIVE);
    if (state.ExclusivePosted) return true;

    // Input events queued by these deliveries come in this same loop.
    while (!state.InputEvents.empty()) {
        std::unique_ptr<tMOXBaseInputEvent> event = std::move(state.InputEvents.front());
        state.InputEvents.pop_front();
        event->Deliver();
        event.reset();
        if (state.ExclusivePosted) return true;
    }

    MOXDeliverEventsOfPriority(MOX_EVENT_NORMAL);
    return true;
}

void MOXDeliverEventsOfPriority(zel_uint32 priority)
{
    tEventState& state = EventState();
    tEventList& list = state.Lists[ListOf(priority)];
    // An exclusive event posted meanwhile does not stop this loop; the
    // callers look afterwards.
    while (!list.empty() && list.front().Event->GetSequence() <= state.RoundLimit) {
        std::unique_ptr<tMOXEvent> event = std::move(list.front().Event);
        list.pop_front();
        event->Deliver();
    }
}

bool MOXIsExclusiveEventPosted()
{
    return EventState().ExclusivePosted;
}

// ----- window updates

void MOXPostWindowUpdate(iMOXWindowUpdate* window)
{
    tEventState& state = EventState();
    const auto listed = std::count(state.WindowUpdates.begin(), state.WindowUpdates.end(), window);
    if (listed >= (state.UpdatePass ? 2 : 1)) return;
    state.WindowUpdates.push_back(window);
    MOXInvokeEvents();
}

void MOXRemoveWindowUpdate(iMOXWindowUpdate* window)
{
    std::vector<iMOXWindowUpdate*>& list = EventState().WindowUpdates;
    std::replace(list.begin(), list.end(), window, static_cast<iMOXWindowUpdate*>(nullptr));
}

void MOXDeliverWindowUpdateEvents()
{
    tEventState& state = EventState();
    if (state.UpdatePass) return;
    state.UpdatePass = true;
    std::vector<iMOXWindowUpdate*>& list = state.WindowUpdates;
    size_t i = 0;
    try {
        for (; i < list.size(); ++i)
            if (iMOXWindowUpdate* window = list[i]) window->UpdateContent();
    } catch (...) {
        // The windows after the one that failed keep their requests for the
        // next round, once each, so that one failing window does not leave
        // the others stale.
        std::vector<iMOXWindowUpdate*> unserved;
        for (size_t k = i + 1; k < list.size(); ++k)
            if (list[k] && std::find(unserved.begin(), unserved.end(), list[k]) == unserved.end())
                unserved.push_back(list[k]);
        list = std::move(unserved);
        state.UpdatePass = false;
        if (!list.empty()) MOXInvokeEvents();
        throw;
    }
    list.clear();
    state.UpdatePass = false;
}

// ----- input events

zel_uint32 MOXNewInputEventTag()
{
    return ++MOXInputEventTagCounter;
}

void MOXPostInputEvent(tMOXBaseInputEvent* event, zel_uint32 flags)
{
    std::unique_ptr<tMOXBaseInputEvent> owned(event);
    if ((flags & MOX_INPUT_EVENT_DISCARDABLE) && HeldBack()) return;
    if (flags & MOX_INPUT_EVENT_SINGLE)
        MOXCancelInputEventsByTag(event->GetSource(), event->GetTag());
    EventState().InputEvents.push_back(std::move(owned));
    MOXInvokeEvents();
}

void MOXCancelInputEvents(const void* source)
{
    CancelInput([source](const tMOXBaseInputEvent& e) { return e.GetSource() == source; });
}

void MOXCancelInputEventsByTag(const void* source, zel_uint32 tag)
{
    CancelInput([source, tag](const tMOXBaseInputEvent& e) {
        return e.GetSource() == source && e.GetTag() == tag;
    });
}

// ----- event objects

tZELRef<iZELDispatch2> MOXCreateEventObject(const zel_char* type, iZELDispatch2* object,
                                            iZELDispatch2* objthis)
{
    // Made on the first call and kept, with their hash hints.
    static const tZELString* typeName = new tZELString(u"type");
    static const tZELString* targetName = new tZELString(u"target");
    constexpr zel_uint32 kFlags = ZEL_F_CREATE | ZEL_F_IGNORE_PROPERTY;

    tZELRef<iZELDispatch2> dict = tZELRef<iZELDispatch2>::Adopt(ZELCreateDictionaryObject());
    const tZELVariant typeValue(tZELString(type ? type : u""));
    if (dict->SetMember(kFlags, typeName->c_str(), typeName->GetHint(), &typeValue, dict.Get()) < 0)
        MOXThrowExceptionMessage(MOXInternalError, kEventIntfUnit, kEventTypeLine);
    const tZELVariant targetValue(object, objthis);
    if (dict->SetMember(kFlags, targetName->c_str(), targetName->GetHint(), &targetValue,
                        dict.Get()) < 0)
        MOXThrowExceptionMessage(MOXInternalError, kEventIntfUnit, kEventTargetLine);
    return dict;
}

const tZELString& MOXGetActionName()
{
    static const tZELString* name = new tZELString(u"action");
    return *name;
}

} // namespace MOX
