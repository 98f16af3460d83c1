// The System class and the program-wide switches it shows to scripts.
//
// System is a static class: every member lives on the class object and no
// instance can be made. Its common members end the program, switch event
// delivery, add continuous handlers, compact, reach the graphic cache and the
// engine messages, describe the version and the system, and hold a few
// switches; three plain members (exceptionHandler, onActivate, onDeactivate)
// are left for scripts to fill with functions. The platform members (boxes,
// shell, registry, paths, metrics) join the same class object when
// MOXCreateNativeClassSystem makes it (SystemPlatformIntf.h).

#pragma once

#include "core/base/MOXPlatform.h"
#include "script/runtime/ZELNativeClass.h"

#include <vector>

namespace MOX {

class tZELNC_System : public ZEL::tZELNativeClass
{
public:
    // Registers the class name once per process and installs the common
    // members, then the three plain members.
    tZELNC_System();

protected:
    // No instances: raises MOXCannotCreateInstance.
    ZEL::iZELNativeInstance* CreateNativeInstance() override;
};

// The class object with its common and its platform members
// (SystemPlatformIntf.cpp).
ZEL::tZELNativeClass* MOXCreateNativeClassSystem();

// A read-only property's getter that answers a text.
template <ZEL::tZELString (*Text)()>
zel_int MOXGetStaticText(ZEL::tZELVariant* r, ZEL::iZELDispatch2*)
{
    *r = Text();
    return ZEL::ZEL_R_OK;
}

// ----- descriptions

// "Win32", one shared string.
ZEL::tZELString MOXGetPlatformName();
// The system's description, "<name> <major>.<minor>.<build> " followed by
// the service-pack text, made anew from the version record on every call.
ZEL::tZELString MOXGetOSName();
ZEL::tZELString MOXFormatOSName(const tMOXOSVersionInfo& version);

// ----- switches, kept across restarts of the engine

// System.exitOnWindowClose and System.exitOnNoWindowStartup are the
// program's end rules (MOXStartup.h).
// System.drawThreadNum, as written (0 means one per processor). 1 at start.
// The count belongs to the draw-thread pool (core/visual/MOXDrawThreadPool.h),
// which defines these and reads it at the start of every round.
zel_int MOXGetDrawThreadNum();
void MOXSetDrawThreadNum(zel_int count);
// System.processorNum: the number of processors the system reports, asked
// once (defined by the draw-thread pool).
zel_int MOXGetProcessorNum();

// ----- the image cache (core/visual/MOXGraphicCache.h defines these)

// System.graphicCacheLimit, in bytes: 0 turns the cache off and empties it,
// 0xFFFFFFFF sets the maximum, any other value the smaller of itself and the
// maximum. The cache is off until a limit is set.
void MOXSetGraphicCacheLimit(zel_uint32 limit);
zel_uint32 MOXGetGraphicCacheLimit();
// The maximum, chosen at start-up ("-gclim" or the memory size); 0 at first.
void MOXSetGraphicCacheMaxLimit(zel_uint32 limit);
// System.clearGraphicCache; also offered to plug-ins.
void MOXClearGraphicCache();
// System.touchImages: loads the named images into the cache, in order, until
// the bytes loaded reach the byte limit (a negative one counts down from the
// cache limit) or timeout milliseconds (0: no time limit) have passed, and
// logs what it did; a name that fails to load is logged and skipped.
void MOXTouchImages(const std::vector<ZEL::tZELString>& names, zel_int limit, zel_int64 timeout);

// ----- the one-line input dialog

// Shows the caption, the prompt and the editable text; true with the text
// replaced when the user confirms, false with it unchanged when the user
// cancels. Goes through the modal seam; without a screen it cancels.
bool MOXInputQuery(const ZEL::tZELString& caption, const ZEL::tZELString& prompt,
                   ZEL::tZELString& text);

} // namespace MOX
