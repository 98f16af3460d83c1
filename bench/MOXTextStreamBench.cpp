// Text files read whole beside the one step that bounds them: a 4 MiB text in
// the compressed form beside zlib's uncompress of the same bytes, and a CP932
// narrow text beside the code-page conversion of the same bytes into room
// made beforehand. Both readers open over a stream on bytes in memory, so
// only the reader's own work is added to the anchor's.

#include "core/base/MOXTextStream.h"
#include "script/runtime/ZELCharUtils.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

using namespace MOX;
using namespace ZEL;

namespace {

// Counted as bytes of UTF-16, so the compressed sample asks for half as many units: 4194304 bytes
// are 2097152 char16_t.
constexpr size_t kTextBytes = 4 << 20;

// Scenario-like lines of ASCII and kana from a small vocabulary, so that the
// text compresses as scripts do.
std::u16string SampleText(size_t units)
{
    const char16_t* words[] = {u"@wait time=", u"[r]",      u"こんにちは", u"ゲーム", u"\r\n",
                               u"*label_",     u"var x = ", u"シナリオ",   u"の",     u"セーブ"};
    // The fixed seed gives the same text on every run, so timings from separate runs are of the
    // same bytes.
    std::mt19937 random(1);
    std::u16string text;
    while (text.size() < units) {
        text += words[random() % std::size(words)];
        text += static_cast<char16_t>(u'0' + random() % 10);
    }
    // The loop can overshoot by part of a word and its digit. Cutting back gives exactly the
    // requested count, which CompressedSample relies on when it passes kTextBytes as the source
    // length.
    text.resize(units);
    return text;
}

// A read-only stream over bytes that live elsewhere.
class tBytesStream final : public tZELBinaryStream
{
public:
    // Keeps a reference and copies nothing, so the string must outlive the stream; the samples
    // used here are function statics.
    explicit tBytesStream(const std::string& bytes) : Bytes(bytes) {}
    zel_uint64 Seek(zel_int64 offset, zel_int whence) override
    {
        const zel_int64 base = whence == ZEL_BS_SEEK_CUR   ? static_cast<zel_int64>(Position)
                               : whence == ZEL_BS_SEEK_END ? static_cast<zel_int64>(Bytes.size())
                                                           : 0;
        // A target before the start leaves the position alone: with 10 bytes, -3 from the end
        // gives 7, and then -8 from there is ignored and 7 is returned. Targets past the end are
        // accepted.
        if (base + offset >= 0) Position = static_cast<zel_uint64>(base + offset);
        return Position;
    }
    zel_uint Read(void* buffer, zel_uint size) override
    {
        // Tested before subtracting, since the unsigned difference would wrap once a seek has gone
        // past the end.
        const zel_uint64 left = Position < Bytes.size() ? Bytes.size() - Position : 0;
        const auto n = static_cast<zel_uint>(std::min<zel_uint64>(size, left));
        std::memcpy(buffer, Bytes.data() + Position, n);
        Position += n;
        return n;
    }
    zel_uint Write(const void*, zel_uint) override { return 0; }
    zel_uint64 GetSize() override { return Bytes.size(); }

private:
    const std::string& Bytes;
    zel_uint64 Position = 0;
};

// Opening, reading and destroying the reader all fall inside the timed work. No pointer to the
// stream is kept here, so its release rests with the reader.
zel_uint ReadWhole(const std::string& file)
{
    iZELTextReadStream* reader =
            MOXCreateTextReadStream(new tBytesStream(file), tZELString(u"bench"), tZELString());
    tZELString text;
    const zel_uint n = reader->Read(text, 0);
    reader->Destruct();
    return n;
}

struct tCompressedSample
{
    std::string Packed;
    std::string File;
};

const tCompressedSample& CompressedSample()
{
    // Built once, on the first call. The benchmarks call this before their loops, so packing is
    // not timed.
    static const tCompressedSample sample = [] {
        const std::u16string text = SampleText(kTextBytes / 2);
        // Goes in as the room available, the worst case for this input, and comes back as the
        // packed length, to which the string is then cut.
        uLongf size = compressBound(kTextBytes);
        tCompressedSample s;
        s.Packed.resize(size);
        compress(reinterpret_cast<Bytef*>(s.Packed.data()), &size,
                 reinterpret_cast<const Bytef*>(text.data()), kTextBytes);
        s.Packed.resize(size);
        s.File = std::string("\xFE\xFE\x02\xFF\xFE", 5);
        // Packed length first, then the unpacked one, each as 8 bytes with the lowest first:
        // 4194304 (0x400000) becomes 00 00 40 00 00 00 00 00.
        for (zel_uint64 v : {zel_uint64(size), zel_uint64(kTextBytes)})
            for (int i = 0; i < 8; ++i)
                s.File += static_cast<char>(v >> (8 * i));
        s.File += s.Packed;
        return s;
    }();
    return sample;
}

void BM_MOXTextReadCompressed(benchmark::State& state)
{
    const std::string& file = CompressedSample().File;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadWhole(file));
    state.SetBytesProcessed(state.iterations() * kTextBytes);
}
BENCHMARK(BM_MOXTextReadCompressed)->Unit(benchmark::kMillisecond);

void BM_AnchorUncompress(benchmark::State& state)
{
    const std::string& packed = CompressedSample().Packed;
    std::string out(kTextBytes, '\0');
    for (auto _ : state) {
        // Set again on each pass because uncompress overwrites it with the length written.
        uLongf size = kTextBytes;
        benchmark::DoNotOptimize(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                                            reinterpret_cast<const Bytef*>(packed.data()),
                                            static_cast<uLong>(packed.size())));
    }
    state.SetBytesProcessed(state.iterations() * kTextBytes);
}
BENCHMARK(BM_AnchorUncompress)->Unit(benchmark::kMillisecond);

const std::string& NarrowSample()
{
    static const std::string narrow = [] {
        // Must precede the conversion below, and nothing here sets it back.
        ZELSetNarrowCodePage(932);
        const std::u16string text = SampleText(kTextBytes / 4);
        // CP932 takes at most two bytes for a UTF-16 unit, so 1048576 units need no more than
        // 2097152 bytes.
        std::string bytes(text.size() * 2, '\0');
        const zel_int n =
                ZEL_wcstombs(bytes.data(), text.c_str(), static_cast<zel_int>(bytes.size()));
        // A negative result is taken as 0, as a cast to size_t would make it a huge length.
        bytes.resize(static_cast<size_t>(std::max(n, 0)));
        return bytes;
    }();
    return narrow;
}

void BM_MOXTextReadNarrowCP932(benchmark::State& state)
{
    const std::string& file = NarrowSample();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadWhole(file));
    // Counts the narrow bytes read, as the anchor does, not the UTF-16 produced.
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_MOXTextReadNarrowCP932)->Unit(benchmark::kMillisecond);

void BM_AnchorCodePageConversion(benchmark::State& state)
{
    const std::string& file = NarrowSample();
    // One unit per byte is enough, as two-byte characters yield a single unit; the extra one is
    // for the terminator.
    std::u16string out(file.size() + 1, u'\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(
                ZEL_mbstowcs(out.data(), file.c_str(), static_cast<zel_int>(file.size() + 1)));
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_AnchorCodePageConversion)->Unit(benchmark::kMillisecond);

} // namespace
