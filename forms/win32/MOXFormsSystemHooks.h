// What System, Pad and the sound output need of the forms: the
// application's title, the controller's state, pad windows for the Pad
// class, the application's window for DirectSound, and the face dialog of
// Font.doUserSelect.

#pragma once

namespace MOX {

// Makes the forms the source of the application hooks and pad windows for
// the rest of the run.
void MOXInstallFormsSystemHooks();

} // namespace MOX
