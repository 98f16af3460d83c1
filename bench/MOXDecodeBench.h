// The libpng loop the decoding benchmarks measure against (MOXDecodeBench.cpp,
// MOXReaderBench.cpp): libpng reading a whole file with the transforms the
// PNG reader asks for in mode 0 (blue-green-red order, a filler byte after
// RGB), rows `stride` pixels apart from out. A stride of 0 reads every row
// into the one row at out, as a loop with one reused row buffer does; an
// interlaced file needs the whole image.

#pragma once

#include "pixel/MOXPixelTypes.h"

#include <cstddef>
#include <string_view>

void MOXBenchLibpngDecode(std::string_view file, zel_uint32* out, size_t stride);
