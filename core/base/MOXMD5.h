// MD5 (RFC 1321). The state's layout is also the plug-in interface's.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

struct tMOXMD5State
{
    zel_uint32 Count[2];  // bits appended so far, low word first (64-bit, wrapping)
    zel_uint32 ABCD[4];   // the chaining words A, B, C, D
    zel_uint8 Buffer[64]; // the partial block
};

void MOXMD5Init(tMOXMD5State* state);
// A count of 0 or less appends nothing.
void MOXMD5Append(tMOXMD5State* state, const void* data, zel_int count);
void MOXMD5Finish(tMOXMD5State* state, zel_uint8 digest[16]);

} // namespace MOX
