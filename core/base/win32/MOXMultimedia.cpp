/*
 * Binds multimedia functions lazily: a caller's first use loads the library once, looks the
 * function up and caches its address, which later calls read without the lock. One hook, a test's
 * if set and otherwise the redirect's, may replace the module or the address at either step. The
 * redirect has to be set up before the first bind, because the library choice then stands until a
 * reset.
 */
#include "core/base/win32/MOXMultimedia.h"

#include "core/base/MOXOptions.h"
#include "core/base/MOXPlatform.h"
#include "core/utils/TickCountWatch.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace MOX {

HMODULE MOXInmmModule = nullptr;

namespace {

constexpr const char* kFunctionNames[] = {
#define MOX_MM_NAME(name) #name,
        MOX_MULTIMEDIA_FUNCTIONS(MOX_MM_NAME)
#undef MOX_MM_NAME
};
constexpr size_t kFunctionCount = static_cast<size_t>(tMOXMultimediaFunction::Count);
static_assert(sizeof kFunctionNames / sizeof kFunctionNames[0] == kFunctionCount);

// The failure code of a function that cannot be bound on first use.
constexpr DWORD kProcNotFound = 0xC06D007F;

// Guards gLibrary and gLibraryTried; the cached addresses are atomics, so that a bound function
// needs no lock.
std::mutex gLock;
// The redirect the options asked for; a test's hook comes before it.
std::atomic<bool> gRedirect{false};
std::atomic<tMOXBindHook> gTestHook{nullptr};

tMOXBindHook Hook()
{
    if (const tMOXBindHook hook = gTestHook.load()) return hook;
    return gRedirect.load() ? MOXMultimediaRedirectHook : nullptr;
}
HMODULE gLibrary = nullptr;
// Set before the load, so a failed load is not repeated: later binds raise at once until a reset.
bool gLibraryTried = false;
std::atomic<void*> gAddresses[kFunctionCount];

HMODULE LoadMultimediaLibrary()
{
    constexpr const char* kLibrary = "winmm.dll";
    tMOXBindInfo info;
    info.Library = kLibrary;
    if (const tMOXBindHook hook = Hook())
        if (void* module = hook(tMOXBindNotification::BeforeLoadLibrary, info))
            return static_cast<HMODULE>(module);
    // The search is limited to the system folder, so a winmm.dll beside the program is not picked
    // up here.
    return LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

} // namespace

tMOXMultimediaOverrides MOXExchangeOverrides(tMOXMultimediaOverrides overrides)
{
    return {gTestHook.exchange(overrides.BindHook)};
}

void MOXGetOverrides(tMOXMultimediaOverrides& record)
{
    record = {gTestHook.load()};
}

void* MOXBindMultimediaFunction(tMOXMultimediaFunction function)
{
    const auto index = static_cast<size_t>(function);
    // Acquire pairs with the release store below.
    if (void* address = gAddresses[index].load(std::memory_order_acquire)) return address;

    void* address = nullptr;
    {
        std::lock_guard<std::mutex> guard(gLock);
        if (!gLibraryTried) {
            gLibraryTried = true;
            gLibrary = LoadMultimediaLibrary();
        }
        if (gLibrary) {
            tMOXBindInfo info;
            info.Function = kFunctionNames[index];
            info.Module = gLibrary;
            if (const tMOXBindHook hook = Hook())
                address = hook(tMOXBindNotification::BeforeGetProcAddress, info);
            if (!address)
                address = reinterpret_cast<void*>(GetProcAddress(gLibrary, kFunctionNames[index]));
        }
    }
    // Raised after the lock is released, and nothing is cached, so a later call looks the function
    // up again if the library did load.
    if (!address) RaiseException(kProcNotFound, 0, 0, nullptr);
    gAddresses[index].store(address, std::memory_order_release);
    return address;
}

// Clears the cached addresses before freeing the library they point into. A test's hook stays
// installed.
void MOXResetMultimediaBinding()
{
    std::lock_guard<std::mutex> guard(gLock);
    for (auto& a : gAddresses)
        a = nullptr;
    if (gLibrary) FreeLibrary(gLibrary);
    gLibrary = nullptr;
    gLibraryTried = false;
    MOXInmmModule = nullptr;
    gRedirect = false;
}

// ----- the "_inmm.dll" redirect

bool MOXMultimediaRedirectWanted(const tMOXOptionReader& read)
{
    ZEL::tZELString value;
    // The second option is read only when the first is absent: "-_inmm" with "no" wins over
    // "-inmm" with "yes".
    if (!read(u"-_inmm", value) && !read(u"-inmm", value)) return false;
    return value == u"yes";
}

void MOXSetupMultimediaRedirect()
{
    const bool wanted =
            MOXMultimediaRedirectWanted([](const zel_char* name, ZEL::tZELString& value) {
                return MOXGetCommandLine(name, &value);
            });
    if (wanted) gRedirect = true;
}

void* MOXMultimediaRedirectHook(tMOXBindNotification notification, const tMOXBindInfo& info)
{
    switch (notification) {
    case tMOXBindNotification::BeforeLoadLibrary: {
        if (!info.Library || _stricmp(info.Library, "winmm.dll") != 0) return nullptr;
        const ZEL::tZELString file = MOXExtractFileDir(MOXGetExecutablePath()) + u"\\_inmm.dll";
        // The full path lets the module's own dependencies be found in its folder. If loading
        // fails, null sends the binder to the system library.
        HMODULE module =
                LoadLibraryExW(reinterpret_cast<const wchar_t*>(file.c_str()), nullptr,
                               LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (!module) return nullptr;
        MOXInmmModule = module;
        return module;
    }
    case tMOXBindNotification::BeforeGetProcAddress: {
        // Names are changed only for the module loaded here; a module from elsewhere keeps the
        // plain lookup.
        if (!MOXInmmModule || info.Module != MOXInmmModule || !info.Function || !info.Function[0])
            return nullptr;
        // The name keeps its length: the first letter becomes '_'.
        std::string name(info.Function);
        // So timeGetTime is looked up as _imeGetTime; if that is missing, the null answer makes
        // the binder try the plain name in the same module.
        name[0] = '_';
        return reinterpret_cast<void*>(GetProcAddress(MOXInmmModule, name.c_str()));
    }
    }
    return nullptr;
}

// The clock's system timer: the bound library's, so that a replacement
// library serves the clock as well.
zel_uint32 MOXReadSystemTimer()
{
    return MOXMM::timeGetTime();
}

} // namespace MOX
