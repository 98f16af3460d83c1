// MD5 (RFC 1321). The state's layout is also the plug-in interface's.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

struct MOX_md5_state_t
{
    zel_uint32 count[2]; // bits appended so far, low word first (64-bit, wrapping)
    zel_uint32 abcd[4];  // the chaining words A, B, C, D
    zel_uint8 buf[64];   // the partial block
};

void MOXMD5Init(MOX_md5_state_t* state);
// A count of 0 or less appends nothing.
void MOXMD5Append(MOX_md5_state_t* state, const void* data, zel_int count);
void MOXMD5Finish(MOX_md5_state_t* state, zel_uint8 digest[16]);

} // namespace MOX
