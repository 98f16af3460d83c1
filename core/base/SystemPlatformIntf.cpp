/*
 * Adds the members that depend on the operating system to the System class, and holds the lookups
 * behind them: key states, screen metrics, the system version, storage forms of folders and
 * registry path splitting. Key, metric and version requests first consult a replaceable set of
 * functions and use the real system where an entry is null. Title and program name are cached on
 * the heap and let go by an exit handler. Activation takes a longer path: a posted event is
 * checked again at delivery and then calls the script's handler. The module state is meant for the
 * GUI thread.
 */
#include "core/base/SystemPlatformIntf.h"

#include "core/base/MOXApplicationActivate.h"
#include "core/base/MOXAtExit.h"
#include "core/base/MOXHardwareException.h"
#include "core/base/MOXHostUI.h"
#include "core/base/MOXLocalFiles.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXMemberTable.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXPlaceholders.h"
#include "core/base/MOXPlatform.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXSystemPlatform.h"
#include "core/base/SystemIntf.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/utils/TickCount.h"
#include "script/runtime/ZELError.h"

#include <utility>

namespace MOX {

using namespace ZEL;

namespace {

// ----- module state (GUI thread)

// The title while no application provides one.
tZELString* gOwnTitle = nullptr;
// exeName, made on first use; the title as last read or written.
tZELString* gExeName = nullptr;
tZELString* gTitleCache = nullptr;
// True once the title cache has been filled from the application; releasing the caches clears it.
bool gTitleRead = false;
// A null entry means that the real system is asked.
tMOXSystemOverrides gSystemOverrides;

// The pointers go back to null and the flag to false, so a later access builds the value anew and
// does not touch freed memory.
void ReleaseCaches()
{
    delete gExeName;
    gExeName = nullptr;
    delete gTitleCache;
    gTitleCache = nullptr;
    delete gOwnTitle;
    gOwnTitle = nullptr;
    gTitleRead = false;
}

void EnsureCachesReleasedAtExit()
{
    // The static initialiser runs the registration on the first call only; the comma expression is
    // there to give it a value to store.
    static const bool registered =
            (MOXAddAtExitHandler(tMOXAtExitRow::SystemCaches, ReleaseCaches), true);
    (void)registered;
}

tZELString& TitleCache()
{
    EnsureCachesReleasedAtExit();
    // The exit handler is registered before the first allocation, so the string does not exist
    // without something to release it.
    if (!gTitleCache) gTitleCache = new tZELString;
    return *gTitleCache;
}

tZELString ApplicationTitle()
{
    // The host's title wins. The one kept here is used only when the host says it has none, and
    // without either the title is empty.
    if (tZELString title; MOXGetHostUI().GetApplicationTitle(title)) return title;
    return gOwnTitle ? *gOwnTitle : tZELString();
}

void SetApplicationTitle(const tZELString& title)
{
    // True means the host has taken the title. Otherwise it is kept here, where ApplicationTitle
    // finds it.
    if (MOXGetHostUI().SetApplicationTitle(title)) return;
    EnsureCachesReleasedAtExit();
    if (!gOwnTitle) gOwnTitle = new tZELString;
    *gOwnTitle = title;
}

// The application's only identity in the input-event queue.
const char kApplicationSource = 0;

tZELString StoragePathOf(const tZELString& folder)
{
    // Without a folder from the system, the program's own path stands in.
    if (folder.IsEmpty()) return MOXGetAppPath();
    tZELString name = MOXNormalizeStorageName(folder);
    // The result ends in a slash so that a file name can be added directly: a normalised name
    // ending in "/save" becomes "/save/". Testing for an empty name first keeps the index from
    // becoming -1.
    if (name.IsEmpty() || name.c_str()[name.GetLen() - 1] != u'/') name += u'/';
    return name;
}

// ----- methods

bool IsGiven(zel_int n, tZELVariant** p, zel_int index)
{
    // An argument passed as void is treated like one left out, so the callers' defaults apply to
    // both.
    return n > index && p[index]->Type() != vtVoid;
}

zel_int Inform(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    const tZELString text(*p[0]);
    const tZELString caption = IsGiven(n, p, 1) ? tZELString(*p[1]) : tZELString(u"Information");
    MOXInform(text, caption);
    if (r) r->Clear();
    return ZEL_R_OK;
}

zel_int GetTickCount(tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2*)
{
    if (!r) return ZEL_R_OK;
    // Called ahead of each reading, so the watch is in place before the count is used.
    MOXEnsureTickCountWatch();
    *r = static_cast<zel_int64>(MOXGetTickCount());
    return ZEL_R_OK;
}

zel_int GetKeyState(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    const auto key = static_cast<zel_uint>(p[0]->AsInteger());
    // Void counts as false: only a lone key asks for the state now.
    const bool current = n < 2 || static_cast<bool>(*p[1]);
    // Asked even when the result is dropped, because a query can itself affect what a later
    // "pressed since" query reports.
    const bool state = MOXGetAsyncKeyState(key, current);
    if (r) *r = static_cast<zel_int64>(state ? 1 : 0);
    return ZEL_R_OK;
}

zel_int ShellExecute(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    const tZELString target(*p[0]);
    const tZELString parameters = IsGiven(n, p, 1) ? tZELString(*p[1]) : tZELString();
    const bool done = MOXShellExecute(target, parameters);
    if (r) *r = static_cast<zel_int64>(done ? 1 : 0);
    return ZEL_R_OK;
}

zel_int SystemMethod(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    const zel_int status = MOXRunCommandLine(tZELString(*p[0]));
    // The command may have taken long or changed files: let caches go.
    MOXDeliverCompactEvent(MOX_COMPACT_ALL);
    if (r) *r = static_cast<zel_int64>(status);
    return ZEL_R_OK;
}

zel_int ReadRegValue(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    // Without a taker for the value the registry is not read.
    if (!r) return ZEL_R_OK;
    MOXReadRegValue(*r, tZELString(*p[0]));
    return ZEL_R_OK;
}

zel_int GetArgument(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    if (!r) return ZEL_R_OK;
    const tZELString name(*p[0]);
    // An argument that was not given answers void, and no old content of the result is left
    // behind.
    if (!MOXGetCommandLine(name.c_str(), r)) r->Clear();
    return ZEL_R_OK;
}

zel_int SetArgument(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 2) return ZEL_R_BAD_PARAM_COUNT;
    // Name and value are both stored in string form, so a number 1 is handed on as "1".
    MOXSetCommandLine(tZELString(*p[0]), tZELString(*p[1]));
    return ZEL_R_OK;
}

zel_int CreateAppLock(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    // The lock is requested even if the script ignores the answer.
    const bool created = MOXCreateAppLock(tZELString(*p[0]));
    if (r) *r = static_cast<zel_int64>(created ? 1 : 0);
    return ZEL_R_OK;
}

// ----- properties

tZELString ExeName()
{
    EnsureCachesReleasedAtExit();
    if (!gExeName) gExeName = new tZELString(MOXNormalizeStorageName(MOXGetExecutablePath()));
    return *gExeName;
}

zel_int GetTitle(tZELVariant* r, iZELDispatch2*)
{
    tZELString& cache = TitleCache();
    // The application is asked on the first read only. Later reads use the cache, which SetTitle
    // keeps in step.
    if (!gTitleRead) {
        cache = ApplicationTitle();
        gTitleRead = true;
    }
    *r = cache;
    return ZEL_R_OK;
}

zel_int SetTitle(const tZELVariant* v, iZELDispatch2*)
{
    const tZELString title(*v);
    // The read flag is left as it is: if no read came before, the first one still asks the
    // application, which has just been given this title.
    TitleCache() = title;
    SetApplicationTitle(title);
    return ZEL_R_OK;
}

// The member pointer picks the figure at compile time, so one body serves several properties. The
// metrics are fetched anew on each read and follow a change of resolution.
template <zel_int tMOXScreenMetrics::*Figure>
zel_int GetMetric(tZELVariant* r, iZELDispatch2*)
{
    *r = static_cast<zel_int64>(MOXGetScreenMetrics().*Figure);
    return ZEL_R_OK;
}

template <zel_int tMOXScreenMetrics::*From, zel_int tMOXScreenMetrics::*To>
zel_int GetSpan(tZELVariant* r, iZELDispatch2*)
{
    // Both edges come from one snapshot, so they belong together even if the work area changes
    // meanwhile. A top of 40 and a bottom of 1080 give a height of 1040.
    const tMOXScreenMetrics m = MOXGetScreenMetrics();
    *r = static_cast<zel_int64>(m.*To - m.*From);
    return ZEL_R_OK;
}

zel_int GetStayOnTop(tZELVariant* r, iZELDispatch2*)
{
    // Without a controller the caller's value stays as it was.
    iMOXHostUI& ui = MOXGetHostUI();
    if (ui.ControllerExists()) *r = ui.GetApplicationStayOnTop();
    return ZEL_R_OK;
}

zel_int SetStayOnTop(const tZELVariant* v, iZELDispatch2*)
{
    MOXGetHostUI().SetApplicationStayOnTop(static_cast<bool>(*v));
    return ZEL_R_OK;
}

// A test hook of the hardware-exception report: the GUI thread reads address
// 0, the recorder resumes after the read, and the engine error that follows
// takes the report to the log.
zel_int NullPo(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    (void)MOXProbeNullAddress();
    MOXThrowExceptionMessage(MOXHardwareExceptionRaised);
}

// ----- the table

constexpr auto M = [](const zel_char* name, tZELNativeClassMethodCallback call,
                      zel_int minimum = 0) { return MOXMethod(name, call, ZEL_F_STATIC, minimum); };
constexpr auto P = [](const zel_char* name, tZELNativeClassPropertyGetCallback get,
                      tZELNativeClassPropertySetCallback set) {
    return MOXProperty(name, get, set, ZEL_F_STATIC);
};

using tMetrics = tMOXScreenMetrics;

// Added after the common members: the static methods, then the static
// properties.
constexpr tMOXMemberRow kPlatformMembers[] = {
        M(u"inform", Inform, 1),
        M(u"getTickCount", GetTickCount),
        M(u"getKeyState", GetKeyState, 1),
        M(u"shellExecute", ShellExecute, 1),
        M(u"system", SystemMethod, 1),
        M(u"readRegValue", ReadRegValue, 1),
        M(u"getArgument", GetArgument, 1),
        M(u"setArgument", SetArgument, 2),
        M(u"createAppLock", CreateAppLock, 1),
        M(u"nullpo", NullPo),
        P(u"exePath", MOXGetStaticText<MOXGetAppPath>, nullptr),
        P(u"personalPath", MOXGetStaticText<MOXGetPersonalStoragePath>, nullptr),
        P(u"appDataPath", MOXGetStaticText<MOXGetAppDataStoragePath>, nullptr),
        P(u"dataPath", MOXGetStaticText<MOXGetDataPath>, nullptr),
        P(u"exeName", MOXGetStaticText<ExeName>, nullptr),
        P(u"title", GetTitle, SetTitle),
        P(u"screenWidth", GetMetric<&tMetrics::ScreenWidth>, nullptr),
        P(u"screenHeight", GetMetric<&tMetrics::ScreenHeight>, nullptr),
        P(u"desktopLeft", GetMetric<&tMetrics::WorkLeft>, nullptr),
        P(u"desktopTop", GetMetric<&tMetrics::WorkTop>, nullptr),
        P(u"desktopWidth", GetSpan<&tMetrics::WorkLeft, &tMetrics::WorkRight>, nullptr),
        P(u"desktopHeight", GetSpan<&tMetrics::WorkTop, &tMetrics::WorkBottom>, nullptr),
        P(u"stayOnTop", GetStayOnTop, SetStayOnTop),
};

} // namespace

