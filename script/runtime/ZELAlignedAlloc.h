// Aligned blocks for pixel and sample buffers, offered to plug-ins. The raw
// block's address is kept, at full pointer width, just before the returned
// address.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace ZEL {

// At least size bytes at an address that is a multiple of 2 to the power of
// alignBits. Throws std::bad_alloc when the block cannot be had, also when
// the size and alignment together exceed the address space.
[[nodiscard]] void* ZELAlignedAlloc(zel_uint size, zel_uint alignBits);
// Frees a block from ZELAlignedAlloc (never null).
void ZELAlignedDealloc(void* p);

} // namespace ZEL
