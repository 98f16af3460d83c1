// Keyboard shortcuts in the class library's encoding: the virtual-key code
// plus the modifier bits Shift 0x2000, Ctrl 0x4000 and Alt 0x8000, 0 for
// none; their texts in the "Shift+F1" form (modifier names joined to a key
// name with plus signs); and the hot-key options that replace the defaults.

#pragma once

#include "script/runtime/ZELString.h"

#include <functional>

namespace MOX {

using tMOXShortCut = zel_uint16;

inline constexpr tMOXShortCut MOXShortCutShift = 0x2000;
inline constexpr tMOXShortCut MOXShortCutCtrl = 0x4000;
inline constexpr tMOXShortCut MOXShortCutAlt = 0x8000;

// The shortcut a text names, 0 when it names none. Names compare without
// regard to case: "Shift", "Ctrl", "Alt"; F1 to F24, letters, digits and the
// usual named keys (Enter, Esc, Space, Tab, Ins, Del, Home, End, PgUp, PgDn,
// arrows, BkSp).
[[nodiscard]] tMOXShortCut MOXTextToShortCut(const ZEL::tZELString& text);
// The text of a shortcut, "" for 0.
[[nodiscard]] ZEL::tZELString MOXShortCutToText(tMOXShortCut shortCut);

// Reads an option: true with its value when it is given.
using tMOXOptionReader = std::function<bool(const zel_char* name, ZEL::tZELString& value)>;

// The shortcut a hot-key option asks for: the default when the option is
// absent, 0 when its value is empty, else the value's shortcut; a value that
// names none raises MOXInvalidCommandLineParam with the option name and the
// value.
[[nodiscard]] tMOXShortCut MOXGetHotKeyOption(tMOXShortCut defaultShortCut,
                                              const zel_char* optionName,
                                              const tMOXOptionReader& reader);
// The same with the program's options (MOXGetCommandLine).
[[nodiscard]] tMOXShortCut MOXGetHotKeyOption(tMOXShortCut defaultShortCut,
                                              const zel_char* optionName);

} // namespace MOX
