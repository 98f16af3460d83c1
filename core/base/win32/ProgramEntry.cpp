// The program's entry: the steps of start-up and shut-down that need the
// system and the forms, run in the order of MOXRunProgramEntry
// (MOXStartup.h): the one-shot modes, early and system initialisation with
// the project search, the controller, the startup script and the message
// loop.

#include "core/base/DebugIntf.h"
#include "core/base/MOXAppErrors.h"
#include "core/base/MOXAtExit.h"
#include "core/base/MOXCPUCheck.h"
#include "core/base/MOXEmergencyExit.h"
#include "core/base/MOXEntropy.h"
#include "core/base/MOXFile.h"
#include "core/base/MOXHardwareException.h"
#include "core/base/MOXHostUI.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXOverrideRecord.h"
#include "core/base/MOXPlacedPath.h"
#include "core/base/MOXPlaceholders.h"
#include "core/base/MOXPlatform.h"
#include "core/base/MOXProjectSearch.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/MOXStartup.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXXP3Archive.h"
#include "core/base/MOXXP3ArchiveStream.h"
#include "core/base/SystemIntf.h"
#include "core/base/win32/MOXCPUCheckWin32.h"
#include "core/base/win32/MOXEmergencyExitThread.h"
#include "core/base/win32/MOXMultimedia.h"
#include "core/base/win32/MOXObjectMapPipe.h"
#include "core/base/win32/MOXWideText.h"
#include "core/base/win32/MOXWindowsVersion.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXGlyphCache.h"
#include "core/visual/win32/WindowImpl.h"
#include "forms/win32/ConfSettingsForm.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXFormsHostUI.h"
#include "forms/win32/MOXFormsSystemHooks.h"
#include "forms/win32/MOXMainForm.h"
#include "forms/win32/MOXVersionForm.h"
#include "pixel/MOXCPU.h"
#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPixelOverrides.h"
#include "pixel/MOXPixelRoutines.h"

#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

