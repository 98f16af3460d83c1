/*
 * Turns a fixed-size byte record into letters and back; a round trip gives the same record except
 * for the last byte, which decoding clears.
 */
#include "forms/MOXFontRecordText.h"

namespace MOX {

std::string MOXEncodeFontRecord(const tMOXFontRecord& record)
{
    std::string text;
    text.reserve(MOXFontRecordSize * 2);
    for (const std::uint8_t byte : record) {
        text.push_back(static_cast<char>('a' + (byte >> 4)));
        text.push_back(static_cast<char>('A' + (byte & 15)));
    }
    return text;
}

tMOXFontRecord MOXDecodeFontRecord(const std::string& text)
{
    tMOXFontRecord record{};
    for (size_t i = 0; i < MOXFontRecordSize && 2 * i + 1 < text.size(); ++i) {
        // Letters below 'a' or 'A' wrap round as unsigned numbers and the mask keeps the low byte;
        // "eP" gives 4 * 16 + 15 = 0x4F.
        const unsigned high = static_cast<unsigned char>(text[2 * i]) - unsigned('a');
        const unsigned low = static_cast<unsigned char>(text[2 * i + 1]) - unsigned('A');
        record[i] = static_cast<std::uint8_t>((high * 16 + low) & 0xFF);
    }
    record[MOXFontRecordSize - 1] = 0;
    return record;
}

} // namespace MOX
