#!/usr/bin/env python3
"""Writes ZELRandomVectors.inc: expected outputs of the two random generators,
computed here from their written rules alone, so that the tables check the
engine's code against an independent reading.

- Math.random: state = state * 0x0000015A00004E35 + 1 (mod 2^64); r = the high
  32 bits with the top bit cleared; the result is r times the 64-bit-mantissa
  constant just below 1/2147483647, rounded to 64 significant bits and then to
  a double (both to nearest, ties to even). The seed's state is
  low = seed * 0x015A4E35 + 1 (mod 2^32), high = 0.
- MT19937: the reference init_genrand and init_by_array, regeneration and
  tempering; the array-seeded outputs are also checked against Python's own
  generator, which seeds from an integer through init_by_array.

Run from this folder:
    python3 random_vectors.py > ZELRandomVectors.inc && clang-format -i ZELRandomVectors.inc
"""

import random
import struct
from fractions import Fraction

M32 = 0xFFFFFFFF
M64 = (1 << 64) - 1

# ----- Math.random

SCALE = Fraction((1 << 94) // 2147483647, 1 << 94)
assert SCALE < Fraction(1, 2147483647) < SCALE + Fraction(1, 1 << 94)


def round_bits(x, bits):
    """x (a positive Fraction) rounded to `bits` significant bits, ties to even."""
    e = x.numerator.bit_length() - x.denominator.bit_length()
    while Fraction(2) ** e > x:
        e -= 1
    while Fraction(2) ** (e + 1) <= x:
        e += 1
    scale = Fraction(2) ** (bits - 1 - e)
    y = x * scale
    q, rem = divmod(y.numerator, y.denominator)
    if 2 * rem > y.denominator or (2 * rem == y.denominator and q % 2 == 1):
        q += 1
    return Fraction(q) / scale


def scaled(r):
    if r == 0:
        return 0.0
    return float(round_bits(round_bits(r * SCALE, 64), 53))


def bits_of(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def lcg_sequence(seed, count):
    state = (seed * 0x015A4E35 + 1) & M32
    out = []
    for _ in range(count):
        state = (state * 0x0000015A00004E35 + 1) & M64
        r = (state >> 32) & 0x7FFFFFFF
        out.append((r, bits_of(scaled(r))))
    return out


# ----- MT19937


class MT:
    def __init__(self):
        self.mt = [0] * 624
        self.left = 1
        self.next = 0

    def init_genrand(self, s):
        self.mt[0] = s & M32
        for i in range(1, 624):
            prev = self.mt[i - 1]
            self.mt[i] = (1812433253 * (prev ^ (prev >> 30)) + i) & M32
        self.left, self.next = 1, 0

    def init_by_array(self, key):
        self.init_genrand(19650218)
        mt = self.mt
        i, j = 1, 0
        for _ in range(max(624, len(key))):
            prev = mt[i - 1]
            mt[i] = ((mt[i] ^ ((prev ^ (prev >> 30)) * 1664525)) + key[j] + j) & M32
            i += 1
            j += 1
            if i >= 624:
                mt[0] = mt[623]
                i = 1
            if j >= len(key):
                j = 0
        for _ in range(623):
            prev = mt[i - 1]
            mt[i] = ((mt[i] ^ ((prev ^ (prev >> 30)) * 1566083941)) - i) & M32
            i += 1
            if i >= 624:
                mt[0] = mt[623]
                i = 1
        mt[0] = 0x80000000
        self.left, self.next = 1, 0

    def regenerate(self):
        mt = self.mt
        for k in range(624):
            y = (mt[k] & 0x80000000) | (mt[(k + 1) % 624] & 0x7FFFFFFF)
            mt[k] = mt[(k + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
        self.left, self.next = 624, 0

    def next32(self):
        self.left -= 1
        if self.left == 0:
            self.regenerate()
        y = self.mt[self.next]
        self.next += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & M32

    def next_real(self):
        a = self.next32()
        b = self.next32()
        bits = (0x3FF << 52) | ((b & 0xFFFFF) << 32) | a
        return bits_of(struct.unpack("<d", struct.pack("<Q", bits))[0] - 1.0)


def mt_from_array(key):
    g = MT()
    g.init_by_array(key)
    return g


def python_outputs(key, count):
    """Python's generator seeded by the integer whose 32-bit words are key."""
    n = sum(word << (32 * i) for i, word in enumerate(key))
    rng = random.Random(n)
    return [rng.getrandbits(32) for _ in range(count)]


def table(name, values, fmt="0x{:08X}u"):
    body = ", ".join(fmt.format(v) for v in values)
    return f"inline constexpr zel_uint32 {name}[] = {{{body}}};"


def main():
    print("// Written by random_vectors.py; do not edit.")
    print()
    print("// Math.random: {seed, r, bits of the double} for two seeds.")
    print("struct tLCGVector\n{\n    zel_uint32 Seed;\n    zel_uint32 R;\n    zel_uint64 Bits;\n};")
    rows = []
    for seed in (0, 1234567890):
        for r, bits in lcg_sequence(seed, 16):
            rows.append(f"{{{seed}u, 0x{r:08X}u, 0x{bits:016X}ull}}")
    print("inline constexpr tLCGVector LCGSequence[] = {" + ", ".join(rows) + "};")
    print()
    print("// The scaling alone: {r, bits of the double}.")
    print("struct tScaleVector\n{\n    zel_uint32 R;\n    zel_uint64 Bits;\n};")
    scale_rows = []
    for r in (0, 1, 2, 3, 1 << 30, 0x40000001, 0x55555555, 0x7FFFFFFE, 0x7FFFFFFF):
        scale_rows.append(f"{{0x{r:08X}u, 0x{bits_of(scaled(r)):016X}ull}}")
    print("inline constexpr tScaleVector ScaleVectors[] = {" + ", ".join(scale_rows) + "};")
    print()

    reference_key = [0x123, 0x234, 0x345, 0x456]
    g = mt_from_array(reference_key)
    outputs = [g.next32() for _ in range(1000)]
    assert outputs[:20] == python_outputs(reference_key, 20)
    assert outputs[0] == 1067595299
    print("// MT19937 seeded by the array {0x123, 0x234, 0x345, 0x456}: outputs 1-10")
    print("// and 991-1000.")
    print(table("MTArrayFirst", outputs[:10]))
    print(table("MTArrayLast", outputs[-10:]))
    print()

    g = mt_from_array([1, 0])
    print("// Seeded by the number 1 (the array {1, 0}): the first outputs.")
    print(table("MTNumberOne", [g.next32() for _ in range(8)]))
    print()

    g = mt_from_array([0x89ABCDEF, 0x01234567])
    print("// Seeded by 0x0123456789ABCDEF: the first two reals, as double bits.")
    reals = [g.next_real() for _ in range(2)]
    print("inline constexpr zel_uint64 MTReals[] = {" +
          ", ".join(f"0x{b:016X}ull" for b in reals) + "};")
    print()

    key = [(b * 0x01010101) for b in range(32)]
    g = mt_from_array(key)
    print("// Seeded from the random bits 0, 1, ..., 31: the first outputs.")
    print(table("MTRandomBits", [g.next32() for _ in range(4)]))
    print()

    g = mt_from_array([7, 0])
    for _ in range(5):
        g.next32()
    print("// Seeded by 7 and five outputs on: state words 0, 1 and 623, left, next.")
    print(table("MTStateAfterFive", [g.mt[0], g.mt[1], g.mt[623], g.left, g.next]))


main()
