#include "forms/MOXExprHistory.h"

#include <algorithm>

namespace MOX {

void MOXEnterExprHistory(std::vector<ZEL::tZELString>& items, const ZEL::tZELString& expression)
{
    // A stored history may lack the trailing empty item; it gets one first,
    // so that an expression never takes the place of an older one.
    if (items.empty() || !items.back().IsEmpty()) items.emplace_back();
    const auto last = items.end() - 1;
    const auto found = std::find(items.begin(), last, expression);
    if (found != last) {
        std::rotate(found, found + 1, last);
        return;
    }
    items.back() = expression;
    items.emplace_back();
    if (items.size() > MOXExprHistoryLimit) items.erase(items.begin());
}

} // namespace MOX
