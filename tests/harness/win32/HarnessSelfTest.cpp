// The Wine harness's own regression tests: a window we open shows on the
// virtual screen in the harness's screenshot, and a tone we play through
// DirectSound arrives in the harness's sound capture. Run by tools/winerun
// with --screenshot and --capture; the paths come in through the environment.

#include "tests/common/win32/MoxHostFiles.h"
#include "tests/core/sound/win32/MOXSoundCapture.h"

#include <windows.h>

#include <mmreg.h>
#include <mmsystem.h>

#include <dsound.h>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

using namespace MOXTest;

namespace {

// Drains the queue at least once, even for 0 ms, because the time is tested at the end. The
// unsigned subtraction stays right when the tick count wraps.
void PumpMessagesFor(DWORD ms)
{
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    } while (GetTickCount() - start < ms);
}

// The three channels differ widely, so a screenshot with red and blue swapped fails the
// comparison.
constexpr COLORREF kWindowColour = RGB(32, 192, 96);

// The default procedure erases the background with the class brush, and that is what paints the
// probe colour.
LRESULT CALLBACK ProbeWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return DefWindowProcW(wnd, msg, wp, lp);
}

// A popup without frame or caption, so the colour reaches the corners the test samples. Returns
// null on failure; the caller destroys the window.
HWND CreateProbeWindow(int x, int y, int w, int h, bool visible)
{
    // Must stay ahead of cls, whose initialiser reads it. Both are made once, on the first call,
    // and the class goes on using the brush.
    static HBRUSH brush = CreateSolidBrush(kWindowColour);
    static ATOM cls = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ProbeWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = brush;
        wc.lpszClassName = L"MOXHarnessProbe";
        return RegisterClassW(&wc);
    }();
    if (!cls) return nullptr;
    HWND wnd = CreateWindowExW(WS_EX_TOPMOST, L"MOXHarnessProbe", L"Harness probe", WS_POPUP, x, y,
                               w, h, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (wnd && visible) {
        ShowWindow(wnd, SW_SHOW);
        UpdateWindow(wnd);
    }
    return wnd;
}

struct Rgb
{
    int r, g, b;
};

// Decodes a PNG file to 8-bit RGB rows with libpng.
bool LoadPng(const std::wstring& path, int& width, int& height, std::vector<Rgb>& pixels)
{
    std::vector<unsigned char> file = MOXReadWholeFile(path);
    // The size test comes first because the signature check reads eight bytes.
    if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
    // Set between the two read calls: the first fills in the file's own format, and this asks the
    // second to convert to RGB. PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    // The outputs are written only once decoding has succeeded, so a failed load leaves the
    // caller's values alone.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    return true;
}

// Allows a difference of 2 per channel: a green of 192 accepts 190 to 194.
bool Near(const Rgb& p, COLORREF c)
{
    return std::abs(p.r - GetRValue(c)) <= 2 && std::abs(p.g - GetGValue(c)) <= 2 &&
           std::abs(p.b - GetBValue(c)) <= 2;
}

