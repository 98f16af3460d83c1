/*
 * Computes MD5 digests over data that arrives in pieces. MOXMD5Init must run first; MOXMD5Append
 * then feeds the bytes to Compress in 64-byte blocks and keeps an incomplete tail in the state's
 * Buffer, and MOXMD5Finish pads, adds the length and writes out the digest. How much of Buffer is
 * in use is not stored but derived from the bit count, so Count and Buffer must change together. A
 * finished state has absorbed its own padding and needs MOXMD5Init before it hashes something
 * else.
 */
#include "core/base/MOXMD5.h"

#include <cstring>

namespace MOX {

namespace {

constexpr zel_uint32 kSine[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
        0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
        0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
        0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
        0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
        0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
        0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
        0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
        0xeb86d391};

constexpr int kRotations[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must lie within 1 to 31, as the entries of kRotations do: a shift by 32 would be undefined.
zel_uint32 RotateLeft(zel_uint32 x, int n)
{
    return (x << n) | (x >> (32 - n));
}

void Compress(zel_uint32 abcd[4], const zel_uint8 block[64])
{
    zel_uint32 x[16];
    // Assembled byte by byte, low byte first, so neither the host's byte order nor the block's
    // alignment matters.
    for (int i = 0; i < 16; ++i)
        x[i] = zel_uint32(block[i * 4]) | zel_uint32(block[i * 4 + 1]) << 8 |
               zel_uint32(block[i * 4 + 2]) << 16 | zel_uint32(block[i * 4 + 3]) << 24;
    zel_uint32 a = abcd[0], b = abcd[1], c = abcd[2], d = abcd[3];
    for (int i = 0; i < 64; ++i) {
        zel_uint32 f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            // Each round of 16 steps uses every message word once, in its own order: here i = 16
            // takes word 81 & 15 = 1 and i = 17 takes word 86 & 15 = 6.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        const zel_uint32 next = b + RotateLeft(a + f + kSine[i] + x[g], kRotations[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    abcd[0] += a;
    abcd[1] += b;
    abcd[2] += c;
    abcd[3] += d;
}

} // namespace

void MOXMD5Init(tMOXMD5State* state)
{
    state->Count[0] = state->Count[1] = 0;
    state->ABCD[0] = 0x67452301;
    state->ABCD[1] = 0xefcdab89;
    state->ABCD[2] = 0x98badcfe;
    state->ABCD[3] = 0x10325476;
}

void MOXMD5Append(tMOXMD5State* state, const void* data, zel_int count)
{
    if (count <= 0) return;
    const zel_uint8* p = static_cast<const zel_uint8*>(data);
    size_t left = static_cast<size_t>(count);
    // Count is in bits: 808 bits are 101 bytes, of which 101 & 63 = 37 wait in Buffer.
    size_t used = (state->Count[0] >> 3) & 63;
    const zel_uint32 bits = static_cast<zel_uint32>(count) << 3;
    // The three top bits of count, lost by the shift above, belong to the high word; a low word
    // smaller than what was added to it has wrapped and carries one more.
    state->Count[1] += static_cast<zel_uint32>(count) >> 29;
    state->Count[0] += bits;
    if (state->Count[0] < bits) ++state->Count[1];

    if (used) {
        const size_t room = 64 - used;
        const size_t take = left < room ? left : room;
        std::memcpy(state->Buffer + used, p, take);
        p += take;
        left -= take;
        if (used + take < 64) return;
        Compress(state->ABCD, state->Buffer);
    }
    for (; left >= 64; p += 64, left -= 64)
        Compress(state->ABCD, p);
    if (left) std::memcpy(state->Buffer, p, left);
}

void MOXMD5Finish(tMOXMD5State* state, zel_uint8 digest[16])
{
    zel_uint8 length[8];
    // Saved before the padding, because MOXMD5Append counts that as data too.
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<zel_uint8>(state->Count[i >> 2] >> ((i & 3) * 8));
    static const zel_uint8 pad[64] = {0x80};
    const size_t used = (state->Count[0] >> 3) & 63;
    // Pads by 1 to 64 bytes until 56 are used, so that the length ends a block exactly: 55 used
    // take 1 byte, 56 used take 64.
    MOXMD5Append(state, pad, static_cast<zel_int>(((55 - used) & 63) + 1));
    MOXMD5Append(state, length, 8);
    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<zel_uint8>(state->ABCD[i >> 2] >> ((i & 3) * 8));
}

} // namespace MOX
