// Each subsystem gathers its outside world in one record (the glyph source,
// the host's screen, the memory figure ...), with an exchange that installs a
// whole record and answers the one it replaces, and a read of the record in
// force:
//
//   tMOXFontOverrides MOXExchangeOverrides(tMOXFontOverrides overrides);
//   void MOXGetOverrides(tMOXFontOverrides& record);
//
// The program fills the records once at start-up; tests put in their own
// around a scope. MOXEditOverrides changes some fields of the record in force
// and leaves the others as they are.

#pragma once

#include <utility>

namespace MOX {

template <typename tRecord, typename tEdit>
void MOXEditOverrides(tEdit edit)
{
    tRecord record;
    MOXGetOverrides(record);
    edit(record);
    (void)MOXExchangeOverrides(std::move(record));
}

} // namespace MOX
