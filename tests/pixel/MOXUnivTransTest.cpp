// The universal transition: the weight tables of both layouts, the portable
// blends against their formulas and the processor blends against the MMX
// arithmetic with its whole-pair copies.

#include "pixel/MOXUnivTrans.h"
#include "pixel/MOXPixelRoutines.h"
#include "pixel/MOXPixelTables.h"
#include "tests/pixel/MOXBlendModeChecks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

class UnivTrans : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
};

using tTable = void (*)(zel_uint32*, zel_int, zel_int);
using tBlend = void (*)(zel_uint32*, const zel_uint32*, const zel_uint32*, const zel_uint8*,
                        const zel_uint32*, zel_int);
using tSwitch = void (*)(zel_uint32*, const zel_uint32*, const zel_uint32*, const zel_uint8*,
                         const zel_uint32*, zel_int, zel_int, zel_int);

const tMOXPixelVersion* TableVersion()
{
#if defined(__i386__) || defined(__x86_64__)
    return MOXFindVersion("MOXInitUnivTransBlendTable_mmx");
#else
    return nullptr;
#endif
}

zel_uint32 Entry16(const zel_uint32* table, int r)
{
    zel_uint16 t;
    std::memcpy(&t, reinterpret_cast<const char*>(table) + 2 * r, 2);
    return t;
}

TEST_F(UnivTrans, PortableTableWorkedValues)
{
    zel_uint32 table[256];
    MOXInitUnivTransBlendTable_portable(table, 100, 50);
    for (int r = 0; r <= 50; ++r)
        EXPECT_EQ(table[r], 255u) << r;
    EXPECT_EQ(table[75], 128u);
    EXPECT_EQ(table[99], 6u);
    for (int r = 100; r < 256; ++r)
        EXPECT_EQ(table[r], 0u) << r;

    MOXInitUnivTransBlendTable_portable(table, 128, 0);
    for (int r = 0; r < 256; ++r)
        EXPECT_EQ(table[r], r < 128 ? 255u : 0u) << r;
    MOXInitUnivTransBlendTable_portable(table, 256 + 40 + 1, 40);
    for (int r = 0; r < 256; ++r)
        EXPECT_EQ(table[r], 255u) << r;
    MOXInitUnivTransBlendTable_portable(table, 0, 40);
    for (int r = 0; r < 256; ++r)
        EXPECT_EQ(table[r], 0u) << r;
    // The _d and _a slots build the same table.
    zel_uint32 d[256], a[256];
    MOXInitUnivTransBlendTable_portable(table, 170, 77);
    MOXInitUnivTransBlendTable_d_portable(d, 170, 77);
    MOXInitUnivTransBlendTable_a_portable(a, 170, 77);
    EXPECT_EQ(std::memcmp(table, d, sizeof d), 0);
    EXPECT_EQ(std::memcmp(table, a, sizeof a), 0);
}

TEST_F(UnivTrans, ProcessorTableIsTheComplementTimes128)
{
    const tMOXPixelVersion* version = TableVersion();
    if (!version) GTEST_SKIP() << "no processor versions here";
    const auto build = MOXRoutineAs<tTable>(version->Routine);
    zel_uint32 table[256];
    build(table, 100, 50);
    for (int r = 0; r <= 50; ++r)
        EXPECT_EQ(Entry16(table, r), 0u) << r;
    EXPECT_EQ(Entry16(table, 75), 127u * 128);
    EXPECT_EQ(Entry16(table, 99), 249u * 128);
    for (int r = 100; r < 256; ++r)
        EXPECT_EQ(Entry16(table, r), 0x7F80u) << r;

    zel_uint32 portable[256];
    for (int phase = -300; phase <= 600; phase += 3) {
        for (int vague = 0; vague <= 600; vague += 7) {
            build(table, phase, vague);
            MOXInitUnivTransBlendTable_portable(portable, phase, vague);
            for (int r = 0; r < 256; ++r)
                ASSERT_EQ(Entry16(table, r), (255 - portable[r]) * 128)
                        << "phase " << phase << ", vague " << vague << ", entry " << r;
        }
    }
}

