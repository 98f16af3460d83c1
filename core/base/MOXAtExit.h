// The at-exit list: clean-up functions that modules of every subsystem
// register, run once when the program shuts down, in ascending priority
// (threads stopped before the tables they use are freed, the log last).
//
// The program's handlers are the rows of MOXStartupList.h, which gives each
// its priority and its place among those of equal priority; handlers added
// at a bare priority run after the rows of that priority, in the order of
// their registration. One handler that fails must not leave the others'
// resources behind (threads running, the display mode changed), so its error
// is reported and the run goes on.

#pragma once

#include "core/base/MOXStartupList.h"
#include "script/runtime/ZELString.h"

#include <cstddef>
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

    // Appends a handler at a bare priority; dropped once the list has
    // started running (also from inside a handler).
    void Add(zel_int priority, tMOXAtExitHandler handler);
    // Registers the handler of a row at the row's place; a row registered
    // before keeps its first handler.
    void Add(tMOXAtExitRow row, tMOXAtExitHandler handler);
    [[nodiscard]] bool Has(tMOXAtExitRow row) const;
    // Runs the handlers once; later calls do nothing.
    void Run(tErrorReporter reporter);
    bool HasStarted() const { return Started; }

private:
    struct tEntry
    {
        zel_int Priority;
        // The row's index, or kBare after every row.
        std::size_t Rank;
        tMOXAtExitHandler Handler;
    };
    static constexpr std::size_t kBare = static_cast<std::size_t>(-1);
    // Made on the first registration, so that static initialisers of any
    // order can register.
    std::vector<tEntry>* Entries = nullptr;
    bool Started = false;
};

// The program's list. Registration and the run happen on the GUI thread
// (static initialisation runs before any worker thread exists).
void MOXAddAtExitHandler(tMOXAtExitRow row, tMOXAtExitHandler handler);
// A handler of no row (tests' own): it runs after the rows of its priority.
void MOXAddAtExitHandler(zel_int priority, tMOXAtExitHandler handler);
[[nodiscard]] bool MOXIsAtExitRowRegistered(tMOXAtExitRow row);
// Runs the program's list; the last step of the system's shut-down. A
// handler's error goes to the log as a warning.
void MOXRunAtExitHandlers();

// The text of a standard-library exception (its narrow text in the system
// code page); never raises.
ZEL::tZELString MOXDescribeForeignError(const std::exception& e);

} // namespace MOX
