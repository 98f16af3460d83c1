// The slot table: its exported names and arguments against the function
// exporter's list of pixel entries, the C++ types of the slots against the
// arguments they announce, and what MOXInitPixelRoutines leaves in them.

#include "pixel/MOXPixelRoutines.h"
#include "tests/common/MoxTestData.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <type_traits>

using namespace MOX;

namespace {

// The exporter's form of a C++ type: "zel_uint32 *", "const zel_uint8 *",
// "zel_uint8 * const *".
template <class T>
struct tTypeText;
#define MOX_TYPE_TEXT(type)                                                                        \
    template <>                                                                                    \
    struct tTypeText<type>                                                                         \
    {                                                                                              \
        static std::string Get() { return #type; }                                                 \
    };
MOX_TYPE_TEXT(void)
MOX_TYPE_TEXT(zel_uint32)
MOX_TYPE_TEXT(zel_int)
MOX_TYPE_TEXT(zel_uint16)
MOX_TYPE_TEXT(zel_uint8)
MOX_TYPE_TEXT(zel_int8)
MOX_TYPE_TEXT(tMOXGLGammaAdjustData)
MOX_TYPE_TEXT(tMOXGLGammaAdjustTempData)
#undef MOX_TYPE_TEXT

template <class T>
struct tTypeText<T*>
{
    static std::string Get() { return tTypeText<T>::Get() + " *"; }
};
template <class T>
struct tTypeText<T* const>
{
    static std::string Get() { return tTypeText<T*>::Get() + " const"; }
};
template <class T>
struct tTypeText<const T>
{
    static std::string Get() { return "const " + tTypeText<T>::Get(); }
};

template <class tFunction>
struct tArgumentsText;
template <class R, class... A>
struct tArgumentsText<R(A...)>
{
    static std::string Get()
    {
        std::string text;
        ((text += (text.empty() ? "" : ",") + tTypeText<A>::Get()), ...);
        return "(" + text + ")";
    }
};

// A const on an argument passed by value is no part of the C++ type.
std::string WithoutValueConst(const std::string& arguments)
{
    std::string out;
    std::istringstream in(arguments.substr(1, arguments.size() - 2));
    std::string argument;
    while (std::getline(in, argument, ',')) {
        if (argument.rfind("const ", 0) == 0 && argument.find('*') == std::string::npos)
            argument = argument.substr(6);
        out += (out.empty() ? "" : ",") + argument;
    }
    return "(" + out + ")";
}

TEST(PixelSlots, TheSlotListIsTheExportersList)
{
    std::istringstream golden{std::string(MoxTestData("pixel_exports.golden"))};
    std::string line;
    int position = 0;
    while (std::getline(golden, line)) {
        ASSERT_LT(position, kMOXPixelSlotCount);
        const tMOXPixelSlotInfo& slot = MOXPixelSlotList[position];
        EXPECT_EQ(slot.Position, position);
        const std::string entry = std::to_string(kMOXPixelFirstExportEntry + position) + " " +
                                  slot.Result + " ::" + slot.Name + slot.Arguments;
        EXPECT_EQ(entry, line);
        ++position;
    }
    EXPECT_EQ(position, kMOXPixelSlotCount);
    EXPECT_STREQ(MOXPixelSlotList[165].Name, "MOXChBlurAddMulCopy65");
}

TEST(PixelSlots, EverySlotHasTheTypeItsArgumentsAnnounce)
{
    struct tTyped
    {
        const char* Name;
        std::string Result;
        std::string Arguments;
    };
    const tTyped typed[] = {
#define MOX_PIXEL_SLOT(pos, name, result, args, text)                                              \
    {#name, tTypeText<result>::Get(), tArgumentsText<result args>::Get()},
#include "pixel/MOXPixelSlots.inc"
#undef MOX_PIXEL_SLOT
    };
    for (int i = 0; i < kMOXPixelSlotCount; ++i) {
        EXPECT_EQ(typed[i].Result, MOXPixelSlotList[i].Result) << typed[i].Name;
        EXPECT_EQ(typed[i].Arguments, WithoutValueConst(MOXPixelSlotList[i].Arguments))
                << typed[i].Name;
    }
}

// The routine families the library has; each new family adds its slots.
std::set<int> BuiltSlots()
{
    std::set<int> built;
    auto add = [&](int first, int last) {
        for (int i = first; i <= last; ++i)
            built.insert(i);
    };
    add(0, 16);    // alpha blending rows
    add(49, 53);   // opaque copy, constant-opacity blends
    add(66, 68);   // two-source blends
    add(69, 129);  // transitions, coverage maps, per-channel blend modes
    add(195, 258); // layer blend modes
    add(139, 146); // fills, masks and colour keys
    add(17, 48);   // stretched and affine rows
    add(54, 65);
    add(130, 138);
    add(147, 166); // box blur, flips, grey scale, gamma, character blur
    add(167, 194); // row conversions, dithers, QIM5 and QIM6 decoding
    return built;
}

TEST(PixelSlots, InitFillsTheSlotsOfEveryBuiltFamilyWithPortableRoutines)
{
    MOXInitPixelRoutines();
    const std::set<int> built = BuiltSlots();
    for (int i = 0; i < kMOXPixelSlotCount; ++i) {
        const tMOXPixelSlotInfo& slot = MOXPixelSlotList[i];
        const char* version = MOXPixelSlotVersion(static_cast<tMOXPixelSlotId>(i));
        if (built.count(i)) {
            EXPECT_NE(slot.Get(), nullptr) << slot.Name;
            EXPECT_STREQ(version, "portable") << slot.Name;
        } else {
            EXPECT_EQ(slot.Get(), nullptr) << slot.Name << " is filled: add it to BuiltSlots";
        }
    }
    // The slot is what callers call.
    zel_uint32 pixel = 0;
    MOXFillARGB(&pixel, 1, 0x12345678);
    EXPECT_EQ(pixel, 0x12345678u);
    // Uninit changes nothing.
    const tMOXAnyRoutine before = MOXPixelSlotList[0].Get();
    MOXUninitPixelRoutines();
    EXPECT_EQ(MOXPixelSlotList[0].Get(), before);
}

} // namespace