// Rows: dest, src1, src2, rule (bytes); the table is built from Opa and
// Value (phase of 0-318, vague of -255-255: the transition passes what a
// script gave, and a negative vague puts src2lv above src1lv).
struct tTransCase
{
    zel_int Phase, Vague;
};

tTransCase Levels(const tRowCase& c)
{
    const zel_int vague = zel_int(c.Value >> 24);
    return {c.Opa + zel_int(c.Value % 64), (c.Value & 0xC0) == 0xC0 ? -vague : vague};
}

// The destination and the two sources of the case's mix.
void FillSources(tRowCase& c, tPixelRandom& rng)
{
    for (zel_int i = 0; i < c.Len; ++i) {
        c.Row<zel_uint32>(0)[i] = rng.Next();
        c.Row<zel_uint32>(1)[i] = rng.Pixel(c.Mix);
        c.Row<zel_uint32>(2)[i] = rng.Pixel(c.Mix);
    }
}

// Rule rows of runs, as a smooth rule image has them where the threshold
// moves over it: runs of values below phase - vague (weight 255), in the
// soft width and at or above the phase (weight 0), of every length 0-40
// from a random start, with two values of any kind between them, for a
// phase and vague that keep the soft width within the rule values; the
// sources of the case's mix.
void FillRuleRuns(tRowCase& c, tPixelRandom& rng)
{
    const zel_int vague = rng.Below(5) == 0 ? 0 : 1 + rng.Below(80);
    const zel_int phase = vague + 1 + rng.Below(255 - vague);
    // A negative vague now and then: the runs lie below, between and above
    // the two levels the other way round.
    const bool negative = rng.Below(8) == 0;
    c.Opa = negative ? phase - vague : phase;
    c.Value = (zel_uint32(vague) << 24) | (negative ? 0xC0 : 0);
    const zel_int lo = phase - vague;
    FillSources(c, rng);
    zel_uint8* rule = c.Row<zel_uint8>(3);
    constexpr int kLongestRun = 40;
    int length = rng.Below(kLongestRun + 1), kind = rng.Below(3);
    zel_int i = 0;
    while (i < c.Len) {
        for (int k = 0; k < length && i < c.Len; ++k) {
            const zel_int from = kind == 0 ? 0 : kind == 1 ? lo : phase;
            const zel_int to = kind == 0 ? lo : kind == 1 ? phase : 256;
            rule[i++] = zel_uint8(to > from ? from + rng.Below(to - from) : rng.Next());
        }
        for (int k = 0; k < 2 && i < c.Len; ++k)
            rule[i++] = zel_uint8(rng.Next());
        length = (length + 1) % (kLongestRun + 1);
        kind = (kind + 1 + rng.Below(2)) % 3;
    }
}

// Rule rows of a smooth rule image where its values change slowly: every
// value within a window of 1-20 neighbouring values (over 0 and 255 too),
// rising, falling or in any order, for a soft width that overlaps the
// window, so that the rows' groups mostly look up entries of a few values.
void FillRuleRamps(tRowCase& c, tPixelRandom& rng)
{
    const zel_int width = 1 + rng.Below(20);
    const zel_int start =
            rng.Below(4) == 0 ? (rng.Below(2) ? 0 : 256 - width) : rng.Below(257 - width);
    const zel_int vague = 1 + rng.Below(40);
    const zel_int phase = start + rng.Below(width + vague);
    c.Opa = phase;
    c.Value = zel_uint32(vague) << 24;
    FillSources(c, rng);
    zel_uint8* rule = c.Row<zel_uint8>(3);
    const int order = rng.Below(3);
    for (zel_int i = 0; i < c.Len; ++i) {
        const zel_int step = (i / (1 + rng.Below(8))) % width;
        rule[i] = zel_uint8(start + (order == 0   ? step
                                     : order == 1 ? width - 1 - step
                                                  : rng.Below(width)));
    }
}

