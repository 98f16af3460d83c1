// Transitions: the registry of providers by name and the engine's own
// objects behind the interfaces of MOXTransHandlerProvider.h: the option
// provider over a script's options, the image provider that loads rule
// images, and the scan-line provider over an engine bitmap. The built-in
// providers are registered from MOXTransHandlerTable.h.

#pragma once

#include "core/visual/MOXTransHandlerProvider.h"
#include "script/runtime/ZELClosureRef.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELString.h"
#include "script/runtime/ZELVariant.h"

namespace MOX {

class tMOXBaseBitmap;

// ----- the registry (also offered to plug-ins)

// Registers the provider under its name with a reference of its own; a
// taken name raises MOXTransAlreadyRegistered, a failing GetName
// MOXTransHandlerError.
void MOXAddTransHandlerProvider(iMOXTransHandlerProvider* provider);
// Removes whatever provider holds the provider's name; nothing when none.
void MOXRemoveTransHandlerProvider(iMOXTransHandlerProvider* provider);
// The provider of the name with one reference for the caller; raises
// MOXCannotFindTransHander. The first look-up registers the built-in
// providers under every name still free.
[[nodiscard]] iMOXTransHandlerProvider* MOXFindTransHandlerProvider(const ZEL::tZELString& name);
// Empties the registry, releasing every provider; the next look-up
// registers the built-ins again (the exit handler, and tests).
void MOXClearTransHandlerProviders();

// An image file as a provider that owns its bitmap (one reference for the
// caller); null for a depth other than 8 or 32. Load errors pass on.
[[nodiscard]] iMOXScanLineProvider* MOXSLPLoadImage(const ZEL::tZELString& name, zel_int bpp,
                                                    zel_uint32 key, zel_uint width,
                                                    zel_uint height);

// ----- the engine's providers

class tMOXScanLineProviderForBaseBitmap final : public iMOXScanLineProvider
{
public:
    tMOXScanLineProviderForBaseBitmap(tMOXBaseBitmap* bitmap, bool owns)
        : OwnsBitmap(owns), Bitmap(bitmap)
    {}
    tMOXScanLineProviderForBaseBitmap(const tMOXScanLineProviderForBaseBitmap&) = delete;
    tMOXScanLineProviderForBaseBitmap& operator=(const tMOXScanLineProviderForBaseBitmap&) = delete;

    zel_int AddRef() override;
    zel_int Release() override;
    zel_int GetWidth(zel_int* width) override;
    zel_int GetHeight(zel_int* height) override;
    zel_int GetPixelFormat(zel_int* bpp) override;
    zel_int GetPitchBytes(zel_int* pitch) override;
    zel_int GetScanLine(zel_int row, const void** line) override;
    zel_int GetScanLineForWrite(zel_int row, void** line) override;

    // Rebinds to another bitmap; ownership stays as it was.
    void SetBitmap(tMOXBaseBitmap* bitmap) { Bitmap = bitmap; }
    tMOXBaseBitmap* GetBitmap() const { return Bitmap; }

private:
    ~tMOXScanLineProviderForBaseBitmap();

    zel_int RefCount = 1;
    bool OwnsBitmap;
    tMOXBaseBitmap* Bitmap;
};

class tMOXSimpleOptionProvider final : public iMOXSimpleOptionProvider
{
public:
    // One reference on each half of the options (the context may be null).
    explicit tMOXSimpleOptionProvider(const ZEL::tZELVariantClosure& options);
    tMOXSimpleOptionProvider(const tMOXSimpleOptionProvider&) = delete;
    tMOXSimpleOptionProvider& operator=(const tMOXSimpleOptionProvider&) = delete;

    zel_int AddRef() override;
    zel_int Release() override;
    zel_int GetAsNumber(const zel_char* name, zel_int64* value) override;
    zel_int GetAsString(const zel_char* name, const zel_char** value) override;
    zel_int GetValue(const zel_char* name, ZEL::tZELVariant* value) override;
    zel_int Reserved() override;
    zel_int GetDispatchObject(ZEL::iZELDispatch2** object) override;

private:
    ~tMOXSimpleOptionProvider();
    // The member's value through a property read (its answer).
    zel_int Read(const zel_char* name, ZEL::tZELVariant& value);

    zel_int RefCount = 1;
    ZEL::tZELClosureRef Options;
    ZEL::tZELString String;
};

// One instance serves every transition.
class tMOXSimpleImageProvider final : public iMOXSimpleImageProvider
{
public:
    zel_int LoadImage(const zel_char* name, zel_int bpp, zel_uint32 key, zel_uint width,
                      zel_uint height, iMOXScanLineProvider** provider) override;
};
tMOXSimpleImageProvider* MOXGetSimpleImageProvider();

} // namespace MOX
