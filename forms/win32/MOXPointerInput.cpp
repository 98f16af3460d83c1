/*
 * Takes the pointer record from the overrides and fills in system queries where GetCursorPos or
 * IsButtonDown is empty, so callers can invoke both without a test.
 */
#include "forms/win32/MOXPointerInput.h"

#include <utility>

namespace MOX {

tMOXPointerInput MOXGetPointerInput()
{
    tMOXFormsOverrides overrides;
    MOXGetOverrides(overrides);
    tMOXPointerInput input = std::move(overrides.PointerInput);
    if (!input.GetCursorPos)
        input.GetCursorPos = [] {
            POINT p{};
            ::GetCursorPos(&p);
            return p;
        };
    if (!input.IsButtonDown)
        input.IsButtonDown = [](int button) { return (::GetAsyncKeyState(button) & 0x8000) != 0; };
    return input;
}

} // namespace MOX
