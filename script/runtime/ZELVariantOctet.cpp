/*
 * Makes, joins, reads and frees shared byte strings. The allocation functions answer null for
 * empty input before they reach a constructor; the constructors copy the bytes into a buffer of
 * their own. A new octet starts with one reference, which belongs to the caller and is given up
 * through Release.
 */
#include "script/runtime/ZELVariantOctet.h"

#include "script/runtime/ZELError.h"
#include "script/runtime/ZELSerialReader.h"
#include "script/runtime/ZELVariantString.h"

#include <cstring>
#include <new>

namespace ZEL {

namespace {

zel_uint JoinedLength(zel_uint a, zel_uint b)
{
    // Tests before adding, because a wrapped sum would allocate a buffer too small for the two
    // copies: with b = 1, only the largest a is refused.
    if (a > ~zel_uint(0) - b) throw std::bad_alloc();
    return a + b;
}

} // namespace

tZELVariantOctet::tZELVariantOctet(const zel_uint8* data, zel_uint length)
    : Length(length), Data(new zel_uint8[length])
{
    if (length) std::memcpy(Data, data, length);
}

// Length is declared before Data and so is initialised first; the allocation depends on that
// order.
tZELVariantOctet::tZELVariantOctet(const zel_uint8* data1, zel_uint length1, const zel_uint8* data2,
                                   zel_uint length2)
    : Length(JoinedLength(length1, length2)), Data(new zel_uint8[Length])
{
    if (length1) std::memcpy(Data, data1, length1);
    if (length2) std::memcpy(Data + length1, data2, length2);
}

tZELVariantOctet::tZELVariantOctet(const tZELVariantOctet* o1, const tZELVariantOctet* o2)
    : tZELVariantOctet(o1 ? o1->Data : nullptr, o1 ? o1->Length : 0, o2 ? o2->Data : nullptr,
                       o2 ? o2->Length : 0)
{}

tZELVariantOctet::~tZELVariantOctet()
{
    delete[] Data;
}

void tZELVariantOctet::Release()
{
    // The last holder finds a count of 1, not 0. String objects count differently: there a sole
    // holder sees 0, as operator+= of the variant relies on.
    if (RefCount == 1)
        delete this;
    else
        --RefCount;
}

tZELVariantOctet* ZELAllocVariantOctet(const zel_uint8* data, zel_uint length)
{
    if (!data || !length) return nullptr;
    return new tZELVariantOctet(data, length);
}

tZELVariantOctet* ZELAllocVariantOctet(const zel_uint8* data1, zel_uint length1,
                                       const zel_uint8* data2, zel_uint length2)
{
    if (!data1) length1 = 0;
    if (!data2) length2 = 0;
    if (!length1 && !length2) return nullptr;
    return new tZELVariantOctet(data1, length1, data2, length2);
}

tZELVariantOctet* ZELAllocVariantOctet(const tZELVariantOctet* o1, const tZELVariantOctet* o2)
{
    if (!o1 && !o2) return nullptr;
    return new tZELVariantOctet(o1, o2);
}

tZELVariantOctet* ZELReadVariantOctet(const zel_uint8** stream, const zel_uint8* end)
{
    tZELSerialReader reader(stream, end);
    zel_uint length = reader.ReadUInt32LE();
    if (!length) return nullptr;
    // Take runs before the constructor allocates the byte buffer, so a length that reaches past
    // end raises the read error without that allocation.
    return new tZELVariantOctet(reader.Take(length), length);
}

tZELVariantOctet* ZELAllocVariantOctet(const zel_uint8** stream)
{
    return ZELReadVariantOctet(stream, nullptr);
}

void ZELDeallocVariantOctet(tZELVariantOctet* o)
{
    delete o;
}

tZELVariantString* ZELOctetToListString(const tZELVariantOctet* o)
{
    if (!o || !o->GetLength()) return nullptr;
    static const zel_char kHex[] = u"0123456789ABCDEF";
    const zel_uint n = o->GetLength();
    // n bytes need n * 3 - 1 code units, two digits each and a blank between neighbours: 3 bytes
    // give 8. Dividing the limit keeps the product from overflowing before it is tested.
    if (n > (ZELMaxStringLength + 1) / 3) ZELThrowVariantError(ZELStringAllocError);
    tZELVariantString* s = ZELAllocVariantStringBuffer(n * 3 - 1);
    zel_char* p = s->GetBuffer();
    for (zel_uint i = 0; i < n; ++i) {
        if (i) *p++ = u' ';
        *p++ = kHex[o->GetData()[i] >> 4];
        *p++ = kHex[o->GetData()[i] & 0xF];
    }
    return s;
}

} // namespace ZEL
