// The stubs are made from the rows of the two tables, one function per row,
// and their addresses gathered in the same order. The row macros below say
// what each kind of row becomes.

#include "core/plugins/MOXFunctionStubs.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXCPUCheck.h"
#include "core/base/MOXClipboard.h"
#include "core/base/MOXColor.h"
#include "core/base/MOXCompactHook.h"
#include "core/base/MOXContinuousHook.h"
#include "core/base/MOXEntropy.h"
#include "core/base/MOXEventPumpThreads.h"
#include "core/base/MOXLocalFiles.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXMD5.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXPlacedPath.h"
#include "core/base/MOXPlatform.h"
#include "core/base/MOXProgramVersion.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"
#include "core/base/MOXSystemPlatform.h"
#include "core/base/MOXTextStream.h"
#include "core/base/MOXUtf8.h"
#include "core/base/MOXXP3ArchiveStream.h"
#include "core/base/SystemIntf.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/msg/MOXVersion.h"
#include "core/plugins/MOXExportedSupport.h"
#include "core/plugins/MOXFunctionExporter.h"
#include "core/plugins/MOXPluginCall.h"
#include "core/sound/MOXSampleConvert.h"
#include "core/utils/TickCount.h"
#include "core/visual/LayerClass.h"
#include "core/visual/LayerIntf.h"
#include "core/visual/TransIntf.h"
#include "pixel/MOXPixelRoutines.h"
#include "script/runtime/ZELAlignedAlloc.h"
#include "script/runtime/ZELBinaryStream.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELCustomObject.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELFormat.h"
#include "script/runtime/ZELGlobalStringMap.h"
#include "script/runtime/ZELMessageMapper.h"
#include "script/runtime/ZELNativeClass.h"
#include "script/runtime/ZELNumberText.h"
#include "script/runtime/ZELString.h"
#include "script/runtime/ZELVariant.h"
#include "script/runtime/ZELVariantDiagnostics.h"
#include "script/runtime/ZELVariantOctet.h"
#include "script/runtime/ZELVariantString.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <new>

using namespace ZEL;

#ifdef _WIN32
// The DirectSound object of the Windows program (core/sound/win32/
// MOXDirectSound.h, whose system headers this portable unit does not take
// in).
struct IDirectSound;
namespace MOX {
IDirectSound* MOXGetDirectSound();
void MOXReleaseDirectSound();
} // namespace MOX
#endif

namespace MOX {

// Plug-ins of the 32-bit program compile against these layouts (besides the
// variant's 12 bytes, the string object's 64 and the 4-byte interface, which
// their own headers hold).
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(tZELVariantClosure) == 8, "object and bound object");
static_assert(sizeof(tZELString) == 4, "one string object pointer");
static_assert(sizeof(MOX_md5_state_t) == 88, "count, chaining words, block");
static_assert(offsetof(MOX_md5_state_t, ABCD) == 8 && offsetof(MOX_md5_state_t, Buffer) == 24);
static_assert(sizeof(tMOXExceptionDesc) == 8, "type and message");
#endif

namespace {

tMOXShiftKeyStateFunction gShiftKeyState = nullptr;

[[noreturn]] void NotImplemented()
{
    MOXThrowExceptionMessage(MOXNotImplemented);
}

zel_uint32 CurrentShiftKeyState()
{
    if (!gShiftKeyState) NotImplemented();
    return gShiftKeyState();
}

// ----- the stubs of entries 0 to 374

#define MOX_MEMBER(i, text, R, params, expr)                                                       \
    R MOX_STDCALL MOXStub_##i params                                                               \
    {                                                                                              \
        return static_cast<R>(expr);                                                               \
    }
#define MOX_FORWARD(i, text, R, params, expr) MOX_MEMBER(i, text, R, params, expr)
#define MOX_RESULT(i, text, T, params, expr)                                                       \
    T* MOX_STDCALL MOXStub_##i params                                                              \
    {                                                                                              \
        return new (result) T(expr);                                                               \
    }
#ifdef _WIN32
#define MOX_FORWARD_WIN32(i, text, R, params, expr) MOX_MEMBER(i, text, R, params, expr)
#else
#define MOX_FORWARD_WIN32(i, text, R, params, expr) MOX_NOT_YET(i, text, R, params)
#endif
// The shift keys' state belongs to the window form, above this unit.
#define MOX_FORWARD_FORMS(i, text, R, params, expr)                                                \
    R MOX_STDCALL MOXStub_##i params                                                               \
    {                                                                                              \
        return CurrentShiftKeyState();                                                             \
    }
#define MOX_NOT_YET(i, text, R, params)                                                            \
    R MOX_STDCALL MOXStub_##i params                                                               \
    {                                                                                              \
        NotImplemented();                                                                          \
    }

// Parameters that only pass through are named all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "core/base/MOXFunctionTable.inc"
#pragma GCC diagnostic pop

#undef MOX_MEMBER
#undef MOX_FORWARD
#undef MOX_RESULT
#undef MOX_FORWARD_WIN32
#undef MOX_FORWARD_FORMS
#undef MOX_NOT_YET

// ----- the pixel routines: each stub reads its slot at the call

template <typename tSlot, tSlot* Slot>
struct tPixelStub;

template <typename R, typename... A, R (**Slot)(A...)>
struct tPixelStub<R (*)(A...), Slot>
{
    static R MOX_STDCALL Call(A... a) { return (*Slot)(a...); }
};

// ----- the table, in row order

#define MOX_ROW(i, ...) reinterpret_cast<void*>(&MOXStub_##i),
#define MOX_PIXEL_SLOT(pos, name, result, args, text)                                              \
    reinterpret_cast<void*>(&tPixelStub<decltype(name), &name>::Call),
void* const kStubs[] = {
#include "core/plugins/MOXFunctionRows.inc"
};

// The rows stand in the order of their numbers, with none missing.
#define MOX_ROW(i, ...) i,
#define MOX_PIXEL_SLOT(pos, name, result, args, text) kMOXPixelFirstExportEntry + pos,
constexpr int kRowIndex[] = {
#include "core/plugins/MOXFunctionRows.inc"
};

constexpr bool RowsInOrder()
{
    for (int i = 0; i < static_cast<int>(std::size(kRowIndex)); i++)
        if (kRowIndex[i] != i) return false;
    return true;
}
static_assert(std::size(kStubs) == kMOXExportedFunctionCount, "634 entries");
static_assert(std::size(kRowIndex) == kMOXExportedFunctionCount, "634 rows");
static_assert(RowsInOrder(), "the rows stand in the order of their numbers");

} // namespace

void* const* MOXGetExportedStubs()
{
    return kStubs;
}

void MOXSetShiftKeyStateFunction(tMOXShiftKeyStateFunction function)
{
    gShiftKeyState = function;
}

} // namespace MOX
