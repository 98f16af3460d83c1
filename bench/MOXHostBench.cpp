// The host services on hot paths beside reference points of the same work:
// UTF-8 both ways beside a plain one-unit-per-sequence loop, noise mixing per
// byte, 128 random bits (64 MD5 blocks) beside MD5 of 4 KiB alone, and a log
// line beside a bare deque append.

#include "core/base/MOXEntropy.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXMD5.h"
#include "core/base/MOXUtf8.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <string>

using namespace MOX;

namespace {

// Either a..z, one UTF-8 byte per unit, or U+3042..U+3091, three bytes per unit. No unit is zero,
// which would end the encoders' input early.
std::u16string SampleText(bool cjk)
{
    std::u16string text;
    for (int i = 0; i < 4096; ++i)
        text += cjk ? static_cast<char16_t>(0x3042 + i % 80) : static_cast<char16_t>('a' + i % 26);
    return text;
}

// The reference: the same encoding rule with no counting pass.
size_t ReferenceEncode(const char16_t* in, char* out)
{
    char* start = out;
    // Stops at the zero unit that c_str() supplies and writes no terminator, so callers must use
    // the returned length.
    for (; *in; ++in) {
        const unsigned u = *in;
        // Example: 0x3042 takes the last branch and gives E3 81 82. Each unit is encoded by
        // itself, so surrogate pairs are not joined.
        if (u < 0x80) {
            *out++ = static_cast<char>(u);
        } else if (u < 0x800) {
            *out++ = static_cast<char>(0xC0 | (u >> 6));
            *out++ = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            *out++ = static_cast<char>(0xE0 | (u >> 12));
            *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return static_cast<size_t>(out - start);
}

void BM_MOXUtf8Encode(benchmark::State& state)
{
    const std::u16string text = SampleText(state.range(0));
    // One UTF-16 unit needs at most three bytes, so this holds either sample.
    std::string out(text.size() * 3, '\0');
    for (auto _ : state) {
        // The call with a null output gets the length and the second one writes, so a round covers
        // both passes where the reference makes one.
        const zel_int n = MOXWideCharToUtf8String(text.c_str(), nullptr);
        MOXWideCharToUtf8String(text.c_str(), out.data());
        benchmark::DoNotOptimize(n);
    }
    // Counts the UTF-16 input, two bytes per unit, as the reference does, so the two rates compare
    // directly.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_MOXUtf8Encode)->Arg(0)->Arg(1);

void BM_ReferenceUtf8Encode(benchmark::State& state)
{
    const std::u16string text = SampleText(state.range(0));
    std::string out(text.size() * 3, '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(ReferenceEncode(text.c_str(), out.data()));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_ReferenceUtf8Encode)->Arg(0)->Arg(1);

void BM_MOXUtf8Decode(benchmark::State& state)
{
    const std::u16string text = SampleText(state.range(0));
    std::string bytes(text.size() * 3 + 1, '\0');
    // Cuts the buffer to the encoded length, 4096 or 12288 bytes, so that c_str() ends right after
    // the text.
    bytes.resize(ReferenceEncode(text.c_str(), bytes.data()));
    std::u16string out(text.size(), u'\0');
    for (auto _ : state) {
        const zel_int n = MOXUtf8ToWideCharString(bytes.c_str(), nullptr);
        MOXUtf8ToWideCharString(bytes.c_str(), out.data());
        benchmark::DoNotOptimize(n);
    }
    // Here the input is UTF-8, so the CJK sample counts three times the bytes of the Latin one for
    // the same number of units.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_MOXUtf8Decode)->Arg(0)->Arg(1);

void BM_MOXPushEnvironNoise(benchmark::State& state)
{
    // One pool serves all rounds, so its setup is not timed and each push works on the state left
    // by the last.
    tMOXEntropyPool pool;
    const zel_uint32 noise[4] = {0x12345678, 0x9ABCDEF0, 0x0F1E2D3C, 0x4B5A6978};
    for (auto _ : state)
        pool.PushNoise(noise, sizeof noise);
    state.SetBytesProcessed(state.iterations() * sizeof noise);
}
BENCHMARK(BM_MOXPushEnvironNoise);

void BM_MOXGetRandomBits128(benchmark::State& state)
{
    tMOXEntropyPool pool;
    zel_uint8 bits[16];
    for (auto _ : state) {
        pool.GetRandomBits128(bits);
        benchmark::DoNotOptimize(bits);
    }
}
BENCHMARK(BM_MOXGetRandomBits128);

void BM_MOXMD5Of4KiB(benchmark::State& state)
{
    static const zel_uint8 block[4096] = {};
    zel_uint8 digest[16];
    for (auto _ : state) {
        // A fresh state each round, since Finish ends a digest. The 4096 bytes fill 64 blocks
        // exactly, so the padding adds a 65th.
        tMOXMD5State md5;
        MOXMD5Init(&md5);
        MOXMD5Append(&md5, block, sizeof block);
        MOXMD5Finish(&md5, digest);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_MOXMD5Of4KiB);

void BM_MOXLogAdd(benchmark::State& state)
{
    // The log outlives the rounds, so lines are added to one that already holds the earlier ones.
    tMOXLog log(MOXGetSystemLogClock());
    const ZEL::tZELString line(u"(info) a typical line of the log");
    for (auto _ : state)
        log.Add(line, false);
}
BENCHMARK(BM_MOXLogAdd);

void BM_ReferenceDequeAppend(benchmark::State& state)
{
    std::deque<std::pair<std::u16string, std::u16string>> items;
    const std::u16string line(u"(info) a typical line of the log"), stamp(u"12:34:56");
    for (auto _ : state) {
        items.emplace_back(line, stamp);
        // Trims from 2148 items to 2048, so the erase comes once per 100 appends and memory stays
        // bounded however many rounds run.
        if (items.size() >= 2148) items.erase(items.begin(), items.begin() + 100);
    }
}
BENCHMARK(BM_ReferenceDequeAppend);

} // namespace
