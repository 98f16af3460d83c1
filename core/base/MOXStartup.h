// The program's start-up and shut-down, as far as they need no screen: the
// order of the entry's steps with its error handlers, the system's
// uninitialisation, the ways a script or a window ends the program, the
// memory step and the settings that start-up derives from the options.
// The Windows entry (core/base/win32/ProgramEntry.cpp) supplies the steps
// themselves; tests supply recording ones.
//
// The entry, in this order (steps 1 to 14 guarded by the error handlers):
//    1. "-@processohmlog": receive the object-map report, then leave at once
//    2. start the script engine (its first option query loads the options)
//    3. log "Program started on " and the system's name
//    4. early initialisation: archive delimiter, current directory, msgmap.zel
//    5. initialise the application
//    6. the one-shot modes "-printdatapath", "-@cmddesc", "-userconf": leave
//    7. system initialisation
//    8. "-about": leave
//    9. the application's title
//   10. the controller form
//   11. plug-ins
//   12. the startup script, when a project was found
//   13. the message loop
//   14. the system's uninitialisation (its errors dropped)
//   15. the script engine's shut-down, when it was started
//   16. the application's end
// and the process ends with code 0 whatever happened: tests and tools judge a
// run by its log. The one-shot modes leave without uninitialisation.
//
// An error escaping steps 1 to 14 is handled by the first row that matches:
//   the application's abort             nothing is shown
//   an application exception            the error hook; its message in the
//                                       application's box unless the
//                                       uninitialisation has begun
//   an engine error (eZEL)              the same, with the error's message
//   anything else                       "Unknown error!" in the box
// and then the system is uninitialised (guarded) before steps 15 and 16, so
// that worker threads stop and the at-exit handlers restore what they own
// even after an error.

#pragma once

#include "core/base/MOXOptions.h"

#include <functional>
#include <vector>

namespace MOX {

// ----- the entry

struct tMOXEntrySteps
{
    // Step 1: true when the run was a report receiver and must end now.
    std::function<bool()> ReceiveObjectMapLog;
    std::function<void()> StartScriptEngine;
    std::function<void()> LogProgramStarted;
    std::function<void()> EarlyInit;
    std::function<void()> InitApplication;
    // Step 6: true when a one-shot mode ran and the run must end now.
    std::function<bool()> HandleOneShotModes;
    std::function<void()> SystemInit;
    // Step 8: true when "-about" ran and the run must end now.
    std::function<bool()> HandleAbout;
    std::function<void()> SetApplicationTitle;
    std::function<void()> CreateController;
    std::function<void()> LoadPlugins;
    std::function<bool()> ProjectFound;
    std::function<void()> RunStartupScript;
    std::function<void()> RunMessageLoop;
    std::function<void()> SystemUninit;
    std::function<void()> ShutdownScriptEngine;
    std::function<void()> DestroyApplication;

