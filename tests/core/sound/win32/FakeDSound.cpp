// The tests' "dsound.dll": a device, primary buffers and a listener that
// do what the configuration says and note every call.

#include "tests/core/sound/win32/FakeDSound.h"

#include <mmsystem.h>

#include <dsound.h>
#include <mmreg.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Read at the time of each call, so a new configuration also governs objects that were made under
// the old one.
tFakeDSoundConfig gConfig;
// One line for each noted call, in call order. GetSpeakerConfig, the enumeration and the methods
// that answer E_NOTIMPL leave no line.
std::string gLog;
// Counts the devices, primary buffers and listeners not yet released.
int gLive = 0;
// SetFormat calls since the last configuration, counted over all primary buffers together.
int gSetFormats = 0;

// IID_IDirectSound3DListener.
const GUID kListenerIID = {
        0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// Takes printf arguments. A line longer than 255 characters is cut, not overrun.
void Note(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    gLog += line;
    gLog += "\n";
}

// The IUnknown part shared by the fakes. An object starts with one reference, which belongs to
// whoever asked for it, and deletes itself when the last one is released.
template <class tInterface>
class tCounted : public tInterface
{
public:
    tCounted() { ++gLive; }
    // Virtual because Release deletes through this base, and the derived object must be destroyed
    // as a whole.
    virtual ~tCounted() { --gLive; }
    HRESULT WINAPI QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        // Refuses every interface, IUnknown included; tPrimary overrides this to hand out its
        // listener.
        return E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override { return ++Count; }
    ULONG WINAPI Release() override
    {
        // The new count is kept in a local because the member is gone once the object has deleted
        // itself.
        const ULONG n = --Count;
        if (n == 0) delete this;
        return n;
    }

private:
    ULONG Count = 1;
};

// Only the commit does anything. Code that starts to use another listener method gets E_NOTIMPL
// and has to cope with that failure.
class tListener final : public tCounted<IDirectSound3DListener>
{
public:
    HRESULT WINAPI GetAllParameters(LPDS3DLISTENER) override { return E_NOTIMPL; }
    HRESULT WINAPI GetDistanceFactor(LPD3DVALUE) override { return E_NOTIMPL; }
    HRESULT WINAPI GetDopplerFactor(LPD3DVALUE) override { return E_NOTIMPL; }
    HRESULT WINAPI GetOrientation(LPD3DVECTOR, LPD3DVECTOR) override { return E_NOTIMPL; }
    HRESULT WINAPI GetPosition(LPD3DVECTOR) override { return E_NOTIMPL; }
    HRESULT WINAPI GetRolloffFactor(LPD3DVALUE) override { return E_NOTIMPL; }
    HRESULT WINAPI GetVelocity(LPD3DVECTOR) override { return E_NOTIMPL; }
    HRESULT WINAPI SetAllParameters(LPCDS3DLISTENER, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI SetDistanceFactor(D3DVALUE, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI SetDopplerFactor(D3DVALUE, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI SetOrientation(D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE,
                                  DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI SetPosition(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI SetRolloffFactor(D3DVALUE, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI SetVelocity(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI CommitDeferredSettings() override
    {
        Note("commit");
        return S_OK;
    }
};

class tPrimary final : public tCounted<IDirectSoundBuffer>
{
public:
    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        // Noted before the checks, so refused requests show in the log too.
        Note("listener");
        if (!IsEqualGUID(iid, kListenerIID)) return E_NOINTERFACE;
        // The configured failure applies only to a request for the listener; other interfaces have
        // been turned away already.
        if (FAILED(gConfig.ListenerResult)) return gConfig.ListenerResult;
        *out = static_cast<IDirectSound3DListener*>(new tListener);
        return S_OK;
    }
    HRESULT WINAPI GetCaps(LPDSBCAPS) override { return E_NOTIMPL; }
    HRESULT WINAPI GetCurrentPosition(LPDWORD, LPDWORD) override { return E_NOTIMPL; }
    // The size needed is the 18 byte header plus cbSize: 18 for the initial format, 40 for an
    // extensible one. A smaller buffer is refused and left untouched.
    HRESULT WINAPI GetFormat(LPWAVEFORMATEX out, DWORD size, LPDWORD written) override
    {
        Note("getformat %lu", static_cast<unsigned long>(size));
        const DWORD need = sizeof(WAVEFORMATEX) + Format.Format.cbSize;
        if (size < need) return DSERR_INVALIDPARAM;
        std::memcpy(out, &Format, need);
        if (written) *written = need;
        return S_OK;
    }
    HRESULT WINAPI GetVolume(LPLONG) override { return E_NOTIMPL; }
    HRESULT WINAPI GetPan(LPLONG) override { return E_NOTIMPL; }
    HRESULT WINAPI GetFrequency(LPDWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetStatus(LPDWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return E_NOTIMPL; }
    HRESULT WINAPI Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI Play(DWORD, DWORD, DWORD flags) override
    {
        Note("play %lu", static_cast<unsigned long>(flags));
        return S_OK;
    }
    HRESULT WINAPI SetCurrentPosition(DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI SetFormat(LPCWAVEFORMATEX f) override
    {
        // The view is wider than a plain WAVEFORMATEX, so its extra fields may be read only after
        // the tag says they are there.
        const auto* x = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f);
        char sub[32] = "";
        if (f->wFormatTag == WAVE_FORMAT_EXTENSIBLE)
            std::snprintf(sub, sizeof sub, " mask %lX %s",
                          static_cast<unsigned long>(x->dwChannelMask),
                          x->SubFormat.Data1 == 3 ? "float" : "pcm");
        Note("setformat %X %uch %luHz %ubits align %u avg %lu cb %u%s", f->wFormatTag, f->nChannels,
             static_cast<unsigned long>(f->nSamplesPerSec), f->wBitsPerSample, f->nBlockAlign,
             static_cast<unsigned long>(f->nAvgBytesPerSec), f->cbSize, sub);
        // The count goes up on refused calls as well. With SetFormatFailures at 2, the first two
        // calls compare 0 and 1 and fail, and the third compares 2 and succeeds. A refused format
        // leaves the stored one as it was.
        if (gSetFormats++ < gConfig.SetFormatFailures) return DSERR_BADFORMAT;
        // Clears the channel mask and subformat of an earlier extensible format, which a plain one
        // would not overwrite.
        std::memset(&Format, 0, sizeof Format);
        // Copies 18 bytes, or 40 when the caller announces the full extension, so nothing past a
        // plain header is read.
        std::memcpy(&Format, f, sizeof(WAVEFORMATEX) + (f->cbSize >= 22 ? 22 : 0));
        // Keeps the size GetFormat works out within the stored structure: a cbSize of 30 would
        // otherwise make it copy 48 bytes out of 40.
        if (Format.Format.cbSize > 22) Format.Format.cbSize = 22;
        return S_OK;
    }
    HRESULT WINAPI SetVolume(LONG) override { return E_NOTIMPL; }
    HRESULT WINAPI SetPan(LONG) override { return E_NOTIMPL; }
    HRESULT WINAPI SetFrequency(DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI Stop() override
    {
        Note("stop");
        return S_OK;
    }
    HRESULT WINAPI Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI Restore() override { return E_NOTIMPL; }

    // CD quality until a format is set.
    WAVEFORMATEXTENSIBLE Format = {{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0}, {0}, 0, {}};
};

class tDevice final : public tCounted<IDirectSound>
{
public:
    HRESULT WINAPI CreateSoundBuffer(LPCDSBUFFERDESC desc, LPLPDIRECTSOUNDBUFFER out,
                                     IUnknown*) override
    {
        // Every request is answered as one for a primary buffer, whatever the flags say; the log
        // shows what was asked.
        Note("primary size %lu flags %lX", static_cast<unsigned long>(desc->dwSize),
             static_cast<unsigned long>(desc->dwFlags));
        *out = nullptr;
        // The size is checked before the configured refusals, so a wrong description fails even
        // where a buffer would be given.
        if (desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
        if (gConfig.RefusePrimary) return DSERR_UNSUPPORTED;
        // Refuses only requests with the 3D flag, so a second try without it can succeed under the
        // same configuration.
        if (gConfig.RefusePrimary3D && (desc->dwFlags & DSBCAPS_CTRL3D))
            return DSERR_CONTROLUNAVAIL;
        *out = new tPrimary;
        return S_OK;
    }
    HRESULT WINAPI GetCaps(LPDSCAPS) override { return E_NOTIMPL; }
    HRESULT WINAPI DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER, LPLPDIRECTSOUNDBUFFER) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI SetCooperativeLevel(HWND, DWORD level) override
    {
        Note("cooperate %lu", static_cast<unsigned long>(level));
        // Any level other than DSSCL_PRIORITY gets NormalResult, so the two can be made to fail
        // independently.
        return level == DSSCL_PRIORITY ? gConfig.PriorityResult : gConfig.NormalResult;
    }
    HRESULT WINAPI Compact() override { return E_NOTIMPL; }
    HRESULT WINAPI GetSpeakerConfig(LPDWORD config) override
    {
        // On failure the caller's variable is not written.
        if (FAILED(gConfig.SpeakerResult)) return gConfig.SpeakerResult;
        *config = gConfig.SpeakerConfig;
        return S_OK;
    }
    HRESULT WINAPI SetSpeakerConfig(DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI Initialize(LPCGUID) override { return E_NOTIMPL; }
};

} // namespace

extern "C" {

// The device comes with one reference that the caller must release. The requested driver is
// ignored.
HRESULT WINAPI FakeDirectSoundCreate(LPCGUID, LPDIRECTSOUND* out, LPUNKNOWN)
{
    Note("create");
    *out = nullptr;
    if (FAILED(gConfig.CreateResult)) return gConfig.CreateResult;
    *out = new tDevice;
    return S_OK;
}

HRESULT WINAPI FakeDirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context)
{
    for (const auto& driver : gConfig.Drivers) {
        // An entry with both texts empty is an unused slot. It is passed over, not taken as the
        // end, so later entries are still reported.
        if (!driver[0][0] && !driver[1][0]) continue;
        // A callback that returns FALSE ends the enumeration, which still counts as a success.
        if (!callback(nullptr, driver[0], driver[1], context)) break;
    }
    return S_OK;
}

// Starts a fresh log and failure count. The count of live objects is kept, since objects from
// before may still be around and will lower it when released.
void FakeDSoundConfigure(const tFakeDSoundConfig* config)
{
    gConfig = *config;
    gLog.clear();
    gSetFormats = 0;
}

const char* FakeDSoundLog()
{
    // The pointer is good only until the next noted call or configuration changes the string; copy
    // the text to keep it.
    return gLog.c_str();
}

void FakeDSoundGetState(tFakeDSoundState* state)
{
    // Back at 0 once every reference has been released, so a higher number after the shutdown
    // means one is still held.
    state->LiveObjects = gLive;
}

} // extern "C"
