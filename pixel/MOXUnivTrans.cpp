#include "pixel/MOXUnivTrans.h"

#include "pixel/MOXPixelMath.h"
#include "pixel/MOXPixelTables.h"

#include <cstring>
#include <type_traits>

namespace MOX {

zel_uint32 MOXUnivTransWeight(zel_int r, zel_int phase, zel_int vague)
{
    // 64 bits: phase and vague come from scripts unchecked.
    const zel_int64 lo = zel_int64(phase) - vague;
    if (r < lo) return 255;
    if (r >= phase) return 0;
    // Here lo <= r < phase, so vague > 0.
    const zel_int64 w = 255 - (r - lo) * 255 / vague;
    return zel_uint32(w < 0 ? 0 : w > 255 ? 255 : w);
}

void MOXInitUnivTransBlendTable_portable(zel_uint32* table, zel_int phase, zel_int vague)
{
    for (zel_int r = 0; r < 256; ++r)
        table[r] = MOXUnivTransWeight(r, phase, vague);
}

void MOXInitUnivTransBlendTable_d_portable(zel_uint32* table, zel_int phase, zel_int vague)
{
    MOXInitUnivTransBlendTable_portable(table, phase, vague);
}

void MOXInitUnivTransBlendTable_a_portable(zel_uint32* table, zel_int phase, zel_int vague)
{
    MOXInitUnivTransBlendTable_portable(table, phase, vague);
}

namespace {

// The forms take a row in groups of 16 pixels: a group whose rule values
// all lie where the table holds its first entry, or all where it holds its
// last (the two ends of a frame, most of it), takes that weight for every
// pixel without reading the table (or, in the _switch forms, copies one
// source). Neighbouring groups of one kind go through one loop, which the
// compiler widens into vectors; so do the pixels between, once their table
// entries are read into an array.
constexpr zel_int kGroup = 16;
// Pixels whose table entries are read at once.
constexpr zel_int kLooked = 64;
// The same for the plain-alpha forms, whose pieces take more steps.
constexpr zel_int kShared = 32;

// Rule values below Low have the weight of entry 0, those at or above
// High that of entry 255. Found eight entries a step (one at a time, the
// search cost a good part of a row), then one by one within the eight.
struct tWeightEnds
{
    zel_uint32 Low = 256, High = 0;
    explicit tWeightEnds(const zel_uint32* table)
    {
        const zel_uint32 first = table[0], last = table[255];
        for (zel_uint32 at = 0; at < 256; at += 8) {
            if (Differ(table + at, first)) {
                for (Low = at; table[Low] == first;)
                    ++Low;
                break;
            }
        }
        for (zel_uint32 at = 256; at > 0; at -= 8) {
            if (Differ(table + at - 8, last)) {
                for (High = at; table[High - 1] == last;)
                    --High;
                break;
            }
        }
    }
    // Whether any of the eight entries from e on differs from v.
    static bool Differ(const zel_uint32* e, zel_uint32 v)
    {
        zel_uint32 bits = 0;
        for (int k = 0; k < 8; ++k)
            bits |= e[k] ^ v;
        return bits != 0;
    }
};

// Whether a group's rule values are all below a level (0-256), or all at or
// above it, tested on the 16 bytes at once: each byte in a 16-bit lane of
// its own, plus 256 - level, reaches bit 8 exactly where it is at or above
// the level.
class tGroupTest
{
public:
    explicit tGroupTest(zel_uint32 level) : mAdd(0x0001000100010001u * (256 - level)) {}

    bool AllBelow(const zel_uint8* rule) const
    {
        const tLanes l = Sums(rule);
        return ((l.A | l.B | l.C | l.D) & kTop) == 0;
    }

