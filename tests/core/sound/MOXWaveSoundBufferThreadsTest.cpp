// The wave buffer engine with its threads running (std::thread loops over
// the simulated device): a decode step under way when the decode thread is
// stopped, a status handler that stops another buffer, a decoding error,
// seeded rounds of script operations against running threads, eight buffers
// playing at once, and a decode thread streaming from an archive while the
// GUI thread changes the auto path and compacts, with the lock order checked
// at every entry.

#include "tests/core/sound/MOXWaveSoundBufferTest.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXArchive.h"
#include "core/base/MOXPlacedPath.h"
#include "core/base/MOXXP3Archive.h"
#include "core/base/MOXXP3ArchiveStream.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXSoundBuffer.h"
#include "core/sound/MOXWaveFilter.h"
#include "core/sound/MOXWaveLoopManager.h"
#include "core/sound/MOXWaveSoundBufferThreads.h"
#include "script/runtime/ZELError.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/core/common/MOXTestArchive.h"
#include "tests/core/sound/MOXSoundTestClasses.h"
#include "tools/xp3pack/MOXXP3Builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

using namespace MOX;
using namespace MOXTest;

namespace {

// A filter that passes samples on; armed, it holds the decode thread inside
// its step until released, or raises an error.
class tGateFilter final : public iMOXBasicWaveFilter, public tMOXSampleAndLabelSource
{
public:
    tGateFilter() : Handle(MOXRegisterWaveFilter(this)) {}
    ~tGateFilter() { MOXUnregisterWaveFilter(Handle); }

    tMOXSampleAndLabelSource* Connect(tMOXSampleAndLabelSource* source) override
    {
        Upstream = source;
        return this;
    }
    void Clear() override { Upstream = nullptr; }
    void Update() override {}
    void Reset() override {}
    void Decode(void* dest, zel_uint wanted, zel_uint& written,
                tMOXWaveSegmentQueue& segments) override
    {
        if (Fail) MOXThrowExceptionMessage(u"壊れたデータです");
        {
            std::unique_lock<std::mutex> lock(Mutex);
            // With a buffer named, only its decode thread is held.
            if (Hold && (!Buffer || Buffer->GetDecodeThread().IsCurrentThread())) {
                Held = true;
                Changed.notify_all();
                Changed.wait(lock, [this] { return !Hold; });
            }
        }
        Upstream->Decode(dest, wanted, written, segments);
        ++Steps;
        if (Buffer && Buffer->GetDecodeThread().IsCurrentThread()) ++DecodeThreadSteps;
    }
    const tMOXWaveFormat& GetFormat() override { return Upstream->GetFormat(); }

    bool IsHeld()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Held;
    }
    void Arm()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Hold = true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Hold = false;
        Changed.notify_all();
    }

    zel_int64 Handle;
    tMOXSampleAndLabelSource* Upstream = nullptr;
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Hold = false;
    bool Held = false;
    std::atomic<bool> Fail{false};
    std::atomic<int> Steps{0};
    // Steps on the buffer's decode thread (the fill thread decodes too when
    // the ring runs dry); when set, only that thread is held.
    tZELNI_WaveSoundBuffer* Buffer = nullptr;
    std::atomic<int> DecodeThreadSteps{0};
};

tMOXWaveFixture Wave44(zel_uint64 frames)
{
    tMOXWaveFixture w;
    w.Frames = frames;
    return w;
}

class tWaveThreads : public tWaveEngineTest
{
protected:
    void SetUp() override
    {
        SoundOverrides.LockRankHandler = [this](tMOXSoundLockRank held, tMOXSoundLockRank asked) {
            std::lock_guard<std::mutex> lock(ViolationMutex);
            Violations.push_back(std::to_string(static_cast<int>(asked)) + " after " +
                                 std::to_string(static_cast<int>(held)));
        };
        tWaveEngineTest::SetUp();
        // Buffers made from here on run their threads.
        Sim.ThreadWorkers = true;
    }
    void AddFilter(const char16_t* buffer, const tGateFilter& filter)
    {
        Exec(u"global." + std::u16string(buffer) + u".filters.add(%[interface:" +
             Units(Z8(std::to_string(filter.Handle))) + u"]);");
    }
    void DropBuffer(const char16_t* name)
    {
        const std::u16string n(name);
        Exec(u"invalidate global." + n + u"; delete global." + n + u";");
    }
    std::vector<std::string> TakeViolations()
    {
        std::lock_guard<std::mutex> lock(ViolationMutex);
        return std::exchange(Violations, {});
    }
    // The GUI thread's part of a period.
    void Gui()
    {
        if (Sim.TakeHandOver()) MOXHandleWaveSoundBufferMessage();
        MOXFadeTimerTick();
        MOXDeliverEvents();
    }

