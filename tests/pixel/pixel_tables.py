#!/usr/bin/env python3
"""The shared pixel tables from their definitions, and the FNV-1a hashes that
MOXPixelTablesTest.cpp expects of them. The opacity-on-opacity share rounds
a = da/255, b, d = b/a and t = d/((1 - b) + d) to single precision, computing
each step in double; the other tables are integer formulas."""
import struct


def single(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def opacity_on_opacity(b, da):
    if da == 0:
        return 255
    a = single(da * (1 / 255))
    b = single(b)
    d = single(b / a)
    t = single(d / ((1 - b) + d))
    return min(int(255 * t), 255)


def combined(sa, da):
    return 255 - (255 - sa) * (255 - da) // 255


def fnv1a(data):
    h = 0xCBF29CE484222325
    for byte in data:
        h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


tables = {
    'MOXOpacityOnOpacityTable': [opacity_on_opacity(sa * (1 / 255), da)
                                 for sa in range(256) for da in range(256)],
    'MOXCombinedAlphaTable': [combined(sa, da) for sa in range(256) for da in range(256)],
    'MOXOpacityOnOpacityTable65': [opacity_on_opacity(s / 64, da)
                                   for s in range(65) for da in range(256)],
    'MOXCombinedAlphaTable65': [combined(min(4 * s, 255), da)
                                for s in range(65) for da in range(256)],
    'MOXDivisionTable': [0 if d == 0 else min(255, n * 255 // d)
                         for d in range(256) for n in range(256)],
}
for name, values in tables.items():
    print(f'{name} 0x{fnv1a(bytes(values)):016X}')
