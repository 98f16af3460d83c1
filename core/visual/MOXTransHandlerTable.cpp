#include "core/visual/MOXTransHandlerTable.h"

#include "core/visual/TransHandlers.h"

#include <iterator>

namespace MOX {

namespace {

// In the order of registration.
constexpr tMOXTransHandlerRow kBuiltinTransHandlers[] = {
        {MOXCreateCrossFadeTransHandlerProvider}, // "crossfade"
        {MOXCreateUniversalTransHandlerProvider}, // "universal"
        {MOXCreateScrollTransHandlerProvider},    // "scroll"
};

} // namespace

tMOXTransHandlerRows MOXBuiltinTransHandlers()
{
    return {kBuiltinTransHandlers, std::size(kBuiltinTransHandlers)};
}

} // namespace MOX
