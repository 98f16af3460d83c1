// The wave buffer base: its labels dictionary, the filter chain built from
// the "filters" array, and the onLabel event.

#include "core/sound/WaveIntf.h"
#include "core/base/EventIntf.h"
#include "core/sound/MOXWaveLoopManager.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/sound/MOXSoundTestClasses.h"

#include <gtest/gtest.h>

#include <string>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

// A source that has only a format.
class tFormatSource final : public tMOXSampleAndLabelSource
{
public:
    // Zeroing the format first leaves its other fields at 0, so a test varies nothing but the
    // rate.
    explicit tFormatSource(zel_uint32 rate) { Format.SamplesPerSec = rate; }
    void Decode(void*, zel_uint, zel_uint& written, tMOXWaveSegmentQueue&) override { written = 0; }
    const tMOXWaveFormat& GetFormat() override { return Format; }

private:
    tMOXWaveFormat Format{};
};

// Each test gets a script object b and its native side in Buffer, with Loop as the sound behind
// it. Loop belongs to the fixture and is lent as a raw pointer, so it must be detached before the
// fixture goes away.
class tWaveBase : public tScriptHostTest
{
protected:
    void SetUp() override
    {
        tScriptHostTest::SetUp();
        MOXRegisterSoundTestClasses();
        // The handler writes to the trace the filters also write to, so filter calls and label
        // events are checked in one sequence.
        Exec(u"global.b = new TestWaveBuffer(%[]);"
             u"b.onLabel = function(name) { global.TestSoundBuffer.note('label:' + name); };");
        Buffer = Of(u"b");
        Buffer->LoopManager = &Loop;
    }
    void TearDown() override
    {
        // Only one test makes c, and a test may have deleted b already, so a name is looked up
        // only when the global exists.
        for (const char16_t* name : {u"b", u"c"})
            if (Eval(std::u16string(u"typeof global.") + name + u" != 'undefined'").AsInteger()) {
                if (tZELNI_BaseWaveSoundBuffer* ni = Of(name)) {
                    // The chain is cleared while the loop manager is still set. Both are let go
                    // before the script object is invalidated and before the base class ends the
                    // script host that Exec needs.
                    ni->ClearFilterChain();
                    ni->LoopManager = nullptr;
                }
                Exec(std::u16string(u"invalidate global.") + name + u"; delete global." + name +
                     u";");
            }
        tScriptHostTest::TearDown();
    }

    tZELNI_BaseWaveSoundBuffer* Of(const char16_t* name)
    {
        // No reference is added: the pointer stays usable because the global still holds the
        // object.
        return TestWaveBufferOf(Eval(std::u16string(u"global.") + name).AsObjectNoAddRef());
    }

    // The trace since the last call, without its last blank.
    static std::string Trace()
    {
        std::string t = SoundTrace();
        SoundTrace().clear();
        if (!t.empty()) t.pop_back();
        return t;
    }

    tMOXWaveLoopManager Loop;
    tZELNI_BaseWaveSoundBuffer* Buffer = nullptr;
};

} // namespace

TEST_F(tWaveBase, LabelsByName)
{
    ASSERT_TRUE(Loop.LoadLoopInformation("#2.00\n"
                                         "Label{Position=1000;Name=loop;}"
                                         "Label{Position=2000;Name=loop;}"
                                         "Label{Position=44100;Name=second;}"
                                         "Label{Position=5;Name='';}"));
    tFormatSource source(44100);
    // Positions in milliseconds are worked out with the rate of the chain's output, so a source is
    // put there directly without building a chain.
    Buffer->FilterChainOutput = &source;
    // A later label of the same name wins; labels without a name are left out.
    EXPECT_EQ(Eval(u"b.labels.loop.samplePosition").AsInteger(), 2000);
    EXPECT_EQ(U8(tZELString(Eval(u"b.labels.loop.name"))), "loop");
    // 44100 samples at 44100 Hz are 1000 ms.
    EXPECT_EQ(Eval(u"b.labels.second.position").AsInteger(), 1000);
    // 2000 * 1000 / 44100 is 45.35, and the fraction is dropped.
    EXPECT_EQ(Eval(u"b.labels.loop.position").AsInteger(), 45);
    EXPECT_EQ(Eval(u"b.labels[''] === void").AsInteger(), 1);
    // The dictionary is made once and handed out again, so changes of rate or labels show only
    // after ReleaseLabelsObject.
    EXPECT_EQ(Eval(u"b.labels === b.labels").AsInteger(), 1);

    // Dropped, the dictionary is made anew, now at a rate of 0.
    Exec(u"global.old = b.labels;");
    tFormatSource silent(0);
    Buffer->FilterChainOutput = &silent;
    Buffer->ReleaseLabelsObject();
    // A rate of 0 gives position 0 instead of a division by zero.
    EXPECT_EQ(Eval(u"b.labels.second.position").AsInteger(), 0);
    // Releasing also invalidates the dictionary, even though the script still holds a reference to
    // it.
    EXPECT_EQ(Eval(u"isvalid old").AsInteger(), 0);
    Exec(u"delete global.old;");
    // Both sources are locals of this test, and TearDown still works on the buffer after they are
    // gone.
    Buffer->FilterChainOutput = nullptr;
}

