// The pixel routines' exported stubs: each passes its arguments to whatever
// its slot holds at the moment of the call and hands back the result.

#include "core/plugins/MOXFunctionExporter.h"
#include "core/plugins/MOXFunctionStubs.h"
#include "core/plugins/MOXPluginCall.h"
#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/core/plugins/MOXExportedEntry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <tuple>
#include <type_traits>
#include <vector>

using namespace MOX;
using MOXTest::ExportedEntry;

namespace {

std::vector<std::uint64_t> gSeen;
zel_int gAnswer = 0;

template <typename T>
std::uint64_t Word(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<std::uintptr_t>(value);
    else
        return static_cast<std::uint64_t>(value);
}

template <typename T>
T RandomArgument(std::mt19937_64& random)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(static_cast<std::uintptr_t>(random()) & ~std::uintptr_t{7});
    else
        return static_cast<T>(random());
}

// What a slot holds during the test: a routine that only remembers its
// arguments and answers gAnswer.
template <typename tSlot>
struct tRecorder;
template <typename R, typename... A>
struct tRecorder<R (*)(A...)>
{
    using tStub = R(MOX_STDCALL*)(A...);

    static R Record(A... a)
    {
        gSeen = {Word(a)...};
        if constexpr (!std::is_void_v<R>) return static_cast<R>(gAnswer);
    }

    // Calls the entry's stub with seeded arguments while the slot holds the
    // recorder: the recorder must see them all, in order, and the stub must
    // answer what the recorder answered.
    static void Check(R (*&slot)(A...), int entry, std::mt19937_64& random)
    {
        const auto stub = reinterpret_cast<tStub>(MOXGetExportedStubs()[entry]);
        const auto saved = slot;
        slot = &Record;
        const std::tuple<A...> args{RandomArgument<A>(random)...};
        const std::vector<std::uint64_t> expected =
                std::apply([](A... a) { return std::vector<std::uint64_t>{Word(a)...}; }, args);
        gSeen.clear();
        gAnswer = static_cast<zel_int>(random());
        if constexpr (std::is_void_v<R>) {
            std::apply(stub, args);
        } else {
            EXPECT_EQ(std::apply(stub, args), static_cast<R>(gAnswer));
        }
        EXPECT_EQ(gSeen, expected);
        slot = saved;
    }
};

TEST(ExportedPixelRoutines, EachStubCallsWhatItsSlotHoldsNow)
{
    std::mt19937_64 random(375);
#define MOX_PIXEL_SLOT(pos, name, result, args, text)                                              \
    {                                                                                              \
        SCOPED_TRACE(#name);                                                                       \
        tRecorder<decltype(name)>::Check(name, kMOXPixelFirstExportEntry + pos, random);           \
    }
#include "pixel/MOXPixelSlots.inc"
#undef MOX_PIXEL_SLOT
}

using tRowStub = void(MOX_STDCALL*)(zel_uint32*, const zel_uint32*, zel_int);
using tRowStubO = void(MOX_STDCALL*)(zel_uint32*, const zel_uint32*, zel_int, zel_int);
using tFillStub = void(MOX_STDCALL*)(zel_uint32*, zel_int, zel_uint32);

// The routines in the slots, portable and then those of the processor:
// through the stub, the same pixels as the engine's own call.
TEST(ExportedPixelRoutines, TheSameRowsAsTheEnginesOwnCall)
{
    MOXInitPixelRoutines();
    const auto blend = ExportedEntry<tRowStub>(
            "void ::MOXAlphaBlend(zel_uint32 *,const zel_uint32 *,zel_int)");
    const auto blendO = ExportedEntry<tRowStubO>(
            "void ::MOXAlphaBlend_o(zel_uint32 *,const zel_uint32 *,zel_int,zel_int)");
    const auto fill =
            ExportedEntry<tFillStub>("void ::MOXFillARGB(zel_uint32 *,zel_int,zel_uint32)");
    std::mt19937 random(633);
    for (bool processor : {false, true}) {
        SCOPED_TRACE(processor ? "processor routines" : "portable routines");
        if (processor) MOXInstallCPUPixelRoutines();
        for (zel_int len : {1, 7, 64, 333}) {
            std::vector<zel_uint32> src(len), dest(len);
            for (auto& p : src)
                p = random();
            for (auto& p : dest)
                p = random();
            const zel_int opacity = static_cast<zel_int>(random() % 256);
            const zel_uint32 color = random();

            std::vector<zel_uint32> own = dest, viaStub = dest;
            MOXAlphaBlend(own.data(), src.data(), len);
            blend(viaStub.data(), src.data(), len);
            EXPECT_EQ(viaStub, own);

            own = dest, viaStub = dest;
            MOXAlphaBlend_o(own.data(), src.data(), len, opacity);
            blendO(viaStub.data(), src.data(), len, opacity);
            EXPECT_EQ(viaStub, own);

            own = dest, viaStub = dest;
            MOXFillARGB(own.data(), len, color);
            fill(viaStub.data(), len, color);
            EXPECT_EQ(viaStub, own);
        }
    }
}

} // namespace
