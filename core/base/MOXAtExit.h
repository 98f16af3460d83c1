// The at-exit list: clean-up functions that modules of every subsystem
// register, run once when the program shuts down, in ascending priority
// (threads stopped before the tables they use are freed, the log last).
//
// Priorities in use, lowest first:
//    10  glyph cache, video overlays, event queues and script continuous
//        handlers, wave sound buffers
//    32  the region node pool's held node (the pool goes with the last
//        region), the image readers' table with the image cache
//   100  worker threads (tick-count watch, timer, pacing), transition
//        providers, the Susie plug-in list, the MIDI thread, the archive
//        cache
//  1000  pad key repeat, DirectDraw, plug-in modules, CD audio, MIDI and wave
//        output
//  9999  hand-over of the object-map log to the report process
// 10000  image glue and cache, the log, the XP3 stream pool, Susie archive
//        plug-ins, plug-in holders
//
// Handlers of equal priority run in the order of their registration. One
// handler that fails must not leave the others' resources behind (threads
// running, the display mode changed), so its error is reported and the run
// goes on.

#pragma once

#include "script/runtime/ZELString.h"

#include <exception>
#include <vector>

namespace MOX {

using tMOXAtExitHandler = void (*)();

class tMOXAtExitList
{
public:
    // Receives the message of an error that a handler raised.
    using tErrorReporter = void (*)(const ZEL::tZELString& message);

    constexpr tMOXAtExitList() = default;
    ~tMOXAtExitList() { delete Entries; }
    tMOXAtExitList(const tMOXAtExitList&) = delete;
    tMOXAtExitList& operator=(const tMOXAtExitList&) = delete;

    // Appends a handler; dropped once the list has started running (also
    // from inside a handler).
    void Add(zel_int priority, tMOXAtExitHandler handler);
    // Runs the handlers once; later calls do nothing.
    void Run(tErrorReporter reporter);
    bool HasStarted() const { return Started; }

private:
    struct tEntry
    {
        zel_int Priority;
        tMOXAtExitHandler Handler;
    };
    // Made on the first registration, so that static initialisers of any
    // order can register.
    std::vector<tEntry>* Entries = nullptr;
    bool Started = false;
};

// The program's list. Registration and the run happen on the GUI thread
// (static initialisation runs before any worker thread exists).
void MOXAddAtExitHandler(zel_int priority, tMOXAtExitHandler handler);
// Runs the program's list; the last step of the system's shut-down. A
// handler's error goes to the log as a warning.
void MOXRunAtExitHandlers();

// The text of a standard-library exception (its narrow text in the system
// code page); never raises.
ZEL::tZELString MOXDescribeForeignError(const std::exception& e);

} // namespace MOX
