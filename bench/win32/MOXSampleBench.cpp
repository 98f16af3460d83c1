// The sample project's frames per second on the screen, in the same Wine:
// its startup script runs as built (the ball held, "-samplestep=0"), then
// each frame moves the ball one step (sampleWindow.tick()) and redraws the
// window at once (the window updates: composition of what changed and the
// drawer, DrawDib here). The timer of the sample would ask for one frame
// every 30 ms; this is as many as the engine draws.
//
// Run: tools/winerun build/win64/bench/win32/bench_sample.exe [seconds]

#include "bench/MOXBenchTiming.h"
#include "core/base/EventIntf.h"
#include "core/base/MOXCPUCheck.h"
#include "core/base/MOXLocalFiles.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/win32/MOXWideText.h"
#include "core/visual/BaseWindow.h"
#include "core/visual/win32/WindowImpl.h"
#include "forms/win32/MOXApplication.h"
#include "pixel/MOXPixelInstall.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace MOX;

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    MOXInitPixelRoutines();
    MOXCheckCPU();
    MOXInstallCPUPixelRoutines();
    MOXGetApplication().Initialize();
    MOXInstallWindowForms();
    MOXSetCommandLine(u"-samplestep", u"0");
    MOXStartScriptEngine();

    // The sample as built, a Linux path seen through Wine's drive Z.
    std::wstring path = L"Z:";
    for (const char* c = MOX_SAMPLE_DIR; *c; ++c)
        path += *c == '/' ? L'\\' : wchar_t(*c);
    ZEL::tZELString folder = MOXFromWide(path.c_str());
    MOXLocalNameToStorageName(folder);
    MOXSetCurrentDirectory(folder + u"/");
    MOXExecuteStorage(u"startup.zel", nullptr, false, u"");
    MOXGetApplication().ProcessMessages();
    MOXDeliverWindowUpdateEvents();
    if (!MOXGetMainWindow()) {
        std::printf("the sample made no window\n");
        return 1;
    }

    const double perFrame = MOXBench::SecondsPer(
            [] {
                MOXExecuteScript(u"sampleWindow.tick();");
                MOXDeliverWindowUpdateEvents();
                MOXGetApplication().ProcessMessages();
            },
            seconds, 3);
    std::printf("| %-24s | %10s |\n", "the sample", "frames/s");
    std::printf("|%s|%s|\n", "--------------------------", "------------");
    std::printf("| %-24s | %10.1f |\n", "ball step and redraw", 1.0 / perFrame);
    std::fflush(stdout);
    // Leave at once: the engine's shut-down is not what this measures.
    ExitProcess(0);
}
