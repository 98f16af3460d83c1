// The application's activation and deactivation as script events of the
// System class (onActivate, onDeactivate); the controller calls these after
// it has noted the new state.

#pragma once

namespace MOX {

void MOXPostApplicationActivateEvent();
void MOXPostApplicationDeactivateEvent();

} // namespace MOX
