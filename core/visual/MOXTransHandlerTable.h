// The built-in transitions, one row each: the function that makes the
// provider. A new transition is one file with its provider and one row of
// the table; the provider's own name (GetName) is the name scripts use.
//
// The registry makes and registers the rows in table order at the first
// look-up of any transition, each under its name when no plug-in holds it.

#pragma once

#include "core/visual/MOXTransHandlerProvider.h"

#include <cstddef>

namespace MOX {

struct tMOXTransHandlerRow
{
    // A new provider with one reference for the caller.
    iMOXTransHandlerProvider* (*Make)();
};

struct tMOXTransHandlerRows
{
    const tMOXTransHandlerRow* Rows;
    size_t Count;

    const tMOXTransHandlerRow* begin() const { return Rows; }
    const tMOXTransHandlerRow* end() const { return Rows + Count; }
};

// The rows of the built-in providers.
[[nodiscard]] tMOXTransHandlerRows MOXBuiltinTransHandlers();

} // namespace MOX
