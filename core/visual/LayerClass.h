// The script class "Layer": the class object and its member table. Every
// member finds the layer node of its this object (ZEL_R_NATIVE_CLASS_CRASH
// without one), checks its count of arguments (ZEL_R_BAD_PARAM_COUNT below
// its minimum), converts its arguments and calls one node operation.

#pragma once

#include "core/base/MOXMemberTable.h"
#include "core/visual/LayerIntf.h"

#include <vector>

namespace MOX {

// The members in their order of registration.
using tMOXLayerMemberInfo = tMOXMemberInfo;
[[nodiscard]] std::vector<tMOXLayerMemberInfo> MOXGetLayerClassMembers();

// The script object of a layer node with one reference for the caller;
// null when the node has none. Plug-ins reach layers' objects through it.
[[nodiscard]] ZEL::iZELDispatch2* MOXGetObjectFrom_NI_BaseLayer(tZELNI_BaseLayer* layer);

} // namespace MOX
