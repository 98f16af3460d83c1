/*
 * Turns option texts into one process-wide settings record and converts volume and pan to and from
 * attenuation. Parsing starts from the record's defaults and overwrites a field only when its
 * option is given, so the result depends on nothing read earlier. Conversions into attenuation
 * look up a 101-entry table indexed by percent; the way back computes the power instead. Both the
 * record and the table are filled on first use, each behind its own flag.
 */
#include "core/sound/MOXWaveOutput.h"

#include "core/base/MOXOptions.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELVariant.h"

#include <algorithm>
#include <cmath>

namespace MOX {

using ZEL::tZELString;
using ZEL::tZELVariant;

namespace {

// An option's value as a script value would convert it ("0x10" is 16).
zel_int64 AsInteger(const tZELString& text)
{
    return tZELVariant(text).AsInteger();
}

} // namespace

tMOXWaveSoundBufferOptions
MOXParseWaveSoundBufferOptions(const std::function<bool(tMOXOption, tZELString&)>& get)
{
    tMOXWaveSoundBufferOptions o;
    tZELString v;
    if (get(tMOXOption::WSDecPri, v)) {
        o.DecodePriority = static_cast<zel_int>(std::clamp<zel_int64>(AsInteger(v), 0, 5));
        // Must follow the clamp: "9" becomes 5, which then lifts the default boost of 4 to 5.
        if (o.DecodePriority > o.BoostPriority) o.BoostPriority = o.DecodePriority;
    }
    if (get(tMOXOption::WSControlPri, v)) o.ControlPrimary = v == u"yes";
    if (get(tMOXOption::WSSoft, v)) o.SoftwareMixing = !(v == u"no");
    if (get(tMOXOption::WSRecreate, v)) o.RecreateSecondary = v == u"yes";
    if (get(tMOXOption::WSFreq, v)) o.PrimaryFrequency = static_cast<zel_int>(AsInteger(v));
    if (get(tMOXOption::WSBits, v)) {
        if (v == u"f32") {
            o.PrimaryFloat = true;
            o.PrimaryBits = 32;
        } else if (v.StartsWith(u"i")) {
            o.PrimaryFloat = false;
            // Skips the "i", so "i24" gives 24 bits. Text starting with neither form leaves both
            // fields alone.
            o.PrimaryBits = ZEL::ZEL_atoi(v.c_str() + 1);
        }
    }
    if (get(tMOXOption::WSPriTry, v))
        o.PrimaryTrialLevel = v == u"all" ? -1 : static_cast<zel_int>(AsInteger(v));
    if (get(tMOXOption::WSUse3D, v)) o.Use3D = !(v == u"no");
    if (get(tMOXOption::WSForceCnv, v)) o.ForceConversion = v == u"i16" ? 1 : v == u"i16m" ? 2 : 0;
    // Not final: 3D can still cancel it below, so that check has to stay after both options are
    // read.
    if (get(tMOXOption::WSExpandQuad, v)) o.ExpandQuad = v == u"yes";
    if (get(tMOXOption::WSMute, v)) {
        if (v == u"no" || v == u"never")
            o.MuteMode = 0;
        else if (v == u"minimize")
            o.MuteMode = 1;
        else if (v == u"yes" || v == u"deactive")
            o.MuteMode = 2;
    }
    if (get(tMOXOption::WSMuteVol, v)) {
        const zel_int64 n = AsInteger(v);
        // Percent to engine volume: 50 becomes 50000. An out-of-range number is ignored, not
        // clamped.
        if (n >= 0 && n <= 100) o.MuteVolume = static_cast<zel_int>(n * 1000);
    }
    const auto length = [&](tMOXOption option, zel_int& ms) {
        if (!get(option, v)) return;
        const zel_int64 n = AsInteger(v);
        if (n >= 1 && n <= 599999) ms = static_cast<zel_int>(n);
    };
    length(tMOXOption::WSL1Len, o.L1Length);
    length(tMOXOption::WSL2Len, o.L2Length);
    // 3D buffers are mono or stereo: no widening while 3D is on.
    if (o.Use3D) o.ExpandQuad = false;
    return o;
}

namespace {

bool gOptionsRead = false;

// One object for the whole run, so references already handed out see later changes.
tMOXWaveSoundBufferOptions& Options()
{
    static tMOXWaveSoundBufferOptions options;
    return options;
}

} // namespace

tMOXWaveSoundBufferOptions& MOXReadWaveSoundBufferOptions()
{
    if (!gOptionsRead) {
        Options() = MOXParseWaveSoundBufferOptions([](tMOXOption option, tZELString& value) {
            return MOXGetCommandLine(option, &value);
        });
        // Set last: if parsing throws, the next call tries again.
        gOptionsRead = true;
    }
    return Options();
}

void MOXSetWaveSoundBufferOptions(const tMOXWaveSoundBufferOptions& options)
{
    Options() = options;
    gOptionsRead = true;
}

void MOXForgetWaveSoundBufferOptions()
{
    gOptionsRead = false;
}

// ----- volume and pan

namespace {

zel_int gVolumeTable[101];
bool gVolumeTableReady = false;

// 100 x 10^(a / 5000), truncated.
zel_int Percent(zel_int attenuate)
{
    return static_cast<zel_int>(100.0 * std::pow(10.0, attenuate / 5000.0));
}

} // namespace

void MOXInitVolumeTable()
{
    if (gVolumeTableReady) return;
    // Set by hand because log10(0) is minus infinity.
    gVolumeTable[0] = -10000;
    for (int i = 1; i <= 100; ++i)
        gVolumeTable[i] = static_cast<zel_int>(5000.0 * std::log10(i / 100.0));
    gVolumeTableReady = true;
}

zel_int MOXVolumeToDSAttenuate(zel_int volume)
{
    MOXInitVolumeTable();
    // The division drops the remainder: 50999 uses entry 50, which is -1505.
    return gVolumeTable[std::clamp(volume / 1000, 0, 100)];
}

zel_int MOXDSAttenuateToVolume(zel_int attenuate)
{
    MOXInitVolumeTable();
    if (attenuate <= -10000) return 0;
    // Truncating undoes the table's rounding towards zero: -1505 gives 50.003, hence 50000.
    return Percent(attenuate) * 1000;
}

zel_int MOXPanToDSAttenuate(zel_int pan)
{
    MOXInitVolumeTable();
    const zel_int i = std::clamp(pan / 1000, -100, 100);
    // Both sides read the same table, mirrored: pan -50000 gives -1505, 50000 gives 1505, and 0
    // reads entry 100, which is 0.
    return i < 0 ? gVolumeTable[100 + i] : -gVolumeTable[100 - i];
}

zel_int MOXDSAttenuateToPan(zel_int attenuate)
{
    MOXInitVolumeTable();
    if (attenuate <= -10000) return -100000;
    if (attenuate >= 10000) return 100000;
    // Percent gives what remains of the quieter side: -1505 leaves 50, so the pan is -50000.
    if (attenuate < 0) return (Percent(attenuate) - 100) * 1000;
    return (100 - Percent(-attenuate)) * 1000;
}

bool MOXDeferred3DPending = false;

} // namespace MOX