// Kept apart from the constructor, which knows only the common members.
void MOXRegisterSystemPlatformMembers(tZELNC_System& system)
{
    MOXRegisterMembers(system, kPlatformMembers);
}

tZELNativeClass* MOXCreateNativeClassSystem()
{
    // The constructor installs the common members, so the platform's come after them on the same
    // object.
    auto* system = new tZELNC_System;
    MOXRegisterSystemPlatformMembers(*system);
    return system;
}

// ----- key states and metrics

bool MOXGetAsyncKeyState(zel_uint key, bool current)
{
    // These 48 codes belong to the game pad and leave here, so a KeyState override does not see
    // them.
    if (key >= 0x1B0 && key <= 0x1DF) return MOXGetPadKeyState(key, current);
    // The system reports physical mouse buttons. With swapped buttons 3 - 1 = 2 and 3 - 2 = 1, so
    // code 1 still means the button the user treats as the main one.
    if ((key == 1 || key == 2) && MOXGetScreenMetrics().SwapButtons) key = 3 - key;
    const zel_uint16 state =
            gSystemOverrides.KeyState ? gSystemOverrides.KeyState(key) : MOXGetSystemKeyState(key);
    // The high bit means down at this moment, the low bit pressed since the last query. A state of
    // 0x0001, a key tapped and let go, is false for current and true otherwise.
    return current ? (state & 0x8000) != 0 : (state & 0x0001) != 0;
}

