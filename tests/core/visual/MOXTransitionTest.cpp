// The transition registry, the engine's providers and the built-in handlers
// on bitmaps of the tests' own: phases, registration (a provider written in
// C among them), option and scan-line answers, rule images, and handlers
// that meet failing providers.

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/TransHandlers.h"
#include "core/visual/TransIntf.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXImageTestSupport.h"
#include "tests/core/visual/MOXPNGBuilder.h"
#include "tests/core/visual/MOXTransPluginC.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace MOXTest {
namespace {

using namespace MOX;
using namespace ZEL;

using tOption = std::pair<std::u16string, std::variant<zel_int64, std::u16string>>;

// A Dictionary with the options, one reference for the caller.
iZELDispatch2* NewOptions(const std::vector<tOption>& options)
{
    iZELDispatch2* dict = ZELCreateDictionaryObject();
    for (const auto& [name, value] : options) {
        tZELVariant v;
        if (const auto* n = std::get_if<zel_int64>(&value))
            v = *n;
        else
            v = tZELString(std::get<std::u16string>(value).c_str());
        // The create flag lets the member be added to the still empty dictionary.
        EXPECT_GE(dict->SetMember(ZEL_F_CREATE, name.c_str(), nullptr, &v, dict), 0);
    }
    return dict;
}

// A greyscale PNG (rule images).
std::string GreyPNG(
        int w, int h,
        std::function<uint16_t(int, int, int)> sample = [](int, int, int) { return uint16_t(0); })
{
    tPNGSpec spec;
    spec.Width = w;
    spec.Height = h;
    spec.ColorType = 0;
    spec.Sample = std::move(sample);
    return MakePNG(spec);
}

// Owns one reference to an option provider for the length of a scope. Copies are forbidden because
// each would release that same reference.
struct tOptions
{
    explicit tOptions(const std::vector<tOption>& options)
    {
        iZELDispatch2* dict = NewOptions(options);
        Provider = new tMOXSimpleOptionProvider({dict, nullptr});
        // Drops the creator's reference; from here on the provider's own hold keeps the dictionary
        // alive.
        dict->Release();
    }
    ~tOptions() { Provider->Release(); }
    tOptions(const tOptions&) = delete;
    tOptions& operator=(const tOptions&) = delete;
    tMOXSimpleOptionProvider* Provider;
};

// A bitmap of one colour and the provider over it.
struct tSurface
{
    // Bitmap is declared before Provider because Provider's initialiser takes its address. The
    // destructor body releases the provider while the bitmap still exists, since members are
    // destroyed only afterwards.
    tSurface(zel_int w, zel_int h, zel_uint32 color) : Bitmap(w, h, 32)
    {
        Bitmap.Fill({0, 0, w, h}, color);
    }
    ~tSurface() { Provider->Release(); }
    tSurface(const tSurface&) = delete;
    tSurface& operator=(const tSurface&) = delete;
    tMOXBaseBitmap Bitmap;
    tMOXScanLineProviderForBaseBitmap* Provider =
            new tMOXScanLineProviderForBaseBitmap(&Bitmap, false);
};

class tTransHandlerTest : public tImageTest
{
protected:
    void SetUp() override
    {
        tImageTest::SetUp();
        // The registry is shared by the whole process, so each test starts from an empty one and
        // finds no plug-in of an earlier test.
        MOXClearTransHandlerProviders();
    }
    void TearDown() override
    {
        MOXClearTransHandlerProviders();
        tImageTest::TearDown();
    }

    // A handler of the named built-in for sources of w x h, or the error.
    iMOXDivisibleTransHandler* Start(const char16_t* name, const std::vector<tOption>& options,
                                     zel_uint8 type = 1, zel_uint w = 1, zel_uint h = 1,
                                     std::string* error = nullptr)
    {
        // Looked up outside ErrorOf, so an unknown name raises out of this method instead of
        // landing in error.
        iMOXTransHandlerProvider* provider = MOXFindTransHandlerProvider(name);
        // Lives only until this method returns; a handler that needs the options later must hold
        // its own reference.
        tOptions o(options);
        iMOXBaseTransHandler* handler = nullptr;
        // Neither value is a valid answer, so the check for transExchange below shows that the
        // provider really wrote the type.
        zel_int transType = -1, updateType = -1;
        // ErrorOf turns an exception into its message and gives an empty string when there was
        // none. If StartTransition raises, the check for 0 inside is never reached.
        const std::string e = ErrorOf([&] {
            EXPECT_EQ(provider->StartTransition(o.Provider, MOXGetSimpleImageProvider(), type, w, h,
                                                w, h, &transType, &updateType, &handler),
                      0);
        });
        // Reached with or without an error, so the reference from the look-up is given back on
        // both paths.
        provider->Release();
        if (error) *error = e;
        if (!e.empty()) return nullptr;
        EXPECT_EQ(transType, transExchange);
        return static_cast<iMOXDivisibleTransHandler*>(handler);
    }

