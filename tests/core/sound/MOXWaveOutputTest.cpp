// The wave output options and the volume and pan conversions.

#include "core/sound/MOXWaveOutput.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

using namespace MOX;
using namespace MOXTest;

namespace {

// Turns all options into one line of key and value pairs, so a single comparison covers every
// field and a failure prints the whole state. Keys must keep the spelling and order of kDefaults,
// because With rebuilds its expected text from that string.
std::string Describe(const tMOXWaveSoundBufferOptions& o)
{
    std::ostringstream s;
    // Format letter and bit count are glued ("i16"), and so are mute mode and volume ("0/0"): With
    // splits on spaces, so each value has to be one word.
    s << "dec " << o.DecodePriority << " boost " << o.BoostPriority << " ctl " << o.ControlPrimary
      << " soft " << o.SoftwareMixing << " recreate " << o.RecreateSecondary << " freq "
      << o.PrimaryFrequency << " bits " << (o.PrimaryFloat ? "f" : "i") << o.PrimaryBits << " try "
      << o.PrimaryTrialLevel << " 3d " << o.Use3D << " cnv " << o.ForceConversion << " quad "
      << o.ExpandQuad << " mute " << o.MuteMode << "/" << o.MuteVolume << " l1 " << o.L1Length
      << " l2 " << o.L2Length;
    return s.str();
}

// What Describe gives when no option is set. The literals join into one string, so the spaces at
// their ends are needed to keep the pairs apart.
const std::string kDefaults = "dec 1 boost 4 ctl 1 soft 1 recreate 0 freq 44100 bits i16 try -1 3d "
                              "0 cnv 0 quad 0 mute 0/0 "
                              "l1 1000 l2 1000";

// The defaults with the fields named by a change replaced: "dec 5 boost 5".
std::string With(const std::string& change)
{
    std::istringstream in(kDefaults);
    std::istringstream ch(change);
    std::map<std::string, std::string> changed;
    // A key named twice in the change keeps its last value.
    for (std::string key, value; ch >> key >> value;)
        changed[key] = value;
    std::string out;
    for (std::string key, value; in >> key >> value;) {
        // Only keys present in kDefaults are looked up. A misspelled key in a row is dropped
        // silently, and that row then expects plain defaults.
        if (changed.count(key)) value = changed[key];
        out += (out.empty() ? "" : " ") + key + " " + value;
    }
    return out;
}

struct tOptionRow
{
    // Options the lookup reports as given; those left out count as not set.
    std::map<tMOXOption, std::u16string> Given;
    std::string Changes; // from the defaults
};

// Fallbacks differ by option, so copy no row's logic to another. A decode priority of 9 becomes 5
// and takes boost from 4 to 5, while 3 leaves boost at 4. "YES" in capitals turns primary control
// off, yet "off" leaves software mixing on. "maybe" switches 3D on, and with 3D on the quad
// expansion stays 0 even when asked for. A mute volume is a percentage stored times 1000, so 50
// gives 50000, and 101 is ignored. A first length of 599999 is taken, 600000 and 0 are not.
const tOptionRow kOptionRows[] = {
        {{}, ""},
        {{{tMOXOption::WSDecPri, u"9"}}, "dec 5 boost 5"},
        {{{tMOXOption::WSDecPri, u"-3"}}, "dec 0"},
        {{{tMOXOption::WSDecPri, u"3"}}, "dec 3"},
        {{{tMOXOption::WSControlPri, u"no"}}, "ctl 0"},
        {{{tMOXOption::WSControlPri, u"YES"}}, "ctl 0"},
        {{{tMOXOption::WSControlPri, u"yes"}}, ""},
        {{{tMOXOption::WSSoft, u"no"}}, "soft 0"},
        {{{tMOXOption::WSSoft, u"off"}}, ""},
        {{{tMOXOption::WSRecreate, u"yes"}}, "recreate 1"},
        {{{tMOXOption::WSRecreate, u"1"}}, ""},
        {{{tMOXOption::WSFreq, u"48000"}}, "freq 48000"},
        {{{tMOXOption::WSBits, u"i24"}}, "bits i24"},
        {{{tMOXOption::WSBits, u"f32"}}, "bits f32"},
        {{{tMOXOption::WSBits, u"x8"}}, ""},
        {{{tMOXOption::WSBits, u"i"}}, "bits i0"},
        {{{tMOXOption::WSPriTry, u"all"}}, ""},
        {{{tMOXOption::WSPriTry, u"0"}}, "try 0"},
        {{{tMOXOption::WSPriTry, u"2"}}, "try 2"},
        {{{tMOXOption::WSPriTry, u"7"}}, "try 7"},
        {{{tMOXOption::WSUse3D, u"yes"}}, "3d 1"},
        {{{tMOXOption::WSUse3D, u"maybe"}}, "3d 1"},
        {{{tMOXOption::WSUse3D, u"no"}}, ""},
        {{{tMOXOption::WSUse3D, u"yes"}, {tMOXOption::WSExpandQuad, u"yes"}}, "3d 1"},
        {{{tMOXOption::WSExpandQuad, u"yes"}}, "quad 1"},
        {{{tMOXOption::WSExpandQuad, u"on"}}, ""},
        {{{tMOXOption::WSForceCnv, u"i16"}}, "cnv 1"},
        {{{tMOXOption::WSForceCnv, u"i16m"}}, "cnv 2"},
        {{{tMOXOption::WSForceCnv, u"none"}}, ""},
        {{{tMOXOption::WSMute, u"never"}}, ""},
        {{{tMOXOption::WSMute, u"no"}}, ""},
        {{{tMOXOption::WSMute, u"minimize"}}, "mute 1/0"},
        {{{tMOXOption::WSMute, u"deactive"}}, "mute 2/0"},
        {{{tMOXOption::WSMute, u"yes"}}, "mute 2/0"},
        {{{tMOXOption::WSMute, u"always"}}, ""},
        {{{tMOXOption::WSMuteVol, u"50"}}, "mute 0/50000"},
        {{{tMOXOption::WSMuteVol, u"100"}}, "mute 0/100000"},
        {{{tMOXOption::WSMuteVol, u"101"}}, ""},
        {{{tMOXOption::WSMuteVol, u"-1"}}, ""},
        {{{tMOXOption::WSL1Len, u"600000"}}, ""},
        {{{tMOXOption::WSL1Len, u"599999"}}, "l1 599999"},
        {{{tMOXOption::WSL1Len, u"0"}}, ""},
        {{{tMOXOption::WSL2Len, u"250"}}, "l2 250"},
        {{{tMOXOption::WSL2Len, u"1"}}, "l2 1"},
};

} // namespace

