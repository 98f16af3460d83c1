// What the Pad class, the sound output and Font need of the forms beside the
// host's screen (MOXFormsHostUI.h): pad windows, the application's window for
// DirectSound, and the face dialog of Font.doUserSelect.

#pragma once

namespace MOX {

class iMOXPadWindow;

// A new plain pad form as the Pad class's window, hidden; the caller deletes
// it (the screen's CreatePadWindow).
[[nodiscard]] iMOXPadWindow* MOXCreatePadFormWindow();

// Puts the forms into the sound and font records as the source of
// DirectSound's window and Font's face dialog.
void MOXInstallFormsSystemHooks();

} // namespace MOX
