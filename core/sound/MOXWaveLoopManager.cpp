/*
 * Turns a decoder's samples into one stream that follows loop links, cross-fades the smooth ones
 * and runs the flag commands written in label names. Decode works in passes, each ending at the
 * latest at a link's From, at the start of its fade or where the output is full; the labels and
 * source range of a pass go to the segment queue. Decode and Seek hold StateLock throughout, and
 * the lookups they call take FlagLock inside it, never the reverse. Without an attached decoder
 * Decode writes nothing.
 */
#include "core/sound/MOXWaveLoopManager.h"

#include "core/base/MOXLog.h"
#include "core/sound/MOXSampleKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace MOX {

namespace {

using tLock = tMOXSoundLockHolder;

// A cross-fade larger than this (a format of absurd rate or channel count)
// is refused as an allocation failure.
constexpr zel_uint64 kMaxBlendBytes = 256u << 20;

// Takes 64 bits so that a sum or a saturated number beyond 32 bits reaches the clamp without
// wrapping.
zel_int32 ClampFlag(zel_int64 value)
{
    return static_cast<zel_int32>(std::clamp<zel_int64>(value, 0, tMOXWaveLoopManager::kFlagMax));
}

// The label command's tokens.
enum class tToken
{
    End,
    Open,
    Close,
    Number,
    Assign,
    Add,
    Subtract,
    Increment,
    Decrement,
    Error,
    Other,
};

struct tCommandReader
{
    std::u16string_view Text;
    size_t At = 0;
    zel_int64 Number = 0;

    tToken Next()
    {
        // Codes 1 to 32 count as blanks. A zero character does not: it becomes Other, which makes
        // the whole command invalid.
        while (At < Text.size() && Text[At] >= 1 && Text[At] <= 32)
            ++At;
        if (At >= Text.size()) return tToken::End;
        const char16_t c = Text[At++];
        if (c == u'[') return tToken::Open;
        if (c == u']') return tToken::Close;
        if (c >= u'0' && c <= u'9') {
            // Saturated: any value this large clamps the flag anyway.
            Number = c - u'0';
            while (At < Text.size() && Text[At] >= u'0' && Text[At] <= u'9') {
                // The cap also keeps the arithmetic in range, since ten times 2^40 plus a digit
                // fits easily in 64 bits.
                Number = std::min<zel_int64>(Number * 10 + (Text[At] - u'0'), zel_int64(1) << 40);
                ++At;
            }
            return tToken::Number;
        }
        if (c == u'=') return tToken::Assign;
        if (c == u'+' || c == u'-') {
            const char16_t d = At < Text.size() ? Text[At] : 0;
            if (d == u'=') return ++At, c == u'+' ? tToken::Add : tToken::Subtract;
            if (d == c) return ++At, c == u'+' ? tToken::Increment : tToken::Decrement;
            return tToken::Error;
        }
        return tToken::Other;
    }

