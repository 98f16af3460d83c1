#include "script/runtime/ZELEngineConfig.h"

namespace ZEL {

tZELEngineConfig ZELEngineConfig;

} // namespace ZEL
