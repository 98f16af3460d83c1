/*
 * Keeps the single record of the forms' overrides, empty until one is installed; an exchange hands
 * the old record out whole for restoring.
 */
#include "forms/win32/MOXFormsOverrides.h"

#include <utility>

namespace MOX {

namespace {

tMOXFormsOverrides& Overrides()
{
    static tMOXFormsOverrides overrides;
    return overrides;
}

} // namespace

tMOXFormsOverrides MOXExchangeOverrides(tMOXFormsOverrides overrides)
{
    return std::exchange(Overrides(), std::move(overrides));
}

void MOXGetOverrides(tMOXFormsOverrides& record)
{
    record = Overrides();
}

} // namespace MOX
