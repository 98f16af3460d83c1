/*
 * Converts text both ways in a single pass over the input. Each function sends its output through
 * a local put, which counts every element and stores it only when a buffer was given, so the
 * counting call and the writing call take the same path and agree on the length.
 */
#include "core/base/MOXUtf8.h"

namespace MOX {

zel_int MOXWideCharToUtf8String(const zel_char* in, char* out)
{
    zel_int count = 0;
    auto put = [&](unsigned byte) {
        if (out) *out++ = static_cast<char>(byte);
        ++count;
    };
    for (; *in; ++in) {
        const unsigned u = *in;
        if (u < 0x80) {
            put(u);
        } else if (u < 0x800) {
            put(0xC0 | (u >> 6));
            put(0x80 | (u & 0x3F));
        } else {
            // For example, 0x3042 gives E3 81 82: the top four bits, the middle six and the low
            // six.
            put(0xE0 | (u >> 12));
            put(0x80 | ((u >> 6) & 0x3F));
            put(0x80 | (u & 0x3F));
        }
    }
    return count;
}

zel_int MOXUtf8ToWideCharString(const char* in, zel_char* out)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
    zel_int count = 0;
    auto put = [&](zel_uint32 unit) {
        if (out) *out++ = static_cast<zel_char>(unit);
        ++count;
    };
    while (*p) {
        const unsigned lead = *p++;
        if (lead < 0x80) {
            put(lead);
            continue;
        }
        int more;
        zel_uint32 value, least;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1, value = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2, value = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3, value = lead & 0x07, least = 0x10000;
        } else {
            return -1; // a continuation byte, an overlong two-byte lead, or no UTF-8 lead
        }
        // The terminator fails this test too, so the scan never passes it.
        for (int i = 0; i < more; ++i) {
            const unsigned c = *p++;
            if ((c & 0xC0) != 0x80) return -1;
            value = (value << 6) | (c & 0x3F);
        }
        // E0 80 80 passes the byte tests but gives 0, below its least of 0x800, and fails here; F4
        // 90 80 80 gives 0x110000 and fails too.
        if (value < least || value > 0x10FFFF) return -1;
        if (value > 0xFFFF) {
            value -= 0x10000;
            put(0xD800 | (value >> 10));
            put(0xDC00 | (value & 0x3FF));
        } else {
            put(value);
        }
    }
    return count;
}

} // namespace MOX