namespace MOX {

using ZEL::tZELString;

// ----- stand-ins
//
// What other parts of the program will supply, under the names they will
// supply it; each goes when its part arrives.

namespace {

// No plug-ins are loaded until the plug-in host exists.
void MOXAutoLoadPlugins() {}

} // namespace

// ----- state

namespace {

bool gTimerPeriodSet = false;
zel_uint32 gTimerPeriod = 0;

} // namespace

namespace {

tZELString ExeFolder()
{
    return MOXExtractFileDir(MOXGetExecutablePath()) + u"\\";
}

// ----- early initialisation

void MOXEarlyInit()
{
    MOXApplyArchiveDelimiterOption();
    MOXSetCurrentDirectory(MOXNormalizeStorageName(ExeFolder()));
    if (MOXGetSecurityOption("disablemsgmap") == 0 && MOXIsExistentStorage(u"msgmap.zel"))
        MOXExecuteStorage(u"msgmap.zel", nullptr, false, u"");
}

// ----- one-shot modes

// Narrow text in the system's code page.
std::string Narrow(const tZELString& text)
{
    const zel_int length = text.GetNarrowStrLen();
    if (length <= 0) return {};
    std::string out(static_cast<size_t>(length) + 1, '\0');
    out.resize(static_cast<size_t>(text.ToNarrowStr(out.data(), length)));
    return out;
}

bool MOXHandlePrintDataPath()
{
    if (MOXFindRawArgument(tMOXOption::PrintDataPath) < 0) return false;
    const std::string line = Narrow(MOXGetNativeDataPath()) + "\n";
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (out && out != INVALID_HANDLE_VALUE)
        WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return true;
}

bool MOXHandleCommandDescription()
{
    const int at = MOXFindRawArgument(tMOXOption::CmdDesc);
    if (at < 0) return false;
    const std::vector<tZELString> args = MOXGetProgramArguments();
    const auto arg = [&](size_t i) { return i < args.size() ? args[i] : tZELString(); };
    // Argument at + 1 is the asking window's handle, which the answer needs not.
    const tZELString fileName = arg(static_cast<size_t>(at) + 2);
    const tZELString eventName = arg(static_cast<size_t>(at) + 3);

    const tZELString desc = MOXGetOptionsDesc();
    std::string bytes;
    for (zel_int i = 0; i < desc.GetLen(); ++i) {
        bytes += static_cast<char>(desc[i] & 0xFF);
        bytes += static_cast<char>(desc[i] >> 8);
    }
    {
        tMOXFile file;
        if (!file.Open(fileName, tMOXFile::fmTruncate))
            MOXThrowExceptionMessage(MOXCannotOpenStorage, fileName);
        if (file.Write(bytes.data(), bytes.size()) != bytes.size())
            MOXThrowExceptionMessage(MOXWriteError);
    }
    if (HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, MOXWide(eventName))) {
        SetEvent(event);
        CloseHandle(event);
    }
    return true;
}

void MOXShowUserConfigDialog(const tZELString& exePath)
{
    MOXEnsureDataFolder();
    const tZELString name = MOXExtractFileName(exePath);
    MOXGetApplication().SetTitle(MOXChangeFileExt(name, u""));
    TConfSettingsForm form(true);
    (void)form.InitializeConfig(exePath);
    form.ShowSettingsModal();
}

bool MOXHandleUserConfig()
{
    if (MOXFindRawArgument(tMOXOption::UserConf) < 0) return false;
    MOXShowUserConfigDialog(MOXGetExecutablePath());
    return true;
}

bool MOXHandleOneShotModes()
{
    return MOXHandlePrintDataPath() || MOXHandleCommandDescription() || MOXHandleUserConfig();
}

bool MOXHandleAbout()
{
    if (!MOXGetCommandLine(tMOXOption::About)) return false;
    Sleep(600);
    char line[64];
    std::snprintf(line, sizeof line, "(info) CPU clock (roughly) : %dMHz",
                  static_cast<int>(MOXCPUClockMHz.load()));
    MOXAddImportantLog(tZELString(line));
    MOXShowVersionForm();
    return true;
}

// ----- system initialisation

template <typename T>
void PushNoise(const T& value)
{
    MOXPushEnvironNoise(&value, static_cast<zel_int>(sizeof value));
}

BOOL CALLBACK PushWindowNoise(HWND wnd, LPARAM)
{
    PushNoise(wnd);
    RECT rect{};
    GetWindowRect(wnd, &rect);
    PushNoise(rect);
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(wnd, &process);
    PushNoise(process);
    PushNoise(thread);
    return TRUE;
}

void MOXPushStartupNoise()
{
    PushNoise(GetTickCount());
    GUID guid{};
    CoCreateGuid(&guid);
    PushNoise(guid);
    PushNoise(GetCurrentProcessId());
    PushNoise(GetCurrentThreadId());
    SYSTEMTIME time{};
    GetSystemTime(&time);
    PushNoise(time);
    POINT cursor{};
    GetCursorPos(&cursor);
    PushNoise(cursor);
    EnumWindows(PushWindowNoise, 0);
}

tMOXMemoryStatus SystemMemoryStatus()
{
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    tMOXMemoryStatus out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&status);
    out.Record.assign(bytes, bytes + sizeof status);
    out.TotalPhysical = status.dwTotalPhys;
    // The short record of a 32-bit program stops at 4 GiB (or 2 GiB): the
    // whole figure comes from the extended query where it answers.
    MEMORYSTATUSEX extended{};
    extended.dwLength = sizeof extended;
    if (GlobalMemoryStatusEx(&extended)) out.TotalPhysical = extended.ullTotalPhys;
    return out;
}

// The project search on the local file system, with the developer UI
// module's folder selector.
class tProjectSearchHost final : public iMOXProjectSearchHost
{
public:
    bool FolderExists(const tZELString& path) override { return MOXNativeFolderExists(path); }
    bool FileExists(const tZELString& path) override { return MOXNativeFileExists(path); }
    bool IsXP3Archive(const tZELString& path) override
    {
        return MOXIsXP3Archive(MOXNormalizeStorageName(path));
    }
    tZELString ExpandFullPath(const tZELString& path) override { return MOXExpandFullPath(path); }
    zel_int ShowFolderSelector(tZELString& path) override;
};