    // The error hook (MOXOnError) and the application's exception display.
    std::function<void()> OnError;
    std::function<void(const ZEL::tZELString& message)> ShowException;
};

// Runs the entry; answers the process's exit code, always 0.
int MOXRunProgramEntry(const tMOXEntrySteps& steps);

// ----- the state that start-up leaves

// Set by the project search when a project was found (the startup script
// runs, the controller starts hidden).
bool MOXGetProjectFound();
void MOXSetProjectFound(bool found);
// Whether the system is of the NT family (set by system initialisation).
extern bool MOXIsNTPlatform;
// Set by MOXRequestProgramEnd; the controller's watch timer repeats the
// termination while it is set.
bool MOXGetExitRequested();
// System.exitOnWindowClose: closing the main window ends the program while
// the controller is hidden. True at start.
bool MOXGetExitOnWindowClose();
void MOXSetExitOnWindowClose(bool exit);
// System.exitOnNoWindowStartup: a startup script that leaves no window ends
// the program while the controller is hidden. True at start.
bool MOXGetExitOnNoWindowStartup();
void MOXSetExitOnNoWindowStartup(bool exit);

// ----- shut-down

// The steps of the system's uninitialisation that belong to other parts of
// the program (tMOXStartupOverrides); each may be null.
struct tMOXUninitHooks
{
    void (*BeforeSystemUninit)() = nullptr; // the pending hardware-exception report
    void (*UninitPixelRoutines)() = nullptr;
    void (*RestoreTimerPeriod)() = nullptr;
};

// Once only: marks the uninitialisation as begun (MOXSetSystemUninitDone),
// writes a pending hardware-exception report, uninitialises the pixel
// routines, shuts the script engine down (its errors dropped), restores the
// timer period and runs the at-exit handlers.
void MOXSystemUninit();
// Asks the program to end after the current message: the exit request is
// set and the application told to terminate (System.terminate).
void MOXRequestProgramEnd();
// Uninitialises at once and ends the process with code 0 (System.exit).
[[noreturn]] void MOXEndProgramNow();
// Called when the main script window is gone: while the controller exists
// hidden and System.exitOnWindowClose is true, the program ends.
void MOXMainWindowClosed();

// ----- the memory step

// The platform's memory status: the raw record (mixed into the entropy
// pool) and the total physical memory in bytes.
struct tMOXMemoryStatus
{
    std::vector<unsigned char> Record;
    zel_uint64 TotalPhysical = 0;
};
using tMOXMemoryStatusSource = tMOXMemoryStatus (*)();

// Start-up's outside world in one record. The program fills it at start-up
// with the system's; tests put in their own, installed and restored whole
// through tMOXOverrideScope.
struct tMOXStartupOverrides
{
    // Where the memory step takes its figure from; without a source the
    // figure is 0.
    tMOXMemoryStatusSource MemoryStatus = nullptr;
    // The steps of the system's uninitialisation that other parts own.
    tMOXUninitHooks Uninit = {};
};
// Installs a record and answers the one it replaces.
tMOXStartupOverrides MOXExchangeOverrides(tMOXStartupOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXStartupOverrides& record);

// The memory step: the figure (saturated to 32 bits, so that a machine with
// more than 4 GiB never looks small) is logged as "(info) Total physical
// memory : " and a signed 32-bit number; "-memusage=low" or 36 MiB or less
// count as 0; below 48 MiB the member tables stay small, the archive segment
// cache is off and layers free their cache images at once; below 64 MiB the
// member tables are limited to 16 buckets.
void MOXCheckPhysicalMemory();
// The figure as the memory step left it.
zel_uint32 MOXGetTotalPhysicalMemory();

// ----- settings of other subsystems that start-up decides

// What start-up decides for the image, layer and archive subsystems, held
// here until those subsystems arrive and each takes its own; the program
// passes the image cache's maximum and the draw-thread count on to their
// owners now. The image cache itself stays off until a script sets
// System.graphicCacheLimit.
struct tMOXSubsystemSettings
{
    bool GraphicCacheRawRows = false;   // decoded-image cache keeps raw rows
    zel_uint32 GraphicCacheLimit = 0;   // decoded-image cache's maximum limit, bytes
    bool GlyphCacheReduced = false;     // glyph cache cut to 100 entries
    zel_int LayerSplitMode = 1;         // 0 no, 1 yes, 2 interlaced, 3 bidirectional
    bool LayerHoldAlphaDefault = false; // default of Layer.holdAlpha
    zel_int JPEGPrecision = 1;          // 0 low, 1 normal, 2 high
    zel_int DrawThreadCount = 1;        // 0: one per processor
    bool LayerFreeCacheAtOnce = false;  // layers' low-memory switch
    zel_uint32 XP3SegmentCacheLimit = 1048576;
};
tMOXSubsystemSettings& MOXGetSubsystemSettings();

// The option tables of system initialisation, on settings and options given:
// "-gclim" (or the memory table on the figure), the glyph cache on small
// machines, "-gsplit", "-holdalpha", "-jpegdec" and "-drawthread"; a value
// outside a table leaves its setting. Answers the timer period asked for by
// "-timerprec", in milliseconds.
zel_uint32 MOXApplyStartupOptions(const tMOXOptionReader& read, zel_uint32 totalPhysicalMemory,
                                  tMOXSubsystemSettings& settings);
// The decoded-image cache limit of the memory table, bytes.
zel_uint32 MOXGraphicCacheLimitForMemory(zel_uint32 totalPhysicalMemory);
// The timer period asked for, raised to the least and lowered to the
// greatest period the timer offers.
zel_uint32 MOXClampTimerPeriod(zel_uint32 request, zel_uint32 least, zel_uint32 greatest);

} // namespace MOX
