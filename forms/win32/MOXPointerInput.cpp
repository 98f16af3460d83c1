#include "forms/win32/MOXPointerInput.h"

namespace MOX {

namespace {

tMOXPointerInput SystemPointerInput()
{
    return {[] {
                POINT p{};
                ::GetCursorPos(&p);
                return p;
            },
            [](int button) { return (::GetAsyncKeyState(button) & 0x8000) != 0; }};
}

tMOXPointerInput& Current()
{
    static tMOXPointerInput input = SystemPointerInput();
    return input;
}

} // namespace

const tMOXPointerInput& MOXGetPointerInput()
{
    return Current();
}

void MOXSetPointerInput(tMOXPointerInput input)
{
    const tMOXPointerInput system = SystemPointerInput();
    if (!input.GetCursorPos) input.GetCursorPos = system.GetCursorPos;
    if (!input.IsButtonDown) input.IsButtonDown = system.IsButtonDown;
    Current() = std::move(input);
}

} // namespace MOX
