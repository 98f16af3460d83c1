/*
 * Supplies the built-in archive openers as a pointer and a count into constant data, so the caller
 * frees nothing.
 */
#include "core/base/MOXArchiveOpenerTable.h"

#include "core/base/MOXXP3Archive.h"

#include <iterator>

namespace MOX {

namespace {

constexpr tMOXArchiveOpenerRow kBuiltinArchiveOpeners[] = {
        {u"XP3", MOXOpenXP3Archive},
};

} // namespace

tMOXArchiveOpenerRows MOXBuiltinArchiveOpeners()
{
    return {kBuiltinArchiveOpeners, std::size(kBuiltinArchiveOpeners)};
}

} // namespace MOX
