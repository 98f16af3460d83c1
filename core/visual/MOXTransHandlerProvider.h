// What a transition handler provider is: how the engine and the code that
// makes a transition meet.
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
// Providers include this header only. The registry and the engine's own
// objects behind the interfaces are TransIntf.h; the built-in providers are
// TransHandlers.h, listed in MOXTransHandlerTable.h.

#pragma once

#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELVariant.h"

#include <cstddef>
#include <cstdint>

namespace MOX {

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

} // namespace MOX