TEST_F(tWaveBase, LabelsWithoutASound)
{
    // With no loop manager the script still gets a dictionary, just an empty one, not an error.
    Buffer->LoopManager = nullptr;
    EXPECT_EQ(Eval(u"b.labels.loop === void").AsInteger(), 1);
}

TEST_F(tWaveBase, FiltersAreConnectedInOrderAndTold)
{
    Exec(u"b.filters.add(new TestFilter('A'));"
         u"b.filters.add(%[]);"                     // no "interface"
         u"b.filters.add(%[interface: 987654321]);" // a handle no filter holds
         u"b.filters.add(%[interface: 'text']);"
         u"b.filters.add(new TestFilter('B'));");
    EXPECT_EQ(Eval(u"b.filters === b.filters").AsInteger(), 1);
    Buffer->RecreateFilterChain();
    // A reads from the loop manager and B from A: the three elements between them are passed over
    // and leave no gap in the chain.
    EXPECT_EQ(Trace(), "A:connect<loop B:connect<A");
    ASSERT_EQ(Buffer->GetFilters().size(), 2u);
    EXPECT_NE(Buffer->FilterChainOutput, static_cast<tMOXSampleAndLabelSource*>(&Loop));
    Buffer->UpdateFilterChain();
    Buffer->ResetFilterChain();
    EXPECT_EQ(Trace(), "A:update B:update A:reset B:reset");
    Buffer->ClearFilterChain();
    EXPECT_EQ(Trace(), "A:clear B:clear");
    EXPECT_TRUE(Buffer->GetFilters().empty());
    // After a clear there is no output at all, not even the loop manager, until the chain is
    // recreated.
    EXPECT_EQ(Buffer->FilterChainOutput, nullptr);

    // Without filters the loop manager is the output.
    Exec(u"b.filters.clear();");
    Buffer->RecreateFilterChain();
    EXPECT_EQ(Buffer->FilterChainOutput, static_cast<tMOXSampleAndLabelSource*>(&Loop));
    EXPECT_EQ(Trace(), "");
}

TEST_F(tWaveBase, WrongElementsRaise)
{
    Exec(u"b.filters.add(new TestFilter('A')); b.filters.add(1);");
    // A number is no object, so it raises, unlike the objects without a usable "interface" that
    // are merely passed over.
    EXPECT_NE(MOXTest::ErrorOf([&] { Buffer->RecreateFilterChain(); }), "");
    Exec(u"b.filters[1] = null;");
    EXPECT_EQ(MOXTest::ErrorOf([&] { Buffer->RecreateFilterChain(); }),
              "null オブジェクトにアクセスしようとしました");
    // Nothing was connected: nothing is told, nothing is kept.
    EXPECT_EQ(Trace(), "");
    // A stands before the wrong element, yet neither attempt connected it: the whole array is
    // checked before the first connect.
    EXPECT_TRUE(Buffer->GetFilters().empty());
}

TEST_F(tWaveBase, AFilterInUseElsewhereIsNotTakenFromItsChain)
{
    Exec(u"global.shared = new TestFilter('A');"
         u"b.filters.add(shared);"
         u"global.c = new TestWaveBuffer(%[]);"
         u"c.filters.add(new TestFilter('C')); c.filters.add(shared);");
    tZELNI_BaseWaveSoundBuffer* other = Of(u"c");
    tMOXWaveLoopManager otherLoop;
    other->LoopManager = &otherLoop;
    Buffer->RecreateFilterChain();
    EXPECT_EQ(Trace(), "A:connect<loop");
    // C connects first, then A refuses because b's chain holds it. The trace shows A being asked
    // all the same, since the request is noted before the refusal.
    EXPECT_EQ(MOXTest::ErrorOf([&] { other->RecreateFilterChain(); }),
              "複数の WaveSoundBuffer を一つのフィルタで同時に使用することはできません");
    // Only the filter c connected is cleared; A stays in b's chain.
    EXPECT_EQ(Trace(), "C:connect<loop A:connect<C C:clear");
    EXPECT_TRUE(other->GetFilters().empty());
    // The failed attempt has already emptied the list, so a second clear tells no filter anything.
    other->ClearFilterChain();
    EXPECT_EQ(Trace(), "");
    Buffer->UpdateFilterChain();
    EXPECT_EQ(Trace(), "A:update");
    // otherLoop ends with this test body, before TearDown reaches c.
    other->LoopManager = nullptr;
    Exec(u"delete global.shared;");
}

TEST_F(tWaveBase, LabelEventsAreQueued)
{
    // The call only queues the event; the script's handler runs at MOXDeliverEvents.
    Buffer->InvokeLabelEvent(tZELString(u"loop"));
    EXPECT_EQ(Trace(), "");
    MOXDeliverEvents();
    EXPECT_EQ(Trace(), "label:loop");
    Buffer->InvokeLabelEvent(tZELString(u"end"));
    Buffer->ClearFilterChain();
    Buffer->LoopManager = nullptr;
    // "end" is still queued here and "late" is sent afterwards. Neither may reach the handler of
    // an invalidated object.
    Exec(u"invalidate b;");
    Buffer->InvokeLabelEvent(tZELString(u"late"));
    MOXDeliverEvents();
    EXPECT_EQ(Trace(), "");
    EXPECT_EQ(Buffer->GetFiltersArray(), nullptr);
    // The delete comes last because Buffer is used after the invalidate. It also makes TearDown
    // skip b.
    Exec(u"delete global.b;");
}