    // "[n]" with n a flag index.
    bool FlagIndex(zel_int64& index)
    {
        if (Next() != tToken::Number) return false;
        index = Number;
        return index < tMOXWaveLoopManager::kFlagCount && Next() == tToken::Close;
    }
};

struct tLabelCommand
{
    zel_int64 Flag = 0;
    tToken Operation = tToken::Assign;
    bool ValueIsFlag = false;
    zel_int64 Value = 0;
};

// Accepts the name only when the whole text is one command. ":[3]+=[1]" gives Flag 3, Add and
// Value 1 with ValueIsFlag set; ":[2]++" may end without a value, while ":[2]=" may not. On false
// the command can be partly filled and must not be used.
bool ParseLabelCommand(std::u16string_view name, tLabelCommand& command)
{
    if (name.empty() || name[0] != u':') return false;
    tCommandReader reader{name, 1};
    if (reader.Next() != tToken::Open || !reader.FlagIndex(command.Flag)) return false;
    command.Operation = reader.Next();
    switch (command.Operation) {
    case tToken::Assign:
    case tToken::Add:
    case tToken::Subtract:
    case tToken::Increment:
    case tToken::Decrement: break;
    default: return false;
    }
    const bool counting =
            command.Operation == tToken::Increment || command.Operation == tToken::Decrement;
    tToken value = reader.Next();
    if (value == tToken::Number) {
        command.Value = reader.Number;
    } else if (value == tToken::Open) {
        if (!reader.FlagIndex(command.Value)) return false;
        command.ValueIsFlag = true;
    } else if (value == tToken::End && counting) {
        return true;
    } else {
        return false;
    }
    return reader.Next() == tToken::End;
}

// A blend of integer samples: a 2^32 fraction r for the share of B, and
// each term the floor of the upper half of an exact 64-bit product.
zel_int64 BlendInteger(zel_int64 a, zel_int64 b, zel_uint32 r)
{
    // With r = 2^31 both shares are one half: 100 and 50 give 50 + 25 = 75. Two samples of -3 give
    // -2 + -2 = -4, one too low, because each term is floored separately. With r = 0 the result is
    // exactly a.
    const zel_int64 keep = (zel_int64(1) << 32) - r;
    return ((a * keep) >> 32) + ((b * zel_int64(r)) >> 32);
}

template <int kBytes>
zel_int64 ReadSample(const zel_uint8* p)
{
    if constexpr (kBytes == 1) return zel_int64(p[0]) - 128;
    if constexpr (kBytes == 2) return static_cast<zel_int16>(p[0] | (p[1] << 8));
    // The three bytes go to the top of the word and come back by a signed shift, which extends the
    // sign: FF FF FF reads as -1.
    if constexpr (kBytes == 3)
        return static_cast<zel_int32>((p[0] | (p[1] << 8) | (zel_uint32(p[2]) << 16)) << 8) >> 8;
    if constexpr (kBytes == 4)
        return static_cast<zel_int32>(p[0] | (p[1] << 8) | (p[2] << 16) | (zel_uint32(p[3]) << 24));
}

template <int kBytes>
void WriteSample(zel_uint8* p, zel_int64 v)
{
    const zel_uint32 u = static_cast<zel_uint32>(kBytes == 1 ? v + 128 : v);
    for (int i = 0; i < kBytes; ++i)
        p[i] = static_cast<zel_uint8>(u >> (8 * i));
}

// The two floors can fall one below the lowest sample, which must not wrap
// to the highest (a click at full scale).
template <int kBytes>
void BlendIntegers(zel_uint8* dest, const zel_uint8* a, const zel_uint8* b, size_t frames,
                   size_t channels, zel_uint32 r, zel_uint32 step)
{
    // For one byte this is -128. Blending -128 with -128 at r = 1 gives -128 + -1 = -129, which
    // would be stored as 255, the highest sample.
    constexpr zel_int64 kLowest = -(zel_int64(1) << (8 * kBytes - 1));
    for (size_t f = 0; f < frames; ++f, r += step)
        for (size_t c = 0; c < channels; ++c, dest += kBytes, a += kBytes, b += kBytes)
            WriteSample<kBytes>(
                    dest, std::max(BlendInteger(ReadSample<kBytes>(a), ReadSample<kBytes>(b), r),
                                   kLowest));
}

} // namespace

tMOXWaveLoopManager::tMOXWaveLoopManager() = default;

tMOXWaveLoopManager::~tMOXWaveLoopManager()
{
    DropBlend();
}

void tMOXWaveLoopManager::AttachDecoder(tMOXWaveDecoder* decoder)
{
    Decoder = decoder;
    Format = tMOXWaveFormat{};
    if (decoder) decoder->GetFormat(Format);
    // 25 ms on either side of a link, rounded down: 1102 frames at 44100 Hz. The product is formed
    // in 64 bits, and without a decoder the length is 0.
    BlendHalfLength = static_cast<zel_uint32>(zel_uint64(Format.SamplesPerSec) * 25 / 1000);
}

zel_int32 tMOXWaveLoopManager::ReadFlag(int index)
{
    tLock hold(FlagLock);
    return index >= 0 && index < kFlagCount ? Flags[index] : 0;
}

