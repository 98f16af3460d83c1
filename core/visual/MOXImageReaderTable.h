// The built-in image readers, one row each: the extensions a reader claims
// (with their dots, as normalised names carry them) and the reader. A new
// format is one file with its reader and one row of the table.
//
// The loader registers the rows in table order and each row's extensions in
// their order; of two readers of one extension the later registered answers,
// and a name without extension tries the latest registered first.

#pragma once

#include "core/visual/MOXImageReader.h"

#include <cstddef>

namespace MOX {

struct tMOXImageReaderRow
{
    // Up to four extensions; the unused slots are null.
    const zel_char* Extensions[4];
    tMOXImageReader Reader;
};

struct tMOXImageReaderRows
{
    const tMOXImageReaderRow* Rows;
    size_t Count;

    const tMOXImageReaderRow* begin() const { return Rows; }
    const tMOXImageReaderRow* end() const { return Rows + Count; }
};

// The rows of the built-in readers.
[[nodiscard]] tMOXImageReaderRows MOXBuiltinImageReaders();

} // namespace MOX