tMOXScreenMetrics MOXGetScreenMetrics()
{
    // An override here also decides the button swap in MOXGetAsyncKeyState, which reads its
    // metrics through this function.
    return gSystemOverrides.ScreenMetrics ? gSystemOverrides.ScreenMetrics()
                                          : MOXGetSystemScreenMetrics();
}

tMOXOSVersionInfo MOXGetOSVersion()
{
    return gSystemOverrides.OSVersion ? gSystemOverrides.OSVersion() : MOXGetOSVersionInfo();
}

tMOXSystemOverrides MOXExchangeOverrides(tMOXSystemOverrides overrides)
{
    // The whole record is replaced, so entries left null go back to the real system. The previous
    // record is returned for the caller to put back later.
    return std::exchange(gSystemOverrides, overrides);
}

void MOXGetOverrides(tMOXSystemOverrides& record)
{
    record = gSystemOverrides;
}

// ----- activation

const void* MOXGetApplicationEventSource()
{
    // Only the address serves as the identity; the character's value is not used.
    return &kApplicationSource;
}

zel_uint32 MOXGetApplicationActivateTag()
{
    // Drawn once on first use, so activate and deactivate events carry the same tag.
    static const zel_uint32 tag = MOXNewInputEventTag();
    return tag;
}

tMOXOnApplicationActivateEvent::tMOXOnApplicationActivateEvent(bool activate)
    : tMOXBaseInputEvent(MOXGetApplicationEventSource(), MOXGetApplicationActivateTag()),
      Activate(activate)
{}

