#include "script/runtime/ZELError.h"

namespace ZEL {

eZEL::~eZEL() = default;

const tZELString& eZEL::GetMessage() const
{
    static const tZELString noName(u"No-named exception");
    return noName;
}

void ZELThrowError(const tZELString& message)
{
    throw eZELError(message);
}

void ZELThrowError(const zel_char* message)
{
    throw eZELError(message);
}

void ZELThrowVariantError(const tZELString& message)
{
    throw eZELVariantError(message);
}

void ZELThrowVariantError(const zel_char* message)
{
    throw eZELVariantError(message);
}

} // namespace ZEL
