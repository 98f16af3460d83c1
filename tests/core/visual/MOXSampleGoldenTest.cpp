// The sample project's game screen composed without a screen: its startup
// script, as built, with the processor's pixel routines, held at a step
// ("-samplestep"), on a headless window whose device draws into memory, its
// text drawn by the tests' fake glyph source; the frame equals its golden
// picture (sample-native/sample-stepN.png; the program's screen under Wine,
// with the system's fonts, has its own in tests/e2e): at step 40 before the
// backgrounds change, at 130 half-way through the universal transition, at
// 190 with the second background shown, at 240 half-way through the
// crossfade back. With MOX_WRITE_SAMPLE_GOLDEN set to a folder the frames
// are written there instead, as PNGs of those names, to make the goldens
// anew after a change of the sample.

#include "core/base/MOXCPUCheck.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXScriptManager.h"
#include "core/visual/BaseWindow.h"
#include "core/visual/MOXFontOverrides.h"
#include "core/visual/PassThroughDrawDevice.h"
#include "pixel/MOXPixelInstall.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/sound/MOXSimulatedWavePlatform.h"
#include "tests/core/visual/common/MOXFakeGlyphSource.h"
#include "tests/core/visual/common/MOXMemoryDrawer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace MOXTest {
namespace {

using namespace MOX;

constexpr int kWidth = 800, kHeight = 600;

class tSampleGolden : public tScriptHostTest
{
protected:
    // The processor's pixel routines, as the program runs with.
    static void SetUpTestSuite()
    {
        MOXInitPixelRoutines();
        MOXCheckCPU();
        MOXInstallCPUPixelRoutines();
    }
};

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct tHeldStep
{
    int Step;
    // A line the log holds by then, or none.
    const char* Line;
};

class tSampleGoldenAt : public tSampleGolden, public ::testing::WithParamInterface<tHeldStep>
{};

TEST_P(tSampleGoldenAt, TheSampleHeldAtTheStepComposesItsGolden)
{
    const tHeldStep held = GetParam();
    const std::string name = "sample-step" + std::to_string(held.Step) + ".png";
    tSimWavePlatform platform;
    const tSimWavePlatform::tInstall install(platform);
    const tMOXOverrideScope drawers(MemoryDrawerServices());
    // The text in glyphs the same on every machine.
    tMOXFakeGlyphSource source;
    const tMOXOverrideScope glyphs(tMOXFontOverrides{&source});
    for (const auto& entry : std::filesystem::directory_iterator(MOX_SAMPLE_DIR))
        StoreBinary(entry.path().filename().u16string().c_str(), ReadFile(entry.path()));
    const std::string digits = std::to_string(held.Step);
    const std::u16string step(digits.begin(), digits.end());
    SetOption(u"-samplestep", step.c_str());
    MOXExecuteStorage(u"startup.zel", nullptr, false, u"");
    ASSERT_TRUE(Log.Has("The sample's window is shown; close it to end the program."));
    if (held.Line) {
        EXPECT_TRUE(Log.Has(held.Line)) << held.Line;
    }

    tZELNI_BaseWindow* window = MOXGetMainWindow();
    ASSERT_NE(window, nullptr);
    auto* device = static_cast<tMOXPassThroughDrawDevice*>(window->GetDrawDevice());
    device->SetDestRectangle({0, 0, kWidth, kHeight});
    device->SetTargetWindow(reinterpret_cast<tMOXWindowHandle>(std::uintptr_t(0x40)), true);
    device->Update();
    auto* drawer = dynamic_cast<tMOXMemoryDrawer*>(device->GetDrawer());
    ASSERT_NE(drawer, nullptr);

    // The frame as RGB rows from the top.
    std::vector<unsigned char> frame(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const zel_uint32 p = drawer->Frame.GetPixel(x, y);
            unsigned char* out = &frame[(size_t(y) * kWidth + x) * 3];
            out[0] = static_cast<unsigned char>(p >> 16);
            out[1] = static_cast<unsigned char>(p >> 8);
            out[2] = static_cast<unsigned char>(p);
        }
    MOXRestartScriptEngine();

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    if (const char* folder = std::getenv("MOX_WRITE_SAMPLE_GOLDEN")) {
        const std::string file = (std::filesystem::path(folder) / name).string();
        ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, frame.data(), 0, nullptr));
        return;
    }
    const std::string_view bytes = MoxTestData(name);
    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, bytes.data(), bytes.size()));
    read.format = PNG_FORMAT_RGB;
    ASSERT_EQ(read.width, zel_uint32(kWidth));
    ASSERT_EQ(read.height, zel_uint32(kHeight));
    std::vector<unsigned char> want(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, want.data(), 0, nullptr));
    for (size_t i = 0; i < frame.size(); ++i)
        if (frame[i] != want[i]) {
            const size_t pixel = i / 3;
            FAIL() << "the frame differs from " << name << " at (" << pixel % kWidth << ", "
                   << pixel / kWidth << ")";
        }
}

// A window that is not painted draws no transition to its end: each turn
// ends the one before, and the backgrounds still take their turns.
TEST_F(tSampleGolden, TurnsEndTransitionsThatWereNotDrawnToTheirEnd)
{
    tSimWavePlatform platform;
    const tSimWavePlatform::tInstall install(platform);
    const tMOXOverrideScope drawers(MemoryDrawerServices());
    for (const auto& entry : std::filesystem::directory_iterator(MOX_SAMPLE_DIR))
        StoreBinary(entry.path().filename().u16string().c_str(), ReadFile(entry.path()));
    SetOption(u"-samplestep", u"0");
    MOXExecuteStorage(u"startup.zel", nullptr, false, u"");
    EXPECT_EQ(ErrorOf(u"for (var i = 0; i < 400; i++) sampleWindow.tick();"), "no error");
    std::vector<std::string> changes;
    for (const std::string& line : Log.Lines)
        if (line.rfind("The background has changed", 0) == 0) changes.push_back(line);
    // Step 400 begins the next cycle's universal transition.
    EXPECT_EQ(changes, (std::vector<std::string>{"The background has changed to the dusk.",
                                                 "The background has changed to the night."}));
    MOXRestartScriptEngine();
}

INSTANTIATE_TEST_SUITE_P(
        Steps, tSampleGoldenAt,
        ::testing::Values(tHeldStep{40, nullptr}, tHeldStep{130, nullptr},
                          tHeldStep{190, "The background has changed to the dusk."},
                          tHeldStep{240, "The background has changed to the dusk."}),
        [](const ::testing::TestParamInfo<tHeldStep>& info) {
            return "Step" + std::to_string(info.param.Step);
        });

} // namespace
} // namespace MOXTest