void tMOXWaveLoopManager::WriteFlag(int index, zel_int32 value)
{
    tLock hold(FlagLock);
    if (index >= 0 && index < kFlagCount) Flags[index] = ClampFlag(value);
}

void tMOXWaveLoopManager::ResetFlags()
{
    tLock hold(FlagLock);
    std::fill(std::begin(Flags), std::end(Flags), 0);
}

const std::vector<tMOXWaveLabel>& tMOXWaveLoopManager::GetLabelList()
{
    tLock hold(FlagLock);
    return Labels;
}

bool tMOXWaveLoopManager::Seek(zel_int64 position)
{
    tLock hold(StateLock);
    Position = position;
    DropBlend();
    // A pending link belongs to the place left behind; kept, it would make Decode aim at its From
    // from the new position. The -1 below matches no position, so links are tried afresh.
    BlendLinkPending = false;
    SkipLinksAt = HardCutAt = -1;
    return Decoder && Decoder->SetPosition(static_cast<zel_uint64>(position));
}

void tMOXWaveLoopManager::SortLinks()
{
    // The caller holds FlagLock. FindNextLink takes the first link that holds, so among links with
    // the same From this order decides which one wins, and full ties keep their list order. Code
    // that changes Links must clear LinksSorted, or the binary search runs on an unsorted list.
    if (LinksSorted) return;
    std::stable_sort(Links.begin(), Links.end(),
                     [](const tMOXWaveLoopLink& x, const tMOXWaveLoopLink& y) {
                         if (x.From != y.From) return x.From < y.From;
                         if (x.Condition != y.Condition) return x.Condition > y.Condition;
                         return x.CondVar > y.CondVar;
                     });
    LinksSorted = true;
}

void tMOXWaveLoopManager::SortLabels()
{
    if (LabelsSorted) return;
    // A stable sort, so commands in labels at the same position run in list order.
    std::stable_sort(
            Labels.begin(), Labels.end(),
            [](const tMOXWaveLabel& x, const tMOXWaveLabel& y) { return x.Position < y.Position; });
    LabelsSorted = true;
}

// The caller holds FlagLock, as the flags are read here. A CondVar of -1 makes the link
// unconditional whatever its Condition says.
bool tMOXWaveLoopManager::ConditionHolds(const tMOXWaveLoopLink& link) const
{
    if (link.CondVar == -1) return true;
    // A flag index that names no flag never holds.
    if (link.CondVar < 0 || link.CondVar >= kFlagCount) return false;
    const zel_int32 flag = Flags[link.CondVar];
    switch (link.Condition) {
    case tMOXWaveLoopCondition::No: return true;
    case tMOXWaveLoopCondition::Eq: return flag == link.RefValue;
    case tMOXWaveLoopCondition::Ne: return flag != link.RefValue;
    case tMOXWaveLoopCondition::Gt: return flag > link.RefValue;
    case tMOXWaveLoopCondition::Ge: return flag >= link.RefValue;
    case tMOXWaveLoopCondition::Lt: return flag < link.RefValue;
    case tMOXWaveLoopCondition::Le: return flag <= link.RefValue;
    }
    return false;
}

bool tMOXWaveLoopManager::FindNextLink(tMOXWaveLoopLink& link, bool ignoreConditions,
                                       zel_int64 position)
{
    tLock hold(FlagLock);
    if (Links.empty()) return false;
    SortLinks();
    // A link whose From equals position is still found; Decode relies on this to see that a jump
    // is due now. The link is handed out as a copy, so it stays usable once the lock is released.
    auto it = std::lower_bound(Links.begin(), Links.end(), position,
                               [](const tMOXWaveLoopLink& l, zel_int64 p) { return l.From < p; });
    for (; it != Links.end(); ++it) {
        if (ignoreConditions || ConditionHolds(*it)) {
            link = *it;
            return true;
        }
    }
    return false;
}