    bool NoneBelow(const zel_uint8* rule) const
    {
        const tLanes l = Sums(rule);
        return ((l.A & l.B & l.C & l.D) & kTop) == kTop;
    }

private:
    static constexpr zel_uint64 kBytes = 0x00FF00FF00FF00FFu, kTop = 0x0100010001000100u;
    struct tLanes
    {
        zel_uint64 A, B, C, D;
    };
    tLanes Sums(const zel_uint8* rule) const
    {
        zel_uint64 lo, hi;
        std::memcpy(&lo, rule, 8);
        std::memcpy(&hi, rule + 8, 8);
        return {(lo & kBytes) + mAdd, ((lo >> 8) & kBytes) + mAdd, (hi & kBytes) + mAdd,
                ((hi >> 8) & kBytes) + mAdd};
    }
    zel_uint64 mAdd;
};

// What a group of 16 pixels takes: entry 0 for all, entry 255 for all, or
// each pixel its own entry (a _switch form: src1 for all, src2 for all, or
// each pixel by its rule value).
enum class tGroupKind
{
    First,
    Last,
    Each,
    // A _switch form's group that neither copies: each pixel its own entry.
    Between
};

// A weight known when compiling.
template <zel_uint32 kW>
using tWeight = std::integral_constant<zel_uint32, kW>;

// A form mixes a pixel pair in two steps: Look(s1, s2, w) reads what the
// form needs from tables for the weight w, Mix(s1, s2, look) is plain
// arithmetic, which the compiler widens into vectors over a piece of pixels
// whose looks are already in an array. Mix(s1, s2, tWeight) takes a weight
// known when compiling, which needs no table. The plain-alpha forms
// (kByShare), whose share of s2 comes from both alphas and the weight, mix
// through Shared and PlainEnds below instead.

struct tColorForm
{
    static constexpr bool kByShare = false;
    static zel_uint32 Look(zel_uint32, zel_uint32, zel_uint32 w) { return w; }
    template <class W>
    static zel_uint32 Mix(zel_uint32 s1, zel_uint32 s2, W w)
    {
        return MOXBlendColor(s1, s2, w);
    }
};

struct tAllForm
{
    static constexpr bool kByShare = false;
    static zel_uint32 Look(zel_uint32, zel_uint32, zel_uint32 w) { return w; }
    template <class W>
    static zel_uint32 Mix(zel_uint32 s1, zel_uint32 s2, W w)
    {
        return MOXBlendAll(s1, s2, w);
    }
};

// The _d form: the alpha moves from s1's towards s2's by the weight.
struct tPlainForm
{
    static constexpr bool kByShare = true, kCombined = false;
};

// The _switch_d form: the alpha from MOXCombinedAlphaTable. It has no runs
// of one weight (they are copies).
struct tPlainCombinedForm
{
    static constexpr bool kByShare = true, kCombined = true;
};

// Reads a pixel in every cache line of the n pixels from p on, which a run
// of copies or of the weight 0 does not read otherwise: the processor keeps
// fetching that source ahead, so the mix after the run finds it in the cache
// instead of waiting on memory for each line.
void Touch(const zel_uint32* p, zel_int n)
{
    for (zel_int i = 0; i < n; i += 16) {
        const volatile zel_uint32* line = p + i;
        (void)*line;
    }
}

// A hint that the line at p is wanted soon; nothing where the compiler
// has no such hint.
inline void Prefetch(const void* p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Asks for the lines of m pixels (a piece) kAhead pixels on in the streams
// a piece reads and writes (src2 and rule where given): out of the cache,
// the processor's own prefetch falls behind four streams at once and loses
// one that pauses, as rows go from runs of one weight to mixing and back.
constexpr zel_int kAhead = 512;
void Ahead(const zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
           const zel_uint8* rule, zel_int m)
{
    for (zel_int i = 0; i < m; i += 16) {
        Prefetch(src1 + kAhead + i);
        if (src2) Prefetch(src2 + kAhead + i);
        Prefetch(dest + kAhead + i);
    }
    if (rule) Prefetch(rule + kAhead);
}

// The _d form's n pixels of a weight at the table's ends, which give
// a2' = 0 (w 0) or a1' = 0 (w 255), where the share is 255 for a1' = 0 and
// else 0 for a2' = 0: w 255 blends all four bytes by 255, w 0 keeps s1 but
// where its alpha is 0 (there s2's colour blended by 255, alpha 0). Byte by
// byte, blend(b1, b2, 255) is b2 - 1 where b2 > b1, else b2. The weight 0
// mixes a piece into a buffer first, as dest may be src1; it reads src2
// itself, so it touches nothing ahead.
void PlainEnds(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2, zel_int n,
               zel_uint32 w)
{
    const auto blend255 = [](zel_uint8* d, const zel_uint32* s1, const zel_uint32* s2, zel_int m) {
        const zel_uint8* const b1 = reinterpret_cast<const zel_uint8*>(s1);
        const zel_uint8* const b2 = reinterpret_cast<const zel_uint8*>(s2);
        for (zel_int j = 0; j < 4 * m; ++j)
            d[j] = zel_uint8(b2[j] - (b2[j] > b1[j]));
    };
    if (w == 255) {
        for (zel_int at = 0; at < n; at += kLooked) {
            const zel_int m = n - at < kLooked ? n - at : kLooked;
            Ahead(dest + at, src1 + at, src2 + at, nullptr, m);
            blend255(reinterpret_cast<zel_uint8*>(dest + at), src1 + at, src2 + at, m);
        }
        return;
    }
    zel_uint32 mixed[kLooked];
    for (zel_int at = 0; at < n; at += kLooked) {
        const zel_int m = n - at < kLooked ? n - at : kLooked;
        const zel_uint32* const s1 = src1 + at;
        Ahead(dest + at, s1, src2 + at, nullptr, m);
        blend255(reinterpret_cast<zel_uint8*>(mixed), s1, src2 + at, m);
        zel_uint32* const d = dest + at;
        for (zel_int k = 0; k < m; ++k)
            d[k] = MOXAlphaOf(s1[k]) == 0 ? mixed[k] & kMOXColorMask : s1[k];
    }
}

// n pixels of one weight; 0 and 255 as constants, which Mix then simplifies.
// The plain-alpha forms come here for the weights 0 and 255 alone.
template <class tForm>
void Weighted(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2, zel_int n,
              zel_uint32 w)
{
    if constexpr (tForm::kByShare) {
        PlainEnds(dest, src1, src2, n, w);
    } else if (w == 0) {
        Touch(src2, n);
        for (zel_int i = 0; i < n; ++i)
            dest[i] = tForm::Mix(src1[i], src2[i], tWeight<0>{});
    } else if (w == 255) {
        for (zel_int i = 0; i < n; ++i)
            dest[i] = tForm::Mix(src1[i], src2[i], tWeight<255>{});
    } else {
        for (zel_int i = 0; i < n; ++i)
            dest[i] = tForm::Mix(src1[i], src2[i], tForm::Look(src1[i], src2[i], w));
    }
}

// The plain-alpha forms for a piece of kShared pixels, each of its own
// entry, mixed into out: the weights, the indices into the 256 x 256 tables
// (row floor(w a2 / 256), column floor((256 - w) a1 / 256)), the shares (the
// table read one pixel at a time, all else widened into vectors), then each
// byte blended by its pixel's share (the alpha byte by the weight). The
// 16-bit views of 32-bit words (copies, which the compiler keeps in its
// registers) line up whatever the byte order: a word w | (256 - w) << 16
// times a2 | a1 << 16 gives both index products (each below 65536) in one
// word's two lanes, and a pixel's lanes hold a byte each in their low and
// high halves, blended there in place as floor((256 b1 + (b2 - b1) k) / 256),
// which is blend(b1, b2, k) and lies below 65536. Every source pixel is read
// before out is written, so out may be either source. With kCombined, alpha
// gets MOXCombinedAlphaTable's entry for each pixel in its alpha byte.
template <bool kCombined>
void SharedPiece(zel_uint32* out, const zel_uint32* s1, const zel_uint32* s2, const zel_uint8* r,
                 const zel_uint32* table, zel_uint32* alpha)
{
    constexpr zel_int n = kShared;
    zel_uint32 weight[n], lanes[n], alphas[n], at[n], share[n];
    for (zel_int k = 0; k < n; ++k)
        weight[k] = table[r[k]] & 0xFF;
    for (zel_int k = 0; k < n; ++k) {
        lanes[k] = weight[k] | (256 - weight[k]) << 16;
        alphas[k] = (s2[k] >> 24) | ((s1[k] >> 8) & 0xFF0000);
    }
    zel_uint16 products[2 * n], factors[2 * n];
    std::memcpy(products, lanes, sizeof lanes);
    std::memcpy(factors, alphas, sizeof alphas);
    for (zel_int j = 0; j < 2 * n; ++j)
        products[j] = zel_uint16(products[j] * factors[j]);
    std::memcpy(lanes, products, sizeof lanes);
    // The row in bits 8-15, the column in bits 24-31.
    for (zel_int k = 0; k < n; ++k)
        at[k] = (lanes[k] & 0xFF00) | (lanes[k] >> 24);
    const zel_uint8* const shares = &MOXOpacityOnOpacityTable[0][0];
    for (zel_int k = 0; k < n; ++k)
        share[k] = shares[at[k]];
    if (kCombined) {
        // MOXCombinedAlphaTable's 255 - (255 - row)(255 - column) / 255, the
        // product (below 65026) in both lanes of a word times its halves
        // swapped, and the division as (p + 1 + (p >> 8)) >> 8.
        zel_uint32 swapped[n];
        for (zel_int k = 0; k < n; ++k) {
            const zel_uint32 q = ((lanes[k] >> 8) & 0x00FF00FF) ^ 0x00FF00FF;
            lanes[k] = q;
            swapped[k] = q >> 16 | q << 16;
        }
        std::memcpy(products, lanes, sizeof lanes);
        std::memcpy(factors, swapped, sizeof swapped);
        for (zel_int j = 0; j < 2 * n; ++j)
            products[j] = zel_uint16(products[j] * factors[j]);
        std::memcpy(lanes, products, sizeof lanes);
        for (zel_int k = 0; k < n; ++k) {
            const zel_uint32 p = lanes[k] & 0xFFFF;
            alpha[k] = (255 - ((p + 1 + (p >> 8)) >> 8)) << 24;
        }
    }
    // The weights of the low halves (the share twice) and of the high ones
    // (the share, and the weight in the alpha's lane).
    zel_uint32 low[n], high[n];
    for (zel_int k = 0; k < n; ++k) {
        low[k] = share[k] | share[k] << 16;
        high[k] = share[k] | weight[k] << 16;
    }
    zel_uint16 one[2 * n], two[2 * n], lowWeight[2 * n], highWeight[2 * n], mixed[2 * n];
    std::memcpy(one, s1, sizeof one);
    std::memcpy(two, s2, sizeof two);
    std::memcpy(lowWeight, low, sizeof lowWeight);
    std::memcpy(highWeight, high, sizeof highWeight);
    for (zel_int j = 0; j < 2 * n; ++j) {
        const zel_uint16 b1 = one[j], b2 = two[j];
        const zel_uint16 lo = zel_uint16(zel_uint16(b1 << 8) +
                                         zel_uint16((b2 & 0xFF) - (b1 & 0xFF)) * lowWeight[j]);
        const zel_uint16 hi =
                zel_uint16((b1 & 0xFF00) + zel_uint16((b2 >> 8) - (b1 >> 8)) * highWeight[j]);
        mixed[j] = zel_uint16((lo >> 8) | (hi & 0xFF00));
    }
    std::memcpy(out, mixed, sizeof mixed);
}

// The plain-alpha forms for n pixels, each of its own entry, a piece at a
// time; a last piece of fewer pixels goes through copies filled up to a whole
// piece. The _switch_d form mixes into a buffer (its copies read the sources
// after the mix, and dest may be one of them), then puts in the combined
// alpha and, with kSwitch, the copies.
template <bool kCombined, bool kSwitch>
void Shared(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2, const zel_uint8* rule,
            const zel_uint32* table, zel_int n, zel_int level1 = 0, zel_int level2 = 0)
{
    zel_uint32 mixed[kShared], alpha[kShared];
    for (zel_int at = 0; at < n; at += kShared) {
        const zel_int m = n - at < kShared ? n - at : kShared;
        zel_uint32* const d = dest + at;
        const zel_uint32 *const s1 = src1 + at, *const s2 = src2 + at;
        const zel_uint8* const r = rule + at;
        Ahead(d, s1, s2, r, m);
        if (m == kShared) {
            SharedPiece<kCombined>(kCombined ? mixed : d, s1, s2, r, table, alpha);
        } else {
            zel_uint32 one[kShared] = {}, two[kShared] = {};
            zel_uint8 values[kShared] = {};
            std::memcpy(one, s1, sizeof(zel_uint32) * size_t(m));
            std::memcpy(two, s2, sizeof(zel_uint32) * size_t(m));
            std::memcpy(values, r, size_t(m));
            SharedPiece<kCombined>(mixed, one, two, values, table, alpha);
            if (!kCombined) std::memcpy(d, mixed, sizeof(zel_uint32) * size_t(m));
        }
        if (kSwitch) {
            for (zel_int k = 0; k < m; ++k) {
                const zel_uint32 both = (mixed[k] & kMOXColorMask) | alpha[k];
                const zel_uint32 one = s1[k], two = s2[k];
                const zel_int v = r[k];
                d[k] = v >= level1 ? one : v < level2 ? two : both;
            }
        } else if (kCombined) {
            for (zel_int k = 0; k < m; ++k)
                d[k] = (mixed[k] & kMOXColorMask) | alpha[k];
        }
    }
}

// n pixels, each of its own entry, a piece at a time: the looks first, then
// the mix. With levels (a _switch form), a pixel whose rule value is at or
// above level1 is a copy of src1, else one below level2 a copy of src2.
template <class tForm, bool kSwitch>
void Looked(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2, const zel_uint8* rule,
            const zel_uint32* table, zel_int n, zel_int level1 = 0, zel_int level2 = 0)
{
    if constexpr (tForm::kByShare) {
        Shared<tForm::kCombined, kSwitch>(dest, src1, src2, rule, table, n, level1, level2);
    } else {
        zel_uint32 look[kLooked];
        for (zel_int at = 0; at < n; at += kLooked) {
            const zel_int m = n - at < kLooked ? n - at : kLooked;
            zel_uint32* const d = dest + at;
            const zel_uint32 *const s1 = src1 + at, *const s2 = src2 + at;
            const zel_uint8* const r = rule + at;
            for (zel_int k = 0; k < m; ++k)
                look[k] = tForm::Look(s1[k], s2[k], table[r[k]]);
            for (zel_int k = 0; k < m; ++k) {
                const zel_uint32 mixed = tForm::Mix(s1[k], s2[k], look[k]);
                if (kSwitch)
                    d[k] = zel_int(r[k]) >= level1 ? s1[k] : zel_int(r[k]) < level2 ? s2[k] : mixed;
                else
                    d[k] = mixed;
            }
        }
    }
}

// The least and the greatest of the kBlock rule values from rule on, which
// the compiler finds 16 bytes a step.
constexpr zel_int kBlock = 4 * kGroup;
struct tBlockRange
{
    zel_uint32 Least, Most;
    explicit tBlockRange(const zel_uint8* rule)
    {
        zel_uint8 least = 255, most = 0;
        for (zel_int j = 0; j < kBlock; ++j) {
            least = rule[j] < least ? rule[j] : least;
            most = rule[j] > most ? rule[j] : most;
        }
        Least = least;
        Most = most;
    }
};

// Calls run(kind, from, count) for the row's runs of groups of one kind
// (kindOf(rule) tells a group's), then run(Each, from, count) for the
// pixels after the last whole group. A run goes on a block of four groups
// a step while blockOf(range) finds all four of its kind from the block's
// least and greatest rule values (Each where it cannot tell), which costs a
// long run of one weight a fraction of its groups' tests.
template <class tKindOf, class tBlockOf, class tRun>
void ForRuns(const zel_uint8* rule, zel_int len, const tKindOf& kindOf, const tBlockOf& blockOf,
             const tRun& run)
{
    zel_int i = 0;
    if (len >= kGroup) {
        tGroupKind kind = kindOf(rule);
        while (i + kGroup <= len) {
            zel_int j = i + kGroup;
            tGroupKind next = kind;
            while (j + kGroup <= len) {
                if (kind != tGroupKind::Each && j + kBlock <= len &&
                    blockOf(tBlockRange(rule + j)) == kind) {
                    j += kBlock;
                    continue;
                }
                if ((next = kindOf(rule + j)) != kind) break;
                j += kGroup;
            }
            run(kind, i, j - i);
            i = j;
            kind = next;
        }
    }
    if (i < len) run(tGroupKind::Each, i, len - i);
}

template <class tForm>
void Mix(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2, const zel_uint8* rule,
         const zel_uint32* table, zel_int len)
{
    const tWeightEnds ends(table);
    const tGroupTest low(ends.Low), high(ends.High);
    ForRuns(
            rule, len,
            [&low, &high](const zel_uint8* r) {
                return low.AllBelow(r)     ? tGroupKind::First
                       : high.NoneBelow(r) ? tGroupKind::Last
                                           : tGroupKind::Each;
            },
            // With a table of one value (Low 256, High 0) every group is First.
            [&ends](const tBlockRange& b) {
                return b.Most < ends.Low                               ? tGroupKind::First
                       : b.Least >= ends.High && ends.High >= ends.Low ? tGroupKind::Last
                                                                       : tGroupKind::Each;
            },
            [&](tGroupKind kind, zel_int i, zel_int n) {
                const zel_uint32 w = kind == tGroupKind::First ? table[0] : table[255];
                // The plain-alpha forms know only the weights 0 and 255 without
                // their tables; the others' entries are read as the pixels' own.
                if (kind == tGroupKind::Each || (tForm::kByShare && w != 0 && w != 255))
                    Looked<tForm, false>(dest + i, src1 + i, src2 + i, rule + i, table, n);
                else
                    Weighted<tForm>(dest + i, src1 + i, src2 + i, n, w);
            });
}

// The _switch forms: a group copies src1 where all its rule values are at or
// above src1lv, src2 where all lie below src2lv (and below src1lv, which
// comes first), and mixes every pixel where all lie between.
template <class tForm>
void MixOrCopy(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
               const zel_uint8* rule, const zel_uint32* table, zel_int len, zel_int src1lv,
               zel_int src2lv)
{
    // Levels beyond the byte values pass every rule value or none.
    const auto limit = [](zel_int level) { return level < 0 ? 0 : level > 256 ? 256 : level; };
    const zel_int level1 = limit(src1lv), level2 = limit(src2lv);
    const zel_uint32 below = zel_uint32(level2 < level1 ? level2 : level1);
    const tGroupTest first{zel_uint32(level1)};
    const tGroupTest last{below}, mixed{zel_uint32(level2)};
    ForRuns(
            rule, len,
            [&first, &last, &mixed](const zel_uint8* r) {
                return first.NoneBelow(r)                        ? tGroupKind::First
                       : last.AllBelow(r)                        ? tGroupKind::Last
                       : first.AllBelow(r) && mixed.NoneBelow(r) ? tGroupKind::Between
                                                                 : tGroupKind::Each;
            },
            [level1, level2, below](const tBlockRange& b) {
                return b.Least >= zel_uint32(level1) ? tGroupKind::First
                       : b.Most < below              ? tGroupKind::Last
                       : b.Most < zel_uint32(level1) && b.Least >= zel_uint32(level2)
                               ? tGroupKind::Between
                               : tGroupKind::Each;
            },
            [&](tGroupKind kind, zel_int i, zel_int n) {
                const bool first = kind == tGroupKind::First;
                if (kind == tGroupKind::Between) {
                    Looked<tForm, false>(dest + i, src1 + i, src2 + i, rule + i, table, n);
                } else if (kind != tGroupKind::Each) {
                    const zel_uint32* const from = first ? src1 : src2;
                    // The plain-alpha mix waits on its table reads and arithmetic
                    // rather than on memory, so its copies leave the other source
                    // unread, a third of their memory traffic.
                    const zel_uint32* const other = first ? src2 : src1;
                    if (!tForm::kByShare) Touch(other + i, n);
                    for (zel_int at = i; at < i + n; at += kLooked) {
                        const zel_int m = i + n - at < kLooked ? i + n - at : kLooked;
                        // The lines asked for past the run's end are the next
                        // run's, which may mix: there the other source too.
                        if (tForm::kByShare)
                            Ahead(dest + at, from + at,
                                  at + kAhead + m > i + n ? other + at : nullptr, rule + at, m);
                        for (zel_int k = at; k < at + m; ++k)
                            dest[k] = from[k];
                    }
                } else {
                    Looked<tForm, true>(dest + i, src1 + i, src2 + i, rule + i, table, n, level1,
                                        level2);
                }
            });
}
} // namespace

void MOXUnivTransBlend_portable(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
                                const zel_uint8* rule, const zel_uint32* table, zel_int len)
{
    Mix<tColorForm>(dest, src1, src2, rule, table, len);
}

void MOXUnivTransBlend_switch_portable(zel_uint32* dest, const zel_uint32* src1,
                                       const zel_uint32* src2, const zel_uint8* rule,
                                       const zel_uint32* table, zel_int len, zel_int src1lv,
                                       zel_int src2lv)
{
    MixOrCopy<tColorForm>(dest, src1, src2, rule, table, len, src1lv, src2lv);
}

void MOXUnivTransBlend_d_portable(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
                                  const zel_uint8* rule, const zel_uint32* table, zel_int len)
{
    Mix<tPlainForm>(dest, src1, src2, rule, table, len);
}

void MOXUnivTransBlend_switch_d_portable(zel_uint32* dest, const zel_uint32* src1,
                                         const zel_uint32* src2, const zel_uint8* rule,
                                         const zel_uint32* table, zel_int len, zel_int src1lv,
                                         zel_int src2lv)
{
    MixOrCopy<tPlainCombinedForm>(dest, src1, src2, rule, table, len, src1lv, src2lv);
}

void MOXUnivTransBlend_a_portable(zel_uint32* dest, const zel_uint32* src1, const zel_uint32* src2,
                                  const zel_uint8* rule, const zel_uint32* table, zel_int len)
{
    Mix<tAllForm>(dest, src1, src2, rule, table, len);
}

void MOXUnivTransBlend_switch_a_portable(zel_uint32* dest, const zel_uint32* src1,
                                         const zel_uint32* src2, const zel_uint8* rule,
                                         const zel_uint32* table, zel_int len, zel_int src1lv,
                                         zel_int src2lv)
{
    MixOrCopy<tAllForm>(dest, src1, src2, rule, table, len, src1lv, src2lv);
}

} // namespace MOX
