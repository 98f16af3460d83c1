/*
 * Starts and stops the process's DirectSound device and keeps its primary buffer playing on
 * demand. MOXInitDirectSound loads the library and has StartDevice build the device, the primary
 * buffer, the optional 3D listener and the output format in that order; a failure on the way is
 * raised through Fail and undone by MOXUninitDirectSound. The objects sit in one shared holder
 * that the NoAddRef getters read as it stands, so they answer null before a start and after a
 * release. The play control shares one flag and one timer. Nothing here takes a lock.
 */
#include "core/sound/win32/MOXDirectSound.h"

#include "core/base/MOXAtExit.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXPlatform.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXDSFormat.h"
#include "core/sound/MOXSoundTimer.h"
#include "core/sound/MOXWaveOutput.h"
#include "core/sound/MOXWaveSoundBufferThreads.h"
#include "script/runtime/ZELRef.h"

#include <mmreg.h>

#include <cstddef>
#include <cstdio>
#include <utility>

namespace MOX {

using ZEL::tZELRef;
using ZEL::tZELString;

// The portable mirror is the system's structure.
static_assert(sizeof(tMOXWaveFormatEx) == sizeof(WAVEFORMATEX));
// ChoosePrimaryFormat casts the mirror structure to the system's for SetFormat and GetFormat. A
// differing size or offset would make DirectSound read the wrong fields, so it stops the build
// instead.
static_assert(sizeof(tMOXWaveFormatExtensible) == sizeof(WAVEFORMATEXTENSIBLE));
// In the system's structure the valid bits are a member of the union Samples, so the offset of the
// union is compared.
static_assert(offsetof(tMOXWaveFormatExtensible, wValidBitsPerSample) ==
              offsetof(WAVEFORMATEXTENSIBLE, Samples));
static_assert(offsetof(tMOXWaveFormatExtensible, dwChannelMask) ==
              offsetof(WAVEFORMATEXTENSIBLE, dwChannelMask));
static_assert(offsetof(tMOXWaveFormatExtensible, SubFormat) ==
              offsetof(WAVEFORMATEXTENSIBLE, SubFormat));
static_assert(sizeof(tMOXGUID) == sizeof(GUID));

namespace {

// IID_IDirectSound3DListener.
const GUID kListenerIID = {
        0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// The component objects, released by MOXUninitDirectSound alone (never at
// static destruction, after the library may have gone).
struct tObjects
{
    tZELRef<IDirectSound> Device;
    tZELRef<IDirectSoundBuffer> Primary;
    tZELRef<IDirectSound3DListener> Listener;
};
tObjects& Objects()
{
    // Allocated and not deleted: a plain static object would have a destructor run at exit, while
    // a static pointer has none.
    static tObjects* objects = new tObjects;
    return *objects;
}
// Set from a successful load until MOXUninitDirectSound frees it; null makes the next start load
// the library again.
HMODULE gLibrary = nullptr;
// The play control's own record, not a question to the device.
bool gPrimaryPlaying = false;
// Set at exit and not cleared again; MOXInitDirectSound does nothing from then on.
bool gShutDown = false;
bool gExitHandlerAdded = false;
// Made at the first start with the control on and kept for the run.
tMOXSoundTimer* gStopTimer = nullptr;

constexpr zel_uint32 kStopInterval = 4000; // ms

// The window of the sound record's source, else the desktop window.
HWND SoundWindow()
{
    // The source may be unset or may return null. Both cases fall back to the desktop window,
    // because SetCooperativeLevel needs a window handle.
    tMOXSoundOverrides overrides;
    MOXGetOverrides(overrides);
    HWND wnd = overrides.WindowSource ? overrides.WindowSource() : nullptr;
    return wnd ? wnd : GetDesktopWindow();
}

tZELString Hex(HRESULT hr)
{
    // HRESULT is signed, so it is made unsigned before it is written with eight digits:
    // -2147467259 becomes 80004005.
    return ZEL::ZELInt32ToHex(static_cast<zel_uint32>(hr), 8);
}

[[noreturn]] void Fail(const zel_char* reason)
{
    MOXThrowExceptionMessage(MOXCannotInitDirectSound, tZELString(reason));
}

[[noreturn]] void Fail(const zel_char* reason, HRESULT hr)
{
    MOXThrowExceptionMessage(MOXCannotInitDirectSound, tZELString(reason) + Hex(hr));
}

bool FileExists(const std::string& path)
{
    // True for a folder of that name as well, as any attributes count.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Where a driver's module lies: the search path, then the system folder's
// drivers, then the Windows folder's system32 and its drivers.
bool FindModule(const char* module, std::string& path)
{
    char found[MAX_PATH];
    const DWORD n = SearchPathA(nullptr, module, nullptr, MAX_PATH, found, nullptr);
    // SearchPathA answers 0 when nothing is found, and the needed size when the buffer is too
    // small. Only a length below MAX_PATH means that found holds a complete path; the two folder
    // queries below follow the same rule.
    if (n > 0 && n < MAX_PATH) {
        path = found;
        return true;
    }
    char folder[MAX_PATH];
    const UINT system = GetSystemDirectoryA(folder, MAX_PATH);
    if (system > 0 && system < MAX_PATH) {
        path = std::string(folder) + "\\drivers\\" + module;
        if (FileExists(path)) return true;
    }
    const UINT windows = GetWindowsDirectoryA(folder, MAX_PATH);
    if (windows > 0 && windows < MAX_PATH) {
        for (const char* sub : {"\\system32\\", "\\system32\\drivers\\"}) {
            path = std::string(folder) + sub + module;
            if (FileExists(path)) return true;
        }
    }
    // path may now hold the last candidate tried, so it is meaningful only after a true result.
    return false;
}

BOOL CALLBACK EnumCallback(LPGUID, LPCSTR description, LPCSTR module, LPVOID)
{
    tZELString line(u"(info) DirectSound Driver/Device found : ");
    if (description) line += tZELString(description);
    // The entry for the default device comes with an empty module name; its line then ends after
    // the description.
    if (module && *module) {
        line += u" [";
        std::string path;
        if (FindModule(module, path)) {
            line += tZELString(path.c_str());
            zel_int major, minor, release, build;
            if (MOXGetFileVersionOf(tZELString(path.c_str()), major, minor, release, build)) {
                // Room enough: 9 characters of text, four numbers of up to 11 characters, three
                // dots and the terminator make 57.
                char version[64];
                std::snprintf(version, sizeof version, " version %d.%d.%d.%d", major, minor,
                              release, build);
                line += tZELString(version);
            } else {
                line += u" version unknown";
            }
        } else {
            line += tZELString(module);
            line += u" ... is not found in search path";
        }
        line += u"]";
    }
    MOXAddImportantLog(line);
    // TRUE asks for the next driver; FALSE would end the enumeration.
    return TRUE;
}

void LogDrivers()
{
    using tEnumerate = HRESULT(WINAPI*)(LPDSENUMCALLBACKA, LPVOID);
    const auto enumerate = reinterpret_cast<tEnumerate>(
            reinterpret_cast<void*>(GetProcAddress(gLibrary, "DirectSoundEnumerateA")));
    // Without the export there is just no list in the log; the start goes on.
    if (!enumerate) return;
    try {
        enumerate(EnumCallback, nullptr);
    } catch (...) {
        // The log of the drivers is information only.
    }
}

HRESULT CreatePrimary(DWORD flags)
{
    DSBUFFERDESC desc{};
    // The whole structure: the 64-bit library refuses the short one.
    desc.dwSize = sizeof desc;
    // The rest stays zero: a primary buffer must be described without a size or a format. The
    // format is set afterwards, by ChoosePrimaryFormat.
    desc.dwFlags = flags;
    IDirectSoundBuffer* primary = nullptr;
    const HRESULT hr = Objects().Device->CreateSoundBuffer(&desc, &primary, nullptr);
    // Primary is replaced in either case, by the new buffer or by null, so a failed attempt leaves
    // no older one behind.
    Objects().Primary.Reset(FAILED(hr) ? nullptr : primary);
    return hr;
}

void SpeakerLayout(WORD& channels, DWORD& mask)
{
    // Stereo is set first so that it holds when the query fails or names a layout not listed
    // below. Each mask has as many bits set as there are channels, for example 0x33 with four.
    channels = 2;
    mask = 0x3;
    DWORD config = 0;
    if (FAILED(Objects().Device->GetSpeakerConfig(&config))) return;
    // The low byte is the layout; higher bits carry the speaker angle and must be masked off.
    // 0x00140004 gives 4, stereo, and takes the default.
    switch (config & 0xFF) {
    case 2: channels = 1, mask = 0x4; break;   // mono
    case 3: channels = 4, mask = 0x33; break;  // quad
    case 5: channels = 4, mask = 0x107; break; // surround
    case 6: channels = 6, mask = 0x3F; break;  // 5.1
    case 7: channels = 8, mask = 0xFF; break;  // 7.1
    default: break;                            // headphones, stereo and the rest
    }
}

void SetSizes(tMOXWaveFormatEx& f)
{
    // Needs the channels, bits and rate filled in. For 16 bits, 2 channels and 44100 Hz: 16 / 8 *
    // 2 = 4 bytes a frame, and 4 * 44100 = 176400 bytes a second.
    f.nBlockAlign = static_cast<WORD>(f.wBitsPerSample / 8 * f.nChannels);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
}

// The primary buffer's format, from the richest level down: 3 extensible,
// 2 the same as a plain format, 1 16-bit PCM on the speakers, 0 CD quality.
void ChoosePrimaryFormat()
{
    const tMOXWaveSoundBufferOptions& o = MOXReadWaveSoundBufferOptions();
    WORD channels;
    DWORD mask;
    SpeakerLayout(channels, mask);
    const int trial = o.PrimaryTrialLevel;
    // The option picks the level to start from: 0, 1 and 2 are taken as they are, any other value
    // means 3. With 2, the extensible format is not tried, and refusals lead to 1 and then 0.
    int level = trial == 0 || trial == 1 || trial == 2 ? trial : 3;
    for (;; --level) {
        // Made anew and zeroed on each pass, so that nothing of the extensible attempt, such as
        // cbSize or the channel mask, is left in the plain formats.
        tMOXWaveFormatExtensible w{};
        tMOXWaveFormatEx& f = w.Format;
        switch (level) {
        case 3:
            f.wFormatTag = kMOXWaveFormatExtensible;
            f.cbSize = kMOXExtensibleSize;
            f.nChannels = channels;
            f.nSamplesPerSec = static_cast<DWORD>(o.PrimaryFrequency);
            f.wBitsPerSample = static_cast<WORD>(o.PrimaryBits);
            w.wValidBitsPerSample = static_cast<WORD>(o.PrimaryBits);
            w.dwChannelMask = mask;
            w.SubFormat = o.PrimaryFloat ? kMOXSubtypeFloat : kMOXSubtypePCM;
            break;
        case 2:
            f.wFormatTag = o.PrimaryFloat ? kMOXWaveFormatFloat : kMOXWaveFormatPCM;
            f.nChannels = channels;
            f.nSamplesPerSec = static_cast<DWORD>(o.PrimaryFrequency);
            f.wBitsPerSample = static_cast<WORD>(o.PrimaryBits);
            break;
        case 1:
            f.wFormatTag = kMOXWaveFormatPCM;
            f.nChannels = channels;
            f.nSamplesPerSec = static_cast<DWORD>(o.PrimaryFrequency);
            f.wBitsPerSample = 16;
            break;
        default:
            f.wFormatTag = kMOXWaveFormatPCM;
            f.nChannels = 2;
            f.nSamplesPerSec = 44100;
            f.wBitsPerSample = 16;
            break;
        }
        SetSizes(f);
        const HRESULT hr = Objects().Primary->SetFormat(reinterpret_cast<const WAVEFORMATEX*>(&w));
        // Whatever level 0 answers, the device plays with what it has.
        if (level == 0 || SUCCEEDED(hr)) break;
        // Falls from 3 to 2 and from 2 to 1 pass silently. The warning comes when the configured
        // frequency itself has to be given up for level 0.
        if (level == 1) {
            MOXAddImportantLog(tZELString(u"Warning: IDirectSoundBuffer::SetFormat failed. (") +
                               tZELString(o.PrimaryFrequency) + u"Hz, " +
                               tZELString(o.PrimaryBits) + u"bits, " +
                               tZELString(static_cast<zel_int>(channels)) + u"channels)/HR=" +
                               Hex(hr));
            MOXAddImportantLog(tZELString(u"Retrying with 44100Hz, 16bits, 2channels"));
        }
    }

    tMOXWaveFormatExtensible accepted{};
    auto* out = reinterpret_cast<WAVEFORMATEX*>(&accepted);
    DWORD written = 0;
    // Asks with the plain size first and with the extensible size if that is refused. accepted is
    // large enough for both. The answer only goes to the log, so a second failure has no further
    // effect.
    HRESULT hr = Objects().Primary->GetFormat(out, sizeof(WAVEFORMATEX), &written);
    if (FAILED(hr)) hr = Objects().Primary->GetFormat(out, sizeof(WAVEFORMATEXTENSIBLE), &written);
    if (SUCCEEDED(hr))
        MOXAddImportantLog(tZELString(u"(info) Accepted DirectSound primary buffer format : ") +
                           MOXDescribeWaveFormat(accepted));
}

void StartDevice()
{
    tMOXWaveSoundBufferOptions& o = MOXReadWaveSoundBufferOptions();
    // An existing timer is reused, so restarting the device does not make a second one.
    if (o.ControlPrimary && !gStopTimer)
        gStopTimer = new tMOXSoundTimer(kStopInterval, MOXPrimaryBufferStopTimerTick, false);

    using tCreate = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);
    const auto create = reinterpret_cast<tCreate>(
            reinterpret_cast<void*>(GetProcAddress(gLibrary, "DirectSoundCreate")));
    if (!create) Fail(u"Missing DirectSoundCreate in dsound.dll.");
    IDirectSound* device = nullptr;
    HRESULT hr = create(nullptr, &device, nullptr);
    if (FAILED(hr)) Fail(u"DirectSoundCreate failed./HR=", hr);
    // Stored before the next step that can fail, so that the cleanup in MOXInitDirectSound
    // releases it.
    Objects().Device.Reset(device);
    // The priority level is needed for SetFormat on the primary buffer.
    hr = Objects().Device->SetCooperativeLevel(SoundWindow(), DSSCL_PRIORITY);
    if (FAILED(hr)) Fail(u"IDirectSound::SetCooperativeLevel failed./HR=", hr);

    gPrimaryPlaying = false;
    DWORD flags = DSBCAPS_PRIMARYBUFFER;
    if (o.SoftwareMixing) flags |= DSBCAPS_LOCSOFTWARE;
    if (o.Use3D) flags |= DSBCAPS_CTRL3D;
    hr = CreatePrimary(flags);
    // The first fallback: the same buffer without 3D. If that works, Use3D is cleared through the
    // reference, in the options themselves, so the listener step below is skipped.
    if ((FAILED(hr) || !Objects().Primary) && o.Use3D) {
        Objects().Primary.Reset();
        MOXAddLog(tZELString(u"Warning: Cannot create DirectSound primary buffer with 3D sound "
                             u"mode. Force not to use it."));
        hr = CreatePrimary(flags & ~DSBCAPS_CTRL3D);
        if (SUCCEEDED(hr) && Objects().Primary) o.Use3D = false;
    }
    if (FAILED(hr) || !Objects().Primary) {
        Objects().Primary.Reset();
        // Without a primary buffer there is no format to set, so the normal level will do. Use3D
        // is still on here if it was asked for, and the start then fails below; with it off, the
        // device runs without a primary buffer.
        hr = Objects().Device->SetCooperativeLevel(SoundWindow(), DSSCL_NORMAL);
        if (FAILED(hr))
            Fail(u"IDirectSound::SetCooperativeLevel failed. (after creation of primary buffer "
                 u"failed)/HR=",
                 hr);
        MOXAddLog(tZELString(u"Warning: Cannot create DirectSound primary buffer. Force not to use "
                             u"it."));
    }
    if (o.Use3D) {
        if (!Objects().Primary)
            Fail(u"Cannot use 3D sounds because the primary buffer is not available.");
        IDirectSound3DListener* listener = nullptr;
        hr = Objects().Primary->QueryInterface(kListenerIID, reinterpret_cast<void**>(&listener));
        if (FAILED(hr)) Fail(u"Querying interface IDirectSound3DListener failed./HR=", hr);
        Objects().Listener.Reset(listener);
    }
    if (Objects().Primary) ChoosePrimaryFormat();
}

} // namespace

void MOXInitDirectSound()
{
    MOXReadWaveSoundBufferOptions();
    // Returning quietly after shutdown means that a call without an exception does not prove there
    // is a device.
    if (Objects().Device || gShutDown) return;
    if (!gExitHandlerAdded) {
        // Registered before anything is loaded, so the exit handler is in place for every later
        // step, and once for all restarts.
        MOXAddAtExitHandler(tMOXAtExitRow::DirectSound, MOXUninitDirectSoundAtExit);
        gExitHandlerAdded = true;
    }
    if (!gLibrary) {
        gLibrary = LoadLibraryW(L"dsound.dll");
        if (!gLibrary) Fail(u"Cannot load dsound.dll.");
        LogDrivers();
    }
    try {
        StartDevice();
    } catch (...) {
        // Drops whatever part was built, the library included. The next attempt therefore loads it
        // and logs the drivers again.
        MOXUninitDirectSound();
        throw;
    }
}

IDirectSound* MOXGetDirectSound()
{
    try {
        MOXInitDirectSound();
    } catch (...) {
        return nullptr;
    }
    // Retain adds a reference and Leak gives it up to the caller, who must release it. The holder
    // keeps its own.
    return tZELRef<IDirectSound>::Retain(Objects().Device.Get()).Leak();
}

void MOXReleaseDirectSound()
{
    // The buffers' objects belong to the device: they go first, their
    // events delivered.
    MOXReleaseAllWaveSoundBuffers(false);
    MOXUninitDirectSound();
}

void MOXUninitDirectSound()
{
    // The library goes last, because the code behind each Release lies in it. Calling this twice
    // is harmless: the references are empty by then and the exchange has left gLibrary null. The
    // stop timer is kept; a late tick finds no primary buffer and does nothing to it.
    Objects().Primary.Reset();
    Objects().Listener.Reset();
    Objects().Device.Reset();
    gPrimaryPlaying = false;
    if (gLibrary) FreeLibrary(std::exchange(gLibrary, nullptr));
}

void MOXUninitDirectSoundAtExit()
{
    MOXUninitDirectSound();
    gShutDown = true;
}

IDirectSound* MOXGetDirectSoundNoAddRef()
{
    return Objects().Device.Get();
}

IDirectSoundBuffer* MOXGetPrimaryBufferNoAddRef()
{
    return Objects().Primary.Get();
}

IDirectSound3DListener* MOXGetDirectSound3DListenerNoAddRef()
{
    return Objects().Listener.Get();
}

void MOXEnsurePrimaryBufferPlaying()
{
    if (!MOXReadWaveSoundBufferOptions().ControlPrimary || !Objects().Primary) return;
    // Done even when the buffer already plays: a countdown left from an idle spell would otherwise
    // stop it under a sound that has just started.
    if (gStopTimer) gStopTimer->SetEnabled(false);
    if (!gPrimaryPlaying) {
        Objects().Primary->Play(0, 0, DSBPLAY_LOOPING);
        gPrimaryPlaying = true;
    }
}

void MOXRestartPrimaryBufferStopTimer()
{
    if (!MOXReadWaveSoundBufferOptions().ControlPrimary || !Objects().Primary || !gStopTimer)
        return;
    // Off and on again starts the countdown afresh. Restarted at 0 ms and again at 1000 ms, it
    // fires at 5000 ms and not at 4000.
    gStopTimer->SetEnabled(false);
    gStopTimer->SetEnabled(true);
}

void MOXPrimaryBufferStopTimerTick()
{
    // Turned off first, so that one restart gives one stop and the timer does not keep firing.
    if (gStopTimer) gStopTimer->SetEnabled(false);
    if (Objects().Primary && gPrimaryPlaying) {
        Objects().Primary->Stop();
        gPrimaryPlaying = false;
    }
}

bool MOXIsPrimaryBufferPlaying()
{
    return gPrimaryPlaying;
}

tMOXSoundTimer* MOXGetPrimaryBufferStopTimer()
{
    return gStopTimer;
}

void MOXCommitDeferred3DSettings()
{
    // Changes made in deferred mode take effect together at the commit, and without any the call
    // is spared. The flag is cleared even when there is no listener, so that nothing stays pending
    // for one made later.
    if (!MOXDeferred3DPending) return;
    if (Objects().Listener) Objects().Listener->CommitDeferredSettings();
    MOXDeferred3DPending = false;
}

} // namespace MOX
