// Per-channel blend modes: worked values, every portable routine against a
// per-channel model, and every processor version against the portable
// routine, but for the alpha of Mul and Screen.

#include "pixel/MOXChannelBlend.h"
#include "pixel/MOXPixelRoutines.h"
#include "pixel/MOXPixelTables.h"
#include "tests/pixel/MOXBlendModeChecks.h"

#include <gtest/gtest.h>

#include <map>

using namespace MOX;
using namespace MOXTest;

namespace {

// Runs the channel blend routines over rows of pixels and compares the bytes they leave with a
// scalar model. The table of modes holds two formulas for a mode, one without and one with
// opacity, and Model builds a whole pixel from them according to the form. Both differential tests
// use that model. The processor test replaces its alpha for the four names in kProcessorAlpha, and
// it finds mode and form from the slot number, so the tables must stay in slot order.
class ChannelBlend : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
};

// The result of one channel k (3 is alpha) of a mode's form.
using tChannelModel = int (*)(int d, int s, int o, int k, int da);

struct tModeForms
{
    const char* Name;
    tChannelModel Plain, Opacity; // the _o rule; alpha as the unheld form
};

// Looks up the factor for the inverted source and clamps the product at 255. A source of 0 leaves
// 0x78 as it is. A source of 255 takes 1 to 255, while a destination of 0 stays 0.
int Dodge(int d, int s)
{
    return std::min(255, int((d * MOXRecipTable32[255 - s]) >> 8));
}

// The processor test indexes this table by (slot - 102) / 4, so the seven entries must follow the
// order of slots 102 to 129, four to a mode.
const tModeForms kModes[] = {
        {"Add", [](int d, int s, int, int, int) { return std::min(255, d + s); },
         [](int d, int s, int o, int k, int) {
             // Full opacity is 255 but the divisor is 256, so white on black gives 255 * 255 / 256
             // = 254.
             return k == 3 ? d : std::min(255, d + s * o / 256);
         }},
        {"Sub", [](int d, int s, int, int, int) { return std::max(0, d + s - 255); },
         [](int d, int s, int o, int k, int) {
             // Opacity scales the amount taken away, 255 - s, so opacity 0 changes nothing.
             return k == 3 ? d : std::max(0, d - (255 - s) * o / 256);
         }},
        {"Mul", [](int d, int s, int, int k, int) { return k == 3 ? 0 : d * s / 256; },
         [](int d, int s, int o, int k, int) {
             // Opacity draws the factor towards 255, which over 256 still darkens: at opacity 0,
             // 255 becomes 254 and 128 becomes 127.
             return k == 3 ? 0 : d * (255 - (255 - s) * o / 256) / 256;
         }},
        {"ColorDodge", [](int d, int s, int, int k, int) { return k == 3 ? 0 : Dodge(d, s); },
         [](int d, int s, int o, int k, int) { return k == 3 ? 0 : Dodge(d, s * o / 256); }},
        {"Darken", [](int d, int s, int, int, int) { return std::min(d, s); },
         [](int d, int s, int o, int k, int) {
             // The difference is zero or negative here, so the rounding direction matters: 200
             // towards 100 at opacity 1 is -100 / 256, floored to -1, giving 199. Plain integer
             // division would give 0 and leave 200.
             return k == 3 ? 0 : d + FloorDiv256((std::min(d, s) - d) * o);
         }},
        {"Lighten", [](int d, int s, int, int, int) { return std::max(d, s); },
         [](int d, int s, int o, int k, int) {
             return k == 3 ? 0 : d + FloorDiv256((std::max(d, s) - d) * o);
         }},
        {"Screen",
         [](int d, int s, int, int k, int) {
             // Black does not leave the destination unchanged: 0 becomes 255 - 255 * 255 / 256 =
             // 1, and 128 becomes 129.
             return k == 3 ? 255 : 255 - (255 - d) * (255 - s) / 256;
         },
         [](int d, int s, int o, int k, int) {
             return k == 3 ? 255 : 255 - (255 - d) * (255 - s * o / 256) / 256;
         }},
};

// Forms in slot order: plain, _HDA, _o, _HDA_o.
const char* const kForms[] = {"", "_HDA", "_o", "_HDA_o"};

// The form number carries two choices: 2 and above selects the opacity formula, and an odd number
// holds the destination alpha. Form 3 is therefore _HDA_o.
zel_uint32 Model(const tModeForms& mode, int form, zel_uint32 d, zel_uint32 s, int opa)
{
    const tChannelModel f = form >= 2 ? mode.Opacity : mode.Plain;
    const bool hold = form % 2 == 1;
    return FourChannels([&](int k) {
        // This must come before the formula, which would otherwise change alpha: plain Add turns
        // 0x80 and 0x90 into 0xFF.
        if (k == 3 && hold) return Channel(d, 3);
        return f(Channel(d, k), Channel(s, k), opa, k, Channel(d, 3));
    });
}

TEST_F(ChannelBlend, PortableRoutinesFollowTheirModes)
{
    for (const tModeForms& mode : kModes) {
        for (int form = 0; form < 4; ++form) {
            const std::string name = std::string("MOX") + mode.Name + "Blend" + kForms[form];
            const tModeForms* m = &mode;
            MOXCheckDifferential(PixelCheck(
                    name, {MOXFindSlotRoutine(name), form >= 2},
                    [m, form](zel_uint32 d, zel_uint32 s, int opa) {
                        return Model(*m, form, d, s, opa);
                    },
                    30));
        }
    }
}