void tMOXOnApplicationActivateEvent::Deliver()
{
    // The state at delivery decides: an event overtaken by a later change is
    // dropped.
    iMOXHostUI& ui = MOXGetHostUI();
    // If an activation is queued and the user switches away before delivery, the application is
    // inactive while Activate is true, and the handler is not called.
    if (!ui.ControllerExists() || ui.GetApplicationActive() != Activate) return;
    MOXCallOnActivateHandler(Activate);
}

void MOXCallOnActivateHandler(bool activate)
{
    try {
        const tZELClosureRef function =
                MOXGetSystemMemberClosure(activate ? u"onActivate" : u"onDeactivate");
        // No function means that no script has filled the member, which is not an error.
        if (!function) return;
        // The null member name calls the function object itself, without arguments and with its
        // result dropped. A negative code is turned into an exception so that it reaches the
        // handler below.
        ZELThrowFromResultCode(function.GetObject()->CallMember(0, nullptr, nullptr, nullptr, 0,
                                                                nullptr, function.GetCallThis()));
    } catch (const eZEL& e) {
        // A script error ends here as a log line and does not disturb event delivery. Exceptions
        // of types not derived from eZEL pass through.
        MOXAddLog(u"Error in retrieving System.onActivate/onDeactivate : " + e.GetMessage());
    }
}