    // The colour byte a 1x1 crossfade from black to white shows at time t,
    // or -1 when the piece is a source's: -2 the first, -3 the second.
    static int Shown(iMOXDivisibleTransHandler* handler, zel_uint64 t)
    {
        // The time must be set before Process, which draws for the latest step.
        EXPECT_EQ(handler->StartProcess(t), 1);
        // The destination starts with the low byte 0x78, which is 120. A blend that drew nothing
        // would show that instead of the expected 126 or 253.
        tSurface dest(1, 1, 0x12345678), src1(1, 1, 0xFF000000), src2(1, 1, 0xFFFFFFFF);
        tMOXDivisibleData d{0, 0, 1, 1, dest.Provider, 0, 0, src1.Provider, 0, 0, src2.Provider,
                            0, 0};
        EXPECT_EQ(handler->Process(&d), 0);
        // A handler may point Dest at a source instead of drawing. The negative answers cannot be
        // mistaken for a colour byte of 0 to 255.
        if (d.Dest == src1.Provider) return -2;
        if (d.Dest == src2.Provider) return -3;
        return int(dest.Bitmap.GetPixel(0, 0) & 0xFF);
    }
};

// ----- phases

TEST(tTransPhase, ScalesTheTimeInFullPrecision)
{
    // The phase is the elapsed time times Max over Span, rounded down and held within 0 to Max.
    // For 5999 that is 999 * 255 / 1000 = 254.7, so 254. The row with nearly 2^64 of time must
    // stay one below its maximum; in double arithmetic both times would round to 2^64 and give
    // 65790.
    struct
    {
        zel_uint64 Time, Start, Span;
        zel_int Max, Phase;
    } const cases[] = {
            {5500, 5000, 1000, 255, 127},
            {5999, 5000, 1000, 255, 254},
            {6000, 5000, 1000, 255, 255},
            {9000, 5000, 1000, 255, 255},
            {4000, 5000, 1000, 255, 0},                              // a clock that went back
            {zel_uint64(1) << 61, 0, zel_uint64(1) << 62, 255, 127}, // past 64-bit products
            {~zel_uint64(0) - 1, 0, ~zel_uint64(0), 65790, 65789},
            {3, 0, 2, 319, 319},
            {0, 0, 2, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MOXGetTransPhase(c.Time, c.Start, c.Span, c.Max), c.Phase)
                << c.Time << " from " << c.Start << " over " << c.Span;
}

TEST_F(tTransHandlerTest, CrossfadeRunsFromTheFirstStepForTheTime)
{
    iMOXDivisibleTransHandler* h = Start(u"crossfade", {{u"time", zel_int64(1000)}});
    ASSERT_NE(h, nullptr);
    // The first step sets the start to 5000, so the phase is 0 and the first source is handed back
    // undrawn.
    EXPECT_EQ(Shown(h, 5000), -2);
    EXPECT_EQ(h->EndProcess(), 1);
    // Phase 500 * 255 / 1000 is 127, and the blend divides by 256: 255 * 127 >> 8 is 126.
    EXPECT_EQ(Shown(h, 5500), 255 * 127 >> 8);
    EXPECT_EQ(h->EndProcess(), 1);
    EXPECT_EQ(Shown(h, 4000), -2); // back before the start
    // The step back to 4000 did not move the start: 999 ms from 5000 still give phase 254 and the
    // byte 253.
    EXPECT_EQ(Shown(h, 5999), 255 * 254 >> 8);
    EXPECT_EQ(h->EndProcess(), 1);
    // At the full phase the second source itself is shown. Blending with 255 would give 255 * 255
    // >> 8 = 254, not quite white.
    EXPECT_EQ(Shown(h, 6000), -3);
    EXPECT_EQ(h->EndProcess(), 2);
    h->Release();
}

TEST_F(tTransHandlerTest, ShortTimesActAsTwo)
{
    for (const zel_int64 time : {0, 1, -5, 2}) {
        iMOXDivisibleTransHandler* h = Start(u"crossfade", {{u"time", time}});
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(Shown(h, 100), -2);
        // With a span of two, one tick is half way: 1 * 255 / 2 gives phase 127. A span of 0 or 1
        // would already have ended here.
        EXPECT_EQ(Shown(h, 101), 255 * 127 >> 8) << time;
        EXPECT_EQ(h->EndProcess(), 1);
        EXPECT_EQ(Shown(h, 102), -3);
        EXPECT_EQ(h->EndProcess(), 2);
        h->Release();
    }
}

TEST_F(tTransHandlerTest, UniversalEndsAtVaguePlus255)
{
    Put(u"./game/rule.png", GreyPNG(1, 1));
    struct
    {
        // Max is the last phase, the effective vague plus 255. A negative vague counts as 0 and a
        // huge one as 65535, so the last row ends at 65790.
        zel_int64 Vague, Max;
    } const cases[] = {{64, 319}, {0, 255}, {-300, 255}, {0x7FFFFFFF, 65535 + 255}};
    for (const auto& c : cases) {
        // With the time equal to Max the phase moves by one each tick, so the last tick before the
        // end can be told from the end itself.
        std::vector<tOption> options{{u"time", c.Max}, {u"rule", u"rule.png"}};
        // 64 is the default, so that case leaves the option out to test it.
        if (c.Vague != 64) options.push_back({u"vague", c.Vague});
        iMOXDivisibleTransHandler* h = Start(u"universal", options);
        ASSERT_NE(h, nullptr);
        // Fixes the start at 0. Without this step the next one would become the start and the
        // phase would stay 0.
        EXPECT_EQ(h->StartProcess(0), 1);
        EXPECT_EQ(h->StartProcess(zel_uint64(c.Max - 1)), 1);
        EXPECT_EQ(h->EndProcess(), 1) << c.Vague;
        EXPECT_EQ(h->StartProcess(zel_uint64(c.Max)), 1);
        EXPECT_EQ(h->EndProcess(), 2) << c.Vague;
        h->Release();
    }
}

TEST_F(tTransHandlerTest, AHugeTimeNeverOverflows)
{
    iMOXDivisibleTransHandler* h = Start(u"crossfade", {{u"time", zel_int64(0x7FFFFFFFFFFFFFFF)}});
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Shown(h, 0), -2);
    // Half of the time is 2^62, whose product with 255 no longer fits 64 bits; the phase must
    // still come out as 127.
    EXPECT_EQ(Shown(h, zel_uint64(1) << 62), 255 * 127 >> 8);
    // The largest tick is about twice the span, so the phase is held at its maximum.
    EXPECT_EQ(Shown(h, ~zel_uint64(0)), -3);
    h->Release();
}

// ----- providers' errors

TEST_F(tTransHandlerTest, ProvidersRaiseTheirOptionAndSizeErrors)
{
    Put(u"./game/rule.png", GreyPNG(1, 1));
    std::string error;
    for (const char16_t* name : {u"crossfade", u"universal", u"scroll"}) {
        EXPECT_EQ(Start(name, {}, 1, 1, 1, &error), nullptr);
        // The universal lacks its rule as well here, yet it reports the time: that option is
        // checked first.
        EXPECT_EQ(error, U8(MOXFormatMessage(MOXSpecifyOption, u"time")));
    }
    EXPECT_EQ(Start(u"universal", {{u"time", zel_int64(10)}}, 1, 1, 1, &error), nullptr);
    EXPECT_EQ(error, U8(MOXFormatMessage(MOXSpecifyOption, u"rule")));
    EXPECT_EQ(Start(u"universal", {{u"time", zel_int64(10)}, {u"rule", u"none.png"}}, 1, 1, 1,
                    &error),
              nullptr);
    // The image provider answers -1 for a missing file, and the transition provider turns that
    // into an error of its own naming the rule.
    EXPECT_EQ(error, U8(MOXFormatMessage(MOXCannotLoadRuleGraphic, u"none.png")));

    // Sizes are compared before any option is read.
    iMOXTransHandlerProvider* provider = MOXFindTransHandlerProvider(u"scroll");
    // Empty on purpose: if an option were read first, the error would be about the missing time
    // and not the sizes.
    tOptions none({});
    iMOXBaseTransHandler* handler = nullptr;
    zel_int type = -1, update = -1;
    // The message names the second size before the first, so 320x240 precedes 640x480.
    EXPECT_EQ(ErrorOf([&] {
                  (void)provider->StartTransition(none.Provider, MOXGetSimpleImageProvider(), 1,
                                                  640, 480, 320, 240, &type, &update, &handler);
              }),
              U8(MOXFormatMessage(MOXTransitionLayerSizeMismatch, u"320x240", u"640x480")));
    EXPECT_EQ(handler, nullptr);
    // Missing options are answered with -1 and not an exception; the call stands outside ErrorOf,
    // so a raise would fail the test.
    EXPECT_EQ(provider->StartTransition(nullptr, nullptr, 1, 1, 1, 1, 1, &type, &update, &handler),
              -1);
    // The type started as -1, so it was reported although neither start succeeded.
    EXPECT_EQ(type, transExchange);
    provider->Release();
}

TEST_F(tTransHandlerTest, ScrollReadsWholeImages)
{
    // The start below passes no image provider; unlike the universal, scroll has no rule to load
    // and must manage without one.
    iMOXTransHandlerProvider* provider = MOXFindTransHandlerProvider(u"scroll");
    tOptions o({{u"time", zel_int64(10)}});
    iMOXBaseTransHandler* handler = nullptr;
    zel_int type = -1, update = -1;
    ASSERT_EQ(
            provider->StartTransition(o.Provider, nullptr, 1, 4, 4, 4, 4, &type, &update, &handler),
            0);
    EXPECT_EQ(update, tutWholeImages);
    handler->Release();
    provider->Release();
}

// F25: a provider that cannot serve a row makes the built-ins fail the
// piece instead of writing through a pointer it never got.
TEST_F(tTransHandlerTest, HandlersFailPiecesTheirProvidersCannotServe)
{
    Put(u"./game/rule.png", GreyPNG(4, 4));
    for (const char16_t* name : {u"crossfade", u"universal", u"scroll"}) {
        // The rule is given to all three names; crossfade and scroll must start with an option
        // they have no use for.
        iMOXDivisibleTransHandler* h =
                Start(name, {{u"time", zel_int64(10)}, {u"rule", u"rule.png"}}, 1, 4, 4);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->StartProcess(0), 1);
        // Moves to the middle of the ten ticks. At phase 0 the crossfade would hand back a source
        // without asking for any row, and the failure would not be met.
        EXPECT_EQ(h->StartProcess(5), 1);
        // The destination has rows 0 and 1 only, while the piece asks for four.
        tSurface small(2, 2, 0), src1(4, 4, 0xFF000000), src2(4, 4, 0xFFFFFFFF);
        tMOXDivisibleData d{0, 0, 4, 4, small.Provider, 0, 0, src1.Provider, 0, 0, src2.Provider,
                            0, 0};
        EXPECT_EQ(h->Process(&d), -1) << Units(tZELString(name)).size();
        // This destination can serve all four rows, so the failure now has to come from the
        // missing second source.
        d.Dest = src1.Provider;
        d.Src2 = nullptr;
        EXPECT_EQ(h->Process(&d), -1);
        h->Release();
    }
}