    std::mutex ViolationMutex;
    std::vector<std::string> Violations;
};

} // namespace

TEST_F(tWaveThreads, RankCheckCatchesTheWrongOrder)
{
    if (!MOXSoundLockRanksChecked()) GTEST_SKIP() << "release build";
    tMOXSoundLock global(tMOXSoundLockRank::Global), l1(tMOXSoundLockRank::L1);
    {
        tMOXSoundLockHolder a(global), b(l1), c(global);
    }
    EXPECT_TRUE(TakeViolations().empty());
    // Other locks of the same ranks: the pair above taken the other way round
    // would be a real cycle, which ThreadSanitizer reports on its own.
    tMOXSoundLock otherGlobal(tMOXSoundLockRank::Global), otherL1(tMOXSoundLockRank::L1);
    {
        tMOXSoundLockHolder a(otherL1), b(otherGlobal);
    }
    EXPECT_EQ(TakeViolations(), std::vector<std::string>{"10 after 30"});
}

TEST_F(tWaveThreads, StopWaitsForTheStepUnderWay)
{
    tGateFilter gate;
    tZELNI_WaveSoundBuffer* c = MakeBuffer(u"c");
    gate.Buffer = c;
    AddFilter(u"c", gate);
    StoreWave(u"w.wav", Wave44(44100 * 5));
    c->Open(ZEL::tZELString(u"w.wav"));
    c->Play();
    // Once the device has played a block the decode thread decodes again.
    gate.Arm();
    for (int i = 0; i < 2000 && !gate.IsHeld(); ++i) {
        Sim.Tick(60);
        Sim.Advance(22048);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(gate.IsHeld());
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        c->GetDecodeThread().Stop();
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(stopped);
    gate.Release();
    stopper.join();
    // No step of the decode thread follows the stop.
    const int steps = gate.DecodeThreadSteps;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(gate.DecodeThreadSteps, steps);
    EXPECT_FALSE(c->GetDecodeThread().IsRunning());
    EXPECT_TRUE(TakeViolations().empty());
    DropBuffer(u"c"); // before the filter goes
}

TEST_F(tWaveThreads, StatusHandlerStopsAnotherBuffer)
{
    tZELNI_WaveSoundBuffer* c = MakeBuffer(u"c");
    tZELNI_WaveSoundBuffer* d = MakeBuffer(u"d");
    StoreWave(u"w.wav", tMOXWaveFixture{});
    c->Open(ZEL::tZELString(u"w.wav"));
    d->Open(ZEL::tZELString(u"w.wav"));
    d->Play();
    Exec(u"c.onStatusChanged = function(s) { if (s == 'play') d.stop(); };");
    (void)Trace();
    c->Play();
    EXPECT_EQ(d->GetStatus(), tMOXSoundStatus::Stop);
    EXPECT_EQ(c->GetStatus(), tMOXSoundStatus::Play);
    EXPECT_TRUE(TakeViolations().empty());
}

TEST_F(tWaveThreads, DecodingErrorEndsTheSound)
{
    tGateFilter gate;
    tZELNI_WaveSoundBuffer* c = MakeBuffer(u"c");
    AddFilter(u"c", gate);
    tMOXWaveFixture w;
    w.Frames = 44100;
    StoreWave(u"w.wav", w);
    c->Open(ZEL::tZELString(u"w.wav"));
    c->Play();
    gate.Fail = true;
    for (int i = 0; i < 200 && c->GetStatus() == tMOXSoundStatus::Play; ++i) {
        Sim.Tick(60);
        Sim.Advance(22048);
        Gui();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(c->GetStatus(), tMOXSoundStatus::Stop);
    const std::string line = "Warning: Decoding of w.wav ended by an error : 壊れたデータです";
    EXPECT_EQ(std::count(Log.Lines.begin(), Log.Lines.end(), line), 1);
    DropBuffer(u"c");
}

TEST_F(tWaveThreads, SeededRounds)
{
    StoreWave(u"a.wav", Wave44(20000), "#2.00\nLabel { Position=100; Name='x'; }\n");
    tMOXWaveFixture mono;
    mono.Channels = 1;
    mono.SamplesPerSec = 22050;
    mono.Frames = 30000;
    StoreWave(u"m.wav", mono);
    std::mt19937 random(20261215);
    tZELNI_WaveSoundBuffer* buffers[2] = {MakeBuffer(u"c"), MakeBuffer(u"d")};
    const char16_t* names[2] = {u"c", u"d"};
    for (int round = 0; round < 400; ++round) {
        const int which = static_cast<int>(random() % 2);
        tZELNI_WaveSoundBuffer* b = buffers[which];
        switch (random() % 9) {
        case 0: b->Open(ZEL::tZELString(random() % 2 ? u"a.wav" : u"m.wav")); break;
        case 1: (void)MOXTest::ErrorOf([b] { b->Play(); }); break;
        case 2: b->Stop(); break;
        case 3: b->SetSamplePosition(random() % 25000); break;
        case 4: b->SetPaused(!b->GetPaused()); break;
        case 5: b->SetLooping(!b->GetLooping()); break;
        case 6:
            DropBuffer(names[which]);
            buffers[which] = MakeBuffer(names[which]);
            break;
        default: {
            Sim.Tick(random() % 70);
            Sim.Advance(random() % 30000);
            Gui();
            break;
        }
        }
        if (round % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (tZELNI_WaveSoundBuffer* b : buffers)
        b->Stop();
    Gui();
    EXPECT_TRUE(TakeViolations().empty());
}

TEST_F(tWaveThreads, EightBuffersPlayToTheirEnd)
{
    StoreWave(u"w.wav", Wave44(30000), "#2.00\nLabel { Position=100; Name='x'; }\n");
    std::vector<std::u16string> names;
    std::vector<tZELNI_WaveSoundBuffer*> buffers;
    for (int i = 0; i < 8; ++i) {
        names.push_back(u"p" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
        buffers.push_back(MakeBuffer(names.back().c_str()));
        buffers.back()->Open(ZEL::tZELString(u"w.wav"));
    }
    for (tZELNI_WaveSoundBuffer* b : buffers)
        b->Play();
    const auto playing = [&] {
        return std::any_of(buffers.begin(), buffers.end(), [](tZELNI_WaveSoundBuffer* b) {
            return b->GetStatus() == tMOXSoundStatus::Play;
        });
    };
    for (int i = 0; i < 2000 && playing(); ++i) {
        Sim.Tick(60);
        Sim.Advance(22048);
        Gui();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (tZELNI_WaveSoundBuffer* b : buffers)
        EXPECT_EQ(b->GetStatus(), tMOXSoundStatus::Stop);
    EXPECT_TRUE(TakeViolations().empty());
    for (const std::u16string& name : names)
        DropBuffer(name.c_str());
}

TEST_F(tWaveThreads, DecodeThreadStreamsFromAnArchiveWhileTheAutoPathChanges)
{
    // The sound is a compressed member of many segments behind a tiny
    // segment cache, so the decode thread keeps reading the archive.
    const tMOXTestArchiveFactory reader(MOXOpenXP3Archive);
    const zel_uint32 limit = MOXSegmentCacheLimit.exchange(8192);
    MOXTools::tMOXXP3Builder builder;
    MOXTools::tMOXXP3Builder::tMember member;
    member.Name = u"w.wav";
    member.Bytes = Wave44(44100 * 3).Build();
    member.Compress = true;
    for (size_t at = 0; at < member.Bytes.size(); at += 4096)
        member.Segments.push_back(std::min<uint64_t>(4096, member.Bytes.size() - at));
    builder.AddMember(member);
    tMOXMemoryMedia::Registered(u"scripts").Put(u"./s.xp3", builder.Build());
    tMOXMemoryMedia::Registered(u"scripts").Put(u"./other/x.txt", "x");
    MOXAddAutoPath(u"scripts://./s.xp3>");

    tZELNI_WaveSoundBuffer* c = MakeBuffer(u"c");
    c->Open(ZEL::tZELString(u"w.wav"));
    c->Play();
    tMOXClearAutoPathCacheCallback compact;
    for (int i = 0; i < 2000 && c->GetStatus() == tMOXSoundStatus::Play; ++i) {
        MOXAddAutoPath(u"scripts://./other/");
        (void)MOXGetPlacedPath(u"x.txt");
        compact.OnCompact(i % 2 ? 10 : 5);
        MOXRemoveAutoPath(u"scripts://./other/");
        if (i % 8 == 0) MOXGetArchiveCache().Clear();
        Sim.Tick(60);
        Sim.Advance(22048);
        Gui();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(c->GetStatus(), tMOXSoundStatus::Stop);
    // No read of the archive failed under the decode thread.
    EXPECT_TRUE(std::none_of(Log.Lines.begin(), Log.Lines.end(),
                             [](const std::string& line) { return line.find("Warning") == 0; }));
    EXPECT_TRUE(TakeViolations().empty());
    DropBuffer(u"c");
    MOXRemoveAutoPath(u"scripts://./s.xp3>");
    MOXGetArchiveCache().Clear();
    MOXFlushArchiveFileStreams();
    MOXSegmentCacheLimit = limit;
}