TEST(WaveOutputOptions, TheFourteenOptionsAndTheirAcceptedForms)
{
    for (const tOptionRow& row : kOptionRows) {
        const tMOXWaveSoundBufferOptions o =
                MOXParseWaveSoundBufferOptions([&](tMOXOption option, ZEL::tZELString& value) {
                    // Stands in for the option source: false means not given and leaves the value
                    // untouched, true means the value was filled in.
                    const auto it = row.Given.find(option);
                    if (it == row.Given.end()) return false;
                    value = Z(it->second);
                    return true;
                });
        // Lists the row's options for the failure message, since the rows carry no names.
        std::string given;
        for (const auto& [option, value] : row.Given)
            given += U8(Z(MOXOptionName(option))) + "=" + U8(Z(value)) + " ";
        EXPECT_EQ(Describe(o), With(row.Changes)) << given;
    }
}

// The stored options are shared by all callers, so the set value must survive repeated reads and
// go only when forgotten. Forgetting also keeps 22050 from leaking into later tests. The last
// check relies on the test process being given no frequency option of its own.
TEST(WaveOutputOptions, AreReadOnceUntilForgotten)
{
    tMOXWaveSoundBufferOptions o;
    o.PrimaryFrequency = 22050;
    MOXSetWaveSoundBufferOptions(o);
    EXPECT_EQ(MOXReadWaveSoundBufferOptions().PrimaryFrequency, 22050);
    EXPECT_EQ(MOXReadWaveSoundBufferOptions().PrimaryFrequency, 22050);
    MOXForgetWaveSoundBufferOptions();
    EXPECT_EQ(MOXReadWaveSoundBufferOptions().PrimaryFrequency, 44100);
}

