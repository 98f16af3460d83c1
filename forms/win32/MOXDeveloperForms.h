// The profile's keys of a form's place, which every developer form and the
// controller share.

#pragma once

#include "forms/win32/MOXForm.h"

#include <functional>

namespace MOX {

// "left", "top" (and "width", "height" with size) and "stayontop" of a
// section. A left or top of -1 (or absent) leaves the form where the system
// put it; a form beyond the screen's right or bottom edge is moved back so
// that its edge meets the screen's.
void MOXReadFormPlace(TMOXForm& form, const char* section, bool withSize);
// A form's own keys go between "height" and "stayontop" (writeOwnKeys).
void MOXWriteFormPlace(TMOXForm& form, const char* section, bool withSize,
                       const std::function<void()>& writeOwnKeys = {});
[[nodiscard]] bool MOXGetFormStayOnTop(const TMOXForm& form);
void MOXSetFormStayOnTop(TMOXForm& form, bool onTop);

} // namespace MOX
