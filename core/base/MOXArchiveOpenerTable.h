// The archive formats the storages know, one row each: the format's name
// and its opener (MOXArchive.h), which reads a storage's index and raises
// its own errors for a storage that is not of its format. A new format is
// one file with its reader and one row of the table.
//
// MOXOpenArchive tries the rows in table order: a row that raises passes the
// storage on to the next, and the last row's error is the caller's.

#pragma once

#include "core/base/MOXArchive.h"

#include <cstddef>

namespace MOX {

struct tMOXArchiveOpenerRow
{
    // For reading only; the log and errors name the storage, not this.
    const zel_char* Format;
    tMOXArchiveOpener Opener;
};

struct tMOXArchiveOpenerRows
{
    const tMOXArchiveOpenerRow* Rows;
    size_t Count;

    const tMOXArchiveOpenerRow* begin() const { return Rows; }
    const tMOXArchiveOpenerRow* end() const { return Rows + Count; }
};

// The rows of the built-in formats.
[[nodiscard]] tMOXArchiveOpenerRows MOXBuiltinArchiveOpeners();

} // namespace MOX