// The range is half open: from 100 to 200 takes a label at 100 and leaves one at 200 to the pass
// that starts there, so adjoining passes never deliver a label twice.
void tMOXWaveLoopManager::CollectLabels(std::deque<tMOXWaveLabel>& labels, zel_int64 from,
                                        zel_int64 to)
{
    tLock hold(FlagLock);
    if (Labels.empty()) return;
    SortLabels();
    auto it = std::lower_bound(Labels.begin(), Labels.end(), from,
                               [](const tMOXWaveLabel& l, zel_int64 p) { return l.Position < p; });
    for (; it != Labels.end() && it->Position < to; ++it)
        labels.push_back(*it);
}

bool tMOXWaveLoopManager::ApplyLabelCommand(std::u16string_view name)
{
    tLock hold(FlagLock);
    tLabelCommand command;
    if (!ParseLabelCommand(name, command)) return false;
    // Copied before the target is bound, so ":[1]+=[1]" doubles flag 1. Results are clamped:
    // subtracting 5 from a flag of 2 leaves 0.
    const zel_int64 value = command.ValueIsFlag ? Flags[command.Value] : command.Value;
    zel_int32& flag = Flags[command.Flag];
    switch (command.Operation) {
    case tToken::Assign: flag = ClampFlag(value); break;
    case tToken::Add: flag = ClampFlag(zel_int64(flag) + value); break;
    case tToken::Subtract: flag = ClampFlag(zel_int64(flag) - value); break;
    case tToken::Increment: flag = ClampFlag(zel_int64(flag) + 1); break;
    case tToken::Decrement: flag = ClampFlag(zel_int64(flag) - 1); break;
    default: break;
    }
    return true;
}

void tMOXWaveLoopManager::BlendSamples(void* dest, const void* a, const void* b, zel_int count,
                                       zel_int startPercent, zel_int endPercent) const
{
    // This also keeps count from being a zero divisor in the steps below.
    if (count <= 0) return;
    auto* d = static_cast<zel_uint8*>(dest);
    const auto* pa = static_cast<const zel_uint8*>(a);
    const auto* pb = static_cast<const zel_uint8*>(b);
    const size_t frames = static_cast<size_t>(count), channels = Format.Channels;
    if (Format.IsFloat) {
        float x = static_cast<float>(startPercent * 0.01);
        const float step = static_cast<float>(static_cast<long double>(endPercent - startPercent) *
                                              0.01L / static_cast<long double>(count));
        for (size_t f = 0; f < frames; ++f, x += step) {
            for (size_t c = 0; c < channels; ++c, d += 4, pa += 4, pb += 4) {
                const float va = MOXReadFloatSample(pa), vb = MOXReadFloatSample(pb);
                const float out = va + x * (vb - va);
                std::memcpy(d, &out, 4);
            }
        }
        return;
    }
    // Percentages become fractions of 2^32, so 50 is 2^31. The start must be below 100, which
    // would wrap to 0. From 0 to 50 over 4 frames the step is 2^29 and B's shares are 0, 12.5, 25
    // and 37.5 percent; the end value itself is left to the run that follows. A falling fade works
    // too, as its step wraps modulo 2^32.
    const zel_uint32 r = static_cast<zel_uint32>((zel_int64(startPercent) << 32) / 100);
    const zel_uint32 step = static_cast<zel_uint32>(
            ((zel_int64(endPercent - startPercent) << 32) / 100) / zel_int64(count));
    switch (Format.BytesPerSample) {
    case 1: BlendIntegers<1>(d, pa, pb, frames, channels, r, step); break;
    case 2:
        MOXSampleKernelsInForce().BlendInt16(d, pa, pb, count, static_cast<zel_int>(channels), r,
                                             step);
        break;
    case 3: BlendIntegers<3>(d, pa, pb, frames, channels, r, step); break;
    case 4: BlendIntegers<4>(d, pa, pb, frames, channels, r, step); break;
    default: break;
    }
}

void tMOXWaveLoopManager::DropBlend()
{
    // BlendLinkPending is left alone on purpose: when a fade ends right at its link's From, Decode
    // still needs it to move Position to To.
    BlendActive = false;
}

