// The QIM fuzz targets as plain functions: each libFuzzer target calls one
// of them (MOXQIMFuzzEntry.cpp), and the pixel tests replay the kept inputs
// through them.

#pragma once

#include <cstddef>
#include <cstdint>

namespace MOXTest {

int MOXFuzzQIM5Slide(const uint8_t* data, size_t size);
int MOXFuzzQIM6Golomb(const uint8_t* data, size_t size);
int MOXFuzzQIM6Line(const uint8_t* data, size_t size);

} // namespace MOXTest
