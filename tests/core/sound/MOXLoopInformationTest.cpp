// Loop-information files: the table of texts that load or are malformed
// with the links and labels they give, and the step that reads a wave's
// ".sli" storage (missing, malformed, too long).

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXWaveLoopManager.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/base/MOXStorageTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

// One row of the table: a text and what loading it must give. Rows with Loads false leave both
// lists empty, and the test never compares them.
struct tSli
{
    const char* Text;
    bool Loads;
    // Written in the form LinkText builds: "10>0 s 1 2 3" is a smooth link from 10 to 0 with
    // condition 1, reference value 2 and variable 3. Without the "s" the link is not smooth.
    std::vector<std::string> Links;  // "From>To s? cond ref var"
    std::vector<std::string> Labels; // "Position:name"
};

// Flattens a link into one string, so that a failed comparison prints every field. The condition
// appears as its enumerator's number: EQ gives 1 and le gives 6.
std::string LinkText(const tMOXWaveLoopLink& l)
{
    return std::to_string(l.From) + ">" + std::to_string(l.To) + (l.Smooth ? " s " : " ") +
           std::to_string(static_cast<int>(l.Condition)) + " " + std::to_string(l.RefValue) + " " +
           std::to_string(l.CondVar);
}

// The links as loaded, read back one position after another with
// conditions ignored (at most one link per position in this table).
std::vector<std::string> Links(tMOXWaveLoopManager& m)
{
    std::vector<std::string> out;
    tMOXWaveLoopLink link;
    // The search includes the position it starts at, so a link at 0 is found from 0. Going on from
    // From + 1 steps past the link just found; starting at From again would find the same one
    // forever.
    for (zel_int64 at = 0; m.FindNextLink(link, true, at); at = link.From + 1)
        out.push_back(LinkText(link));
    return out;
}

// Gives each label as "Position:name" with the name in UTF-8, so an empty name at 5 reads "5:".
std::vector<std::string> Labels(tMOXWaveLoopManager& m)
{
    std::vector<std::string> out;
    for (const tMOXWaveLabel& l : m.GetLabelList())
        out.push_back(std::to_string(l.Position) + ":" + U8(l.Name.ToString()));
    return out;
}

