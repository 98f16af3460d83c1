// The console's log on the screen: AddLogLine of 80-character lines into a
// shown console holding 1 KB and 98 KB of text, beside appending the same
// lines to a rich-edit control holding as much (the caret to the end with
// EM_SETSEL, then EM_REPLACESEL), in the same Wine.
//
// Each sample restores the starting text (not timed), then appends a batch
// of lines (timed): "append" alone, and "append + paint" with the window
// painted once after the batch, as the user would see it. The 98 KB batch
// stays under the console's trim limit; "steady" appends 500 lines in a
// row from 64 KB, past the console's trim limit (the rich edit only grows).
//
// Run: tools/winerun build/win64/bench/win32/bench_console_log.exe [samples]

#include "core/base/win32/MOXWideAPI.h"
#include "forms/MOXProfile.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXConsoleForm.h"

#include <windows.h>

#include <richedit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace MOX;
using ZEL::tZELString;

namespace {

double Seconds()
{
    static const double freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / freq;
}

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Line i: 80 characters, numbered so that no two are alike.
std::u16string Line(int i)
{
    char head[16];
    std::snprintf(head, sizeof head, "%08d ", i);
    std::u16string line(head, head + 9);
    while (line.size() < 80)
        line += static_cast<char16_t>(u'a' + line.size() % 26);
    return line;
}

// About `chars` characters of lines, each ending in CR LF.
std::u16string TextOf(size_t chars)
{
    std::u16string text;
    for (int i = 0; text.size() + 82 <= chars; ++i)
        text += Line(i) + u"\r\n";
    return text;
}

struct tTarget
{
    const char* Name;
    HWND Window;
    std::function<void(const std::u16string&)> Reset;
    std::function<void(const std::u16string&)> Append;
};

// Lines per second: the best of the samples, each appending `batch` lines to
// the starting text.
double Measure(const tTarget& target, const std::u16string& start, int batch, int samples,
               bool paint)
{
    double best = 0;
    int next = 1000000;
    for (int s = 0; s < samples; ++s) {
        target.Reset(start);
        UpdateWindow(target.Window);
        Pump();
        const double t0 = Seconds();
        for (int i = 0; i < batch; ++i)
            target.Append(Line(next++));
        if (paint) UpdateWindow(target.Window);
        const double t = Seconds() - t0;
        if (t > 0) best = std::max(best, batch / t);
        Pump();
    }
    return best;
}

double Steady(const tTarget& target, const std::u16string& start, int lines)
{
    target.Reset(start);
    Pump();
    const double t0 = Seconds();
    for (int i = 0; i < lines; ++i) {
        target.Append(Line(i));
        if (i % 50 == 49) UpdateWindow(target.Window);
    }
    return lines / (Seconds() - t0);
}

// 64 KB and 500 lines of 82 characters pass the trim limit once.
constexpr int kSteadyLines = 500;

tZELString gDataPath;
tMOXProfileLocation BenchLocation()
{
    return {gDataPath, false};
}

} // namespace

int main(int argc, char** argv)
{
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    MOXFillWideAPITable(MOXWideAPI, 2);
    // The console's profile in a folder of its own.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"mox_bench_console\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    gDataPath = MOXFromWide(folder.c_str());
    (void)MOXExchangeOverrides(tMOXProfileOverrides{BenchLocation});
    MOXGetApplication().Initialize();

    auto* console = new TMOXConsoleForm;
    console->Show();
    Pump();
    TLogViewer& viewer = *console->GetViewer();
    const tTarget ours{
            "console", viewer.GetHandle(),
            [&](const std::u16string& text) { viewer.SetText(text); },
            [&](const std::u16string& line) { console->AddLogLine(tZELString(line.c_str())); }};

    // The rich edit in a window of the console's size, its text as plain text.
    LoadLibraryW(L"msftedit.dll");
    const bool v50 = GetModuleHandleW(L"msftedit.dll") != nullptr;
    if (!v50) LoadLibraryW(L"riched20.dll");
    RECT client;
    GetClientRect(viewer.GetHandle(), &client);
    HWND frame = CreateWindowExW(0, L"STATIC", L"rich edit", WS_POPUP | WS_VISIBLE, 0, 0,
                                 client.right, client.bottom, nullptr, nullptr, nullptr, nullptr);
    HWND rich = CreateWindowExW(
            0, v50 ? L"RICHEDIT50W" : L"RichEdit20W", L"",
            WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0,
            client.right, client.bottom, frame, nullptr, nullptr, nullptr);
    SendMessageW(rich, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
    SendMessageW(rich, EM_EXLIMITTEXT, 0, 10000000);
    const tTarget anchor{"rich edit", rich,
                         [&](const std::u16string& text) {
                             SetWindowTextW(rich, reinterpret_cast<const wchar_t*>(text.c_str()));
                         },
                         [&](const std::u16string& line) {
                             const std::u16string withBreak = line + u"\r\n";
                             SendMessageW(rich, EM_SETSEL, -1, -1);
                             SendMessageW(rich, EM_REPLACESEL, FALSE,
                                          reinterpret_cast<LPARAM>(withBreak.c_str()));
                         }};

    struct tCase
    {
        const char* Name;
        size_t Chars;
        int Batch;
    };
    // 98 KB: four lines keep it under the console's trim limit.
    const tCase cases[] = {{"1 KB", 1024, 4}, {"98 KB", 98000, 4}};
    std::printf("lines per second (best of %d samples), 80-character lines\n\n", samples);
    std::printf("| case | console append | rich edit append | ratio | console append + paint | "
                "rich edit append + paint | ratio |\n|---|---|---|---|---|---|---|\n");
    double ours1 = 0, ours98 = 0;
    for (const tCase& c : cases) {
        const std::u16string start = TextOf(c.Chars);
        const double a = Measure(ours, start, c.Batch, samples, false);
        const double b = Measure(anchor, start, c.Batch, samples, false);
        const double ap = Measure(ours, start, c.Batch, samples, true);
        const double bp = Measure(anchor, start, c.Batch, samples, true);
        std::printf("| %s | %.0f | %.0f | %.2fx | %.0f | %.0f | %.2fx |\n", c.Name, a, b, a / b, ap,
                    bp, ap / bp);
        (c.Chars < 2048 ? ours1 : ours98) = a;
    }
    const std::u16string steadyStart = TextOf(65536);
    const double sa = Steady(ours, steadyStart, kSteadyLines);
    const double sb = Steady(anchor, steadyStart, kSteadyLines);
    std::printf("| steady, 500 lines from 64 KB (painted every 50) | %.0f | %.0f | %.2fx | | | "
                "|\n",
                sa, sb, sa / sb);
    std::printf("\nconsole at 98 KB / at 1 KB: %.2fx\n", ours98 / ours1);

    DestroyWindow(frame);
    delete console;
    MOXDestroyApplication();
    return 0;
}
