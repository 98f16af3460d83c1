// The exported function table's texts in row order: what the packed list
// must hold.

#pragma once

#include "core/plugins/MOXFunctionTableTexts.h"

namespace MOXTest {

inline constexpr auto& kFunctionTableTexts = MOX::kMOXFunctionTableTexts;

} // namespace MOXTest
