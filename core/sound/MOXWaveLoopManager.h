// The loop manager: the first sample source of a wave buffer's filter chain.
// It turns a decoder's linear stream into what is played: it follows links
// (jumps between sample positions, maybe conditional on 16 flags), smooths a
// jump with a cross-fade of up to 25 ms on each side when the link asks for
// it, starts again at 0 when the whole file loops, and reports the labels
// that fall into the produced samples. Label names beginning with ":" are
// commands that change the flags as their samples are decoded.
//
// Threads: Decode runs on the buffer's decode thread and holds StateLock;
// Seek comes from the GUI and fill threads; the flag operations come from the
// GUI thread (WaveFlags) while label commands run on the decode thread. The
// lock order is StateLock, then FlagLock; nothing takes StateLock while it
// holds FlagLock.
//
// A link whose jump the decoder refuses (a position it cannot seek to) is not
// followed, and a smooth one whose cross-fade cannot be read plays as a hard
// cut; the log says so once per loop manager.

#pragma once

#include "core/sound/MOXSoundLock.h"
#include "core/sound/MOXWaveDecoder.h"
#include "core/sound/MOXWaveSegmentQueue.h"

#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

namespace MOX {

// A source of samples with their segments and labels (a frame of every
// channel counts as one sample).
class tMOXSampleAndLabelSource
{
public:
    // Up to wanted samples into dest, described in the queue; fewer than
    // wanted means the stream has ended.
    virtual void Decode(void* dest, zel_uint wanted, zel_uint& written,
                        tMOXWaveSegmentQueue& segments) = 0;
    // Valid for the source's life.
    virtual const tMOXWaveFormat& GetFormat() = 0;
    virtual ~tMOXSampleAndLabelSource() = default;
};

// The words of the loop-information files, in this order.
enum class tMOXWaveLoopCondition : zel_uint8
{
    No, // always
    Eq,
    Ne,
    Gt,
    Ge,
    Lt,
    Le,
};

struct tMOXWaveLoopLink
{
    zel_int64 From = 0; // where the jump happens
    zel_int64 To = 0;   // where it goes
    bool Smooth = false;
    tMOXWaveLoopCondition Condition = tMOXWaveLoopCondition::No; // other values: never
    zel_int32 RefValue = 0;
    zel_int32 CondVar = 0; // flag 0..15 compared with RefValue; -1: always taken
};

class tMOXWaveLoopManager final : public tMOXSampleAndLabelSource
{
public:
    static constexpr int kFlagCount = 16;
    static constexpr zel_int32 kFlagMax = 9999;
    // The longest text a loop-information file may have.
    static constexpr zel_uint64 kMaxLoopInformationBytes = 16u << 20;

    tMOXWaveLoopManager();
    ~tMOXWaveLoopManager() override;
    tMOXWaveLoopManager(const tMOXWaveLoopManager&) = delete;
    tMOXWaveLoopManager& operator=(const tMOXWaveLoopManager&) = delete;

    // The decoder is borrowed and must outlive its use here.
    void AttachDecoder(tMOXWaveDecoder* decoder);
    void SetLooping(bool looping) { Looping = looping; }
    bool GetLooping() const { return Looping; }

    zel_int32 ReadFlag(int index);
    // Clamped to 0..9999.
    void WriteFlag(int index, zel_int32 value);
    void ResetFlags();
    // Sorted once a decode has needed it. Changes only through
    // LoadLoopInformation.
    const std::vector<tMOXWaveLabel>& GetLabelList();

    // Moves the next sample to produce and the decoder there; false when the
    // decoder refuses the position.
    bool Seek(zel_int64 position);

    // The first link at or after the position whose condition holds (any
    // link when conditions are ignored).
    [[nodiscard]] bool FindNextLink(tMOXWaveLoopLink& link, bool ignoreConditions,
                                    zel_int64 position);
    // Copies of the labels with from <= Position < to, in position order.
    void CollectLabels(std::deque<tMOXWaveLabel>& labels, zel_int64 from, zel_int64 to);
    // Runs a flag command such as ":[3]=1"; false (nothing changed) for a
    // name that is not one.
    bool ApplyLabelCommand(std::u16string_view name);
    // count samples of A fading into B, the share of B going from start
    // towards end percent, in the attached format.
    void BlendSamples(void* dest, const void* a, const void* b, zel_int count, zel_int startPercent,
                      zel_int endPercent) const;

    // Replaces the links and labels by those of a loop-information text
    // (the item form from "#", else the old LoopStart/LoopLength form); the
    // text ends at its first NUL byte. False at the first malformed element,
    // the elements before it kept.
    [[nodiscard]] bool LoadLoopInformation(std::string_view text);

    void Decode(void* dest, zel_uint wanted, zel_uint& written,
                tMOXWaveSegmentQueue& segments) override;
    const tMOXWaveFormat& GetFormat() override { return Format; }

private:
    bool ConditionHolds(const tMOXWaveLoopLink& link) const;
    void SortLinks();
    void SortLabels();
    void DropBlend();
    // A cross-fade for the smooth link, the decoder standing at Position.
    void PrepareBlend(const tMOXWaveLoopLink& link, zel_int64 before);
    void WarnLinkNotFollowed(const tMOXWaveLoopLink& link);
    bool ParseLinkBlock(const char*& p, const char* end);
    bool ParseLabelBlock(const char*& p, const char* end);

    tMOXSoundLock FlagLock{tMOXSoundLockRank::LoopFlag};
    zel_int32 Flags[kFlagCount] = {};
    std::vector<tMOXWaveLoopLink> Links;
    std::vector<tMOXWaveLabel> Labels;
    bool LinksSorted = false;
    bool LabelsSorted = false;

    tMOXSoundLock StateLock{tMOXSoundLockRank::LoopState};
    tMOXWaveFormat Format{};
    tMOXWaveDecoder* Decoder = nullptr;
    zel_uint32 BlendHalfLength = 0;
    std::atomic<bool> Looping{false};
    zel_int64 Position = 0;
    // The cross-fade being played, and the two decoded runs it is made of.
    // They keep their capacity from link to link: a smooth link every few
    // seconds must not cost three allocations each time.
    bool BlendActive = false;
    std::vector<zel_uint8> BlendBuffer;
    std::vector<zel_uint8> BlendFrom;
    std::vector<zel_uint8> BlendTo;
    // The labels of one pass, kept so that a pass allocates nothing.
    std::deque<tMOXWaveLabel> PassLabels;
    zel_int32 BlendLength = 0;
    zel_int32 BlendPlayed = 0;
    // The link the cross-fade was made for, followed when Position reaches
    // its From whatever the flags say by then: the decoder already stands
    // after the fade's end.
    tMOXWaveLoopLink BlendLink;
    bool BlendLinkPending = false;
    // Links at this position are passed by: the decoder refused their jump.
    zel_int64 SkipLinksAt = -1;
    // A smooth link at this position plays as a hard cut: its fade could not
    // be read.
    zel_int64 HardCutAt = -1;
    std::atomic<bool> SeekWarned{false};
};

// The step of opening a wave: when the storage's name + ".sli" exists, reads
// it whole (at most 16 MiB) into the loop manager. Raises
// MOXInvalidLoopInformation for a text too long or malformed, and the storage
// errors.
void MOXLoadLoopInformationOf(tMOXWaveLoopManager& manager, const ZEL::tZELString& waveStorage);

} // namespace MOX