// The rows fit 5000 * log10(volume / 100000), cut toward zero: 50000 gives -1505.1 and so -1505,
// 2000 gives -8494.85 and so -8494. Volume 0 has no logarithm and is pinned to the floor of
// -10000.
TEST(WaveOutputVolume, AttenuationTableRows)
{
    // Each row i of the table is the attenuation of the volume i x 1000.
    const std::pair<int, int> rows[] = {{0, -10000}, {2, -8494},  {5, -6505}, {20, -3494},
                                        {25, -3010}, {50, -1505}, {75, -624}, {90, -228},
                                        {99, -21},   {100, 0}};
    for (const auto& [i, t] : rows)
        EXPECT_EQ(MOXVolumeToDSAttenuate(i * 1000), t) << i;
    // The exact values are powers of ten; one step less in magnitude is fine.
    EXPECT_GE(MOXVolumeToDSAttenuate(1000), -10000);
    // The logarithm may land a hair above the whole number, and cutting toward zero then yields
    // -9999.
    EXPECT_LE(MOXVolumeToDSAttenuate(1000), -9999);
    EXPECT_GE(MOXVolumeToDSAttenuate(10000), -5000);
    EXPECT_LE(MOXVolumeToDSAttenuate(10000), -4999);
}

TEST(WaveOutputVolume, Conversions)
{
    struct tRow
    {
        // The four conversions share this signature, so one table can drive them all.
        zel_int (*Convert)(zel_int);
        const char* Name;
        zel_int In, Out;
    };
    // Inputs are cut to whole thousands and clamped: 50999 counts as 50000, 150000 as 100000. Pan
    // attenuates by what is left of the full range and keeps its sign, so -50000 leaves 50 and
    // gives -1505, while -500 is cut to 0 first and gives 0. The way back is also cut to
    // thousands: -2000 is 10^(-0.4) = 0.398, hence volume 39000, and pan -(100 - 39) = -61000.
    const tRow rows[] = {
            {MOXVolumeToDSAttenuate, "volume", 0, -10000},
            {MOXVolumeToDSAttenuate, "volume", 999, -10000},
            {MOXVolumeToDSAttenuate, "volume", 50000, -1505},
            {MOXVolumeToDSAttenuate, "volume", 50999, -1505},
            {MOXVolumeToDSAttenuate, "volume", 100000, 0},
            {MOXVolumeToDSAttenuate, "volume", 150000, 0},
            {MOXVolumeToDSAttenuate, "volume", -5, -10000},
            {MOXVolumeToDSAttenuate, "volume", -500000, -10000},
            {MOXPanToDSAttenuate, "pan", 0, 0},
            {MOXPanToDSAttenuate, "pan", -100000, -10000},
            {MOXPanToDSAttenuate, "pan", 100000, 10000},
            {MOXPanToDSAttenuate, "pan", -50000, -1505},
            {MOXPanToDSAttenuate, "pan", 50000, 1505},
            {MOXPanToDSAttenuate, "pan", -500, 0},
            {MOXPanToDSAttenuate, "pan", -300000, -10000},
            {MOXPanToDSAttenuate, "pan", 300000, 10000},
            {MOXDSAttenuateToVolume, "to volume", 0, 100000},
            {MOXDSAttenuateToVolume, "to volume", -10000, 0},
            {MOXDSAttenuateToVolume, "to volume", -20000, 0},
            {MOXDSAttenuateToVolume, "to volume", -2000, 39000},
            {MOXDSAttenuateToVolume, "to volume", -1505, 50000},
            {MOXDSAttenuateToPan, "to pan", -10000, -100000},
            {MOXDSAttenuateToPan, "to pan", 10000, 100000},
            {MOXDSAttenuateToPan, "to pan", 0, 0},
            {MOXDSAttenuateToPan, "to pan", -2000, -61000},
            {MOXDSAttenuateToPan, "to pan", 2000, 61000},
    };
    for (const tRow& r : rows)
        EXPECT_EQ(r.Convert(r.In), r.Out) << r.Name << " " << r.In;
}
