// The transition registry and the engine's option, image and scan-line
// providers.

#include "core/visual/TransIntf.h"

#include "core/base/MOXAtExit.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/GraphicsLoaderIntf.h"
#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXTempBitmapHolder.h"
#include "core/visual/MOXTransHandlerTable.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELHashTable.h"

#include <memory>

namespace MOX {

using namespace ZEL;

namespace {

// The registry's value: one reference on a provider, which a plug-in may
// have made.
using tProviderHolder = tZELRefHolder<iMOXTransHandlerProvider, tMOXPluginRefCalls>;
using tProviderTable = tZELHashTable<tZELString, tProviderHolder, tZELHashFunc<tZELString>, 64>;

// Process-wide state of the transition registry. Look-ups, additions, removals and clearing reach
// the same instance through Registry(), so whether the built-ins are still due is one answer for
// the whole program.
struct tRegistry
{
    tProviderTable Table;
    // The built-ins are registered at the first look-up.
    bool BuiltinsPending = true;
};

void ClearAtExit()
{
    MOXClearTransHandlerProviders();
}

tRegistry& Registry()
{
    // Never destroyed: the exit handler empties it while the plug-ins that
    // registered providers are still loaded.
    static tRegistry* registry = [] {
        // The initialiser of a function-local static runs once, so the exit handler is added once
        // however often the registry is asked for, and only if something asked for it at all.
        auto* r = new tRegistry;
        MOXAddAtExitHandler(tMOXAtExitRow::TransHandlerProviders, ClearAtExit);
        return r;
    }();
    return *registry;
}

MOX_CALLS_PLUGIN tZELString ProviderName(iMOXTransHandlerProvider* provider)
{
    // GetName reports trouble by a negative result, which becomes an exception here. A provider
    // may also succeed and leave the name null, so the pointer is tested before a string is made
    // from it.
    const zel_char* name = nullptr;
    if (provider->GetName(&name) < 0)
        MOXThrowExceptionMessage(MOXTransHandlerError,
                                 tZELString(u"tMOXTransHandlerProvider::GetName failed"));
    return tZELString(name ? name : u"");
}

MOX_CALLS_PLUGIN void RegisterBuiltin(tRegistry& registry, iMOXTransHandlerProvider* made)
{
    // The table's reference is the only one left.
    const auto provider = tMOXPluginRef<iMOXTransHandlerProvider>::Adopt(made);
    // A plug-in that took the name first keeps it.
    if (registry.Table.Lookup(ProviderName(provider.Get()))) return;
    // The table takes a reference of its own here. The adopted one goes when this function
    // returns, on the early return above as well, so a built-in whose name is taken is released at
    // once.
    MOXAddTransHandlerProvider(provider.Get());
}

} // namespace

MOX_CALLS_PLUGIN void MOXAddTransHandlerProvider(iMOXTransHandlerProvider* provider)
{
    // The name is read before the registry is touched, so a provider whose GetName fails leaves
    // the table as it was.
    const tZELString name = ProviderName(provider);
    tRegistry& registry = Registry();
    // This does not register the built-ins, so the order of calls decides who owns a name. A
    // plug-in adding "crossfade" before the first look-up gets it and the built-in is skipped;
    // after the first look-up the same call raises this message.
    if (registry.Table.Lookup(name)) MOXThrowExceptionMessage(MOXTransAlreadyRegistered, name);
    registry.Table.Insert(name, tProviderHolder(provider));
}

MOX_CALLS_PLUGIN void MOXRemoveTransHandlerProvider(iMOXTransHandlerProvider* provider)
{
    // The match is by name, not by pointer. Removing "scroll" before the first look-up finds
    // nothing to delete, and that look-up still registers the built-in; removed later, it stays
    // away until the registry is cleared.
    const tZELString name = ProviderName(provider);
    (void)Registry().Table.Delete(name);
}

MOX_CALLS_PLUGIN iMOXTransHandlerProvider* MOXFindTransHandlerProvider(const tZELString& name)
{
    tRegistry& registry = Registry();
    if (registry.BuiltinsPending) {
        // Cleared first: whatever happens below, later look-ups do not try
        // again (the names a plug-in holds stay its own).
        registry.BuiltinsPending = false;
        for (const tMOXTransHandlerRow& row : MOXBuiltinTransHandlers())
            RegisterBuiltin(registry, row.Make());
    }
    // Looked up after the built-ins have gone in, so the very first request can already be for one
    // of them.
    tProviderTable::tEntry* entry = registry.Table.Lookup(name);
    if (!entry) MOXThrowExceptionMessage(MOXCannotFindTransHander, name);
    return entry->GetValue().GetObject();
}

void MOXClearTransHandlerProviders()
{
    tRegistry& registry = Registry();
    registry.Table.Clear();
    // Without this the engine's own transitions would be missing after a clear, since the flag was
    // lowered by the first look-up.
    registry.BuiltinsPending = true;
}

// ----- images

namespace {

// A bitmap of the image, made from the initial bitmap the layers share.
std::unique_ptr<tMOXBaseBitmap> LoadBitmap(const tZELString& name, zel_int bpp, zel_uint32 key,
                                           zel_uint width, zel_uint height)
{
    // Named so that the borrow lasts until the function returns, past the construction of the new
    // bitmap and the load into it.
    const tMOXInitialBitmapBorrow initial;
    auto bitmap = std::make_unique<tMOXBaseBitmap>(initial.Get());
    // A depth of 8 asks the loader for grayscale, as a rule image needs; 32 takes the normal mode.
    // Both callers have refused other depths before coming here. If the load throws, the
    // unique_ptr frees the bitmap.
    MOXLoadGraphic(bitmap.get(), name, key, zel_int(width), zel_int(height),
                   bpp == 8 ? glmGrayscale : glmNormal, nullptr, nullptr);
    return bitmap;
}

} // namespace

iMOXScanLineProvider* MOXSLPLoadImage(const tZELString& name, zel_int bpp, zel_uint32 key,
                                      zel_uint width, zel_uint height)
{
    if (bpp != 8 && bpp != 32) return nullptr;
    std::unique_ptr<tMOXBaseBitmap> bitmap = LoadBitmap(name, bpp, key, width, height);
    // The unique_ptr lets go only after the provider exists. Should the allocation throw, the
    // bitmap still has an owner and is freed.
    auto* provider = new tMOXScanLineProviderForBaseBitmap(bitmap.get(), true);
    bitmap.release();
    return provider;
}

zel_int tMOXSimpleImageProvider::LoadImage(const zel_char* name, zel_int bpp, zel_uint32 key,
                                           zel_uint width, zel_uint height,
                                           iMOXScanLineProvider** provider)
{
    if (bpp != 8 && bpp != 32) return MOX_TRANS_FAILED;
    // Exceptions from the load stop here and become a result code, unlike in MOXSLPLoadImage,
    // which lets them through.
    try {
        std::unique_ptr<tMOXBaseBitmap> bitmap =
                LoadBitmap(tZELString(name ? name : u""), bpp, key, width, height);
        // With a null provider the image is still loaded, so the result tells whether it can be,
        // and the bitmap is freed on return.
        if (provider) {
            *provider = new tMOXScanLineProviderForBaseBitmap(bitmap.get(), true);
            bitmap.release();
        }
        return ZEL_R_OK;
    } catch (...) {
        return MOX_TRANS_FAILED;
    }
}

tMOXSimpleImageProvider* MOXGetSimpleImageProvider()
{
    static tMOXSimpleImageProvider provider;
    return &provider;
}

// ----- scan lines

tMOXScanLineProviderForBaseBitmap::~tMOXScanLineProviderForBaseBitmap()
{
    // SetBitmap swaps the pointer without deleting, so an owning provider deletes the bitmap bound
    // last; an earlier one is the business of whoever rebound it.
    if (OwnsBitmap) delete Bitmap;
}

zel_int tMOXScanLineProviderForBaseBitmap::AddRef()
{
    return ++RefCount;
}

zel_int tMOXScanLineProviderForBaseBitmap::Release()
{
    // The count starts at 1 for the creator. The last release deletes the object and must return a
    // literal, as RefCount is gone by then.
    if (RefCount == 1) {
        delete this;
        return 0;
    }
    return --RefCount;
}

namespace {

// Shared body of the getters below: runs get, stores its value and turns an exception into
// MOX_TRANS_FAILED. The value is computed before out is tested, so a failing call leaves *out
// untouched and a null out still reports success or failure.
template <typename T, typename F>
zel_int Answer(T* out, F&& get)
{
    try {
        const T value = get();
        if (out) *out = value;
        return ZEL_R_OK;
    } catch (...) {
        return MOX_TRANS_FAILED;
    }
}

} // namespace

zel_int tMOXScanLineProviderForBaseBitmap::GetWidth(zel_int* width)
{
    return Answer(width, [this] { return Bitmap->GetWidth(); });
}

zel_int tMOXScanLineProviderForBaseBitmap::GetHeight(zel_int* height)
{
    return Answer(height, [this] { return Bitmap->GetHeight(); });
}

zel_int tMOXScanLineProviderForBaseBitmap::GetPixelFormat(zel_int* bpp)
{
    return Answer(bpp, [this] { return Bitmap->GetBPP(); });
}

zel_int tMOXScanLineProviderForBaseBitmap::GetPitchBytes(zel_int* pitch)
{
    return Answer(pitch, [this] { return Bitmap->GetPitch(); });
}

zel_int tMOXScanLineProviderForBaseBitmap::GetScanLine(zel_int row, const void** line)
{
    return Answer(line, [&] { return Bitmap->GetScanLine(row); });
}

zel_int tMOXScanLineProviderForBaseBitmap::GetScanLineForWrite(zel_int row, void** line)
{
    return Answer(line, [&] { return Bitmap->GetScanLineForWrite(row); });
}

// ----- options

tMOXSimpleOptionProvider::tMOXSimpleOptionProvider(const tZELVariantClosure& options)
    : Options(tZELClosureRef::Retain(options))
{}

tMOXSimpleOptionProvider::~tMOXSimpleOptionProvider() = default;

zel_int tMOXSimpleOptionProvider::AddRef()
{
    return ++RefCount;
}

zel_int tMOXSimpleOptionProvider::Release()
{
    if (RefCount == 1) {
        delete this;
        return 0;
    }
    return --RefCount;
}

zel_int tMOXSimpleOptionProvider::Read(const zel_char* name, tZELVariant& value)
{
    // Missing options raise an exception, which the try block of each caller turns into
    // MOX_TRANS_FAILED.
    if (!Options) ZELThrowNullAccess();
    return Options.GetObject()->GetMember(0, name, nullptr, &value, Options.GetCallThis());
}

zel_int tMOXSimpleOptionProvider::GetAsNumber(const zel_char* name, zel_int64* value)
{
    try {
        tZELVariant v;
        const zel_int hr = Read(name, v);
        if (hr < 0) return hr;
        // An option that exists but holds void counts as not given, so a handler can fall back to
        // its default, such as 64 for "vague".
        if (v.Type() == vtVoid) return MOX_TRANS_NO_MEMBER;
        const zel_int64 n = v.AsInteger();
        if (value) *value = n;
        return ZEL_R_OK;
    } catch (...) {
        return MOX_TRANS_FAILED;
    }
}

zel_int tMOXSimpleOptionProvider::GetAsString(const zel_char* name, const zel_char** value)
{
    try {
        tZELVariant v;
        const zel_int hr = Read(name, v);
        if (hr < 0) return hr;
        if (v.Type() == vtVoid) return MOX_TRANS_NO_MEMBER;
        // The text is kept in the member because the caller gets a bare pointer. The pointer holds
        // until the next successful GetAsString on this provider replaces String, so a handler
        // reading two strings must copy the first.
        String = tZELString::Adopt(v.AsString());
        if (value) *value = String.c_str();
        return ZEL_R_OK;
    } catch (...) {
        return MOX_TRANS_FAILED;
    }
}

zel_int tMOXSimpleOptionProvider::GetValue(const zel_char* name, tZELVariant* value)
{
    // Read writes straight into the caller's variant, so null has to be refused first. A void
    // value passes as a success here, unlike in the two typed getters.
    if (!value) return MOX_TRANS_FAILED;
    try {
        const zel_int hr = Read(name, *value);
        return hr < 0 ? hr : ZEL_R_OK;
    } catch (...) {
        return MOX_TRANS_FAILED;
    }
}

zel_int tMOXSimpleOptionProvider::Reserved()
{
    return MOX_TRANS_NOT_IMPLEMENTED;
}

zel_int tMOXSimpleOptionProvider::GetDispatchObject(iZELDispatch2** object)
{
    if (object) *object = tZELRef<iZELDispatch2>::Retain(Options.GetObjThis()).Leak();
    return ZEL_R_OK;
}

} // namespace MOX