// ----- the registry

class tTransRegistryTest : public tTransHandlerTest
{};

TEST_F(tTransRegistryTest, ACProviderIsRegisteredRunAndRemoved)
{
    tMOXCPluginCounts counts{};
    // The handler answers 2 once its tick reaches 100, the tick used below.
    counts.EndTick = 100;
    counts.TransType = transSimple;
    auto* provider = static_cast<iMOXTransHandlerProvider*>(
            MOXTestCreateCProvider(reinterpret_cast<const uint16_t*>(u"paint"), &counts));
    MOXAddTransHandlerProvider(provider);
    // The second registration is refused by name. It must not keep a reference either, or the
    // provider would outlive its removal below.
    EXPECT_EQ(ErrorOf([&] { MOXAddTransHandlerProvider(provider); }),
              U8(MOXFormatMessage(MOXTransAlreadyRegistered, u"paint")));
    provider->Release(); // the registry's reference is left
    EXPECT_EQ(counts.Live, 1);

    iMOXTransHandlerProvider* found = MOXFindTransHandlerProvider(u"paint");
    ASSERT_EQ(found, provider);
    tOptions o({{u"color", zel_int64(0xFF123456)}});
    iMOXBaseTransHandler* base = nullptr;
    zel_int type = -1, update = -1;
    ASSERT_EQ(found->StartTransition(o.Provider, MOXGetSimpleImageProvider(), 1, 2, 2, 2, 2, &type,
                                     &update, &base),
              0);
    EXPECT_EQ(type, transSimple);
    // UpdateType was left at zero in the counts, which is the piece-wise kind.
    EXPECT_EQ(update, tutPieceWise);
    auto* handler = static_cast<iMOXDivisibleTransHandler*>(base);
    EXPECT_EQ(handler->StartProcess(100), 1);
    tSurface dest(3, 3, 0), src1(2, 2, 0);
    // A piece 2 wide and 1 high placed at column 1, row 2 covers the pixels (1,2) and (2,2); (1,1)
    // lies just above it and must keep its 0. The plug-in reads no source, so the second may be
    // null.
    tMOXDivisibleData d{0, 0, 2, 1, dest.Provider, 1, 2, src1.Provider, 0, 0, nullptr, 0, 0};
    EXPECT_EQ(handler->Process(&d), 0);
    EXPECT_EQ(dest.Bitmap.GetPixel(1, 2), 0xFF123456u);
    EXPECT_EQ(dest.Bitmap.GetPixel(2, 2), 0xFF123456u);
    EXPECT_EQ(dest.Bitmap.GetPixel(1, 1), 0u);
    EXPECT_EQ(handler->EndProcess(), 2);
    iMOXScanLineProvider* final = nullptr;
    // The destination's provider is passed as the second source and must come back as the final
    // image. The plug-in adds no reference, so final is not released.
    EXPECT_EQ(handler->MakeFinalImage(&final, src1.Provider, dest.Provider), 0);
    EXPECT_EQ(final, dest.Provider);
    // The provider and its handler.
    EXPECT_EQ(counts.Live, 2);
    handler->Release();
    found->Release();

    // Removal goes by the name, whichever provider asks.
    auto* other = static_cast<iMOXTransHandlerProvider*>(
            MOXTestCreateCProvider(reinterpret_cast<const uint16_t*>(u"paint"), &counts));
    MOXRemoveTransHandlerProvider(other);
    // The registered provider was destroyed by the removal, since found was released above; the
    // one left is other, held by this test.
    EXPECT_EQ(counts.Live, 1);
    MOXRemoveTransHandlerProvider(other); // no entry: nothing
    other->Release();
    EXPECT_EQ(counts.Live, 0);
    EXPECT_EQ(ErrorOf([] { (void)MOXFindTransHandlerProvider(u"paint"); }),
              U8(MOXFormatMessage(MOXCannotFindTransHander, u"paint")));
    // Names are compared with their case, so the built-in crossfade is not found under a capital
    // letter.
    EXPECT_EQ(ErrorOf([] { (void)MOXFindTransHandlerProvider(u"Crossfade"); }),
              U8(MOXFormatMessage(MOXCannotFindTransHander, u"Crossfade")));
}

