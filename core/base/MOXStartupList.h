// The program's start-up registrations and its shut-down order, in one place.
//
// Modules do not choose where they stand: each registration names its row
// here, and the row gives its place. A module still registers itself (by a
// static initialiser before the program's entry, or when its subsystem is
// first used, as the row says), so that a test program that links a module
// gets its clean-up too, and a subsystem that is never used registers
// nothing. The order no longer follows the link or the order of first use.
//
// The at-exit list (MOXAtExit.h) runs at the end of the system's shut-down,
// in the order of its rows: the priorities ascend down the table, and rows of
// equal priority run as written. A registration through a bare priority (only
// tests make them) runs after the rows of its priority.
//
// The before-restart list (MOXScriptManager.h) runs in the order of its rows
// when the script engine restarts, before the handlers that tests add.
//
// Static initialisers with a fixed start-up order (GCC's init_priority, lower
// first; the rest run after them in the link's order, which nothing above
// depends on):
//   1032  the engine's message table (ZEL_STARTUP_ENGINE_MESSAGES); the
//         object-map log's hand-over registers its at-exit row
//         (MOX_STARTUP_OBJECT_MAP_SENDER)
//   1033  the host's message table (ZEL_STARTUP_HOST_MESSAGES)
//   1064  the table of wide system calls (MOX_STARTUP_WIDE_API)
// then, in the link's order: the rows below registered at "start-up", the
// storage's name hooks (MOXStorageMediaManager) and the wave decoders' RIFF
// creator (MOXWaveDecoderRegistry). The program's entry then installs the host's
// screen, processor check and forms, and registers the "entry" row.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <cstddef>

#define MOX_STARTUP_OBJECT_MAP_SENDER 1032
#define MOX_STARTUP_WIDE_API 1064

namespace MOX {

// When a row is registered.
enum class tMOXRegisteredAt : zel_uint8
{
    StartUp,  // by a static initialiser of its module
    Entry,    // by the program's entry
    FirstUse, // when its subsystem is first used
};

// clang-format off
// X(Name, Priority, RegisteredAt, Module)
#define MOX_AT_EXIT_ROWS(X) \
    /* the script's objects and what refers to them */ \
    X(EventQueues,               10, StartUp,  "core/base/EventIntf") \
    X(ScriptContinuousHandlers,  10, StartUp,  "core/base/EventIntf") \
    X(WaveSoundBuffers,          10, FirstUse, "core/sound/MOXWaveSoundBufferThreads") \
    X(FontClassObject,           10, FirstUse, "core/visual/FontClass") \
    X(DebugClassObjects,         10, FirstUse, "core/base/DebugIntf") \
    X(WaveFlagsClass,            10, FirstUse, "core/sound/WaveFlagsClass") \
    X(PrerenderedFonts,          10, FirstUse, "core/visual/MOXPrerenderedFont") \
    /* the regions' held node, the image readers with the image cache */ \
    X(RegionPoolHolder,          32, FirstUse, "core/visual/MOXComplexRect") \
    X(GraphicHandlers,           32, FirstUse, "core/visual/GraphicsLoaderIntf") \
    /* worker threads and the caches they use */ \
    X(ArchiveCache,             100, StartUp,  "core/base/MOXArchive") \
    X(TimerThread,              100, StartUp,  "core/utils/TimerIntf") \
    X(CallLimitThread,          100, StartUp,  "core/base/win32/MOXEventPumpThreadsWin32") \
    X(VSyncTimingThread,        100, StartUp,  "core/base/win32/MOXEventPumpThreadsWin32") \
    X(TickCountWatch,           100, StartUp,  "core/base/MOXAtExit (the clock's hook)") \
    X(EmergencyExitThread,      100, Entry,    "core/base/win32/ProgramEntry") \
    X(TransHandlerProviders,    100, FirstUse, "core/visual/TransIntf") \
    /* sound and display libraries */ \
    X(DirectSound,             1000, FirstUse, "core/sound/win32/MOXDirectSound") \
    X(DirectDraw,              1000, FirstUse, "core/base/win32/MOXDirectDraw") \
    /* the object-map log's hand-over to the report process */ \
    X(ObjectMapLogProcess,     9999, StartUp,  "core/base/win32/MOXObjectMapPipe") \
    /* the last caches, then the log */ \
    X(ArchiveFileStreams,     10000, StartUp,  "core/base/MOXXP3ArchiveStream") \
    X(SystemCaches,           10000, FirstUse, "core/base/SystemPlatformIntf") \
    X(Log,                    10000, StartUp,  "core/base/MOXLog")

// X(Name, Module)
#define MOX_BEFORE_RESTART_ROWS(X) \
    X(Timers,  "core/utils/TimerIntf") \
    X(Windows, "core/visual/BaseWindow") \
    X(Events,  "core/base/EventIntf")
// clang-format on

enum class tMOXAtExitRow : zel_uint8
{
#define MOX_ROW_NAME(name, ...) name,
    MOX_AT_EXIT_ROWS(MOX_ROW_NAME)
};

enum class tMOXBeforeRestartRow : zel_uint8
{
    MOX_BEFORE_RESTART_ROWS(MOX_ROW_NAME)
#undef MOX_ROW_NAME
};

struct tMOXAtExitRowInfo
{
    const char* Name;
    zel_int Priority;
    tMOXRegisteredAt RegisteredAt;
    const char* Module;
};

struct tMOXBeforeRestartRowInfo
{
    const char* Name;
    const char* Module;
};

inline constexpr tMOXAtExitRowInfo kMOXAtExitRows[] = {
#define MOX_ROW_INFO(name, priority, at, module) {#name, priority, tMOXRegisteredAt::at, module},
        MOX_AT_EXIT_ROWS(MOX_ROW_INFO)
#undef MOX_ROW_INFO
};

inline constexpr tMOXBeforeRestartRowInfo kMOXBeforeRestartRows[] = {
#define MOX_ROW_INFO(name, module) {#name, module},
        MOX_BEFORE_RESTART_ROWS(MOX_ROW_INFO)
#undef MOX_ROW_INFO
};

// A row's place in its table.
constexpr std::size_t MOXRowIndex(tMOXAtExitRow row)
{
    return static_cast<std::size_t>(row);
}
constexpr std::size_t MOXRowIndex(tMOXBeforeRestartRow row)
{
    return static_cast<std::size_t>(row);
}

} // namespace MOX