template <class tRun, class tModel>
tDifferential TransCheck(const std::string& name, tTable table, tRun run, tModel model)
{
    tDifferential check;
    check.Name = name;
    // Lengths past four vectors of eight add nothing but time.
    check.MaxLen = 35;
    check.Rows = {{4, true}, {4, false}, {4, false}, {1, false}};
    check.Run = [=](const tRowCase& c) {
        const tTransCase t = Levels(c);
        zel_uint32 weights[256];
        table(weights, t.Phase, t.Vague);
        run(c.Row<zel_uint32>(0), c.Row<zel_uint32>(1), c.Row<zel_uint32>(2), c.Row<zel_uint8>(3),
            weights, c.Len, t.Phase, t.Phase - t.Vague);
    };
    check.Model = [=](const tRowCase& c) {
        const tTransCase t = Levels(c);
        zel_uint32 weights[256];
        MOXInitUnivTransBlendTable_portable(weights, t.Phase, t.Vague);
        model(c.Row<zel_uint32>(0), c.Row<zel_uint32>(1), c.Row<zel_uint32>(2), c.Row<zel_uint8>(3),
              weights, c.Len, t.Phase, t.Phase - t.Vague);
    };
    return check;
}

zel_uint32 MixColor(zel_uint32 s1, zel_uint32 s2, int w)
{
    return FourChannels(
            [&](int k) { return k == 3 ? 0 : BlendChannel(Channel(s1, k), Channel(s2, k), w); });
}

zel_uint32 MixAll(zel_uint32 s1, zel_uint32 s2, int w)
{
    return FourChannels([&](int k) { return BlendChannel(Channel(s1, k), Channel(s2, k), w); });
}

zel_uint32 MixPlain(zel_uint32 s1, zel_uint32 s2, int w, bool combined)
{
    const int a1 = Channel(s1, 3), a2 = Channel(s2, 3);
    const int r = w * a2 / 256, c = (256 - w) * a1 / 256;
    const int k = MOXOpacityOnOpacityTable[r][c];
    const int alpha =
            combined ? 255 - (255 - r) * (255 - c) / 255 : a1 + FloorDiv256((a2 - a1) * w);
    return FourChannels([&](int ch) {
        return ch == 3 ? alpha : BlendChannel(Channel(s1, ch), Channel(s2, ch), k);
    });
}

using tMixModel = zel_uint32 (*)(zel_uint32 s1, zel_uint32 s2, int w);

TEST_F(UnivTrans, PortableBlendsFollowTheirFormulas)
{
    const struct
    {
        const char* Name;
        tBlend Plain;
        tSwitch Switch;
        tMixModel Mix;
    } cases[] = {
            {"MOXUnivTransBlend", MOXUnivTransBlend_portable, MOXUnivTransBlend_switch_portable,
             MixColor},
            {"MOXUnivTransBlend_a", MOXUnivTransBlend_a_portable,
             MOXUnivTransBlend_switch_a_portable, MixAll},
            {"MOXUnivTransBlend_d", MOXUnivTransBlend_d_portable, nullptr,
             [](zel_uint32 s1, zel_uint32 s2, int w) { return MixPlain(s1, s2, w, false); }},
            {"MOXUnivTransBlend_switch_d", nullptr, MOXUnivTransBlend_switch_d_portable,
             [](zel_uint32 s1, zel_uint32 s2, int w) { return MixPlain(s1, s2, w, true); }},
    };
    for (const auto& t : cases) {
        const tMixModel mix = t.Mix;
        for (const bool switching : {false, true}) {
            const tBlend plain = t.Plain;
            const tSwitch sw = t.Switch;
            if (switching ? !sw : !plain) continue;
            for (const bool runs : {false, true}) {
                tDifferential check = TransCheck(
                        std::string(t.Name) + (switching && plain ? " (switch)" : "") +
                                (runs ? " (rule runs)" : ""),
                        MOXInitUnivTransBlendTable_portable,
                        [=](zel_uint32* d, const zel_uint32* s1, const zel_uint32* s2,
                            const zel_uint8* r, const zel_uint32* table, zel_int len, zel_int lv1,
                            zel_int lv2) {
                            if (switching)
                                sw(d, s1, s2, r, table, len, lv1, lv2);
                            else
                                plain(d, s1, s2, r, table, len);
                        },
                        [=](zel_uint32* d, const zel_uint32* s1, const zel_uint32* s2,
                            const zel_uint8* r, const zel_uint32* table, zel_int len, zel_int lv1,
                            zel_int lv2) {
                            for (zel_int i = 0; i < len; ++i) {
                                if (switching && r[i] >= lv1)
                                    d[i] = s1[i];
                                else if (switching && r[i] < lv2)
                                    d[i] = s2[i];
                                else
                                    d[i] = mix(s1[i], s2[i], int(table[r[i]]));
                            }
                        });
                // Rows go in groups of 16 pixels, a group of one weight or of
                // copies at once.
                if (runs) {
                    check.MaxLen = 67;
                    // The alphas count in the _d forms alone.
                    check.Mixes = {tAlphaMix::Random};
                    if (std::strstr(t.Name, "_d")) check.Mixes.push_back(tAlphaMix::Sprite);
                    check.Fill = FillRuleRuns;
                    for (zel_int len = 1000; len <= 1100; ++len)
                        check.ExtraLengths.push_back(len);
                }
                MOXCheckDifferential(check);
            }
        }
    }
}

