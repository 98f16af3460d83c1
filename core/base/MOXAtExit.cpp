/*
 * Collects clean-up handlers in one process-wide list and runs them once, sorted by priority and
 * then by row. The free functions forward to that list, and both forms of Add feed the same
 * vector. The run turns whatever a handler throws into text for the reporter and carries on with
 * the next entry. Started is what closes registration.
 */
#include "core/base/MOXAtExit.h"

#include "core/base/MOXLog.h"
#include "core/utils/TickCount.h"
#include "script/runtime/ZELError.h"

#include <algorithm>
#include <exception>
#include <iterator>

namespace MOX {

ZEL::tZELString MOXDescribeForeignError(const std::exception& e)
{
    try {
        // Building the string can itself raise, for instance when memory runs out, so a fixed text
        // stands in.
        return ZEL::tZELString(e.what());
    } catch (...) {
        return u"unknown error";
    }
}

void tMOXAtExitList::Add(zel_int priority, tMOXAtExitHandler handler)
{
    if (Started || !handler) return;
    if (!Entries) Entries = new std::vector<tEntry>;
    Entries->push_back({priority, kBare, handler});
}

void tMOXAtExitList::Add(tMOXAtExitRow row, tMOXAtExitHandler handler)
{
    if (Started || !handler || Has(row)) return;
    if (!Entries) Entries = new std::vector<tEntry>;
    const std::size_t rank = MOXRowIndex(row);
    Entries->push_back({kMOXAtExitRows[rank].Priority, rank, handler});
}

bool tMOXAtExitList::Has(tMOXAtExitRow row) const
{
    if (!Entries) return false;
    const std::size_t rank = MOXRowIndex(row);
    return std::any_of(Entries->begin(), Entries->end(),
                       [rank](const tEntry& e) { return e.Rank == rank; });
}

void tMOXAtExitList::Run(tErrorReporter reporter)
{
    if (Started) return;
    // Set before the first handler runs: a handler that calls Add or Run returns at once, so the
    // vector cannot grow or be freed under the loop.
    Started = true;
    if (!Entries) return;
    // Entries (10, kBare), (10, 3), (5, kBare) run as (5, kBare), (10, 3), (10, kBare), since
    // kBare is the largest size_t.
    std::stable_sort(Entries->begin(), Entries->end(), [](const tEntry& a, const tEntry& b) {
        return a.Priority != b.Priority ? a.Priority < b.Priority : a.Rank < b.Rank;
    });
    for (const tEntry& entry : *Entries) {
        ZEL::tZELString error;
        try {
            entry.Handler();
            continue;
        } catch (const ZEL::eZEL& e) {
            error = e.GetMessage();
        } catch (const std::exception& e) {
            error = MOXDescribeForeignError(e);
        } catch (...) {
            error = u"unknown error";
        }
        if (reporter) reporter(error);
    }
    delete Entries;
    Entries = nullptr;
}

namespace {

constinit tMOXAtExitList gAtExitList;

// The clock stands below this list and offers its exit hook instead of
// registering itself.
[[maybe_unused]] const bool gClockAtExit =
        (gAtExitList.Add(tMOXAtExitRow::TickCountWatch, MOXCloseTickCountWatch), true);

void ReportToLog(const ZEL::tZELString& message)
{
    // Run calls the reporter outside its try block, so an exception leaving here would skip the
    // remaining handlers.
    try {
        MOXAddImportantLog(
                u"Warning: An error occurred while shutting down (the shut-down goes on) : " +
                message);
    } catch (...) {
        // Nothing more can be done about it here.
    }
}

} // namespace

void MOXAddAtExitHandler(tMOXAtExitRow row, tMOXAtExitHandler handler)
{
    gAtExitList.Add(row, handler);
}

void MOXAddAtExitHandler(zel_int priority, tMOXAtExitHandler handler)
{
    gAtExitList.Add(priority, handler);
}

bool MOXIsAtExitRowRegistered(tMOXAtExitRow row)
{
    return gAtExitList.Has(row);
}

void MOXRunAtExitHandlers()
{
    gAtExitList.Run(ReportToLog);
}

} // namespace MOX
