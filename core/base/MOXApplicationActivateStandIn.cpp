// Until System's activation events arrive, activation posts nothing.

#include "core/base/MOXApplicationActivate.h"

namespace MOX {

void MOXPostApplicationActivateEvent() {}
void MOXPostApplicationDeactivateEvent() {}

} // namespace MOX