void MOXPostApplicationActivateEvent()
{
    // The state is fixed when the event is posted and compared with the real one in Deliver.
    MOXPostInputEvent(new tMOXOnApplicationActivateEvent(true), MOX_INPUT_EVENT_SINGLE);
}

void MOXPostApplicationDeactivateEvent()
{
    MOXPostInputEvent(new tMOXOnApplicationActivateEvent(false), MOX_INPUT_EVENT_SINGLE);
}

// ----- paths

tZELString MOXGetPersonalStoragePath()
{
    return StoragePathOf(MOXGetPersonalPath());
}

tZELString MOXGetAppDataStoragePath()
{
    return StoragePathOf(MOXGetAppDataPath());
}

// ----- registry paths

bool MOXSplitRegistryPath(const tZELString& path, tMOXRegistryPath& out)
{
    // The output record is left untouched in this case.
    if (path.IsEmpty()) return false;
    // No name in this table is the beginning of another, so their order does not affect the match.
    static const struct
    {
        const zel_char* Prefix;
        tMOXRegistryRoot Root;
    } roots[] = {
            {u"HKEY_CLASSES_ROOT", tMOXRegistryRoot::ClassesRoot},
            {u"HKEY_CURRENT_CONFIG", tMOXRegistryRoot::CurrentConfig},
            {u"HKEY_CURRENT_USER", tMOXRegistryRoot::CurrentUser},
            {u"HKEY_LOCAL_MACHINE", tMOXRegistryRoot::LocalMachine},
            {u"HKEY_USERS", tMOXRegistryRoot::Users},
            {u"HKEY_PERFORMANCE_DATA", tMOXRegistryRoot::PerformanceData},
            {u"HKEY_DYN_DATA", tMOXRegistryRoot::DynData},
    };
    const zel_char* p = path.c_str();
    zel_int length = path.GetLen();
    // A path that names no root is taken as lying under the current user, and the whole of it is
    // split into key and value.
    out.Root = tMOXRegistryRoot::CurrentUser;
    for (const auto& root : roots) {
        if (!path.StartsWith(root.Prefix)) continue;
        out.Root = root.Root;
        const zel_int prefix =
                static_cast<zel_int>(std::char_traits<char16_t>::length(root.Prefix));
        p += prefix;
        length -= prefix;
        // Drops the one backslash between root and key. The length is tested first because the
        // path may be the root name alone.
        if (length > 0 && *p == u'\\') {
            ++p;
            --length;
        }
        break;
    }
    zel_int last = length - 1;
    // Looks for the last backslash of the remainder: "Software\Demo\Size" has 18 characters and
    // the search stops at index 13.
    while (last >= 0 && p[last] != u'\\')
        --last;
    // With last at 13 the key is "Software\Demo" and the value the 18 - 13 - 1 = 4 characters of
    // "Size". Without a backslash last is -1, so the key is empty and the whole remainder is the
    // value. A path ending in a backslash gives an empty value.
    out.Key = last > 0 ? tZELString(p, last) : tZELString();
    out.Value = tZELString(p + last + 1, length - last - 1);
    return true;
}

} // namespace MOX
