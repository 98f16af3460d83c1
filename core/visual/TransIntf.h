// Transitions: how the engine and the code that makes a transition meet.
//
// A transition changes what a layer (the destination) shows from its own
// picture (the first source) to the picture of another layer (the second
// source). A provider, registered by name, makes one handler per
// transition; the layer feeds the handler the pieces of each composition and
// gets the transition's output back. Plug-ins bring providers and handlers
// of their own, so the six interfaces below are a binary contract: pure
// tables of operations in this slot order, without destructors, over
// reference-counted objects (AddRef, Release; a count of 1 at creation).
// Every operation answers a signed 32-bit result, negative on failure (-1 a
// bad argument or a caught error, -1001 no such option, -1002 not
// implemented), and lets no exception out, except a provider's
// StartTransition, whose engine errors reach the script.
//
// The engine's own objects behind the interfaces live here as well: the
// option provider over a script's options, the image provider that loads
// rule images, and the scan-line provider over an engine bitmap. The
// built-in providers are TransHandlers.h.

#pragma once

#include "script/runtime/ZELClosureRef.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELString.h"
#include "script/runtime/ZELVariant.h"

#include <cstddef>
#include <cstdint>

namespace MOX {

class tMOXBaseBitmap;
class iMOXScanLineProvider;

// Marks a function that calls the interfaces below on objects a plug-in
// made: they carry no C++ type information for the sanitizer to check.
#if defined(__GNUC__) || defined(__clang__)
#define MOX_CALLS_PLUGIN __attribute__((no_sanitize("vptr")))
#else
#define MOX_CALLS_PLUGIN
#endif

// How a holder reaches the count of an object a plug-in may have made.
struct tMOXPluginRefCalls
{
    template <typename T>
    MOX_CALLS_PLUGIN static void AddRef(T* object)
    {
        object->AddRef();
    }
    template <typename T>
    MOX_CALLS_PLUGIN static void Release(T* object)
    {
        object->Release();
    }
};

// One reference on an object of the interfaces below.
template <typename T>
using tMOXPluginRef = ZEL::tZELRef<T, tMOXPluginRefCalls>;

inline constexpr zel_int MOX_TRANS_FAILED = -1;
inline constexpr zel_int MOX_TRANS_NO_MEMBER = -1001;
inline constexpr zel_int MOX_TRANS_NOT_IMPLEMENTED = -1002;
// The answers of StartProcess and EndProcess.
inline constexpr zel_int MOX_TRANS_CONTINUE = 1;
inline constexpr zel_int MOX_TRANS_DONE = 2;

// Transition types: what happens at the end.
enum tMOXTransType : zel_int
{
    transSimple = 0,   // nothing but the clean-up
    transExchange = 1, // the two layers exchange places, positions and visibility
};

// Update types: what a handler reads of the sources.
enum tMOXTransUpdateType : zel_int
{
    tutPieceWise = 0,   // each piece from the same piece of both sources
    tutWholeImages = 1, // anywhere in whole-layer images of both sources
    tutGiveUpdate = 2,  // refused
};

class iMOXSimpleOptionProvider
{
public:
    virtual zel_int AddRef() = 0;
    virtual zel_int Release() = 0;
    virtual zel_int GetAsNumber(const zel_char* name, zel_int64* value) = 0;
    // The string stays valid until the next GetAsString on the provider.
    virtual zel_int GetAsString(const zel_char* name, const zel_char** value) = 0;
    virtual zel_int GetValue(const zel_char* name, ZEL::tZELVariant* value) = 0;
    virtual zel_int Reserved() = 0;
    // The options' context object, with one reference (null without one).
    virtual zel_int GetDispatchObject(ZEL::iZELDispatch2** object) = 0;

protected:
    ~iMOXSimpleOptionProvider() = default;
};

class iMOXSimpleImageProvider
{
public:
    virtual zel_int LoadImage(const zel_char* name, zel_int bpp, zel_uint32 key, zel_uint width,
                              zel_uint height, iMOXScanLineProvider** provider) = 0;

protected:
    ~iMOXSimpleImageProvider() = default;
};

class iMOXScanLineProvider
{
public:
    virtual zel_int AddRef() = 0;
    virtual zel_int Release() = 0;
    virtual zel_int GetWidth(zel_int* width) = 0;
    virtual zel_int GetHeight(zel_int* height) = 0;
    // 8 or 32.
    virtual zel_int GetPixelFormat(zel_int* bpp) = 0;
    // Negative for rows stored bottom-up.
    virtual zel_int GetPitchBytes(zel_int* pitch) = 0;
    virtual zel_int GetScanLine(zel_int row, const void** line) = 0;
    virtual zel_int GetScanLineForWrite(zel_int row, void** line) = 0;

protected:
    ~iMOXScanLineProvider() = default;
};

// One piece of output. Process either writes Width x Height pixels into
// Dest at (DestLeft, DestTop), or copies the Src1 or the Src2 triple over
// the Dest triple to say that the piece is that source's piece unchanged.
struct tMOXDivisibleData
{
    zel_int Left, Top; // in the sources' coordinates
    zel_int Width, Height;
    iMOXScanLineProvider* Dest;
    zel_int DestLeft, DestTop;
    iMOXScanLineProvider* Src1;
    zel_int Src1Left, Src1Top;
    iMOXScanLineProvider* Src2; // null without a source layer
    zel_int Src2Left, Src2Top;
};

// Plug-ins of either program width read the record by these offsets.
namespace tMOXDivisibleDataLayout {
inline constexpr size_t P = sizeof(void*);
inline constexpr size_t Src1 = (16 + P + 8 + P - 1) / P * P;
inline constexpr size_t Src2 = (Src1 + P + 8 + P - 1) / P * P;
} // namespace tMOXDivisibleDataLayout
static_assert(offsetof(tMOXDivisibleData, Width) == 8);
static_assert(offsetof(tMOXDivisibleData, Dest) == 16);
static_assert(offsetof(tMOXDivisibleData, DestLeft) == 16 + sizeof(void*));
static_assert(offsetof(tMOXDivisibleData, Src1) == tMOXDivisibleDataLayout::Src1);
static_assert(offsetof(tMOXDivisibleData, Src1Top) ==
              tMOXDivisibleDataLayout::Src1 + sizeof(void*) + 4);
static_assert(offsetof(tMOXDivisibleData, Src2) == tMOXDivisibleDataLayout::Src2);
static_assert(offsetof(tMOXDivisibleData, Src2Top) ==
              tMOXDivisibleDataLayout::Src2 + sizeof(void*) + 4);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(tMOXDivisibleData) == 52, "the 32-bit program's record");
