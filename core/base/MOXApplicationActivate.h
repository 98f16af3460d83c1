// What the controller form's activation handlers call after they have set
// its ApplicationActive state: a queued input event later calls the script
// function in System.onActivate or System.onDeactivate (SystemPlatformIntf).

#pragma once

namespace MOX {

void MOXPostApplicationActivateEvent();
void MOXPostApplicationDeactivateEvent();

} // namespace MOX
