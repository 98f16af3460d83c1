// The multimedia library, bound on first use. Every multimedia call of the
// program (the clock, the timer period, MIDI output, the CD mixer and MCI)
// goes through MOXMM::<function>, which takes the function's address the
// first time it is called. The binding offers two notifications to one hook,
// as a binding of libraries on first use does: before the library is loaded
// (the hook may answer a module of its own) and before a function's address
// is taken (the hook may answer an address of its own).
//
// The redirect hook uses them to let a user replace the library by a
// compatible "_inmm.dll" beside the program (options "-_inmm" or "-inmm"
// "yes"), whose functions carry the names with the first letter replaced by
// '_' ("_imeGetTime"). The module is taken from the program's folder only,
// never through the search path, where the current folder or PATH could
// hold anyone's.

#pragma once

#include "core/base/MOXOptions.h"

#include <windows.h>

#include <mmsystem.h>

namespace MOX {

// Name, in the order of the binding table.
#define MOX_MULTIMEDIA_FUNCTIONS(X)                                                                \
    X(mciGetErrorStringA)                                                                          \
    X(mciSendCommandA)                                                                             \
    X(midiOutClose)                                                                                \
    X(midiOutLongMsg)                                                                              \
    X(midiOutOpen)                                                                                 \
    X(midiOutPrepareHeader)                                                                        \
    X(midiOutShortMsg)                                                                             \
    X(midiOutUnprepareHeader)                                                                      \
    X(mixerClose)                                                                                  \
    X(mixerGetControlDetailsA)                                                                     \
    X(mixerGetDevCapsA)                                                                            \
    X(mixerGetLineControlsA)                                                                       \
    X(mixerGetLineInfoA)                                                                           \
    X(mixerGetNumDevs)                                                                             \
    X(mixerOpen)                                                                                   \
    X(mixerSetControlDetails)                                                                      \
    X(timeBeginPeriod)                                                                             \
    X(timeEndPeriod)                                                                               \
    X(timeGetDevCaps)                                                                              \
    X(timeGetTime)

enum class tMOXMultimediaFunction
{
#define MOX_MM_ENUM(name) name,
    MOX_MULTIMEDIA_FUNCTIONS(MOX_MM_ENUM)
#undef MOX_MM_ENUM
            Count
};

// The two notifications of the binding.
enum class tMOXBindNotification
{
    // Before the library is loaded: Library is its name; a module answered
    // is used instead.
    BeforeLoadLibrary,
    // Before a function's address is taken: Module and Function are set; an
    // address answered is used instead.
    BeforeGetProcAddress,
};
struct tMOXBindInfo
{
    const char* Library = nullptr;
    const char* Function = nullptr;
    HMODULE Module = nullptr;
};
// Answers a module handle or an address (as a pointer), or null for the
// default handling.
using tMOXBindHook = void* (*)(tMOXBindNotification notification, const tMOXBindInfo& info);

// What tests may put in place of the binding's outside world; an empty field
// is the real thing. Effective for what is bound after.
struct tMOXMultimediaOverrides
{
    // The hook of the binding, before the program's redirect.
    tMOXBindHook BindHook = nullptr;
};
// Installs a record and answers the one it replaces (tMOXOverrideScope).
tMOXMultimediaOverrides MOXExchangeOverrides(tMOXMultimediaOverrides overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXMultimediaOverrides& record);

// The address of a function, bound on the first call. A function the
// library lacks raises the failure of an unbindable function (exception
// code 0xC06D007F), as a binding on first use does.
void* MOXBindMultimediaFunction(tMOXMultimediaFunction function);

// Typed callers: MOXMM::timeGetTime() and so on.
namespace MOXMM {
#define MOX_MM_CALLER(name)                                                                        \
    template <typename... tArgs>                                                                   \
    auto name(tArgs... args)                                                                       \
    {                                                                                              \
        return reinterpret_cast<decltype(&::name)>(                                                \
                MOXBindMultimediaFunction(tMOXMultimediaFunction::name))(args...);                 \
    }
MOX_MULTIMEDIA_FUNCTIONS(MOX_MM_CALLER)
#undef MOX_MM_CALLER
} // namespace MOXMM

// ----- the "_inmm.dll" redirect

// The handle of "_inmm.dll" once loaded by the redirect, else null.
extern HMODULE MOXInmmModule;

// Whether the options ask for the redirect: "-_inmm" when present, else
// "-inmm", must be exactly "yes".
bool MOXMultimediaRedirectWanted(const tMOXOptionReader& read);
// The first step of system initialisation: installs the redirect hook when
// the options ask for it.
void MOXSetupMultimediaRedirect();
void* MOXMultimediaRedirectHook(tMOXBindNotification notification, const tMOXBindInfo& info);

// Tests: forgets every binding and the redirect, and frees the libraries, so
// the next call binds again.
void MOXResetMultimediaBinding();

} // namespace MOX
