// The console's log font in the developer profile ("font" of "console"): the
// system's narrow logical-font record, 60 bytes, as 120 letters, two per byte
// in record order: the high nibble as 'a'..'p', the low nibble as 'A'..'P'.
// Profiles written by earlier versions read unchanged.

#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace MOX {

inline constexpr size_t MOXFontRecordSize = 60;
// Where the face name lies in the record (32 bytes, NUL-terminated).
inline constexpr size_t MOXFontRecordFaceOffset = 28;
using tMOXFontRecord = std::array<std::uint8_t, MOXFontRecordSize>;

[[nodiscard]] std::string MOXEncodeFontRecord(const tMOXFontRecord& record);
// Fills a cleared record from successive letter pairs, each byte taken
// modulo 256 whatever the letters, up to the end of the text, a pair with no
// second letter or 60 bytes. The face name's last byte is always 0, so that
// a damaged value never yields a face without its end.
[[nodiscard]] tMOXFontRecord MOXDecodeFontRecord(const std::string& text);

} // namespace MOX
