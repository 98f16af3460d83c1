// The console's expression history: the items of its expression box, oldest
// first, always ending with one empty item, the place of the next entry. An
// expression already there moves to the newest place; a new one takes the
// empty item's place, and once the items pass 64 the oldest goes, so at most
// 63 expressions stay.

#pragma once

#include "script/runtime/ZELString.h"

#include <vector>

namespace MOX {

inline constexpr size_t MOXExprHistoryLimit = 64;

void MOXEnterExprHistory(std::vector<ZEL::tZELString>& items, const ZEL::tZELString& expression);

} // namespace MOX
