// A plug-in module for the tests, built as plug-ins are: its V2Link asks the
// exporter for every entry of the table by its text and calls a few of them
// through the addresses alone (a variant and a string made in its own
// storage, a pixel routine, an engine error met in a try block), as a module
// that knows nothing of the engine but the signatures would.

#include "core/plugins/MOXFunctionExporter.h"
#include "tests/core/plugins/MOXFunctionTableTexts.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

namespace {

constexpr unsigned kEntries = std::size(MOXTest::kFunctionTableTexts);
void* gSlots[kEntries];
int gFound = -1;
int gCalls = 0;

void* Find(const char* text)
{
    for (unsigned i = 0; i < kEntries; i++)
        if (std::strcmp(MOXTest::kFunctionTableTexts[i], text) == 0) return gSlots[i];
    return nullptr;
}

template <typename tFunction>
tFunction Get(const char* text)
{
    return reinterpret_cast<tFunction>(Find(text));
}

// Storage for engine values, larger than any of them.
struct alignas(16) tStorage
{
    unsigned char Bytes[32];
};

struct tExceptionDesc
{
    void* Type;
    void* Message;
};

struct tTryState
{
    void (*Raise)();
    bool Caught = false;
    bool Finished = false;
};

void TryRaise(void* data)
{
    static_cast<tTryState*>(data)->Raise();
}

bool CatchIt(void* data, const tExceptionDesc&)
{
    static_cast<tTryState*>(data)->Caught = true;
    return false;
}

void FinallyIt(void* data)
{
    static_cast<tTryState*>(data)->Finished = true;
}

void CallEntries()
{
    // A variant of a 32-bit integer, read back as 64 bits, destroyed in place.
    tStorage v;
    Get<void (*)(void*, std::int32_t)>("tZELVariant::tZELVariant(zel_int32)")(&v, -5);
    if (Get<std::int64_t (*)(const void*)>("tTVInteger tZELVariant::AsInteger() const")(&v) == -5)
        gCalls |= 1;
    Get<void (*)(void*)>("tZELVariant::~ tZELVariant()")(&v);

    // A string result built in this module's storage.
    tStorage s;
    auto hex =
            Get<void* (*)(void*, std::uint32_t, int)>("tZELString ::ZELInt32ToHex(zel_uint32,int)");
    if (hex(&s, 255, 4) == &s) {
        auto text =
                Get<const char16_t* (*)(const void*)>("const zel_char * tZELString::c_str() const");
        if (std::u16string(text(&s)) == u"00FF") gCalls |= 2;
        Get<void (*)(void*)>("tZELString::~ tZELString()")(&s);
    }

    // A pixel routine through its slot.
    std::uint32_t row[5] = {};
    Get<void (*)(std::uint32_t*, int, std::uint32_t)>(
            "void ::MOXFillARGB(zel_uint32 *,zel_int,zel_uint32)")(row, 4, 0x12345678u);
    if (row[3] == 0x12345678u && row[4] == 0) gCalls |= 4;

    // An engine error raised through a stub inside this module's try
    // function reaches the engine's try block and its catch function.
    tTryState state;
    state.Raise = Get<void (*)()>("void ::ZELThrowDivideByZero()");
    Get<void (*)(void (*)(void*), bool (*)(void*, const tExceptionDesc&), void (*)(void*), void*)>(
            "void "
            "::MOXDoTryBlock(tMOXTryBlockFunction,tMOXCatchBlockFunction,tMOXFinallyBlockFunction,"
            "void "
            "*)")(TryRaise, CatchIt, FinallyIt, &state);
    if (state.Caught && state.Finished) gCalls |= 8;
}

} // namespace

extern "C" __declspec(dllexport) HRESULT __stdcall V2Link(MOX::iMOXFunctionExporter* exporter)
{
    const char* names[kEntries];
    for (unsigned i = 0; i < kEntries; i++)
        names[i] = MOXTest::kFunctionTableTexts[i];
    const bool all = exporter->QueryFunctionsByNarrowName(names, gSlots, kEntries);
    gFound = 0;
    for (void* slot : gSlots)
        if (slot) gFound++;
    if (!all) return E_FAIL;
    CallEntries();
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT __stdcall V2Unlink()
{
    return S_OK;
}

// What the probe found: the entries bound, and the calls that behaved (one
// bit each).
extern "C" __declspec(dllexport) int ProbeFound()
{
    return gFound;
}

extern "C" __declspec(dllexport) int ProbeCalls()
{
    return gCalls;
}
