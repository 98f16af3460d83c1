// Text between the engine and the system's wide functions. Windows' UTF-16
// text and the engine's are the same code units, so strings pass either way
// as they are, without a conversion.

#pragma once

#include "script/runtime/ZELString.h"

#include <cstddef>

namespace MOX {

// Never null: the empty string gives an empty text.
inline const wchar_t* MOXWide(const ZEL::tZELString& s)
{
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

inline ZEL::tZELString MOXFromWide(const wchar_t* text)
{
    return ZEL::tZELString(reinterpret_cast<const zel_char*>(text));
}

// The first n code units of the text.
inline ZEL::tZELString MOXFromWide(const wchar_t* text, size_t n)
{
    return ZEL::tZELString(reinterpret_cast<const zel_char*>(text), static_cast<int>(n));
}

} // namespace MOX