// Some rows need arithmetic. LoopStart=44100 with LoopLength=88200 becomes a link from their sum,
// 132300, back to 44100. Positions are 64 bits wide and RefValue 32: 18446744073709551617 is 2^64
// + 1 and wraps to 1, 4294967297 stays whole as To, and 4294967301 as RefValue wraps to 5. A
// number is read up to its first other character, so 12abc gives 12 and abc gives 0, while an
// empty or blank value or a lone minus fails the load.
const tSli kTexts[] = {
        {"#2.00\nLink { From=441000; To=88200; Smooth=True; }\n",
         true,
         {"441000>88200 s 0 0 0"},
         {}},
        {"#1.00\nLink{From=10;To=0;}", true, {"10>0 0 0 0"}, {}},
        {"#2\nLink{From=10;To=0;}", true, {"10>0 0 0 0"}, {}},
        {"#2.01\nLink{From=10;To=0;}", false, {}, {}},
        {"#A\nLink{From=10;To=0;}", false, {}, {}},
        {"#3.00", false, {}, {}},
        {"#2.00", true, {}, {}},
        {"#2.00 and anything\n\n  \n", true, {}, {}},
        {"#2.00\nLink { From=10; To=0 }", false, {}, {}},
        {"#2.00\nLink { From=10 ; To=0; }", false, {}, {}},
        {"#2.00\nLink { From='10' ; To=0; }", true, {"10>0 0 0 0"}, {}},
        {"#2.00\nLink{From=10;To=0;} junk", false, {}, {}},
        {"#2.00\nLink{From=10;To=0;} Label{Position=3;Name=x;}", true, {"10>0 0 0 0"}, {"3:x"}},
        {"#2.00\nlink { from=10; to=0; smooth=yes; condition=EQ; refvalue=2; condvar=3; }",
         true,
         {"10>0 s 1 2 3"},
         {}},
        {"#2.00\nLINK{FROM=7;TO=1;SMOOTH=No;CONDITION=le;REFVALUE=-4;CONDVAR=-1;}",
         true,
         {"7>1 6 -4 -1"},
         {}},
        {"#2.00\nLabel { Position=22050; Name='A B;C'; }", true, {}, {"22050:A B;C"}},
        {"#2.00\nLabel{Position=5;Name='';}", true, {}, {"5:"}},
        {"#2.00\nLabel{Position=5;Name='\xE3\x81\x82';}", true, {}, {"5:\xE3\x81\x82"}},
        {"#2.00\nLabel{Position=5;Name='\xE3\x81';}", false, {}, {}},
        {"#2.00\nLink{From=12abc;To=0;}", true, {"12>0 0 0 0"}, {}},
        {"#2.00\nLink{From=abc;To=0;}", true, {"0>0 0 0 0"}, {}},
        {"#2.00\nLink{From=' - 12';To=20;}", false, {}, {}},
        {"#2.00\nLink{From=' 12';To=' 3x';}", true, {"12>3 0 0 0"}, {}},
        {"#2.00\nLink{From=;To=0;}", false, {}, {}},
        {"#2.00\nLink{From='-';To=0;}", false, {}, {}},
        {"#2.00\nLink{From='  ';To=0;}", false, {}, {}},
        {"#2.00\nLink{Smooth=1;}", false, {}, {}},
        {"#2.00\nLink{Condition=xx;}", false, {}, {}},
        {"#2.00\nLink{Weight=1;}", false, {}, {}},
        {"#2.00\nLink{From=5;From=9;}", true, {"9>0 0 0 0"}, {}},
        {"#2.00\nLink{}", false, {}, {}},
        {"#2.00\nLink", false, {}, {}},
        {"#2.00\nLink{", false, {}, {}},
        {"#2.00\nLink{From=5;", false, {}, {}},
        {"#2.00\nLink{From='5;}", false, {}, {}},
        {"#2.00\nLinks{From=5;}", false, {}, {}},
        {"#2.00\nLink2{From=5;}", false, {}, {}},
        {"#2.00\n# a comment\nLink{From=10;To=0;}\n#another\n", true, {"10>0 0 0 0"}, {}},
        {"#2.00\n  # indented\nLink{From=10;To=0;}", false, {}, {}},
        {"#2.00\nLink{From=10;To=0;}#not a comment", false, {}, {}},
        // Values the decoder and the flags cannot take.
        {"#2.00\nLink{From=10;To=0;CondVar=16;}", false, {}, {}},
        {"#2.00\nLink{From=10;To=0;CondVar=-2;}", false, {}, {}},
        {"#2.00\nLink{From=10;To=0;CondVar=15;}", true, {"10>0 0 0 15"}, {}},
        {"#2.00\nLink{From=10;To=-1;}", false, {}, {}},
        {"#2.00\nLink{From=-10;To=1;}", false, {}, {}},
        {"#2.00\nLabel{Position=-1;Name=x;}", false, {}, {}},
        // Long digit runs wrap in their width instead of overflowing (this
        // From wraps to a negative position).
        {"#2.00\nLink{From=123456789012345678901234567890;To=0;}", false, {}, {}},
        {"#2.00\nLink{From=1;To=0;RefValue=123456789012345678901234567890;}",
         true,
         {"1>0 0 1312754386 0"},
         {}},
        {"#2.00\nLink{From=18446744073709551617;To=4294967297;RefValue=4294967301;}",
         true,
         {"1>4294967297 0 5 0"},
         {}},
        // The older form.
        {"LoopStart=44100 LoopLength=88200", true, {"132300>44100 0 0 0"}, {}},
        {"xx LoopLength=5\nLoopStart=2 yy", true, {"7>2 0 0 0"}, {}},
        {"LoopStart=44100", false, {}, {}},
        {"loopstart=1 looplength=2", false, {}, {}},
        {"LoopStart=1 LoopLength=", false, {}, {}},
        {"LoopStart=-5 LoopLength=2", false, {}, {}},
        {"", false, {}, {}},
};

