// Octets: the engine's immutable, reference-counted byte strings, the payload
// of an octet value. Values share one octet and never change it, so every join
// makes a new one. As with strings, the empty octet has no object: a null
// pointer is the empty octet, and the allocation functions answer null rather
// than an octet of length 0.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace ZEL {

class tZELVariantString;

class tZELVariantOctet
{
public:
    // A copy of n bytes.
    tZELVariantOctet(const zel_uint8* data, zel_uint length);
    // The first range followed by the second; a range of length 0 is not read.
    tZELVariantOctet(const zel_uint8* data1, zel_uint length1, const zel_uint8* data2,
                     zel_uint length2);
    // The bytes of the first followed by those of the second (null counts 0).
    tZELVariantOctet(const tZELVariantOctet* o1, const tZELVariantOctet* o2);
    ~tZELVariantOctet();
    tZELVariantOctet(const tZELVariantOctet&) = delete;
    tZELVariantOctet& operator=(const tZELVariantOctet&) = delete;

    void AddRef() { ++RefCount; }
    // The last holder destroys the octet.
    void Release();
    zel_uint GetRefCount() const { return RefCount; }
    zel_uint GetLength() const { return Length; }
    const zel_uint8* GetData() const { return Data; }

private:
    zel_uint Length;
    zel_uint RefCount = 1;
    zel_uint8* Data;
};

// New octets with one holder, or null for the empty octet. A null data pointer
// counts as length 0.
[[nodiscard]] tZELVariantOctet* ZELAllocVariantOctet(const zel_uint8* data, zel_uint length);
[[nodiscard]] tZELVariantOctet* ZELAllocVariantOctet(const zel_uint8* data1, zel_uint length1,
                                                     const zel_uint8* data2, zel_uint length2);
[[nodiscard]] tZELVariantOctet* ZELAllocVariantOctet(const tZELVariantOctet* o1,
                                                     const tZELVariantOctet* o2);
// A serialised octet: a little-endian 32-bit length and that many bytes; a
// length of 0 gives null after 4 bytes. Advances the position.
// ZELReadVariantOctet is for data from outside: it raises ZELReadError rather
// than read past end. The unbounded form trusts its caller's buffer (a
// plug-in's own data).
[[nodiscard]] tZELVariantOctet* ZELReadVariantOctet(const zel_uint8** stream, const zel_uint8* end);
[[nodiscard]] tZELVariantOctet* ZELAllocVariantOctet(const zel_uint8** stream);
// Destroys the octet at once, whatever its count; null does nothing.
void ZELDeallocVariantOctet(tZELVariantOctet* o);

// The bytes as two upper-case hexadecimal digits each, separated by blanks
// ("01 AB 00"); a new string object, null for the empty octet.
[[nodiscard]] tZELVariantString* ZELOctetToListString(const tZELVariantOctet* o);

} // namespace ZEL
