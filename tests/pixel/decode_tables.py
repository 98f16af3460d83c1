#!/usr/bin/env python3
"""The tables of the image-decoding routines from their definitions, and the
FNV-1a hashes that MOXConvertTest.cpp expects of them. The dither levels
follow the floating-point computation they were defined by: v times 1/255
held as a double, times N in x87 extended precision (64-bit mantissa, round to
nearest), truncated, plus one when the fraction exceeds the threshold d/16;
exact rationals emulate both roundings."""
from fractions import Fraction
import struct

D = [[0, 12, 2, 14], [8, 4, 10, 6], [3, 15, 1, 13], [11, 7, 9, 5]]


def rounded(x, bits):
    """x rounded to a binary float of `bits` mantissa bits, to nearest even."""
    if x == 0:
        return x
    e = x.numerator.bit_length() - x.denominator.bit_length()
    while Fraction(2) ** e > x:
        e -= 1
    while Fraction(2) ** (e + 1) <= x:
        e += 1
    scale = Fraction(2) ** (bits - 1 - e)
    m = x * scale
    whole = m.numerator // m.denominator
    rest = m - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2):
        whole += 1
    return Fraction(whole) / scale


INVERSE = rounded(Fraction(1, 255), 53)


def level(v, n, d):
    x = rounded(rounded(v * INVERSE, 53) * n, 64)
    whole = x.numerator // x.denominator
    return whole + (1 if x - whole > Fraction(d, 16) else 0)


def fnv1a(data):
    h = 0xCBF29CE484222325
    for byte in data:
        h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


levels16 = []
for r in range(8):
    for c in range(4):
        levels16 += [level(v, 31, D[r % 4][c]) for v in range(256)]
        levels16 += [level(v, 63, D[(r + 1) % 2][(c + 1) % 2]) for v in range(256)]
blue, green, red = [], [], []
for q in range(4):
    for p in range(4):
        blue += [level(v, 5, D[p][q]) * 42 for v in range(256)]
        green += [level(v, 6, D[p][(q + 1) % 2]) * 6 for v in range(256)]
        red += [level(v, 5, D[(p + 1) % 2][(q + 1) % 2]) for v in range(256)]
palette = [[0] * 256 for _ in range(3)]
for b in range(6):
    for g in range(7):
        for r in range(6):
            i = b * 42 + g * 6 + r
            palette[0][i], palette[1][i], palette[2][i] = b * 255 // 5, g * 255 // 6, r * 255 // 5
bit_positions = [0] + [((i & -i).bit_length()) for i in range(1, 4096)]
counts = [[3, 7, 15, 27, 63, 108, 223, 448, 130], [3, 5, 13, 24, 51, 95, 192, 384, 257],
          [2, 5, 12, 21, 39, 86, 155, 320, 384], [2, 3, 9, 18, 33, 61, 129, 258, 511]]
columns = [[k for k in range(9) for _ in range(counts[n][k])] for n in range(4)]
k_table = [columns[n][a] for a in range(1024) for n in range(4)]
masks = struct.pack('<33I', *[(1 << i) - 1 for i in range(33)])
recip32 = struct.pack('<256I', *([65536] + [65536 // k for k in range(1, 256)]))
recip16 = struct.pack('<256H', *([0x7FFF] + [min(0x7FFF, 65536 // k) for k in range(1, 256)]))

tables = {
    'MOXDitherLevels16': bytes(levels16),
    'MOXDither8BlueTable': bytes(blue),
    'MOXDither8GreenTable': bytes(green),
    'MOXDither8RedTable': bytes(red),
    'MOXDitherPalette': bytes(palette[0] + palette[1] + palette[2]),
    'MOXQIM6BitPositionTable': bytes(bit_positions),
    'MOXQIM6GolombKTable': bytes(k_table),
    'MOXQIM6LowBitMasks': masks,
    'MOXRecipTable32': recip32,
    'MOXRecipTable16': recip16,
}
for name, data in tables.items():
    print(f'{name} 0x{fnv1a(data):016X}')
