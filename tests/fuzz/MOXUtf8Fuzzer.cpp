// libFuzzer target: the UTF-8 conversions that plug-ins call. Counting and
// converting agree; 16-bit text comes back unchanged through UTF-8 (every
// unit, lone surrogates too); valid UTF-8 converts to units that come back
// the same through their own UTF-8.
//
// Input: bytes, taken once as UTF-8 text and once as UTF-16LE units (each
// up to its first 0).

#include "tests/fuzz/ZELFuzzSupport.h"

#include "core/base/MOXUtf8.h"

#include <string>

using namespace MOX;

namespace {

// Units of 0-terminated UTF-8, or false when it is not valid.
bool Decode(const std::string& utf8, std::u16string& units)
{
    const zel_int n = MOXUtf8ToWideCharString(utf8.c_str(), nullptr);
    if (n < 0) return false;
    units.assign(static_cast<size_t>(n) + 1, u'\xFFFF');
    if (MOXUtf8ToWideCharString(utf8.c_str(), units.data()) != n)
        ZELFuzz::Fail("decoding counts and converts differently");
    if (units[static_cast<size_t>(n)] != u'\xFFFF') ZELFuzz::Fail("decoding writes past its count");
    units.resize(static_cast<size_t>(n));
    return true;
}

std::string Encode(const std::u16string& units)
{
    const zel_int n = MOXWideCharToUtf8String(units.c_str(), nullptr);
    if (n < 0) ZELFuzz::Fail("encoding fails");
    std::string utf8(static_cast<size_t>(n) + 1, '\x7F');
    if (MOXWideCharToUtf8String(units.c_str(), utf8.data()) != n)
        ZELFuzz::Fail("encoding counts and converts differently");
    if (utf8[static_cast<size_t>(n)] != '\x7F') ZELFuzz::Fail("encoding writes past its count");
    utf8.resize(static_cast<size_t>(n));
    return utf8;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes = ZELFuzz::Bytes(data, size);
    const std::string utf8(bytes.substr(0, bytes.find('\0')));
    std::u16string units;
    if (Decode(utf8, units)) {
        std::u16string again;
        if (!Decode(Encode(units), again) || again != units)
            ZELFuzz::Fail("valid UTF-8 does not come back through its units");
    }

    std::u16string wide = ZELFuzz::FromUtf16(bytes);
    wide = wide.substr(0, wide.find(u'\0'));
    std::u16string back;
    if (!Decode(Encode(wide), back) || back != wide)
        ZELFuzz::Fail("16-bit text does not come back through UTF-8");
    return 0;
}