// F22: a plug-in that took a built-in's name keeps it; the other built-ins
// are there, and later look-ups raise nothing.
TEST_F(tTransRegistryTest, APluginKeepsABuiltinNameItTookFirst)
{
    tMOXCPluginCounts counts{};
    auto* provider = static_cast<iMOXTransHandlerProvider*>(
            MOXTestCreateCProvider(reinterpret_cast<const uint16_t*>(u"crossfade"), &counts));
    // The registry was cleared in SetUp and no look-up has run since, so the built-ins are not
    // entered yet and the name is free.
    MOXAddTransHandlerProvider(provider);
    provider->Release();
    // The second round looks everything up again once the built-ins are entered, when the clash
    // over the name must still raise nothing.
    for (int round = 0; round < 2; ++round) {
        iMOXTransHandlerProvider* found = MOXFindTransHandlerProvider(u"crossfade");
        EXPECT_EQ(found, provider);
        found->Release();
        for (const char16_t* name : {u"universal", u"scroll"}) {
            found = MOXFindTransHandlerProvider(name);
            const zel_char* got = nullptr;
            EXPECT_EQ(found->GetName(&got), 0);
            EXPECT_EQ(std::u16string(got), std::u16string(name));
            EXPECT_EQ(found->GetName(nullptr), -1);
            found->Release();
        }
    }
    MOXClearTransHandlerProviders();
    // Clearing drops the registry's reference, the last one left, so the plug-in frees itself.
    EXPECT_EQ(counts.Live, 0);
}