void tMOXWaveLoopManager::WarnLinkNotFollowed(const tMOXWaveLoopLink& link)
{
    if (SeekWarned.exchange(true)) return;
    MOXAddLog(ZEL::tZELString(u"Warning: Cannot seek to sample ") +
              ZEL::tZELString(std::to_string(link.To).c_str()) +
              ZEL::tZELString(u", the loop link at sample ") +
              ZEL::tZELString(std::to_string(link.From).c_str()) +
              ZEL::tZELString(u" is not followed."));
}

// Renders the fade around a link, with the decoder standing at Position, which is From - before.
// For From 50000, To 10000 and 1102 frames on each side, BlendFrom is read from 48898 and BlendTo
// from 8898, 2204 frames each. The decoder then stands at 11102, just where Position arrives when
// the fade has been played.
void tMOXWaveLoopManager::PrepareBlend(const tMOXWaveLoopLink& link, zel_int64 before)
{
    zel_int64 after = BlendHalfLength;
    // A decoder that does not know its length (0) bounds nothing.
    if (const zel_int64 total = static_cast<zel_int64>(Format.TotalSamples); total != 0)
        after = std::min({after, total - link.From, total - link.To});
    // Conditions are ignored because flags may change before that link is reached. A next link 300
    // frames after To limits this half to 300, so the fade never runs across it.
    if (tMOXWaveLoopLink next; FindNextLink(next, true, link.To))
        after = std::min(after, next.From - link.To);
    after = std::max<zel_int64>(after, 0);

    const zel_int64 frames = before + after;
    const zel_uint64 frameBytes = zel_uint64(Format.BytesPerSample) * Format.Channels;
    const zel_uint64 bytes = static_cast<zel_uint64>(frames) * frameBytes;
    if (bytes > kMaxBlendBytes) throw std::bad_alloc();
    // What the decoder does not deliver stays silent.
    auto render = [&](std::vector<zel_uint8>& run) {
        run.resize(bytes);
        zel_uint32 got = 0;
        (void)Decoder->Render(run.data(), static_cast<zel_uint32>(frames), got);
        const size_t delivered = std::min<size_t>(size_t(got) * frameBytes, bytes);
        std::memset(run.data() + delivered, 0, bytes - delivered);
    };
    render(BlendFrom);
    BlendBuffer.resize(bytes);
    if (!Decoder->SetPosition(static_cast<zel_uint64>(link.To - before))) {
        // The first render moved the decoder on, so it must return to Position before plain
        // decoding can continue. HardCutAt keeps Decode from preparing the same fade again.
        if (Decoder->SetPosition(static_cast<zel_uint64>(Position))) {
            // Back where it was: the link gets a hard cut at its From.
            HardCutAt = link.From;
        } else {
            // The decoder cannot go back either: what it read plays on, and
            // the link is passed by.
            BlendBuffer.swap(BlendFrom);
            BlendActive = true;
            BlendLength = static_cast<zel_int32>(frames);
            BlendPlayed = 0;
            SkipLinksAt = link.From;
            WarnLinkNotFollowed(link);
        }
        return;
    }
    render(BlendTo);
    // Split at From, so both sounds have equal shares there even when the second half was cut
    // shorter than the first.
    BlendSamples(BlendBuffer.data(), BlendFrom.data(), BlendTo.data(), static_cast<zel_int>(before),
                 0, 50);
    const size_t split = static_cast<size_t>(before * static_cast<zel_int64>(frameBytes));
    BlendSamples(BlendBuffer.data() + split, BlendFrom.data() + split, BlendTo.data() + split,
                 static_cast<zel_int>(after), 50, 100);
    BlendActive = true;
    BlendLength = static_cast<zel_int32>(frames);
    BlendPlayed = 0;
    BlendLink = link;
    BlendLinkPending = true;
}