zel_int tProjectSearchHost::ShowFolderSelector(tZELString& path)
{
    using tGetVersion = void(WINAPI*)(DWORD * version, DWORD * subVersion);
    using tShowSelector = int(WINAPI*)(HWND parent, char* path);
    constexpr DWORD kVersion = 0x10004;
    constexpr size_t kPathBuffer = 260;

    // Only from the program's own folders: a module found through the
    // search path (the current folder among others) could be anyone's.
    HMODULE module = nullptr;
    for (const zel_char* place : {u"pvdevui.dll", u"tools\\pvdevui.dll"}) {
        const tZELString file = ExeFolder() + place;
        module =
                LoadLibraryExW(MOXWide(file), nullptr,
                               LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (module) break;
    }
    if (!module) throw eMOXAppException(tZELString(MOXCannnotLocateUIDLLForFolderSelection));
    auto showSelector = reinterpret_cast<tShowSelector>(
            reinterpret_cast<void*>(GetProcAddress(module, "UIShowFolderSelectorForm")));
    auto getVersion = reinterpret_cast<tGetVersion>(
            reinterpret_cast<void*>(GetProcAddress(module, "UIGetVersion")));
    DWORD version = 0;
    DWORD subVersion = 0;
    if (getVersion) getVersion(&version, &subVersion);
    if (!showSelector || !getVersion || version != kVersion) {
        FreeLibrary(module);
        throw eMOXAppException(tZELString(MOXInvalidUIDLL));
    }

    // The module's buffer holds 259 bytes of narrow text: a longer path
    // cannot be its start, so the selector starts at the program's folder.
    std::string start = Narrow(path);
    if (start.size() >= kPathBuffer) start = Narrow(ExeFolder());
    std::vector<char> buffer(kPathBuffer, '\0');
    start.copy(buffer.data(), std::min(start.size(), kPathBuffer - 1));
    const int result = showSelector(MOXGetApplication().GetHandle(), buffer.data());
    buffer[kPathBuffer - 1] = '\0';
    path = tZELString(buffer.data());
    // The module stays loaded: what it made may still be around.
    return result;
}

void MOXBeforeSystemInit()
{
    MOXSetupMultimediaRedirect();
    MOXLoadOptions();
    MOXInstallHardwareExceptionRecorder();
    TMOXApplication& app = MOXGetApplication();
    app.SetHintHidePause(86400000);
    app.SetShowHint(false);
    app.SetShowHint(true);
    MOXPushStartupNoise();
    MOXCheckPhysicalMemory();
    tProjectSearchHost host;
    MOXFindProjectFolder(host, [](bool show) { MOXGetApplication().SetShowMainForm(show); });
}

void MOXAfterSystemInit()
{
    MOXEnsureDataFolder();
    MOXCheckCPU();

    OSVERSIONINFOA version;
    (void)MOXGetWindowsVersion(version);
    PushNoise(version);
    MOXIsNTPlatform = version.dwPlatformId == VER_PLATFORM_WIN32_NT;

    tMOXSubsystemSettings& settings = MOXGetSubsystemSettings();
    const zel_uint32 timerRequest = MOXApplyStartupOptions(
            [](const zel_char* name, tZELString& value) { return MOXGetCommandLine(name, &value); },
            MOXGetTotalPhysicalMemory(), settings);
    MOXSetGraphicCacheMaxLimit(settings.GraphicCacheLimit);
    MOXSetDrawThreadNum(settings.DrawThreadCount);
    if (settings.GlyphCacheReduced) MOXReduceGlyphCacheLimit();
    MOXSegmentCacheLimit.store(settings.XP3SegmentCacheLimit);
    MOXLogOptionsInForce();
    MOXInstallCPUPixelRoutines();
    TMOXApplication& app = MOXGetApplication();
    app.SetCursor(1, LoadCursorW(app.GetInstance(), L"HBEAM"));

    TIMECAPS caps{};
    if (MOXMM::timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR) {
        gTimerPeriod = MOXClampTimerPeriod(timerRequest, caps.wPeriodMin, caps.wPeriodMax);
        gTimerPeriodSet = MOXMM::timeBeginPeriod(gTimerPeriod) == TIMERR_NOERROR;
    }
    PushNoise(MOXGetCPUType());
}

void MOXSystemInit()
{
    MOXBeforeSystemInit();
    MOXStartScriptEngine();
    MOXInitPixelRoutines();
    MOXAfterSystemInit();
}

// ----- shut-down

void MOXRestoreTimerPeriod()
{
    if (gTimerPeriodSet) MOXMM::timeEndPeriod(gTimerPeriod);
    gTimerPeriodSet = false;
}

// ----- the host's services
//
// Every service the program gives its parts goes into the part's record
// here, once, before the first step of the entry: the same records the tests
// fill with their stand-ins.

void InstallHostServices()
{
    MOXInstallFormsHostUI();
    MOXInstallCPUCheckPlatform();
    MOXInstallFormsSystemHooks();
    MOXInstallWindowForms();
    MOXEditOverrides<tMOXPixelOverrides>([](tMOXPixelOverrides& pixel) {
        pixel.CPUType = MOXCheckedCPUType;
        pixel.LogSink = [](const zel_char* line) { MOXAddLog(line); };
    });
    MOXEditOverrides<tMOXStartupOverrides>([](tMOXStartupOverrides& startup) {
        startup.MemoryStatus = SystemMemoryStatus;
        startup.Uninit.BeforeSystemUninit = MOXWriteHardwareExceptionLog;
        startup.Uninit.UninitPixelRoutines = MOXUninitPixelRoutines;
        startup.Uninit.RestoreTimerPeriod = MOXRestoreTimerPeriod;
    });
}

tMOXEntrySteps MakeEntrySteps()
{
    tMOXEntrySteps steps;
    steps.ReceiveObjectMapLog = MOXReceiveObjectHashMapLog;
    steps.StartScriptEngine = MOXStartScriptEngine;
    steps.LogProgramStarted = [] {
        MOXAddImportantLog(u"Program started on " + MOXGetOSName() + u" (" + MOXGetPlatformName() +
                           u")");
    };
    steps.EarlyInit = MOXEarlyInit;
    steps.InitApplication = [] { MOXGetApplication().Initialize(); };
    steps.HandleOneShotModes = MOXHandleOneShotModes;
    steps.SystemInit = MOXSystemInit;
    steps.HandleAbout = MOXHandleAbout;
    steps.SetApplicationTitle = [] { MOXGetApplication().SetTitle(u"Plaveno"); };
    steps.CreateController = [] {
        auto* controller = new TMOXMainForm;
        MOXGetApplication().SetMainForm(controller);
    };
    steps.LoadPlugins = MOXAutoLoadPlugins;
    steps.ProjectFound = MOXGetProjectFound;
    steps.RunStartupScript = MOXStartupScriptStep;
    steps.RunMessageLoop = [] { MOXGetApplication().Run(); };
    steps.SystemUninit = MOXSystemUninit;
    steps.ShutdownScriptEngine = MOXShutdownScriptEngine;
    steps.DestroyApplication = [] {
        // The controller's keys of the profile before the forms go.
        if (MOXMainForm) MOXMainForm->FormDestroy();
        (void)MOXExchangeOverrides(tMOXHostUIOverrides{});
        MOXDestroyApplication();
    };
    steps.OnError = MOXOnError;
    steps.ShowException = [](const tZELString& message) {
        MOXGetApplication().ShowException(message);
    };
    return steps;
}

} // namespace

} // namespace MOX

namespace {

// The emergency exit runs from the entry's first step to the program's end:
// the system's shut-down stops it with the worker threads, and so does the
// end of a run that leaves without one.
struct tEmergencyExitRun
{
    tEmergencyExitRun()
    {
        MOX::MOXStartEmergencyExitThread();
        MOX::MOXAddAtExitHandler(MOX::tMOXAtExitRow::EmergencyExitThread,
                                 [] { MOX::MOXStopEmergencyExitThread(); });
    }
    ~tEmergencyExitRun() { MOX::MOXStopEmergencyExitThread(); }
    tEmergencyExitRun(const tEmergencyExitRun&) = delete;
    tEmergencyExitRun& operator=(const tEmergencyExitRun&) = delete;
};

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    using namespace MOX;
    const tEmergencyExitRun emergencyExit;
    InstallHostServices();
    return MOXRunProgramEntry(MakeEntrySteps());
}
