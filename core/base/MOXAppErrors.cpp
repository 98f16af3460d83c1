/*
 * Converts the message at construction, so that what() only hands out a stored pointer.
 */
#include "core/base/MOXAppErrors.h"

namespace MOX {

eMOXAppException::eMOXAppException(const ZEL::tZELString& message) : Message(message)
{
    const zel_int length = message.GetNarrowStrLen();
    // Narrow stays empty here, so what() returns "".
    if (length <= 0) return;
    Narrow.resize(static_cast<size_t>(length) + 1);
    Narrow.resize(static_cast<size_t>(message.ToNarrowStr(Narrow.data(), length)));
}

} // namespace MOX
