// The largest ratio of inflated to deflated bytes that zlib's deflate can
// produce: a header that claims more is damaged, and nothing is allocated
// for it.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

constexpr zel_uint64 kMOXMaxInflateRatio = 1032;

} // namespace MOX