// The _d forms take every pair of alphas at every weight as the tables
// give them: a row for each alpha of src1 runs every alpha of src2 against
// rule values 0-255, whose weights (phase 255, vague 255) are 255 - r and 0.
// The _switch_d form copies src1 at 255 only, so its groups mix whole but
// for the last of each 256 pixels. The _d form takes the row again with
// groups of 16 rule values 0 and 255 in turn, runs of the weights 255 and 0,
// and of the weights 200 and 73 (phase 400, vague 512). Now and then the row
// is mixed again in place, into src1 and into src2, the switch form copying
// src2 at 0 too.
TEST_F(UnivTrans, PlainAlphaFormsTakeEveryAlphaPairAtEveryWeight)
{
    zel_uint32 steep[256], gentle[256];
    MOXInitUnivTransBlendTable_portable(steep, 255, 255);
    MOXInitUnivTransBlendTable_portable(gentle, 400, 512);
    ASSERT_EQ(gentle[0], 200u);
    ASSERT_EQ(gentle[255], 73u);
    const zel_uint32* table = steep;
    constexpr zel_int kLen = 256 * 256;
    std::vector<zel_uint32> s1(kLen), s2(kLen), d(kLen);
    std::vector<zel_uint8> every(kLen), runs(kLen);
    tPixelRandom rng(67);
    for (zel_int i = 0; i < kLen; ++i) {
        every[i] = zel_uint8(i);
        runs[i] = zel_uint8((i >> 4) % 2 * 255);
    }
    const std::vector<zel_uint8>* rule = &every;
    for (const bool switching : {false, true}) {
        const char* const name = switching ? "_switch_d" : "_d";
        const auto run = [&](zel_uint32* dest, const zel_uint32* one, const zel_uint32* two,
                             zel_int lv2) {
            if (switching)
                MOXUnivTransBlend_switch_d_portable(dest, one, two, rule->data(), table, kLen, 255,
                                                    lv2);
            else
                MOXUnivTransBlend_d_portable(dest, one, two, rule->data(), table, kLen);
        };
        const auto check = [&](const std::vector<zel_uint32>& got, zel_int lv2, const char* how) {
            for (zel_int i = 0; i < kLen; ++i) {
                const int r = (*rule)[i], w = int(table[r]);
                const zel_uint32 want = !switching ? MixPlain(s1[i], s2[i], w, false)
                                        : r == 255 ? s1[i]
                                        : r < lv2  ? s2[i]
                                                   : MixPlain(s1[i], s2[i], w, true);
                ASSERT_EQ(got[i], want) << name << how << ", alphas " << (s1[i] >> 24) << " and "
                                        << (s2[i] >> 24) << ", weight " << w;
            }
        };
        for (zel_uint32 a1 = 0; a1 < 256; ++a1) {
            for (zel_int i = 0; i < kLen; ++i) {
                s1[i] = (a1 << 24) | (rng.Next() & 0x00FFFFFF);
                s2[i] = (zel_uint32(i >> 8) << 24) | (rng.Next() & 0x00FFFFFF);
            }
            const struct
            {
                const std::vector<zel_uint8>* Rule;
                const zel_uint32* Table;
                const char* How;
            } rows[] = {{&every, steep, ""},
                        {&runs, steep, " (runs)"},
                        {&runs, gentle, " (runs of 200 and 73)"}};
            for (const auto& row : rows) {
                if (switching && row.Rule == &runs) continue;
                rule = row.Rule;
                table = row.Table;
                const char* const how = row.How;
                run(d.data(), s1.data(), s2.data(), 0);
                ASSERT_NO_FATAL_FAILURE(check(d, 0, how));
                if (a1 % 51 != 0) continue;
                d = s1;
                run(d.data(), d.data(), s2.data(), 1);
                ASSERT_NO_FATAL_FAILURE(check(d, 1, " into src1"));
                d = s2;
                run(d.data(), s1.data(), d.data(), 1);
                ASSERT_NO_FATAL_FAILURE(check(d, 1, " into src2"));
            }
        }
    }
}