TEST_F(tTransRegistryTest, AFailingNameRaises)
{
    struct tNameless final : iMOXTransHandlerProvider
    {
        // The object lives on the stack, so the counting functions only answer and never delete
        // it.
        zel_int AddRef() override { return 1; }
        zel_int Release() override { return 1; }
        zel_int GetName(const zel_char**) override { return -1; }
        zel_int StartTransition(iMOXSimpleOptionProvider*, iMOXSimpleImageProvider*, zel_uint8,
                                zel_uint, zel_uint, zel_uint, zel_uint, zel_int*, zel_int*,
                                iMOXBaseTransHandler**) override
        {
            return -1;
        }
    } nameless;
    const std::string want =
            U8(MOXFormatMessage(MOXTransHandlerError, u"tMOXTransHandlerProvider::GetName failed"));
    EXPECT_EQ(ErrorOf([&] { MOXAddTransHandlerProvider(&nameless); }), want);
    // Removal looks up by name, so it needs GetName as much as registration does.
    EXPECT_EQ(ErrorOf([&] { MOXRemoveTransHandlerProvider(&nameless); }), want);
}

// ----- the engine's providers

TEST_F(tTransHandlerTest, TheOptionProviderAnswers)
{
    tOptions o({{u"time", zel_int64(12)}, {u"rule", u"abc"}, {u"empty", u""}});
    zel_int64 n = 0;
    EXPECT_EQ(o.Provider->GetAsNumber(u"time", &n), 0);
    EXPECT_EQ(n, 12);
    // A null target is accepted when reading a number, whereas GetValue below refuses one with -1.
    EXPECT_EQ(o.Provider->GetAsNumber(u"time", nullptr), 0);
    EXPECT_EQ(o.Provider->GetAsNumber(u"missing", &n), -1001);
    const zel_char* s = nullptr;
    EXPECT_EQ(o.Provider->GetAsString(u"missing", &s), -1001);
    EXPECT_EQ(o.Provider->GetAsString(u"time", &s), 0);
    // The text is compared before the next GetAsString call, so the test does not depend on how
    // long the returned pointer stays valid.
    const zel_char* first = s;
    EXPECT_EQ(std::u16string(first), u"12");
    EXPECT_EQ(o.Provider->GetAsString(u"rule", &s), 0);
    EXPECT_EQ(std::u16string(s), u"abc");
    // An empty string is a present option and answers 0, not the -1001 of a missing one.
    EXPECT_EQ(o.Provider->GetAsString(u"empty", &s), 0);
    EXPECT_EQ(std::u16string(s), u"");
    tZELVariant v;
    // A missing option is no error here: GetValue succeeds and leaves a void value, unlike the
    // typed reads.
    EXPECT_EQ(o.Provider->GetValue(u"missing", &v), 0);
    EXPECT_EQ(v.Type(), vtVoid);
    EXPECT_EQ(o.Provider->GetValue(u"time", &v), 0);
    EXPECT_EQ(v.AsInteger(), 12);
    EXPECT_EQ(o.Provider->GetValue(u"time", nullptr), -1);
    EXPECT_EQ(o.Provider->Reserved(), -1002);
    // A made-up non-null pointer, never followed; finding null afterwards proves that the call
    // wrote its answer.
    iZELDispatch2* context = reinterpret_cast<iZELDispatch2*>(1);
    EXPECT_EQ(o.Provider->GetDispatchObject(&context), 0);
    EXPECT_EQ(context, nullptr); // K18: the context, which these options lack

    // An object where a number is wanted fails the conversion; options
    // without an object fail every read.
    iZELDispatch2* inner = ZELCreateDictionaryObject();
    iZELDispatch2* dict = ZELCreateDictionaryObject();
    tZELVariant object(inner, nullptr);
    EXPECT_GE(dict->SetMember(ZEL_F_CREATE, u"time", nullptr, &object, dict), 0);
    auto* withObject = new tMOXSimpleOptionProvider({dict, inner});
    // The option exists but does not convert, so the answer is -1 and not -1001.
    EXPECT_EQ(withObject->GetAsNumber(u"time", &n), -1);
    EXPECT_EQ(withObject->GetDispatchObject(&context), 0);
    EXPECT_EQ(context, inner);
    // GetDispatchObject hands out a reference of its own, which the caller must give back.
    context->Release();
    withObject->Release();
    dict->Release();
    inner->Release();
    auto* empty = new tMOXSimpleOptionProvider({nullptr, nullptr});
    EXPECT_EQ(empty->GetAsNumber(u"time", &n), -1);
    EXPECT_EQ(empty->GetAsString(u"time", &s), -1);
    EXPECT_EQ(empty->GetValue(u"time", &v), -1);
    empty->Release();
}