#else
static_assert(sizeof(tMOXDivisibleData) == 64, "the 64-bit program's record");
#endif

class iMOXBaseTransHandler
{
public:
    virtual zel_int AddRef() = 0;
    virtual zel_int Release() = 0;
    // Releases the option provider held so far and keeps this one.
    virtual zel_int SetOption(iMOXSimpleOptionProvider* options) = 0;

protected:
    ~iMOXBaseTransHandler() = default;
};

class iMOXDivisibleTransHandler : public iMOXBaseTransHandler
{
public:
    // Before each composition, with the transition time: 1 goes on,
    // anything else ends the transition.
    virtual zel_int StartProcess(zel_uint64 tick) = 0;
    // After each composition: 1 goes on, anything else ends it.
    virtual zel_int EndProcess() = 0;
    virtual zel_int Process(tMOXDivisibleData* data) = 0;
    // Names the provider whose image is the final picture (the layers never
    // ask).
    virtual zel_int MakeFinalImage(iMOXScanLineProvider** dest, iMOXScanLineProvider* src1,
                                   iMOXScanLineProvider* src2) = 0;

protected:
    ~iMOXDivisibleTransHandler() = default;
};

class iMOXTransHandlerProvider
{
public:
    virtual zel_int AddRef() = 0;
    virtual zel_int Release() = 0;
    // The name stays valid while the provider lives.
    virtual zel_int GetName(const zel_char** name) = 0;
    // One handler for one transition, handed over with one reference. May
    // raise an engine error instead of answering.
    virtual zel_int StartTransition(iMOXSimpleOptionProvider* options,
                                    iMOXSimpleImageProvider* images, zel_uint8 layertype,
                                    zel_uint src1w, zel_uint src1h, zel_uint src2w, zel_uint src2h,
                                    zel_int* type, zel_int* updatetype,
                                    iMOXBaseTransHandler** handler) = 0;

protected:
    ~iMOXTransHandlerProvider() = default;
};

// Every interface is a bare table pointer.
static_assert(sizeof(iMOXTransHandlerProvider) == sizeof(void*));
static_assert(sizeof(iMOXDivisibleTransHandler) == sizeof(void*));
static_assert(sizeof(iMOXSimpleOptionProvider) == sizeof(void*));
static_assert(sizeof(iMOXSimpleImageProvider) == sizeof(void*));
static_assert(sizeof(iMOXScanLineProvider) == sizeof(void*));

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
