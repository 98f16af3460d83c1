// What the controls' files share: the common controls made ready once, the
// child controls in the controls' font, and the colour that stands for the
// transparent parts of the icon pictures.
//
// GUI thread only.

#pragma once

#include <windows.h>

namespace MOX {

// Where the icon pictures are transparent.
inline constexpr COLORREF kMOXIconMaskColour = RGB(255, 0, 255);

// Registers the system's common control classes the first time.
void MOXEnsureCommonControls();

// A child control in the controls' font, of no size until its form lays it
// out (a drop-down's height is that of its list); id 0 for none.
[[nodiscard]] HWND MOXCreateControl(DWORD exStyle, const wchar_t* className, DWORD style,
                                    HWND parent, int id, int height = 0);

} // namespace MOX
