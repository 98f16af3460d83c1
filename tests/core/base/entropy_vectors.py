#!/usr/bin/env python3
"""Writes MOXEntropyVectors.inc: the digests that a fresh entropy pool gives
when every taking mixes in 16 zero bytes as its incidental noise, computed here
from the pool's mixing rule and Python's own MD5, independently of the code
under test.

    python3 entropy_vectors.py > MOXEntropyVectors.inc
"""
import hashlib

SIZE = 4096


class Pool:
    def __init__(self):
        self.pool = bytearray(SIZE)
        self.position = 0
        self.running = 0

    def push(self, data):
        if not data:
            return
        for b in data:
            self.running ^= b
            self.pool[self.position] ^= self.running
            self.position = (self.position + 1) % SIZE
        self.position = (self.position + (data[0] & 1)) % SIZE

    def take(self):
        self.push(bytes(16))
        self.push(self.position.to_bytes(4, "little"))
        digest = hashlib.md5(bytes(self.pool)).digest()
        self.push(digest)
        return digest


def array(name, data):
    return "inline constexpr zel_uint8 %s[16] = {%s};" % (
        name, ", ".join("0x%02X" % b for b in data))


pool = Pool()
print("// Made by entropy_vectors.py; do not edit.")
print(array("EntropyFirstDigest", pool.take()))
print(array("EntropySecondDigest", pool.take()))
# A pool that had the bytes 1..100 mixed in before the taking.
pool = Pool()
pool.push(bytes(range(1, 101)))
print(array("EntropyAfterNoiseDigest", pool.take()))
print("inline constexpr zel_uint32 EntropyAfterNoisePosition = %d;" % pool.position)
