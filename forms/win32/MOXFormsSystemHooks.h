// What System and Pad need of the forms: the application's title, the
// controller's state, and pad windows for the Pad class.

#pragma once

namespace MOX {

// Makes the forms the source of the application hooks and pad windows for
// the rest of the run.
void MOXInstallFormsSystemHooks();

} // namespace MOX