TEST(Harness, ScreenshotShowsOurWindow)
{
    const char* shot = std::getenv("MOX_HARNESS_SCREENSHOT");
    const char* sync = std::getenv("MOX_HARNESS_SYNC");
    if (!shot || !sync) GTEST_SKIP() << "not run under tools/winerun --screenshot";

    const int x = 120, y = 80, w = 240, h = 160;
    HWND wnd = CreateProbeWindow(x, y, w, h, true);
    ASSERT_NE(wnd, nullptr);
    // Gives the window half a second to be shown and painted before the harness is told to look.
    PumpMessagesFor(500);

    std::wstring syncDir = MOXHostPath(sync);
    // The file stays empty; its existence is the signal. The harness answers by creating "done" in
    // the same directory.
    HANDLE ready = CreateFileW((syncDir + L"\\ready").c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(ready, INVALID_HANDLE_VALUE);
    CloseHandle(ready);
    bool done = false;
    // Waits up to 600 times 50 ms, about 30 seconds, pumping messages so that the window can still
    // repaint.
    for (int i = 0; i < 600 && !done; ++i) {
        PumpMessagesFor(50);
        done = GetFileAttributesW((syncDir + L"\\done").c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // Comes before the assertion, which returns from the test, so a timeout doesn't leave the
    // window open.
    DestroyWindow(wnd);
    ASSERT_TRUE(done) << "the harness took no screenshot";

    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    ASSERT_TRUE(LoadPng(MOXHostPath(shot), width, height, pixels));
    ASSERT_GE(width, x + w);
    ASSERT_GE(height, y + h);
    auto at = [&](int px, int py) { return pixels[static_cast<size_t>(py) * width + px]; };
    // The points inside are the centre (240, 160) and, two pixels in from opposite corners, (122,
    // 82) and (357, 237). The last point, (380, 260), lies outside and shows that the colour
    // doesn't simply fill the screen.
    EXPECT_TRUE(Near(at(x + w / 2, y + h / 2), kWindowColour));
    EXPECT_TRUE(Near(at(x + 2, y + 2), kWindowColour));
    EXPECT_TRUE(Near(at(x + w - 3, y + h - 3), kWindowColour));
    EXPECT_FALSE(Near(at(x + w + 20, y + h + 20), kWindowColour));
}

// Goertzel's recurrence: the power of s at one frequency over n samples. The result isn't
// normalised, so compare only values taken with the same n. The caller keeps from + n within s.
double GoertzelPower(const std::vector<double>& s, size_t from, size_t n, double freq, int rate)
{
    double k = 2 * std::cos(2 * std::numbers::pi * freq / rate), s1 = 0, s2 = 0;
    for (size_t i = from; i < from + n; ++i) {
        double s0 = s[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

TEST(Harness, CaptureHoldsWhatDirectSoundPlayed)
{
    const char* capture = std::getenv("MOX_SOUND_CAPTURE");
    if (!capture) GTEST_SKIP() << "not run under tools/winerun --capture";

    // Never shown; it exists because SetCooperativeLevel needs a window.
    HWND owner = CreateProbeWindow(0, 0, 8, 8, false);
    ASSERT_NE(owner, nullptr);
    IDirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(owner, DSSCL_PRIORITY), DS_OK);

    const int rate = 44100;
    // One second holds exactly 440 cycles, so the looping buffer joins end to start without a
    // click.
    const double tone = 440.0;
    WAVEFORMATEX fmt{};
    fmt.wFormatTag = WAVE_FORMAT_PCM;
    fmt.nChannels = 1;
    fmt.nSamplesPerSec = rate;
    fmt.wBitsPerSample = 16;
    fmt.nBlockAlign = 2;
    fmt.nAvgBytesPerSec = rate * 2;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // Global focus keeps the buffer audible although the owner window is hidden and has no focus.
    desc.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = rate * 2; // one second
    desc.lpwfxFormat = &fmt;
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);

    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(buffer->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    // Locking the whole buffer from offset 0 gives one piece, so only p1 is filled.
    auto* samples = static_cast<int16_t*>(p1);
    for (DWORD i = 0; i < n1 / 2; ++i)
        samples[i] = static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * tone * i / rate));
    buffer->Unlock(p1, n1, p2, n2);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The sink takes the sound at its real rate once its pacer runs (which
    // may take a few seconds to start): it plays until the capture holds a
    // second and a half, or for 20 seconds.
    for (int i = 0; i < 200; ++i) {
        PumpMessagesFor(100);
        tMOXSoundCapture sofar;
        // At 44100 Hz this asks for more than 66150 frames. A capture that can't be read yet just
        // means another round.
        if (MOXReadSoundCapture(capture, sofar) && sofar.Rate > 0 &&
            sofar.First.size() > static_cast<size_t>(sofar.Rate) * 3 / 2)
            break;
    }
    buffer->Stop();
    buffer->Release();
    ds->Release();
    DestroyWindow(owner);

    tMOXSoundCapture wave;
    ASSERT_TRUE(MOXReadSoundCapture(capture, wave)) << "no WAVE data in " << capture;
    ASSERT_GT(wave.Rate, 0);
    const std::vector<double>& s = wave.First;
    // Find the loudest half second; the tone must dominate its neighbours.
    size_t window = static_cast<size_t>(wave.Rate) / 2;
    // Guarantees that the search below examines at least one window.
    ASSERT_GT(s.size(), window) << "capture holds only " << s.size() << " frames";
    size_t best = 0;
    double bestEnergy = 0;
    // Windows overlap by three quarters, so silence before the tone can't spoil the search.
    for (size_t from = 0; from + window <= s.size(); from += window / 4) {
        double e = 0;
        for (size_t i = from; i < from + window; ++i)
            e += s[i] * s[i];
        if (e > bestEnergy) bestEnergy = e, best = from;
    }
    double rms = std::sqrt(bestEnergy / window);
    EXPECT_GT(rms, 0.05) << "the capture is silent";
    double atTone = GoertzelPower(s, best, window, tone, wave.Rate);
    // A factor of 50 in power is about 7 in amplitude. Half a second holds whole cycles of the
    // tone and of these frequencies, so a clean tone leaks little into them.
    for (double other : {220.0, 660.0, 880.0, 1000.0})
        EXPECT_GT(atTone, 50 * GoertzelPower(s, best, window, other, wave.Rate)) << other << " Hz";
}

// The Windows builds of the image libraries link and work.
TEST(Harness, ImageLibrariesLink)
{
    EXPECT_STREQ(zlibVersion(), ZLIB_VERSION);
    EXPECT_GT(png_access_version_number(), 10600u);
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    // Must be set before the decompressor is created, since creation already reports errors
    // through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

} // namespace

// "--exit-with=N" makes the program end with code N, so that a test can show
// the harness passes exit codes through.
int main(int argc, char** argv)
{
    // Checked before GoogleTest starts, so no test runs. The prefix is 12 characters long; text
    // that isn't a number gives 0.
    for (int i = 1; i < argc; ++i)
        if (!std::strncmp(argv[i], "--exit-with=", 12)) return std::atoi(argv[i] + 12);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