// s2 + 2 floor((s1 - s2) T / 65536) in all four channels.
zel_uint32 MixMMX(zel_uint32 s1, zel_uint32 s2, int w)
{
    const int t = (255 - w) * 128;
    return FourChannels([&](int k) {
        const int a = Channel(s1, k), b = Channel(s2, k);
        return Clamp255(b + 2 * FloorShift((a - b) * t, 16));
    });
}

// The rule rows of the processor versions' checks: random, runs, ramps.
struct tRuleRows
{
    void (*Fill)(tRowCase&, tPixelRandom&);
    const char* Label;
};
const tRuleRows kRuleRows[] = {
        {nullptr, ""}, {FillRuleRuns, " (rule runs)"}, {FillRuleRamps, " (rule ramps)"}};

TEST_F(UnivTrans, ProcessorBlendsFollowTheMMXArithmetic)
{
    const tMOXPixelVersion* table = TableVersion();
    if (!table) GTEST_SKIP() << "no processor versions here";
    for (const char* name : {"MOXUnivTransBlend_mmx", "MOXUnivTransBlend_emmx",
                             "MOXUnivTransBlend_switch_mmx", "MOXUnivTransBlend_switch_emmx"}) {
        const bool switching = std::strstr(name, "switch") != nullptr;
        const tMOXPixelVersion* version = MOXFindVersion(name);
        ASSERT_NE(version, nullptr);
        for (const tImplementation& impl : MOXImplementationsOf(*version)) {
            const auto routine = impl.Routine;
            for (const tRuleRows& rows : kRuleRows) {
                const bool runs = rows.Fill != nullptr;
                // The EMMX rows run the MMX rows' code.
                if (runs && std::strstr(name, "emmx")) continue;
                tDifferential check = TransCheck(
                        impl.Label + rows.Label, MOXRoutineAs<tTable>(table->Routine),
                        [=](zel_uint32* d, const zel_uint32* s1, const zel_uint32* s2,
                            const zel_uint8* r, const zel_uint32* t, zel_int len, zel_int lv1,
                            zel_int lv2) {
                            if (switching)
                                MOXRoutineAs<tSwitch>(routine)(d, s1, s2, r, t, len, lv1, lv2);
                            else
                                MOXRoutineAs<tBlend>(routine)(d, s1, s2, r, t, len);
                        },
                        // Whole pairs are copied; a last odd pixel is mixed.
                        [=](zel_uint32* d, const zel_uint32* s1, const zel_uint32* s2,
                            const zel_uint8* r, const zel_uint32* t, zel_int len, zel_int lv1,
                            zel_int lv2) {
                            for (zel_int i = 0; i < len; ++i)
                                d[i] = MixMMX(s1[i], s2[i], int(t[r[i]]));
                            if (!switching) return;
                            for (zel_int i = 0; i + 1 < len; i += 2) {
                                if (r[i] >= lv1 && r[i + 1] >= lv1)
                                    d[i] = s1[i], d[i + 1] = s1[i + 1];
                                else if (r[i] < lv2 && r[i + 1] < lv2)
                                    d[i] = s2[i], d[i + 1] = s2[i + 1];
                            }
                        });
                // The processor versions take rows in groups of 16 (SSE2) or
                // 32 pixels (AVX2), a group of copies or of one weight at
                // once, and the rest of a row through a padded group.
                if (runs) {
                    check.MaxLen = 67;
                    // The arithmetic takes every channel alike: any alphas do.
                    check.Mixes = {tAlphaMix::Random};
                    check.Fill = rows.Fill;
                    for (zel_int len = 1000; len <= 1100; ++len)
                        check.ExtraLengths.push_back(len);
                }
                MOXCheckDifferential(check);
            }
        }
    }
}

