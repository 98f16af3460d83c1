// tMOXOverrideScope: a test puts in its own stand-ins for a subsystem's
// outside world (its clock, its platform, its device) for the length of a
// scope, then the ones there were before.
//
// Each subsystem gathers what tests may replace in one record, whose empty
// fields mean "the real thing", and one exchange that installs a whole record
// and answers the one it replaced:
//
//   tMOXClockOverrides MOXExchangeOverrides(tMOXClockOverrides overrides);
//
//   tMOXClockOverrides clock;
//   clock.TickCount = [] { return zel_uint64{1234}; };
//   const tMOXOverrideScope held(clock);
//
// A fixture that keeps its stand-ins from SetUp to TearDown holds the scope in
// a std::optional.

#pragma once

#include <utility>

namespace MOX {

template <typename tRecord>
class tMOXOverrideScope
{
public:
    explicit tMOXOverrideScope(tRecord overrides) : Old(MOXExchangeOverrides(std::move(overrides)))
    {}
    ~tMOXOverrideScope() { (void)MOXExchangeOverrides(std::move(Old)); }
    tMOXOverrideScope(const tMOXOverrideScope&) = delete;
    tMOXOverrideScope& operator=(const tMOXOverrideScope&) = delete;

private:
    tRecord Old;
};

} // namespace MOX
