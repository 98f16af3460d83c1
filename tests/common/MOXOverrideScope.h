// tMOXOverrideScope: a test puts in its own stand-ins for a subsystem's
// outside world (its clock, its platform, its device) for the length of a
// scope, then the ones there were before.
//
// Each subsystem gathers what tests may replace in one record, whose empty
// fields mean "the real thing", with an exchange that installs a whole record
// and answers the one it replaced, and a read of the record in force:
//
//   struct tMOXClockOverrides
//   {
//       std::function<zel_uint64()> TickCount;
//       ...
//   };
//   tMOXClockOverrides MOXExchangeOverrides(tMOXClockOverrides overrides);
//   void MOXGetOverrides(tMOXClockOverrides& record);
//
//   // The whole record: every other field is the real thing.
//   const tMOXOverrideScope held(tMOXClockOverrides{[] { return zel_uint64{1234}; }, {}});
//   // One field changed in the record in force (a fixture's stand-ins stay).
//   const tMOXOverrideScope<tMOXStorageOverrides> clock(
//           [](tMOXStorageOverrides& o) { o.AutoPathClock = TestClock; });
//
// A fixture that keeps its stand-ins from SetUp to TearDown holds the scope in
// a std::optional.

#pragma once

#include <type_traits>
#include <utility>

namespace MOX {

template <typename tRecord>
class tMOXOverrideScope
{
public:
    explicit tMOXOverrideScope(tRecord overrides) : Old(MOXExchangeOverrides(std::move(overrides)))
    {}
    template <typename tEdit, typename = std::enable_if_t<std::is_invocable_v<tEdit&, tRecord&>>>
    explicit tMOXOverrideScope(tEdit edit) : Old(MOXExchangeOverrides(Edited(edit)))
    {}
    ~tMOXOverrideScope() { (void)MOXExchangeOverrides(std::move(Old)); }
    tMOXOverrideScope(const tMOXOverrideScope&) = delete;
    tMOXOverrideScope& operator=(const tMOXOverrideScope&) = delete;

private:
    template <typename tEdit>
    static tRecord Edited(tEdit& edit)
    {
        tRecord record;
        MOXGetOverrides(record);
        edit(record);
        return record;
    }

    tRecord Old;
};

} // namespace MOX