TEST_F(UnivTrans, WorkedPixels)
{
    zel_uint32 table[256];
    MOXInitUnivTransBlendTable_portable(table, 128, 0);
    const zel_uint32 s1[4] = {0x11223344, 0x11223344, 0xFFFFFFFF, 0x80808080};
    const zel_uint32 s2[4] = {0x55667788, 0x55667788, 0x00000000, 0x40404040};
    // Equal to src1lv copies src1; equal to src2lv mixes.
    const zel_uint8 rule[4] = {128, 127, 128, 100};
    zel_uint32 d[4];
    MOXUnivTransBlend_switch_portable(d, s1, s2, rule, table, 4, 128, 100);
    EXPECT_EQ(d[0], s1[0]);
    EXPECT_EQ(d[1], 0x00657687u) << "w 255 mixes one step short of src2, alpha 0";
    EXPECT_EQ(d[3], 0x00404040u);
    MOXUnivTransBlend_portable(d, s1, s2, rule, table, 1);
    EXPECT_EQ(d[0], 0x00223344u) << "the portable blend writes alpha 0";
    MOXUnivTransBlend_a_portable(d, s1, s2, rule, table, 1);
    EXPECT_EQ(d[0], 0x11223344u);
    const tMOXPixelVersion* version = TableVersion();
    if (!version) return;
    // The processor arithmetic gives 254 for 255 where src1 shows.
    MOXRoutineAs<tTable>(version->Routine)(table, 128, 0);
    for (const tImplementation& impl :
         MOXImplementationsOf(*MOXFindVersion("MOXUnivTransBlend_mmx"))) {
        MOXRoutineAs<tBlend>(impl.Routine)(d, s1 + 2, s2 + 2, rule + 2, table, 1);
        EXPECT_EQ(d[0], 0xFEFEFEFEu) << impl.Label;
    }
}

} // namespace

namespace {

// A caller builds the table through one slot and blends through another:
// whatever the word in force, both hold the same layout.
TEST(UnivTransInstall, TheProcessorTableComesWithItsBlends)
{
    for (zel_uint32 word : {0x00000000u, 0x00020000u, 0x00820000u, 0x00C20000u, 0x01DB0026u,
                            0x00880000u, 0x00100000u}) {
        const tMOXPixelPlan plan = MOXPlanPixelInstallation(word);
        const bool table = plan[int(tMOXPixelSlotId::MOXInitUnivTransBlendTable)] != nullptr;
        EXPECT_EQ(table, plan[int(tMOXPixelSlotId::MOXUnivTransBlend)] != nullptr) << word;
        EXPECT_EQ(table, plan[int(tMOXPixelSlotId::MOXUnivTransBlend_switch)] != nullptr) << word;
        EXPECT_EQ(plan[int(tMOXPixelSlotId::MOXInitUnivTransBlendTable_d)], nullptr);
        EXPECT_EQ(plan[int(tMOXPixelSlotId::MOXUnivTransBlend_d)], nullptr);
    }
}

} // namespace
