#include "core/base/MOXAtExit.h"

#include "core/base/MOXLog.h"
#include "core/utils/TickCount.h"
#include "script/runtime/ZELError.h"

#include <algorithm>
#include <exception>

namespace MOX {

ZEL::tZELString MOXDescribeForeignError(const std::exception& e)
{
    try {
        return ZEL::tZELString(e.what());
    } catch (...) {
        return u"unknown error";
    }
}

void tMOXAtExitList::Add(zel_int priority, tMOXAtExitHandler handler)
{
    if (Started || !handler) return;
    if (!Entries) Entries = new std::vector<tEntry>;
    Entries->push_back({priority, handler});
}

void tMOXAtExitList::Run(tErrorReporter reporter)
{
    if (Started) return;
    Started = true;
    if (!Entries) return;
    std::stable_sort(Entries->begin(), Entries->end(),
                     [](const tEntry& a, const tEntry& b) { return a.Priority < b.Priority; });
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
[[maybe_unused]] const bool gClockAtExit = (gAtExitList.Add(100, MOXCloseTickCountWatch), true);

void ReportToLog(const ZEL::tZELString& message)
{
    try {
        MOXAddImportantLog(
                u"Warning: An error occurred while shutting down (the shut-down goes on) : " +
                message);
    } catch (...) {
        // Nothing more can be done about it here.
    }
}

} // namespace

void MOXAddAtExitHandler(zel_int priority, tMOXAtExitHandler handler)
{
    gAtExitList.Add(priority, handler);
}

void MOXRunAtExitHandlers()
{
    gAtExitList.Run(ReportToLog);
}

} // namespace MOX
