// MD5 against the reference vectors of RFC 1321, and the entropy pool: its
// mixing rule, digests computed independently (entropy_vectors.py), the
// engine's hook, and takers on several threads.

#include "core/base/MOXEntropy.h"
#include "core/base/MOXMD5.h"
#include "script/runtime/ZELRandomBits.h"
#include "tests/common/MOXMD5Suite.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <thread>

using namespace MOX;

namespace {

#include "tests/core/base/MOXEntropyVectors.inc"

using tDigest = std::array<zel_uint8, 16>;

// Writes the high half of each byte first and keeps leading zeros, so 0x0f becomes 0f and 16 bytes
// always give 32 digits.
std::string Hex(const zel_uint8* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Digests the text in appends of at most piece bytes; 0 stands for a single append of the whole
// text.
std::string MD5(const std::string& text, size_t piece = 0)
{
    tMOXMD5State state;
    MOXMD5Init(&state);
    if (piece == 0) piece = text.size() + 1;
    // The last append takes only what is left: 130 bytes in pieces of 63 go in as 63, 63 and 4. An
    // empty text appends nothing, so its digest comes from Init and Finish alone.
    for (size_t at = 0; at < text.size(); at += piece)
        MOXMD5Append(&state, text.data() + at,
                     static_cast<zel_int>(std::min(piece, text.size() - at)));
    zel_uint8 digest[16];
    MOXMD5Finish(&state, digest);
    return Hex(digest, 16);
}

TEST(MOXMD5, ReferenceVectors)
{
    for (const auto& [message, digest] : MOXTest::kMD5Suite) {
        const std::string text = message;
        SCOPED_TRACE(text);
        EXPECT_EQ(MD5(text), digest);
        // The same in pieces that cross the 64-byte blocks.
        for (size_t piece : {1, 3, 63, 64, 65})
            EXPECT_EQ(MD5(text, piece), digest) << piece;
    }
}

TEST(MOXMD5, NothingAppendedForCountsOfZeroOrLess)
{
    tMOXMD5State state, before;
    MOXMD5Init(&state);
    MOXMD5Append(&state, "abc", 3);
    // The states are compared byte by byte below, so the copy is made the same way and includes
    // any padding.
    std::memcpy(&before, &state, sizeof state);
    MOXMD5Append(&state, "xyz", 0);
    MOXMD5Append(&state, "xyz", -1);
    EXPECT_EQ(std::memcmp(&state, &before, sizeof state), 0);
}

// Takes the place of the changing incidental noise, so that a digest depends only on what the pool
// holds and can be compared with a fixed vector.
void ZeroBytes(zel_uint8 bytes[16])
{
    std::memset(bytes, 0, 16);
}

TEST(MOXEntropyPool, MixingRule)
{
    tMOXEntropyPool pool;
    std::array<zel_uint8, tMOXEntropyPool::kSize> bytes;
    zel_uint32 position;
    zel_uint8 running;

    const zel_uint8 one = 0x01;
    pool.PushNoise(&one, 1);
    pool.CopyState(bytes.data(), position, running);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(running, 0x01);
    EXPECT_EQ(position, 2u); // one step and the skip of the odd first byte

    // Nothing for counts of 0 or less.
    pool.PushNoise(&one, 0);
    pool.PushNoise(&one, -3);
    zel_uint32 after;
    pool.CopyState(bytes.data(), after, running);
    EXPECT_EQ(after, 2u);

    // A whole pool's worth of bytes comes round to where it began, plus the
    // skip of its first byte.
    std::array<zel_uint8, tMOXEntropyPool::kSize> noise;
    // The first byte is 3, which is odd, so the position moves from 2 by a whole pool and one
    // skip, and wraps round to 3.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<zel_uint8>(i * 7 + 3);
    pool.PushNoise(noise.data(), static_cast<zel_int>(noise.size()));
    pool.CopyState(bytes.data(), after, running);
    EXPECT_EQ(after, 3u);
    // An even first byte causes no skip, so a whole pool's worth now ends exactly where it began,
    // at 3.
    noise[0] = 2;
    pool.PushNoise(noise.data(), static_cast<zel_int>(noise.size()));
    pool.CopyState(bytes.data(), after, running);
    EXPECT_EQ(after, 3u);
}

TEST(MOXEntropyPool, DigestsOfTheWholePool)
{
    tMOXEntropyPool pool;
    pool.SetIncidentalSource(ZeroBytes);
    tDigest first, second;
    pool.GetRandomBits128(first.data());
    // Nothing is pushed between the two takings, so the second digest checks the state that the
    // first one left in the pool.
    pool.GetRandomBits128(second.data());
    EXPECT_EQ(Hex(first.data(), 16), Hex(EntropyFirstDigest, 16));
    EXPECT_EQ(Hex(second.data(), 16), Hex(EntropySecondDigest, 16));

    tMOXEntropyPool noisy;
    noisy.SetIncidentalSource(ZeroBytes);
    zel_uint8 noise[100];
    for (int i = 0; i < 100; ++i)
        noise[i] = static_cast<zel_uint8>(i + 1);
    noisy.PushNoise(noise, 100);
    tDigest digest;
    noisy.GetRandomBits128(digest.data());
    EXPECT_EQ(Hex(digest.data(), 16), Hex(EntropyAfterNoiseDigest, 16));
    zel_uint8 bytes[tMOXEntropyPool::kSize];
    zel_uint32 position;
    zel_uint8 running;
    noisy.CopyState(bytes, position, running);
    // The position is read after the taking, so the expected value covers both the push and the
    // digest.
    EXPECT_EQ(position, EntropyAfterNoisePosition);
}

TEST(MOXEntropyPool, SuccessiveTakingsDiffer)
{
    tMOXEntropyPool pool; // with the clocks as incidental noise
    tDigest a, b;
    pool.GetRandomBits128(a.data());
    pool.GetRandomBits128(b.data());
    EXPECT_NE(a, b);
}

TEST(MOXEntropyPool, TakersOnManyThreadsNeverShareBits)
{
    tMOXEntropyPool pool;
    pool.SetIncidentalSource(ZeroBytes); // no help from the clocks
    constexpr int kThreads = 8, kTakes = 300;
    // The outer vector has its full size before the threads start, and each thread appends only to
    // its own element, so the results need no lock.
    std::vector<std::vector<tDigest>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&pool, &results, t] {
            const zel_uint8 noise = static_cast<zel_uint8>(t);
            for (int i = 0; i < kTakes; ++i) {
                // Every third round pushes a byte, 100 times per thread, so pushes and takings
                // from different threads interleave on the pool.
                if (i % 3 == 0) pool.PushNoise(&noise, 1);
                tDigest d;
                pool.GetRandomBits128(d.data());
                results[t].push_back(d);
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::set<tDigest> distinct;
    for (const auto& list : results)
        distinct.insert(list.begin(), list.end());
    // The set drops duplicates, so a single digest handed out twice makes it smaller than 8 * 300
    // = 2400.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kTakes));
}

TEST(MOXEntropyPool, EngineHookTakesFromTheProgramPool)
{
    // Emptied first, so that the assertion below sees the installation itself and not a hook left
    // from earlier.
    ZEL::ZELGetRandomBits128 = nullptr;
    MOXInstallRandomBitsHook();
    ASSERT_EQ(ZEL::ZELGetRandomBits128, &MOXGetRandomBits128);

    // A fresh program pool with known incidental noise gives the digest
    // worked out independently.
    tMOXEntropyPool& pool = MOXGetEntropyPool();
    // The program's pool is shared by the whole process and may already have been used. The
    // vectors hold only for a pool in its starting state, so it is reset before the first taking.
    pool.Reset();
    pool.SetIncidentalSource(ZeroBytes);
    tDigest first, second;
    ZEL::ZELGetRandomBits128(first.data());
    ZEL::ZELGetRandomBits128(second.data());
    // The pool outlives this test, so the constant source must not stay installed for later
    // takers.
    pool.SetIncidentalSource(nullptr);
    EXPECT_EQ(Hex(first.data(), 16), Hex(EntropyFirstDigest, 16));
    EXPECT_EQ(Hex(second.data(), 16), Hex(EntropySecondDigest, 16));
    ZEL::ZELGetRandomBits128 = nullptr;
}

} // namespace
