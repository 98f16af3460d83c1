// What the window form's files share besides the class: the tick count of
// their timings, the border of a sunken scroll box, the forms of the listed
// windows and of the modal loops, and the keys that the mouse keys take.
//
// GUI thread only.

#pragma once

#include "core/utils/TickCount.h"
#include "core/visual/win32/WindowFormUnit.h"

#include <vector>

namespace MOX {

// The border a sunken scroll box adds on each side.
inline constexpr zel_int kMOXWindowFormSunkenBorder = 2;

// The tick count that the form's timings compare, wrapping at 32 bits.
inline zel_uint32 MOXWindowFormNow()
{
    return static_cast<zel_uint32>(MOXGetTickCount());
}

// The listed windows' forms, from the last registered to the first.
[[nodiscard]] std::vector<TMOXWindowForm*> MOXWindowFormsLastFirst();

// The forms shown modally now, in the order they were shown.
[[nodiscard]] std::vector<TMOXWindowForm*>& MOXModalWindowForms();

// What a key does while the mouse keys are on.
enum class tMOXMouseKey
{
    None,
    Left,  // Enter, Space, the pad's first button: the left button
    Right, // Esc, the pad's second button: the right button
    Arrow, // cursor keys and the pad's directions move the pointer
};
[[nodiscard]] tMOXMouseKey MOXMouseKeyOf(zel_uint32 key);

} // namespace MOX
