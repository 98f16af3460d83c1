#include "core/utils/NOVParserIntf.h"

namespace MOX {

// Filled by the conditional blocks, emb, macro definitions and navigation;
// until then every special tag passes as an ordinary one.
const tMOXNOVSpecialAction MOXNOVSpecialActions[kMOXNOVSpecialCount] = {};

} // namespace MOX
