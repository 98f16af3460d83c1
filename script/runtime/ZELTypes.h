// The script engine's basic types. Text is always UTF-16 code units
// (`zel_char`), on every build: never `wchar_t`, which is 32 bits wide on
// Linux. Narrow text (`zel_nchar`) is text in the system's ANSI code page.

#pragma once

#include <cstddef>
#include <cstdint>

using zel_char = char16_t;
using zel_nchar = char;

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
using zel_real = double;

static_assert(sizeof(zel_char) == 2, "zel_char is one UTF-16 code unit");