TEST_F(tTransHandlerTest, ScanLinesAndRuleImages)
{
    // Each pixel gets a value of its own, so a wrong row or column shows: column 2 of row 1 is 2 *
    // 10 + 1 = 21.
    Put(u"./game/rule.png", GreyPNG(3, 2, [](int x, int y, int) { return uint16_t(x * 10 + y); }));

    iMOXScanLineProvider* rule = MOXSLPLoadImage(u"rule.png", 8, 0x2ffffff, 3, 2);
    ASSERT_NE(rule, nullptr);
    zel_int w = 0, h = 0, bpp = 0, pitch = 0;
    EXPECT_EQ(rule->GetWidth(&w), 0);
    EXPECT_EQ(rule->GetHeight(&h), 0);
    EXPECT_EQ(rule->GetPixelFormat(&bpp), 0);
    EXPECT_EQ(rule->GetPitchBytes(&pitch), 0);
    EXPECT_EQ(std::make_tuple(w, h, bpp), std::make_tuple(3, 2, 8));
    EXPECT_LT(pitch, 0); // bottom-up
    const void* line = nullptr;
    // Rows are numbered from the top although memory runs bottom-up: row 1 holds the samples with
    // y = 1.
    EXPECT_EQ(rule->GetScanLine(1, &line), 0);
    EXPECT_EQ(static_cast<const zel_uint8*>(line)[2], 21);
    // The two rows are 0 and 1, so 2 is the first index past the end; reading and writing both
    // refuse it.
    EXPECT_EQ(rule->GetScanLine(2, &line), -1);
    EXPECT_EQ(rule->GetScanLine(-1, &line), -1);
    void* write = nullptr;
    EXPECT_EQ(rule->GetScanLineForWrite(2, &write), -1);
    EXPECT_EQ(rule->GetWidth(nullptr), 0);
    rule->Release();

    // An unsupported depth gives null without raising, whereas a missing file raises the storage
    // error.
    EXPECT_EQ(MOXSLPLoadImage(u"rule.png", 24, 0x2ffffff, 0, 0), nullptr);
    EXPECT_EQ(ErrorOf([] { (void)MOXSLPLoadImage(u"none.png", 8, 0x2ffffff, 0, 0); }),
              U8(MOXFormatMessage(MOXCannotOpenStorage, u"mem://./game/none.png")));

    iMOXScanLineProvider* image = nullptr;
    // Through the image provider both failures become -1, with no exception, and leave the
    // caller's pointer as it was.
    EXPECT_EQ(MOXGetSimpleImageProvider()->LoadImage(u"rule.png", 24, 0, 0, 0, &image), -1);
    EXPECT_EQ(MOXGetSimpleImageProvider()->LoadImage(u"none.png", 8, 0, 0, 0, &image), -1);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(MOXGetSimpleImageProvider()->LoadImage(u"rule.png", 32, 0x1fffffff, 0, 0, &image), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetPixelFormat(&bpp), 0);
    EXPECT_EQ(bpp, 32);
    image->Release();
}

} // namespace
} // namespace MOXTest