void tMOXWaveLoopManager::Decode(void* dest, zel_uint wanted, zel_uint& written,
                                 tMOXWaveSegmentQueue& segments)
{
    // Held for the whole call, so a Seek from another thread waits and cannot move the decoder in
    // mid-pass.
    tLock hold(StateLock);
    written = 0;
    if (!Decoder) return;
    const size_t frameBytes = size_t(Format.BytesPerSample) * Format.Channels;
    std::deque<tMOXWaveLabel>& labels = PassLabels;
    int jumps = 0;
    while (written < wanted) {
        tMOXWaveLoopLink link;
        bool found;
        // Once its fade is rendered a link is followed even if its condition has ceased to hold,
        // since the decoder has already left the old place.
        if (BlendLinkPending) {
            link = BlendLink;
            found = true;
            if (link.From == Position) {
                if (++jumps >= 10) break;
                // The decoder stands after the fade already.
                Position = link.To;
                BlendLinkPending = false;
                SkipLinksAt = HardCutAt = -1;
                continue;
            }
        } else {
            found = FindNextLink(link, false, Position == SkipLinksAt ? Position + 1 : Position);
            if (found && link.From == Position) {
                // Links can lead to each other without a frame between them. The tenth jump in a
                // row ends the call with what has been written; any pass that has frames to make
                // resets the count.
                if (++jumps >= 10) break;
                if (BlendActive) DropBlend();
                if (!Decoder->SetPosition(static_cast<zel_uint64>(link.To))) {
                    WarnLinkNotFollowed(link);
                    // The position stays, and the next search starts one frame later, so playback
                    // runs on past this link instead of retrying it forever.
                    SkipLinksAt = Position;
                    continue;
                }
                Position = link.To;
                SkipLinksAt = HardCutAt = -1;
                continue;
            }
        }

        // Where this pass must stop: a link's From, or the start of its fade.
        zel_int64 stop = -1;
        if (found) {
            stop = link.From;
            if (link.Smooth && !BlendLinkPending && !BlendActive && link.From != HardCutAt) {
                // Shortened so that neither side starts before frame 0: From 50000 and To 500
                // leave 500 frames, and the pass stops at 49500 to fade from there. With To 0
                // nothing is left and the jump is a hard cut.
                zel_int64 before = BlendHalfLength;
                if (link.From - before < 0) before = link.From;
                if (link.To - before < 0) before = link.To;
                if (link.From - before > Position)
                    stop = link.From - before;
                else
                    PrepareBlend(link, link.From - Position);
            }
        }

        zel_int64 count = zel_int64(wanted) - written;
        if (stop >= 0) count = std::min(count, stop - Position);
        if (BlendActive) count = std::min<zel_int64>(count, BlendLength - BlendPlayed);
        if (count <= 0) break; // cannot happen; keeps a damaged state from spinning
        jumps = 0;

        labels.clear();
        // Commands run as their frames are decoded, before the next link search, so a label ahead
        // of a link can decide whether that link is taken.
        CollectLabels(labels, Position, Position + count);
        for (const tMOXWaveLabel& label : labels)
            if (!label.Name.IsEmpty() && label.Name.GetText()[0] == u':')
                ApplyLabelCommand(label.Name.GetText());
        // Counted from the first frame of this pass: a label at 1200 in a pass from 1000 gets 200.
        for (tMOXWaveLabel& label : labels)
            label.Offset = static_cast<zel_int32>(label.Position - Position);
        segments.Append(labels);

        const zel_int64 start = Position;
        zel_uint8* out = static_cast<zel_uint8*>(dest) + size_t(written) * frameBytes;
        zel_int64 got;
        if (BlendActive) {
            std::memcpy(out, BlendBuffer.data() + size_t(BlendPlayed) * frameBytes,
                        size_t(count) * frameBytes);
            got = count;
            BlendPlayed += static_cast<zel_int32>(count);
            if (BlendPlayed >= BlendLength) DropBlend();
        } else {
            zel_uint32 rendered = 0;
            (void)Decoder->Render(out, static_cast<zel_uint32>(count), rendered);
            got = std::min<zel_int64>(rendered, count);
        }
        Position += got;
        written += static_cast<zel_uint>(got);
        if (got > 0) segments.Append(tMOXWaveSegment{start, got, got});
        if (got < count) {
            // A short read counts as the end of the data. Position is still 0 only when nothing
            // came from the very start, and looping would then never end.
            if (!Looping || Position == 0 || !Decoder->SetPosition(0)) break;
            Position = 0;
            SkipLinksAt = HardCutAt = -1;
        }
    }
}

} // namespace MOX
