// The characters of a script string as a standard string, for comparisons
// and failure messages in tests.

#pragma once

#include "script/runtime/ZELString.h"

#include <cstddef>
#include <string>

namespace ZELTest {

inline std::u16string Of(const ZEL::tZELString& s)
{
    return {s.c_str(), static_cast<std::size_t>(s.GetLen())};
}

} // namespace ZELTest