// The processor versions' alpha where it is not the portable one.
const std::map<std::string, int (*)(int da, int sa, int opa)> kProcessorAlpha = {
        {"MOXMulBlend_mmx", [](int da, int sa, int) { return da * sa / 256; }},
        {"MOXMulBlend_o_mmx",
         [](int da, int sa, int o) { return da * (255 - (255 - sa) * o / 256) / 256; }},
        {"MOXScreenBlend_mmx",
         [](int da, int sa, int) { return 255 - (255 - da) * (255 - sa) / 256; }},
        {"MOXScreenBlend_o_mmx",
         [](int da, int sa, int o) { return 255 - (255 - da) * (255 - sa * o / 256) / 256; }},
};

TEST_F(ChannelBlend, ProcessorVersionsGiveThePortableBytesButTheMulAndScreenAlpha)
{
    // Counts implementations compared, so that on x86 an empty or shrunken version list fails the
    // test instead of passing with nothing checked.
    int checked = 0;
    for (const tMOXPixelVersion& version : MOXPixelVersions()) {
        const int slot = static_cast<int>(version.Slot);
        if (slot < 102 || slot > 129) continue;
        // Slot 115, for example, is 13 past the first: form 1 (_HDA) of mode 3 (ColorDodge).
        const int form = (slot - 102) % 4;
        const tModeForms* mode = &kModes[(slot - 102) / 4];
        // The map is keyed by the full version name. The _HDA names are absent from it, so those
        // versions are held to the model's kept alpha.
        const auto alpha = kProcessorAlpha.find(version.Name);
        const auto alphaOf = alpha == kProcessorAlpha.end() ? nullptr : alpha->second;
        for (const tImplementation& impl : MOXImplementationsOf(version)) {
            tDifferential check = PixelCheck(
                    impl.Label, {impl.Routine, form >= 2},
                    [mode, form, alphaOf](zel_uint32 d, zel_uint32 s, int opa) {
                        const zel_uint32 r = Model(*mode, form, d, s, opa);
                        if (!alphaOf) return r;
                        // Colour bytes still come from the portable model; just the top byte is
                        // replaced.
                        return (r & 0x00FFFFFF) |
                               (zel_uint32(alphaOf(Channel(d, 3), Channel(s, 3), opa)) << 24);
                    },
                    24);
            // Rows long enough for a head before a 16-byte boundary, and
            // for passes of eight vectors after it that end on a pass, on
            // single vectors and on a window.
            check.ExtraLengths = {128, 131, 1027, 1055};
            MOXCheckDifferential(check);
            ++checked;
        }
    }
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_GE(checked, 20);
#endif
}

TEST_F(ChannelBlend, WorkedValues)
{
    // Opa matters to the _o routines alone; the other rows carry 0 as a filler.
    const struct
    {
        const char* Routine;
        zel_uint32 Dest, Src;
        zel_int Opa;
        zel_uint32 Expected;
    } cases[] = {
            {"MOXMulBlend", 0xFFFF8001, 0xFFFFFFFF, 0, 0x00FE7F00},
            {"MOXScreenBlend", 0x00FF8000, 0x00000000, 0, 0xFFFF8101},
            {"MOXScreenBlend", 0x00FEFE00, 0x00000000, 0, 0xFFFFFF01},
            {"MOXColorDodgeBlend", 0x12345678, 0x00000000, 0, 0x00345678},
            {"MOXColorDodgeBlend", 0x00FF0100, 0xFFFFFFFF, 0, 0x00FFFF00},
            {"MOXColorDodgeBlend", 0x00FF0100, 0xFFFEFEFE, 0, 0x00FFFF00},
            {"MOXDarkenBlend_o", 0x00C8C8C8, 0x00646464, 1, 0x00C7C7C7},
            {"MOXDarkenBlend_o", 0x00C8C8C8, 0x00646464, 128, 0x00969696},
            {"MOXMulBlend_o", 0x00FF8001, 0x00000000, 0, 0x00FE7F00},
            {"MOXScreenBlend_o", 0x00008000, 0xFFFFFFFF, 0, 0xFF018101},
            {"MOXAddBlend_o", 0x10000000, 0xFFFFFFFF, 255, 0x10FEFEFE},
            {"MOXAddBlend", 0x80FF0102, 0x90010203, 0, 0xFFFF0305},
            {"MOXSubBlend", 0x80FF0102, 0x90FFFFFF, 0, 0x11FF0102},
    };
    for (const auto& c : cases) {
        zel_uint32 d = c.Dest;
        const std::string name = c.Routine;
        // The name decides the call's signature: "_o" in it means that the routine takes an
        // opacity. The row is one pixel long and d is overwritten in place.
        tRowCall{MOXFindSlotRoutine(name), name.find("_o") != std::string::npos}(&d, &c.Src, 1,
                                                                                 c.Opa);
        EXPECT_EQ(d, c.Expected) << name << std::hex << ": 0x" << d;
    }
}

// One routine can serve both forms because the opacity formulas of Add and Sub return the
// destination alpha even when it is not held.
TEST_F(ChannelBlend, TheOpacityFormsOfAddAndSubShareOneProcessorRoutine)
{
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "no processor versions here";
#endif
    for (const char* mode : {"Add", "Sub"}) {
        const tMOXPixelVersion* o = MOXFindVersion(std::string("MOX") + mode + "Blend_o_mmx");
        const tMOXPixelVersion* both =
                MOXFindVersion(std::string("MOX") + mode + "Blend_HDA_o_mmx");
        // Stops here if either lookup fails, since the lines below dereference both pointers.
        ASSERT_TRUE(o && both);
        EXPECT_EQ(o->Routine, both->Routine) << mode;
        EXPECT_EQ(o->RoutineAVX2, both->RoutineAVX2) << mode;
    }
}

} // namespace
