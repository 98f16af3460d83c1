// The pixel library's basic types. The library stands on nothing of the
// host or the script engine; these are the same fixed-width types under the
// same names as theirs, so either side's code reads the other's.

#pragma once

#include <cstddef>
#include <cstdint>

using zel_char = char16_t; // the text of the library's log lines, UTF-16

using zel_int8 = std::int8_t;
using zel_uint8 = std::uint8_t;
using zel_int16 = std::int16_t;
using zel_uint16 = std::uint16_t;
using zel_int32 = std::int32_t;
using zel_uint32 = std::uint32_t;
using zel_int64 = std::int64_t;
using zel_uint64 = std::uint64_t;

using zel_int = std::int32_t;
using zel_uint = std::uint32_t;