TEST(LoopInformation, Texts)
{
    for (const tSli& t : kTexts) {
        SCOPED_TRACE(t.Text);
        // A fresh manager for each row keeps one row's links and labels out of the next row's
        // comparison.
        tMOXWaveLoopManager m;
        ASSERT_EQ(m.LoadLoopInformation(t.Text), t.Loads);
        // A refused text may still have left elements behind, as the case after the loop shows, so
        // only the answer is checked for these rows.
        if (!t.Loads) continue;
        EXPECT_EQ(Links(m), t.Links);
        EXPECT_EQ(Labels(m), t.Labels);
    }
    // Elements before the fault stay; a new load replaces everything.
    tMOXWaveLoopManager m;
    // The unknown key x spoils the third element only after the link and the label before it have
    // been stored.
    EXPECT_FALSE(m.LoadLoopInformation(
            "#2.00\nLink{From=1;To=0;}\nLabel{Position=2;Name=a;}\nLink{x=1;}"));
    EXPECT_EQ(Links(m), std::vector<std::string>{"1>0 0 0 0"});
    EXPECT_EQ(Labels(m), std::vector<std::string>{"2:a"});
    // The text ends at its first NUL byte.
    static const char kWithNul[] = "#2.00\nLink{From=10;To=0;}\0Link{From=20;To=0;}";
    // The length is given explicitly because a view made from the pointer alone would stop at the
    // NUL and never hand over the second link. The - 1 drops just the literal's own terminator.
    EXPECT_TRUE(m.LoadLoopInformation(std::string_view(kWithNul, sizeof kWithNul - 1)));
    EXPECT_EQ(Links(m), std::vector<std::string>{"10>0 0 0 0"});
    // The label "a" left by the refused load above must be gone, which shows that the new load
    // cleared the old contents.
    EXPECT_TRUE(Labels(m).empty());
}

class tSliFileTest : public tStorageTest
{};

// One manager serves all the steps. A missing storage passes silently, but one that exists and
// cannot be used raises an error naming it.
TEST_F(tSliFileTest, ReadAtOpen)
{
    tMOXWaveLoopManager m;
    // No ".sli": no links, no error.
    MOXLoadLoopInformationOf(m, Z(u"mem://./game/none.wav"));
    EXPECT_TRUE(Links(m).empty());

    Put(u"./game/a.wav.sli", "#2.00\nLink{From=10;To=0;}");
    // The caller passes the wave's name, and ".sli" goes after its whole name, extension included:
    // a.wav leads to a.wav.sli.
    MOXLoadLoopInformationOf(m, Z(u"mem://./game/a.wav"));
    EXPECT_EQ(Links(m), std::vector<std::string>{"10>0 0 0 0"});

    // Builds the expected message, which carries the name of the ".sli" storage and not that of
    // the wave.
    const auto invalid = [](std::u16string_view name) {
        return U8(MOXFormatMessage(MOXInvalidLoopInformation,
                                   Z(u"mem://./game/" + std::u16string(name))));
    };
    // Variables end at 15, so 16 makes the text malformed although its syntax is right.
    Put(u"./game/b.ogg.sli", "#2.00\nLink{From=10;To=0;CondVar=16;}");
    EXPECT_EQ(ErrorOf([&] { MOXLoadLoopInformationOf(m, Z(u"mem://./game/b.ogg")); }),
              invalid(u"b.ogg.sli"));

    // 16 MiB loads (whitespace after the version line); one byte more is refused unread.
    std::string big = "#2.00\n";
    // The size counts the version line too: 6 bytes of text and 16777210 spaces make exactly
    // 16777216 bytes.
    big.resize(16u << 20, ' ');
    Put(u"./game/c.wav.sli", big);
    // An empty string from ErrorOf means that nothing was thrown.
    EXPECT_EQ(ErrorOf([&] { MOXLoadLoopInformationOf(m, Z(u"mem://./game/c.wav")); }), "");
    // One more space leaves the text well formed, so the length alone causes the refusal. It is
    // reported with the same message as a malformed text.
    big += ' ';
    Put(u"./game/d.wav.sli", big);
    EXPECT_EQ(ErrorOf([&] { MOXLoadLoopInformationOf(m, Z(u"mem://./game/d.wav")); }),
              invalid(u"d.wav.sli"));
}

} // namespace
