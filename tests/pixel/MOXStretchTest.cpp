// Stretched and affine rows: the sampling cases worked by hand, every
// portable member against its sampling and the plain row routine of its
// name (or a per-channel model of the bilinear formulas), every processor
// version against a model of the MMX arithmetic, and the doubling rows
// against a guard page.

#include "pixel/MOXStretch.h"
#include "pixel/MOXAlphaBlend.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/pixel/MOXPixelHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

using namespace MOX;
using namespace MOXTest;

namespace {

// The fixture holds no state. GoogleTest runs SetUpTestSuite once, before the first test of the
// suite, so the pixel routines are initialised before a test calls a member or walks
// MOXPixelVersions.
class Stretch : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
};

// ---- Calling the members through one shape --------------------------------------

using tStretchCall = std::function<void(zel_uint32* dest, zel_int len, const zel_uint32* src,
                                        zel_int start, zel_int step, zel_int opa)>;
using tLinTransCall =
        std::function<void(zel_uint32* dest, zel_int len, const zel_uint32* src, zel_int sx,
                           zel_int sy, zel_int stepx, zel_int stepy, zel_int pitch, zel_int opa)>;
using tInterpStretchCall = std::function<void(zel_uint32* dest, zel_int len, const zel_uint32* src1,
                                              const zel_uint32* src2, zel_int blendY, zel_int start,
                                              zel_int step, zel_int opa)>;

using tStretchRoutine = void (*)(zel_uint32*, zel_int, const zel_uint32*, zel_int, zel_int);
using tStretchRoutineO = void (*)(zel_uint32*, zel_int, const zel_uint32*, zel_int, zel_int,
                                  zel_int);
using tLinTransRoutine = void (*)(zel_uint32*, zel_int, const zel_uint32*, zel_int, zel_int,
                                  zel_int, zel_int, zel_int);
using tLinTransRoutineO = void (*)(zel_uint32*, zel_int, const zel_uint32*, zel_int, zel_int,
                                   zel_int, zel_int, zel_int, zel_int);
using tInterpRoutine = void (*)(zel_uint32*, zel_int, const zel_uint32*, const zel_uint32*, zel_int,
                                zel_int, zel_int);
using tInterpRoutineO = void (*)(zel_uint32*, zel_int, const zel_uint32*, const zel_uint32*,
                                 zel_int, zel_int, zel_int, zel_int);

// The Call overloads choose by the type of the function pointer and bring both forms of a family
// to one std::function type. This one takes the form without opacity and drops the opa argument,
// so the run helpers can pass c.Opa whatever the routine is. Having one result type is also what
// lets both arms of the opacity conditionals below compile.
tStretchCall Call(tStretchRoutine f)
{
    return [f](zel_uint32* d, zel_int len, const zel_uint32* s, zel_int start, zel_int step,
               zel_int) { f(d, len, s, start, step); };
}
// The form with opacity: opa goes through as the last argument.
tStretchCall Call(tStretchRoutineO f)
{
    return [f](zel_uint32* d, zel_int len, const zel_uint32* s, zel_int start, zel_int step,
               zel_int opa) { f(d, len, s, start, step, opa); };
}
// The affine form without opacity: eight arguments reach the routine and the ninth, opa, is
// dropped.
tLinTransCall Call(tLinTransRoutine f)
{
    return [f](zel_uint32* d, zel_int len, const zel_uint32* s, zel_int sx, zel_int sy,
               zel_int stepx, zel_int stepy, zel_int pitch,
               zel_int) { f(d, len, s, sx, sy, stepx, stepy, pitch); };
}
// The affine form with opacity, which passes on all nine arguments, opa behind the pitch.
tLinTransCall Call(tLinTransRoutineO f)
{
    return [f](zel_uint32* d, zel_int len, const zel_uint32* s, zel_int sx, zel_int sy,
               zel_int stepx, zel_int stepy, zel_int pitch,
               zel_int opa) { f(d, len, s, sx, sy, stepx, stepy, pitch, opa); };
}
// The bilinear stretch without opacity. Two source rows and the vertical weight stand where the
// nearest form has one row; opa is dropped.
tInterpStretchCall Call(tInterpRoutine f)
{
    return [f](zel_uint32* d, zel_int len, const zel_uint32* s1, const zel_uint32* s2,
               zel_int blendY, zel_int start, zel_int step,
               zel_int) { f(d, len, s1, s2, blendY, start, step); };
}
// The bilinear stretch with opacity, eight arguments in all.
tInterpStretchCall Call(tInterpRoutineO f)
{
    return [f](zel_uint32* d, zel_int len, const zel_uint32* s1, const zel_uint32* s2,
               zel_int blendY, zel_int start, zel_int step,
               zel_int opa) { f(d, len, s1, s2, blendY, start, step, opa); };
}

// ---- Per-channel models ------------------------------------------------------------

template <class F>
zel_uint32 EachChannel(const F& f)
{
    // f gets 3 for the alpha byte down to 0 for the lowest byte and returns that channel's value.
    // C++ leaves the order of these four calls open, so f must not depend on which channel was
    // asked for first.
    return Pixel(f(3), f(2), f(1), f(0));
}

// Blends the four channels, alpha included, from a towards b. The weight w runs from 0 to 256, not
// 255: 256 gives b exactly, while 255 on a channel going from 0 to 255 gives 254.
zel_uint32 BlendAll(zel_uint32 a, zel_uint32 b, int w)
{
    return EachChannel([&](int k) { return BlendChannel(Channel(a, k), Channel(b, k), w); });
}

// Multiplies every channel, alpha too, by m / 256 and drops the fraction. m = 256 leaves the pixel
// as it is; m = 255 turns 255 into 254.
zel_uint32 ScaleAll(zel_uint32 p, int m)
{
    return EachChannel([&](int k) { return Channel(p, k) * m / 256; });
}

// Maps a byte to a weight out of 256: 0 to 127 stay, 128 to 255 grow by one. So 127 stays 127, 128
// becomes 129 and 255 becomes 256, the full weight.
int Raised(int w)
{
    return w + (w >> 7);
}

// MOXAdditiveAlphaBlend's formula: min(255, p + floor(d (255 - pa) / 256)),
// alpha pa.
zel_uint32 Additive(zel_uint32 d, zel_uint32 p)
{
    const int pa = Channel(p, 3);
    return EachChannel([&](int k) {
        // The alpha of the result is the source's own, not a sum. For the colours, d = 200 and p =
        // 100 with pa = 128 give 100 + floor(200 * 127 / 256) = 100 + 99 = 199.
        return k == 3 ? pa : std::min(255, Channel(p, k) + Channel(d, k) * (255 - pa) / 256);
    });
}

// The MMX form: min(255, p + d - floor(d pa / 256)), alpha included.
zel_uint32 AdditiveMMX(zel_uint32 d, zel_uint32 p)
{
    // Rounding the part taken away, instead of the part kept, can make the result one higher: d =
    // 200, p = 100 and pa = 128 give 100 + 200 - 100 = 200, where Additive gives 199. At pa = 255
    // a nonzero d still adds 1, where Additive adds nothing.
    const int pa = Channel(p, 3);
    return EachChannel([&](int k) {
        const int dk = Channel(d, k);
        return std::min(255, Channel(p, k) + dk - dk * pa / 256);
    });
}

// The plain row routine of a member's name on one pixel.
using tPixelRef = zel_uint32 (*)(zel_uint32 d, zel_uint32 s, zel_int opa);

// Turns a plain row routine into a tPixelRef by running it on a row of one pixel. The routine is a
// template argument, so each instantiation is an ordinary function whose address fits the case
// table. d is a local copy that the routine overwrites, and opa is ignored.
template <void (*R)(zel_uint32*, const zel_uint32*, zel_int)>
zel_uint32 AsRow(zel_uint32 d, zel_uint32 s, zel_int)
{
    R(&d, &s, 1);
    return d;
}

// The same for row routines that take an opacity, which is handed on unchanged.
template <void (*R)(zel_uint32*, const zel_uint32*, zel_int, zel_int)>
zel_uint32 AsRowO(zel_uint32 d, zel_uint32 s, zel_int opa)
{
    R(&d, &s, 1, opa);
    return d;
}

// ---- Lines kept inside the source ------------------------------------------------

constexpr zel_int kRowPixels = 16;
// The sampled part of the image is narrower than its pitch. LinTransCheck keeps x + 1 at 8 or
// below, so the models do not sample the tenth pixel of a row, though it is filled like the
// others.
constexpr zel_int kImageWidth = 9, kImageHeight = 7;
constexpr zel_int kImagePitch = 10; // pixels from one row to the next in memory
constexpr zel_int kImagePixels = kImagePitch * kImageHeight;

// The parameters of a call, kept in a row of their own.
struct tStretchLine
{
    // Start, Step, SX, SY, StepX and StepY are 16.16 fixed-point positions and steps. BlendY is a
    // byte that the models raise themselves, and Pitch is in bytes and may be negative. Fields
    // that a shape does not use are still there, left at 0 or drawn and ignored.
    zel_int Start, Step, BlendY, SX, SY, StepX, StepY, Pitch;
};
// Eight, since the structure consists of eight zel_int. The harness row is sized by this, so a
// field of another type would have to keep the size a multiple of zel_int.
constexpr zel_int kLineInts = sizeof(tStretchLine) / sizeof(zel_int);

// Reads back the parameters that the check's Fill stored in the given row. The row index is 2 for
// the nearest stretch and for both affine shapes, but 3 for the bilinear stretch, which has a
// second source row before it.
const tStretchLine& LineOf(const tRowCase& c, size_t row)
{
    return *reinterpret_cast<const tStretchLine*>(c.Row<zel_int>(row));
}

// A start and a step for len positions whose integer parts stay in
// 0 ... last: now and then a step of 0, 0x8000, 0x20000 or a negative one.
void PickLine(tPixelRandom& rng, zel_int len, zel_int last, zel_int& start, zel_int& step)
{
    // The highest position whose integer part is still last: for last = 15 it is 0xFFFFF. The sums
    // here are in 64 bits, so that no product of step and length overflows before it is clamped.
    const zel_int64 top = (zel_int64(last) << 16) | 0xFFFF;
    // The number of steps from the first position to the final one. Lengths 0 and 1 take none, and
    // the lower bound of 1 keeps the division defined for them.
    const zel_int64 n = std::max<zel_int>(len - 1, 1);
    // The largest step, in either direction, that n steps can take within 0 to top. With len = 9
    // and last = 15 this is 0xFFFFF / 8 = 0x1FFFF.
    const zel_int64 most = top / n;
    zel_int64 s = 0;
    switch (rng.Below(6)) {
    case 0: s = 0; break;
    case 1: s = 0x8000; break;
    case 2: s = 0x20000; break;
    // A step from -most to 0, so that rows read right to left come up often.
    case 3: s = -zel_int64(rng.Next() % (most + 1)); break;
    // Any step from -most to most.
    default: s = zel_int64(rng.Next() % (2 * most + 1)) - most; break;
    }
    // The fixed steps may be too long for the row. With len = 9 and last = 15 the step 0x20000 is
    // cut to 0x1FFFF; for very long rows most falls to 0 and the step with it.
    s = std::clamp(s, -most, most);
    // The signed distance from the first position to the final one, 0 for rows of one pixel or
    // none.
    const zel_int64 span = s * std::max<zel_int>(len - 1, 0);
    // A negative step has to start high enough to end at 0 or above, a positive one low enough to
    // end at top or below. For len = 9 and step -0x8000 the span is -0x40000, so the start lies
    // between 0x40000 and top.
    const zel_int64 lo = std::max<zel_int64>(0, -span), hi = std::min(top, top - span);
    // The clamp above keeps the span within top, so hi is at least lo and the divisor at least 1.
    // Without it the modulus could be taken by 0 or the row could leave the source.
    start = zel_int(lo + zel_int64(rng.Next() % zel_uint32(hi - lo + 1)));
    step = zel_int(s);
}

void FillPixels(zel_uint32* row, zel_int count, tAlphaMix mix, tPixelRandom& rng)
{
    for (zel_int i = 0; i < count; ++i)
        row[i] = rng.Pixel(mix);
}

// One draw in three takes a value at an end of the range or on either side of 128, where Raised
// begins to add one; the others take any byte.
zel_int BlendY(tPixelRandom& rng)
{
    static constexpr zel_int kEdges[] = {0, 127, 128, 255};
    return rng.Below(3) == 0 ? kEdges[rng.Below(4)] : zel_int(rng.Next() & 0xFF);
}

// The pixel of the image at (x, y) as the line's pitch reaches it.
const zel_uint32* ImageOrigin(const zel_uint32* image, zel_int pitch)
{
    // With a negative pitch, y = 0 is the last row in memory (pixel 60 of the 70) and rising y
    // walks back to pixel 0. Starting at the front instead would put every row but the first
    // before the buffer.
    return pitch < 0 ? image + (kImageHeight - 1) * kImagePitch : image;
}

// The pitch counts bytes, so the row is found through a byte pointer and x is added in pixels only
// after the cast back. The pitch is widened before the product, which may be negative.
const zel_uint32* ImagePixel(const zel_uint32* origin, zel_int pitch, zel_int x, zel_int y)
{
    return reinterpret_cast<const zel_uint32*>(reinterpret_cast<const zel_uint8*>(origin) +
                                               std::ptrdiff_t(pitch) * y) +
           x;
}

zel_int IntegerPart(zel_uint32 p)
{
    // The models add positions up as unsigned values, where wrapping is defined, and turn them
    // signed only here. The shift then rounds towards minus infinity: 0xFFFF8000, which is -0.5,
    // gives -1 and not 0.
    return static_cast<zel_int>(p) >> 16;
}

int FractionByte(zel_uint32 p)
{
    // The upper eight of the sixteen fraction bits; the lower eight have no part in the weights.
    // 0x18000 (1.5) gives 128.
    return int((p >> 8) & 0xFF);
}

// Rows: destination, source row (or rows), line.
tDifferential StretchCheck(const std::string& name, bool bilinear)
{
    tDifferential check;
    check.Name = name;
    check.Rows = {{4, true}, {4, false, kRowPixels}};
    if (bilinear) check.Rows.push_back({4, false, kRowPixels});
    check.Rows.push_back({4, false, kLineInts});
    // Row 2 for the nearest shape and 3 for the bilinear one. The run helpers and models name
    // these numbers outright, so a change of the row order has to be made there too.
    const size_t lineRow = check.Rows.size() - 1;
    // The lambda outlives this function inside the returned check, so it captures by value.
    check.Fill = [bilinear, lineRow](tRowCase& c, tPixelRandom& rng) {
        // The destination is random in every case; the case's alpha mix goes to the source rows.
        FillPixels(c.Row<zel_uint32>(0), c.Len, tAlphaMix::Random, rng);
        for (size_t r = 1; r < lineRow; ++r)
            FillPixels(c.Row<zel_uint32>(r), kRowPixels, c.Mix, rng);
        tStretchLine line{};
        // Bilinear sampling also reads the pixel at x + 1, so its positions must stop at 14 in a
        // row of 16, nearest ones at 15.
        PickLine(rng, c.Len, kRowPixels - (bilinear ? 2 : 1), line.Start, line.Step);
        // Drawn for the nearest shape too, where nothing reads it.
        line.BlendY = BlendY(rng);
        *reinterpret_cast<tStretchLine*>(c.Row<zel_int>(lineRow)) = line;
        // Drawn whether or not the routine takes an opacity; the adapters drop it where it does
        // not.
        c.Opa = rng.Opacity();
    };
    return check;
}

tDifferential LinTransCheck(const std::string& name, bool bilinear)
{
    tDifferential check;
    check.Name = name;
    // One image serves both sampling kinds, so the line is in row 2 for either, unlike in
    // StretchCheck.
    check.Rows = {{4, true}, {4, false, kImagePixels}, {4, false, kLineInts}};
    check.Fill = [bilinear](tRowCase& c, tPixelRandom& rng) {
        FillPixels(c.Row<zel_uint32>(0), c.Len, tAlphaMix::Random, rng);
        FillPixels(c.Row<zel_uint32>(1), kImagePixels, c.Mix, rng);
        tStretchLine line{};
        // How far the positions stay from the image's edge: bilinear sampling reads column x + 1
        // and row y + 1 as well, so x stops at 7 and y at 5 instead of 8 and 6.
        const zel_int edge = bilinear ? 2 : 1;
        // The two axes are picked apart from each other, each for the whole length, so every pair
        // (x, y) along the row is inside the image.
        PickLine(rng, c.Len, kImageWidth - edge, line.SX, line.StepX);
        PickLine(rng, c.Len, kImageHeight - edge, line.SY, line.StepY);
        // Forty bytes down or up in memory. The sign must reach ImageOrigin as well, which run
        // helper and models see to by reading the same line.
        line.Pitch = (rng.Below(2) ? 4 : -4) * kImagePitch;
        *reinterpret_cast<tStretchLine*>(c.Row<zel_int>(2)) = line;
        c.Opa = rng.Opacity();
    };
    return check;
}

// Calls a nearest stretched routine with the case's rows and the parameters from row 2.
void RunStretch(const tStretchCall& call, const tRowCase& c)
{
    const tStretchLine& line = LineOf(c, 2);
    call(c.Row<zel_uint32>(0), c.Len, c.Row<zel_uint32>(1), line.Start, line.Step, c.Opa);
}

// Calls an affine routine, nearest or bilinear, since both have the same arguments. The source
// pointer is the origin for the pitch, not simply the start of the image row.
void RunLinTrans(const tLinTransCall& call, const tRowCase& c)
{
    const tStretchLine& line = LineOf(c, 2);
    call(c.Row<zel_uint32>(0), c.Len, ImageOrigin(c.Row<zel_uint32>(1), line.Pitch), line.SX,
         line.SY, line.StepX, line.StepY, line.Pitch, c.Opa);
}

// Calls a bilinear stretched routine; rows 1 and 2 are the upper and the lower source row and the
// line is in row 3.
void RunInterpStretch(const tInterpStretchCall& call, const tRowCase& c)
{
    const tStretchLine& line = LineOf(c, 3);
    call(c.Row<zel_uint32>(0), c.Len, c.Row<zel_uint32>(1), c.Row<zel_uint32>(2), line.BlendY,
         line.Start, line.Step, c.Opa);
}

// What a model makes of the destination pixel and the sampled one.
using tLay = std::function<zel_uint32(zel_uint32 d, zel_uint32 s, zel_int opa)>;

// Samples the nearest pixel for each position and leaves the arithmetic to lay. A wrong position
// and a wrong blend therefore come from separate parts of the model.
void ModelNearestStretch(const tRowCase& c, const tLay& lay)
{
    const tStretchLine& line = LineOf(c, 2);
    zel_uint32* dest = c.Row<zel_uint32>(0);
    for (zel_int i = 0; i < c.Len; ++i) {
        // The position is worked out anew from i. Unsigned arithmetic modulo 2^32 gives the same
        // value as adding the step i times, for negative steps too.
        const zel_uint32 p = zel_uint32(line.Start) + zel_uint32(i) * zel_uint32(line.Step);
        // lay needs the old destination pixel, which is read here before the result replaces it.
        dest[i] = lay(dest[i], c.Row<zel_uint32>(1)[IntegerPart(p)], c.Opa);
    }
}

// As ModelNearestStretch, with a position for each axis. The fractions are dropped, so the pixel
// taken is the one at the integer parts.
void ModelNearestLinTrans(const tRowCase& c, const tLay& lay)
{
    const tStretchLine& line = LineOf(c, 2);
    const zel_uint32* origin = ImageOrigin(c.Row<zel_uint32>(1), line.Pitch);
    zel_uint32* dest = c.Row<zel_uint32>(0);
    for (zel_int i = 0; i < c.Len; ++i) {
        const zel_uint32 x = zel_uint32(line.SX) + zel_uint32(i) * zel_uint32(line.StepX);
        const zel_uint32 y = zel_uint32(line.SY) + zel_uint32(i) * zel_uint32(line.StepY);
        dest[i] = lay(dest[i], *ImagePixel(origin, line.Pitch, IntegerPart(x), IntegerPart(y)),
                      c.Opa);
    }
}

// blend(top, bottom, g) of blend(left, right, f) in both rows.
zel_uint32 Bilinear(zel_uint32 p00, zel_uint32 p01, zel_uint32 p10, zel_uint32 p11, int f, int g)
{
    // Both horizontal blends come first and the vertical one last. Each drops its fraction, so
    // another order could change the low bits of the result.
    return BlendAll(BlendAll(p00, p01, f), BlendAll(p10, p11, f), g);
}

// The vertical weight is one value for the whole row and is raised, so 255 means the lower row
// alone. The horizontal weight changes with every pixel and is not raised: 255 takes 255/256 of
// the right-hand pixel.
void ModelInterpStretch(const tRowCase& c, const tLay& lay)
{
    const tStretchLine& line = LineOf(c, 3);
    const zel_uint32 *upper = c.Row<zel_uint32>(1), *lower = c.Row<zel_uint32>(2);
    zel_uint32* dest = c.Row<zel_uint32>(0);
    for (zel_int i = 0; i < c.Len; ++i) {
        const zel_uint32 p = zel_uint32(line.Start) + zel_uint32(i) * zel_uint32(line.Step);
        const zel_int x = IntegerPart(p);
        const zel_uint32 sample = Bilinear(upper[x], upper[x + 1], lower[x], lower[x + 1],
                                           FractionByte(p), Raised(line.BlendY));
        dest[i] = lay(dest[i], sample, c.Opa);
    }
}

// raiseX tells the two arithmetics apart: the portable members raise the horizontal fraction, the
// processor versions use it as it is. The vertical fraction is raised in both.
void ModelInterpLinTrans(const tRowCase& c, bool raiseX, const tLay& lay)
{
    const tStretchLine& line = LineOf(c, 2);
    const zel_uint32* origin = ImageOrigin(c.Row<zel_uint32>(1), line.Pitch);
    zel_uint32* dest = c.Row<zel_uint32>(0);
    for (zel_int i = 0; i < c.Len; ++i) {
        const zel_uint32 x = zel_uint32(line.SX) + zel_uint32(i) * zel_uint32(line.StepX);
        const zel_uint32 y = zel_uint32(line.SY) + zel_uint32(i) * zel_uint32(line.StepY);
        const zel_uint32* upper = ImagePixel(origin, line.Pitch, IntegerPart(x), IntegerPart(y));
        // The row below the sample, which is why LinTransCheck keeps y one row away from the
        // image's end. With a negative pitch it lies before the upper row in memory.
        const zel_uint32* lower =
                ImagePixel(origin, line.Pitch, IntegerPart(x), IntegerPart(y) + 1);
        const int f = raiseX ? Raised(FractionByte(x)) : FractionByte(x);
        const zel_uint32 sample =
                Bilinear(upper[0], upper[1], lower[0], lower[1], f, Raised(FractionByte(y)));
        dest[i] = lay(dest[i], sample, c.Opa);
    }
}

// ---- The nearest-sampling members -------------------------------------------------

struct tNearestCase
{
    // The suffix completes both routine names for the reports. There are two references since a
    // stretched and an affine member of the same name may compute differently, as
    // ConstAlphaBlend_d does.
    const char* Suffix;
    tStretchCall Stretch;
    tLinTransCall LinTrans;
    tPixelRef StretchRef;
    tPixelRef LinTransRef;
};

// The destination and the opacity play no part in a plain copy.
zel_uint32 CopyRef(zel_uint32, zel_uint32 s, zel_int)
{
    return s;
}

// The stretched form weighs the source alpha by the opacity (raised above
// 128) and takes that as the row of the tables.
zel_uint32 StretchConstDRef(zel_uint32 d, zel_uint32 s, zel_int opa)
{
    // 128 itself is not raised here, while Raised makes it 129. Opacity 255 counts as 256, so a
    // source alpha of 128 gives row 128 * 256 / 256 = 128, and a source alpha of 0 gives row 0 at
    // any opacity.
    const zel_int o = opa > 128 ? opa + 1 : opa;
    return AsRowO<MOXConstAlphaBlend_d_portable>(d, s, Channel(s, 3) * o / 256);
}

// Makes one table entry from a suffix: its text, the stretched and the affine portable routine,
// and one reference for both. Call picks the overload from the routine's own type, so members with
// and without opacity are written alike. The reference must have no comma outside parentheses, or
// the preprocessor would split it into two arguments.
#define MOX_NEAREST_CASE(suffix, ref)                                                              \
    {                                                                                              \
#suffix, Call(MOXStretch##suffix##_portable), Call(MOXLinTrans##suffix##_portable), ref,   \
                ref                                                                                \
    }

// ConstAlphaBlend_d is written out because its two members need different references. The lambda
// for ColorCopy captures nothing, which is what lets it convert to a tPixelRef.
const tNearestCase kNearestCases[] = {
        MOX_NEAREST_CASE(AlphaBlend, AsRow<MOXAlphaBlend_portable>),
        MOX_NEAREST_CASE(AlphaBlend_HDA, AsRow<MOXAlphaBlend_HDA_portable>),
        MOX_NEAREST_CASE(AlphaBlend_o, AsRowO<MOXAlphaBlend_o_portable>),
        MOX_NEAREST_CASE(AlphaBlend_HDA_o, AsRowO<MOXAlphaBlend_HDA_o_portable>),
        MOX_NEAREST_CASE(AlphaBlend_d, AsRow<MOXAlphaBlend_d_portable>),
        MOX_NEAREST_CASE(AlphaBlend_a, AsRow<MOXAlphaBlend_a_portable>),
        MOX_NEAREST_CASE(AlphaBlend_do, AsRowO<MOXAlphaBlend_do_portable>),
        MOX_NEAREST_CASE(AlphaBlend_ao, AsRowO<MOXAlphaBlend_ao_portable>),
        MOX_NEAREST_CASE(AdditiveAlphaBlend, AsRow<MOXAdditiveAlphaBlend_portable>),
        MOX_NEAREST_CASE(AdditiveAlphaBlend_HDA, AsRow<MOXAdditiveAlphaBlend_HDA_portable>),
        MOX_NEAREST_CASE(AdditiveAlphaBlend_o, AsRowO<MOXAdditiveAlphaBlend_o_portable>),
        MOX_NEAREST_CASE(AdditiveAlphaBlend_HDA_o, AsRowO<MOXAdditiveAlphaBlend_HDA_o_portable>),
        MOX_NEAREST_CASE(AdditiveAlphaBlend_a, AsRow<MOXAdditiveAlphaBlend_a_portable>),
        MOX_NEAREST_CASE(AdditiveAlphaBlend_ao, AsRowO<MOXAdditiveAlphaBlend_ao_portable>),
        MOX_NEAREST_CASE(ConstAlphaBlend, AsRowO<MOXConstAlphaBlend_portable>),
        MOX_NEAREST_CASE(ConstAlphaBlend_HDA, AsRowO<MOXConstAlphaBlend_HDA_portable>),
        {"ConstAlphaBlend_d", Call(MOXStretchConstAlphaBlend_d_portable),
         Call(MOXLinTransConstAlphaBlend_d_portable), StretchConstDRef,
         AsRowO<MOXConstAlphaBlend_d_portable>},
        MOX_NEAREST_CASE(ConstAlphaBlend_a, AsRowO<MOXConstAlphaBlend_a_portable>),
        MOX_NEAREST_CASE(CopyOpaqueImage, AsRow<MOXCopyOpaqueImage_portable>),
        MOX_NEAREST_CASE(Copy, CopyRef),
        MOX_NEAREST_CASE(ColorCopy, [](zel_uint32 d, zel_uint32 s,
                                       zel_int) { return (d & 0xFF000000) | (s & 0x00FFFFFF); }),
};

#undef MOX_NEAREST_CASE

// Checks position and arithmetic together: the model samples by its own position rule and lays the
// pixel with the plain row routine of the same name, run on one pixel.
TEST_F(Stretch, PortableStretchMembersLayTheirSampleAsThePlainRoutine)
{
    for (const tNearestCase& n : kNearestCases) {
        // The table is static, so the pointer that the two lambdas keep stays valid.
        const tNearestCase* p = &n;
        tDifferential check = StretchCheck(std::string("MOXStretch") + n.Suffix, false);
        check.Run = [p](const tRowCase& c) { RunStretch(p->Stretch, c); };
        check.Model = [p](const tRowCase& c) { ModelNearestStretch(c, p->StretchRef); };
        MOXCheckDifferential(check);
    }
}

// The same comparison for the affine members, on the image and with LinTransRef, which differs
// from StretchRef for ConstAlphaBlend_d.
TEST_F(Stretch, PortableLinTransMembersLayTheirSampleAsThePlainRoutine)
{
    for (const tNearestCase& n : kNearestCases) {
        const tNearestCase* p = &n;
        tDifferential check = LinTransCheck(std::string("MOXLinTrans") + n.Suffix, false);
        check.Run = [p](const tRowCase& c) { RunLinTrans(p->LinTrans, c); };
        check.Model = [p](const tRowCase& c) { ModelNearestLinTrans(c, p->LinTransRef); };
        MOXCheckDifferential(check);
    }
}

// ---- The bilinear members ---------------------------------------------------------

zel_uint32 LayCopy(zel_uint32, zel_uint32 p, zel_int)
{
    return p;
}

// Builds the laying step of the constant-opacity members. weight turns opa into a blend weight out
// of 256, and the rules for that differ between members, so it is passed in. The alpha is blended
// like the colours.
tLay LayByOpacity(int (*weight)(int opa))
{
    return [weight](zel_uint32 d, zel_uint32 p, zel_int opa) {
        return BlendAll(d, p, weight(opa));
    };
}

// The sample is scaled first, its alpha included, and then added. The scaled alpha is also what
// decides how much of the destination stays, so a low opacity keeps more of it. mmx chooses
// between the two additive formulas.
tLay LayScaledAdditive(int (*weight)(int opa), bool mmx)
{
    return [weight, mmx](zel_uint32 d, zel_uint32 p, zel_int opa) {
        const zel_uint32 q = ScaleAll(p, weight(opa));
        return mmx ? AdditiveMMX(d, q) : Additive(d, q);
    };
}

// Raises from 8 on instead of from 128: 7 stays 7, 8 becomes 9 and 255 becomes 256.
int RaisedFrom8(int opa)
{
    return opa > 7 ? opa + 1 : opa;
}

// For members that take the opacity as the weight directly; 255 then gives 255/256 of the sample,
// not all of it.
int Unchanged(int opa)
{
    return opa;
}

TEST_F(Stretch, PortableBilinearMembersFollowTheirFormulas)
{
    // The two opacity members follow different rules here: the constant blend raises opa from 8
    // on, the scaled additive one does not raise it at all.
    const struct
    {
        const char* Name;
        tInterpStretchCall Routine;
        tLay Lay;
    } stretches[] = {
            {"MOXInterpStretchCopy", Call(MOXInterpStretchCopy_portable), LayCopy},
            {"MOXInterpStretchConstAlphaBlend", Call(MOXInterpStretchConstAlphaBlend_portable),
             LayByOpacity(RaisedFrom8)},
            {"MOXInterpStretchAdditiveAlphaBlend",
             Call(MOXInterpStretchAdditiveAlphaBlend_portable),
             [](zel_uint32 d, zel_uint32 p, zel_int) { return Additive(d, p); }},
            {"MOXInterpStretchAdditiveAlphaBlend_o",
             Call(MOXInterpStretchAdditiveAlphaBlend_o_portable),
             LayScaledAdditive(Unchanged, false)},
    };
    for (const auto& s : stretches) {
        tDifferential check = StretchCheck(s.Name, true);
        const tInterpStretchCall routine = s.Routine;
        const tLay lay = s.Lay;
        check.Run = [routine](const tRowCase& c) { RunInterpStretch(routine, c); };
        check.Model = [lay](const tRowCase& c) { ModelInterpStretch(c, lay); };
        MOXCheckDifferential(check);
    }

    // The affine members use Raised for the opacity as well as for both fractions, so their
    // formulas are not those of the stretched members of the same suffix.
    const struct
    {
        const char* Name;
        tLinTransCall Routine;
        tLay Lay;
    } linTrans[] = {
            {"MOXInterpLinTransCopy", Call(MOXInterpLinTransCopy_portable), LayCopy},
            {"MOXInterpLinTransConstAlphaBlend", Call(MOXInterpLinTransConstAlphaBlend_portable),
             LayByOpacity(Raised)},
            {"MOXInterpLinTransAdditiveAlphaBlend",
             Call(MOXInterpLinTransAdditiveAlphaBlend_portable),
             [](zel_uint32 d, zel_uint32 p, zel_int) { return Additive(d, p); }},
            {"MOXInterpLinTransAdditiveAlphaBlend_o",
             Call(MOXInterpLinTransAdditiveAlphaBlend_o_portable),
             LayScaledAdditive(Raised, false)},
    };
    for (const auto& l : linTrans) {
        tDifferential check = LinTransCheck(l.Name, true);
        const tLinTransCall routine = l.Routine;
        const tLay lay = l.Lay;
        check.Run = [routine](const tRowCase& c) { RunLinTrans(routine, c); };
        // true: the portable members raise the horizontal fraction, so a fraction byte of 255
        // takes the right-hand pixel alone.
        check.Model = [lay](const tRowCase& c) { ModelInterpLinTrans(c, true, lay); };
        MOXCheckDifferential(check);
    }
}

// ---- The processor versions -------------------------------------------------------

enum class tStretchShape
{
    Stretch,
    LinTrans,
    InterpStretch,
    InterpLinTrans,
    // These versions have no model. They are listed so that CheckProcessorVersions does not report
    // them as unknown, and the doubling tests at the end cover them.
    Doubling
};

// The shape decides which signature, row layout and model CheckProcessorVersions uses; Lay is the
// arithmetic put into that model. Lay is empty for Doubling and must not be called there.
struct tProcessorModel
{
    tStretchShape Shape;
    tLay Lay;
};

// The models by the name a version is registered under. A new version in one of the geometry slots
// needs an entry here, or both processor tests fail. The weights are not those of the portable
// members: the bilinear stretch, for example, raises opa from 128 on instead of from 8.
const std::map<std::string, tProcessorModel>& ProcessorModels()
{
    const tLay additive = [](zel_uint32 d, zel_uint32 p, zel_int) { return AdditiveMMX(d, p); };
    // Built at the first call and kept, so the iterators that the caller compares come from the
    // same map.
    static const std::map<std::string, tProcessorModel> models = {
            {"MOXStretchCopy_mmx", {tStretchShape::Stretch, LayCopy}},
            {"MOXStretchAlphaBlend_mmx",
             {tStretchShape::Stretch,
              [](zel_uint32 d, zel_uint32 s, zel_int) { return BlendAll(d, s, Channel(s, 3)); }}},
            {"MOXStretchConstAlphaBlend_mmx", {tStretchShape::Stretch, LayByOpacity(Unchanged)}},
            {"MOXStretchAdditiveAlphaBlend_mmx", {tStretchShape::Stretch, additive}},
            {"MOXLinTransCopy_mmx", {tStretchShape::LinTrans, LayCopy}},
            {"MOXLinTransConstAlphaBlend_mmx", {tStretchShape::LinTrans, LayByOpacity(Unchanged)}},
            {"MOXInterpStretchCopy_mmx", {tStretchShape::InterpStretch, LayCopy}},
            {"MOXInterpStretchConstAlphaBlend_mmx",
             {tStretchShape::InterpStretch, LayByOpacity(Raised)}},
            {"MOXInterpStretchAdditiveAlphaBlend_mmx", {tStretchShape::InterpStretch, additive}},
            {"MOXInterpStretchAdditiveAlphaBlend_o_mmx",
             {tStretchShape::InterpStretch, LayScaledAdditive(Raised, true)}},
            {"MOXInterpLinTransCopy_mmx", {tStretchShape::InterpLinTrans, LayCopy}},
            {"MOXInterpLinTransConstAlphaBlend_mmx",
             {tStretchShape::InterpLinTrans, LayByOpacity(Raised)}},
            {"MOXInterpLinTransAdditiveAlphaBlend_mmx", {tStretchShape::InterpLinTrans, additive}},
            {"MOXInterpLinTransAdditiveAlphaBlend_o_mmx",
             {tStretchShape::InterpLinTrans, LayScaledAdditive(Raised, true)}},
            {"MOXFastLinearInterpV2_mmx", {tStretchShape::Doubling, nullptr}},
            {"MOXFastLinearInterpH2F_mmx", {tStretchShape::Doubling, nullptr}},
            {"MOXFastLinearInterpH2B_mmx", {tStretchShape::Doubling, nullptr}},
    };
    return models;
}

// Whether a stretched or affine slot takes opa: one argument more than the
// plain form of its family.
bool TakesOpacity(tMOXPixelSlotId slot)
{
    const std::string name = MOXPixelSlotList[static_cast<int>(slot)].Name;
    const std::string arguments = MOXPixelSlotList[static_cast<int>(slot)].Arguments;
    const auto commas = std::count(arguments.begin(), arguments.end(), ',');
    const bool linTrans = name.find("LinTrans") != std::string::npos;
    const bool interp = name.find("Interp") != std::string::npos;
    // With opacity an affine form has nine arguments, a bilinear stretch eight and a nearest
    // stretch six, so 8, 7 and 5 commas. LinTrans has to be asked first: the bilinear affine names
    // contain both words, and their form without opacity has 7 commas, which would pass for a
    // bilinear stretch with opacity.
    return commas == (linTrans ? 8 : interp ? 7 : 5);
}

// Picks the slots of this test by their numbers, so the ranges depend on the order of
// tMOXPixelSlotId and have to move with it. A version outside them is skipped without a word,
// while one inside them needs a model.
bool IsGeometrySlot(tMOXPixelSlotId slot)
{
    const int s = static_cast<int>(slot);
    return (s >= 17 && s <= 48) || (s >= 54 && s <= 65) || (s >= 130 && s <= 138);
}

// Checks the processor versions of the shapes given; returns how many.
int CheckProcessorVersions(std::initializer_list<tStretchShape> shapes)
{
    int checked = 0;
    for (const tMOXPixelVersion& version : MOXPixelVersions()) {
        if (!IsGeometrySlot(version.Slot)) continue;
        const auto found = ProcessorModels().find(version.Name);
        // A version without a model counts as a failure, but the loop goes on, so one run names
        // every version that lacks one. This comes before the shape filter and so does not depend
        // on the shapes asked for.
        if (found == ProcessorModels().end()) {
            ADD_FAILURE() << "no model of " << version.Name;
            continue;
        }
        const tProcessorModel model = found->second;
        if (std::find(shapes.begin(), shapes.end(), model.Shape) == shapes.end()) continue;
        // The routines are stored without their type. This decides which signature they are cast
        // back to, and a call through the wrong one would be undefined.
        const bool opacity = TakesOpacity(version.Slot);
        // A version can have several implementations; each gets its own check under its own label
        // and is counted separately.
        for (const tImplementation& impl : MOXImplementationsOf(version)) {
            const tMOXAnyRoutine r = impl.Routine;
            tDifferential check;
            switch (model.Shape) {
            case tStretchShape::Stretch: {
                check = StretchCheck(impl.Label, false);
                const tStretchCall call = opacity ? Call(MOXRoutineAs<tStretchRoutineO>(r))
                                                  : Call(MOXRoutineAs<tStretchRoutine>(r));
                check.Run = [call](const tRowCase& c) { RunStretch(call, c); };
                check.Model = [model](const tRowCase& c) { ModelNearestStretch(c, model.Lay); };
                break;
            }
            case tStretchShape::LinTrans: {
                check = LinTransCheck(impl.Label, false);
                const tLinTransCall call = opacity ? Call(MOXRoutineAs<tLinTransRoutineO>(r))
                                                   : Call(MOXRoutineAs<tLinTransRoutine>(r));
                check.Run = [call](const tRowCase& c) { RunLinTrans(call, c); };
                check.Model = [model](const tRowCase& c) { ModelNearestLinTrans(c, model.Lay); };
                break;
            }
            case tStretchShape::InterpStretch: {
                check = StretchCheck(impl.Label, true);
                const tInterpStretchCall call = opacity ? Call(MOXRoutineAs<tInterpRoutineO>(r))
                                                        : Call(MOXRoutineAs<tInterpRoutine>(r));
                check.Run = [call](const tRowCase& c) { RunInterpStretch(call, c); };
                check.Model = [model](const tRowCase& c) { ModelInterpStretch(c, model.Lay); };
                break;
            }
            case tStretchShape::InterpLinTrans: {
                check = LinTransCheck(impl.Label, true);
                const tLinTransCall call = opacity ? Call(MOXRoutineAs<tLinTransRoutineO>(r))
                                                   : Call(MOXRoutineAs<tLinTransRoutine>(r));
                check.Run = [call](const tRowCase& c) { RunLinTrans(call, c); };
                // The horizontal fraction is not raised.
                check.Model = [model](const tRowCase& c) {
                    // false keeps a fraction byte of 255 at 255, the one difference from the
                    // portable model in the sampling.
                    ModelInterpLinTrans(c, false, model.Lay);
                };
                break;
            }
            // Goes on with the next implementation, past the check and the count below.
            case tStretchShape::Doubling: continue; // against a guard page, below
            }
            MOXCheckDifferential(check);
            ++checked;
        }
    }
    return checked;
}

// Holds the nearest versions to the exact bytes of the MMX model, not to those of the portable
// members, whose results may differ.
TEST_F(Stretch, ProcessorNearestVersionsFollowTheMMXArithmetic)
{
    const int checked = CheckProcessorVersions({tStretchShape::Stretch, tStretchShape::LinTrans});
#if defined(__i386__) || defined(__x86_64__)
    // The model table has six nearest versions. The lower bound makes the test fail when versions
    // are not registered or not run, where an empty loop would pass.
    EXPECT_GE(checked, 6);
#endif
}

TEST_F(Stretch, ProcessorBilinearVersionsFollowTheMMXArithmetic)
{
    const int checked =
            CheckProcessorVersions({tStretchShape::InterpStretch, tStretchShape::InterpLinTrans});
#if defined(__i386__) || defined(__x86_64__)
    // Four bilinear stretches and four bilinear affine forms are in the model table.
    EXPECT_GE(checked, 8);
#endif
}

// ---- Worked cases -----------------------------------------------------------------

// The portable routine of a slot, then every processor version of it this
// machine runs.
std::vector<tImplementation> AllOf(tMOXPixelSlotId slot)
{
    // The portable routine comes first in the result, and callers rely on that: some take element
    // 0 for it, others compare the label with "portable" to choose the expected arithmetic.
    MOXInitPixelRoutines();
    std::vector<tImplementation> all = {
            {"portable", MOXPixelSlotList[static_cast<int>(slot)].Get()}};
    for (const tMOXPixelVersion& version : MOXPixelVersions())
        if (version.Slot == slot)
            for (const tImplementation& impl : MOXImplementationsOf(version))
                all.push_back(impl);
    return all;
}

// Pixel i has the value i in all four bytes, so a result shows which source index it came from.
// The values are distinct up to 256 pixels; the tests use 24 and 70.
std::vector<zel_uint32> Counting(zel_int n)
{
    std::vector<zel_uint32> row(n);
    for (zel_int i = 0; i < n; ++i)
        row[i] = 0x01010101u * zel_uint32(i);
    return row;
}

// Fixes the sampling rule by hand-written indices, apart from the models: the integer part is
// taken without rounding up. Start 0xFFFF with step 0x10000 is just below the next pixel each time
// and still gives 0, 1, 2 and so on.
TEST_F(Stretch, StretchCopySamplesAsThePositionsSay)
{
    const std::vector<zel_uint32> src = Counting(24);
    const struct
    {
        // The number of indices is also the length of the row that is drawn.
        zel_int Start, Step;
        std::vector<zel_int> Indices;
    } cases[] = {
            {0, 0x8000, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5}},
            {0, 0x20000, {0, 2, 4, 6, 8, 10, 12, 14, 16}},
            {0xFFFF, 0x10000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
            {(5 << 16) | 0x8000, 0, {5, 5, 5, 5, 5, 5, 5, 5, 5}},
            {20 << 16, -0x10000, {20, 19, 18, 17, 16, 15, 14, 13, 12}},
            // Integer parts round towards minus infinity: 20, 18.5, 17, 15.5 ...
            {20 << 16, -0x18000, {20, 18, 17, 15, 14, 12, 11, 9, 8}},
    };
    for (const tImplementation& impl : AllOf(tMOXPixelSlotId::MOXStretchCopy)) {
        for (const auto& c : cases) {
            // This value has four different bytes, so it cannot equal a Counting pixel, and a
            // pixel left unwritten fails the comparison.
            std::vector<zel_uint32> dest(c.Indices.size(), 0xDEADBEEF);
            MOXRoutineAs<tStretchRoutine>(impl.Routine)(dest.data(), zel_int(dest.size()),
                                                        src.data(), c.Start, c.Step);
            for (size_t i = 0; i < dest.size(); ++i)
                EXPECT_EQ(dest[i], src[c.Indices[i]])
                        << impl.Label << ", step " << c.Step << ", pixel " << i;
        }
    }
}

TEST_F(Stretch, LinTransCopyWalksOneColumnUpwardsInABottomUpImage)
{
    // Rows bottom-up: row y lies at src + y * pitch with a negative pitch.
    const std::vector<zel_uint32> image = Counting(kImagePixels);
    const zel_int pitch = -4 * kImagePitch;
    const zel_uint32* src = ImageOrigin(image.data(), pitch);
    for (const tImplementation& impl : AllOf(tMOXPixelSlotId::MOXLinTransCopy)) {
        std::vector<zel_uint32> dest(kImageHeight);
        // x stays at 0 and y goes down one row per pixel. dest[y] is then pixel 60 - 10 * y of the
        // image in memory: 60, 50 and on to 0.
        MOXRoutineAs<tLinTransRoutine>(impl.Routine)(dest.data(), kImageHeight, src, 0, 0, 0,
                                                     0x10000, pitch);
        for (zel_int y = 0; y < kImageHeight; ++y)
            EXPECT_EQ(dest[y], image[(kImageHeight - 1 - y) * kImagePitch]) << impl.Label;
    }
}

// Runs a nearest member over one source pixel repeated, onto one destination
// pixel repeated, for rows of 1 to 9 pixels; every pixel must come out as
// expected.
void ExpectNearest(const tImplementation& impl, bool linTrans, bool opacity, zel_uint32 d,
                   zel_uint32 s, zel_int opa, zel_uint32 expected, const char* what)
{
    // With one source pixel everywhere the position cannot change the result, so only the
    // arithmetic is tested.
    const std::vector<zel_uint32> src(kImagePixels, s);
    // Short and longer rows, even and odd, so that a routine working in groups has to give the
    // same value for the pixels left over.
    for (zel_int len = 1; len <= 9; ++len) {
        std::vector<zel_uint32> dest(len, d);
        if (linTrans) {
            const tLinTransCall call = opacity ? Call(MOXRoutineAs<tLinTransRoutineO>(impl.Routine))
                                               : Call(MOXRoutineAs<tLinTransRoutine>(impl.Routine));
            // The positions stay inside the image: at length 9, x ends at 8.5 and y at 0.5 + 8 *
            // 0.25 = 2.5.
            call(dest.data(), len, src.data(), 0x8000, 0x8000, 0x10000, 0x4000, 4 * kImagePitch,
                 opa);
        } else {
            const tStretchCall call = opacity ? Call(MOXRoutineAs<tStretchRoutineO>(impl.Routine))
                                              : Call(MOXRoutineAs<tStretchRoutine>(impl.Routine));
            call(dest.data(), len, src.data(), 0x8000, 0x10000, opa);
        }
        for (zel_int i = 0; i < len; ++i)
            EXPECT_EQ(dest[i], expected) << what << ", " << impl.Label << ", length " << len
                                         << ", pixel " << i << std::hex << ": 0x" << dest[i];
    }
}

// Literal results for the portable members, which do not go through the references used above.
TEST_F(Stretch, NearestMembersWorkedValues)
{
    const tImplementation portable = {"portable", nullptr};
    // In the last case every colour moves 255/256 of the way to the source: 0x10 to 0xF0 is 16 +
    // floor(224 * 255 / 256) = 239, or 0xEF. The stretched form with the same pixels multiplies
    // the opacity by the source alpha of 0 and so leaves the destination as it was.
    const struct
    {
        const char* What;
        tMOXPixelSlotId Slot;
        zel_uint32 Dest, Src;
        zel_int Opa;
        zel_uint32 Expected;
    } cases[] = {
            {"an opaque source is not copied: 255 on 0 gives 254",
             tMOXPixelSlotId::MOXStretchAlphaBlend, 0xFF000000, 0xFFFFFFFF, 0, 0x00FEFEFE},
            {"the colour copy keeps the destination alpha", tMOXPixelSlotId::MOXStretchColorCopy,
             0x5A000000, 0x12345678, 0, 0x5A345678},
            {"the colour copy keeps the destination alpha", tMOXPixelSlotId::MOXLinTransColorCopy,
             0xA5FFFFFF, 0x00345678, 0, 0xA5345678},
            {"the opaque copy makes alpha 255", tMOXPixelSlotId::MOXStretchCopyOpaqueImage,
             0x11111111, 0x00123456, 0, 0xFF123456},
            {"the opaque copy makes alpha 255", tMOXPixelSlotId::MOXLinTransCopyOpaqueImage,
             0x11111111, 0x00123456, 0, 0xFF123456},
            // Row 0 of the tables: share 0, the destination alpha kept.
            {"the stretched _d weighs the source alpha",
             tMOXPixelSlotId::MOXStretchConstAlphaBlend_d, 0x80102030, 0x00F0E0D0, 255, 0x80102030},
            // Row 255: share 255, alpha 255.
            {"the affine _d does not", tMOXPixelSlotId::MOXLinTransConstAlphaBlend_d, 0x80102030,
             0x00F0E0D0, 255, 0xFFEFDFCF},
    };
    for (const auto& c : cases) {
        const std::string name = MOXPixelSlotList[static_cast<int>(c.Slot)].Name;
        tImplementation impl = portable;
        // Element 0, the portable routine. The processor versions are left out because several of
        // these values do not hold for them, as the next test shows for the alpha.
        impl.Routine = AllOf(c.Slot)[0].Routine;
        ExpectNearest(impl, name.find("LinTrans") != std::string::npos, TakesOpacity(c.Slot),
                      c.Dest, c.Src, c.Opa, c.Expected, c.What);
    }
}

TEST_F(Stretch, ProcessorAlphaBlendBlendsTheAlphaToo)
{
    for (const tImplementation& impl : AllOf(tMOXPixelSlotId::MOXStretchAlphaBlend)) {
        const bool mmx = impl.Label != "portable";
        // floor(128 * 128 / 256) = 64 under MMX, 0 in the portable version.
        ExpectNearest(impl, false, false, 0x00000000, 0x80FFFFFF, 0, mmx ? 0x407F7F7F : 0x007F7F7F,
                      "white of alpha 128 on zero");
    }
}

// A bilinear member's result for a 2 x 2 neighbourhood (upper row p00, p01,
// lower row p10, p11) at the given fraction bytes, on destination d.
zel_uint32 InterpOnce(const tImplementation& impl, bool linTrans, bool opacity, zel_uint32 p00,
                      zel_uint32 p01, zel_uint32 p10, zel_uint32 p11, int fx, int fy, zel_uint32 d,
                      zel_int opa)
{
    // Two rows of two pixels each, one pitch apart.
    const zel_uint32 image[4] = {p00, p01, p10, p11};
    // The member lays its result over d in place, so d matters for the blending and additive
    // members and not for the copies.
    zel_uint32 dest = d;
    if (linTrans) {
        const tLinTransCall call = opacity ? Call(MOXRoutineAs<tLinTransRoutineO>(impl.Routine))
                                           : Call(MOXRoutineAs<tLinTransRoutine>(impl.Routine));
        // A fraction byte shifted up by 8 becomes a position between 0 and 1, so the integer parts
        // are 0 and the four pixels are the neighbourhood. The pitch of 8 bytes is two pixels,
        // which makes image + 2 the lower row.
        call(&dest, 1, image, fx << 8, fy << 8, 0, 0, 8, opa);
    } else {
        const tInterpStretchCall call = opacity ? Call(MOXRoutineAs<tInterpRoutineO>(impl.Routine))
                                                : Call(MOXRoutineAs<tInterpRoutine>(impl.Routine));
        // Here the vertical fraction is not a position but the weight itself, so fy goes in
        // without a shift.
        call(&dest, 1, image, image + 2, fy, fx << 8, 0, opa);
    }
    return dest;
}

TEST_F(Stretch, BilinearWeightsAndTheirRaisedRatios)
{
    const zel_uint32 black = 0x00000000, white = 0xFFFFFFFF;
    for (const tImplementation& impl : AllOf(tMOXPixelSlotId::MOXInterpStretchCopy)) {
        // blend_y 255 counts as 256: exactly the lower row; 127 stays 127,
        // 128 becomes 129.
        EXPECT_EQ(InterpOnce(impl, false, false, black, black, white, white, 0, 255, 0, 0), white);
        // 255 * 127 / 256 = 126.5, so 0x7E.
        EXPECT_EQ(InterpOnce(impl, false, false, black, black, white, white, 0, 127, 0, 0),
                  0x7E7E7E7Eu);
        // 255 * 129 / 256 = 128.5, so 0x80; without the raise it would be 127, or 0x7F.
        EXPECT_EQ(InterpOnce(impl, false, false, black, black, white, white, 0, 128, 0, 0),
                  0x80808080u);
        // A horizontal fraction of 255 takes 255/256 of the right-hand pixel.
        EXPECT_EQ(InterpOnce(impl, false, false, black, white, black, white, 255, 0, 0, 0),
                  0xFEFEFEFEu);
    }
    // The sixteen bytes are all different, so taking a wrong neighbour or mixing up channels shows
    // in the result.
    const zel_uint32 p00 = 0x11223344, p01 = 0x55667788, p10 = 0x99AABBCC, p11 = 0xDDEEFF00;
    for (const tImplementation& impl : AllOf(tMOXPixelSlotId::MOXInterpLinTransCopy)) {
        EXPECT_EQ(InterpOnce(impl, true, false, p00, p01, p10, p11, 0, 0, 0, 0), p00) << impl.Label;
        // Both fractions raised: 255 and 255 give the lower right pixel. The
        // MMX arithmetic does not raise the horizontal one.
        if (impl.Label == "portable")
            EXPECT_EQ(InterpOnce(impl, true, false, p00, p01, p10, p11, 255, 255, 0, 0), p11);
        else
            EXPECT_EQ(InterpOnce(impl, true, false, black, white, black, white, 255, 255, 0, 0),
                      0xFEFEFEFEu)
                    << impl.Label;
    }
}

// The sample is plain white whatever the fractions, so the results depend on the opacity rule
// alone.
TEST_F(Stretch, BilinearOpacities)
{
    const zel_uint32 white = 0xFFFFFFFF;
    // White laid on zero with weight w gives floor(255 w / 256) in every
    // channel, alpha included.
    auto level = [](int w) { return 0x01010101u * zel_uint32(255 * w / 256); };
    // One step of the weight is visible in the result: weight 9 gives floor(2295 / 256) = 8 and
    // weight 8 gives floor(2040 / 256) = 7. That is enough to tell the two raising rules apart at
    // opa 8.
    const struct
    {
        tMOXPixelSlotId Slot;
        bool Portable; // the weights hold for the portable version only
        zel_int Opa;
        int Weight;
    } cases[] = {
            {tMOXPixelSlotId::MOXInterpStretchConstAlphaBlend, false, 255, 256},
            {tMOXPixelSlotId::MOXInterpStretchConstAlphaBlend, false, 0, 0},
            {tMOXPixelSlotId::MOXInterpStretchConstAlphaBlend, true, 8, 9},
            {tMOXPixelSlotId::MOXInterpStretchConstAlphaBlend, false, 7, 7},
            {tMOXPixelSlotId::MOXInterpLinTransConstAlphaBlend, false, 8, 8},
            {tMOXPixelSlotId::MOXInterpLinTransConstAlphaBlend, false, 128, 129},
    };
    for (const auto& c : cases) {
        const bool linTrans = c.Slot == tMOXPixelSlotId::MOXInterpLinTransConstAlphaBlend;
        for (const tImplementation& impl : AllOf(c.Slot)) {
            if (c.Portable && impl.Label != "portable") continue;
            EXPECT_EQ(InterpOnce(impl, linTrans, true, white, white, white, white, 0, 0, 0, c.Opa),
                      level(c.Weight))
                    << impl.Label << ", opa " << c.Opa;
        }
    }
    // Under MMX the stretched form raises from 128 on: opa 8 weighs 8.
    for (const tImplementation& impl : AllOf(tMOXPixelSlotId::MOXInterpStretchConstAlphaBlend)) {
        if (impl.Label == "portable") continue;
        // The portable version gives level(9) for the same call, as the case above expects.
        EXPECT_EQ(InterpOnce(impl, false, true, white, white, white, white, 0, 0, 0, 8), level(8));
    }

    // Scaled additive: the stretched form does not raise opa 255 (255 * 255 /
    // 256 = 254), the affine form does.
    const auto stretched = AllOf(tMOXPixelSlotId::MOXInterpStretchAdditiveAlphaBlend_o)[0];
    // Element 0 is the portable routine in both lists.
    const auto affine = AllOf(tMOXPixelSlotId::MOXInterpLinTransAdditiveAlphaBlend_o)[0];
    EXPECT_EQ(InterpOnce(stretched, false, true, white, white, white, white, 0, 0, 0, 255),
              0xFEFEFEFEu);
    EXPECT_EQ(InterpOnce(affine, true, true, white, white, white, white, 0, 0, 0, 255), white);
}

// ---- Doubling rows ------------------------------------------------------------------

// Three pages: one that may not be touched, one to use, one not to touch.
class tGuardedPage
{
public:
    // Reserves three pages in one piece and then closes the outer two. A read or write that leaves
    // the middle page raises a fault, so an access too far ends the test program instead of
    // passing unseen.
    tGuardedPage()
    {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        Size = info.dwPageSize;
        Base = static_cast<zel_uint8*>(
                VirtualAlloc(nullptr, 3 * Size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(Base, Size, PAGE_NOACCESS, &old);
        VirtualProtect(Base + 2 * Size, Size, PAGE_NOACCESS, &old);
#else
        Size = size_t(sysconf(_SC_PAGESIZE));
        Base = static_cast<zel_uint8*>(mmap(nullptr, 3 * Size, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(Base, Size, PROT_NONE);
        mprotect(Base + 2 * Size, Size, PROT_NONE);
#endif
    }
    ~tGuardedPage()
    {
#ifdef _WIN32
        // MEM_RELEASE takes the address of the whole reservation and a size of 0, while munmap
        // needs the full length.
        VirtualFree(Base, 0, MEM_RELEASE);
#else
        munmap(Base, 3 * Size);
#endif
    }
    // The object owns the mapping, so a copy would release the same pages a second time.
    tGuardedPage(const tGuardedPage&) = delete;
    tGuardedPage& operator=(const tGuardedPage&) = delete;

    // The usable page's first and one-past-last pixels.
    zel_uint32* First() const
    {
        return reinterpret_cast<zel_uint32*>(Base + Size);
    }
    // This address is already in the closed page: it may be counted back from but not read.
    zel_uint32* End() const
    {
        return reinterpret_cast<zel_uint32*>(Base + 2 * Size);
    }

private:
    // Base is the start of the first closed page, not of the usable one, and Size is the length of
    // one page, not of all three.
    zel_uint8* Base = nullptr;
    size_t Size = 0;
};

// Half the sum of each channel with the fraction dropped: 255 and 0 give 127. The channels are
// added separately, so no carry passes from one to the next.
zel_uint32 Average(zel_uint32 a, zel_uint32 b)
{
    return EachChannel([&](int k) { return (Channel(a, k) + Channel(b, k)) / 2; });
}

using tDoubleRoutine = void (*)(zel_uint32*, zel_int, const zel_uint32*);
using tAverageRoutine = void (*)(zel_uint32*, zel_int, const zel_uint32*, const zel_uint32*);

// Doubling alternates source pixels and averages of neighbours. An odd length ends on a source
// pixel; an even one has no further neighbour to average with and repeats the last pixel. H2B does
// the same while reading leftwards, so from C it gives C, the average with B, then B twice.
TEST_F(Stretch, DoublingExamples)
{
    const zel_uint32 A = 0xFF00FF00, B = 0x00FF00FF, C = 0x10203040;
    ASSERT_EQ(Average(A, B), 0x7F7F7F7Fu);
    // cb equals bc, as the average does not depend on the order; the name follows the reading
    // direction of H2B.
    const zel_uint32 ab = Average(A, B), bc = Average(B, C), cb = Average(C, B);
    const zel_uint32 row[3] = {A, B, C};
    const struct
    {
        tMOXPixelSlotId Slot;
        zel_int From; // where src points in A, B, C
        std::vector<zel_uint32> Expected;
    } cases[] = {
            {tMOXPixelSlotId::MOXFastLinearInterpH2F, 0, {A, ab, B, B}},
            {tMOXPixelSlotId::MOXFastLinearInterpH2F, 0, {A, ab, B, bc, C}},
            {tMOXPixelSlotId::MOXFastLinearInterpH2F, 0, {A, ab, B}},
            {tMOXPixelSlotId::MOXFastLinearInterpH2F, 0, {A, A}},
            {tMOXPixelSlotId::MOXFastLinearInterpH2F, 0, {A}},
            {tMOXPixelSlotId::MOXFastLinearInterpH2B, 2, {C, cb, B, B}},
    };
    for (const auto& c : cases) {
        for (const tImplementation& impl : AllOf(c.Slot)) {
            std::vector<zel_uint32> dest(c.Expected.size() + 1, 0xDEADBEEF);
            MOXRoutineAs<tDoubleRoutine>(impl.Routine)(dest.data(), zel_int(c.Expected.size()),
                                                       row + c.From);
            dest.pop_back();
            EXPECT_EQ(dest, c.Expected) << impl.Label;
        }
    }
}

// Every doubling and averaging routine, over every length, with the source
// ending (or, read leftwards, starting) right at a page that may not be
// read: ceil(destlen / 2) pixels are all they may read.
TEST_F(Stretch, DoublingReadsNoFurtherThanItMayAgainstAGuardPage)
{
    tGuardedPage page;
    // A fixed seed, so a failure comes back with the same pixels.
    tPixelRandom rng(7);
    // The longest averaged row reads 67 pixels and the longest doubled one (67 + 1) / 2 = 34, so
    // 68 are enough.
    std::vector<zel_uint32> pixels(68);
    for (zel_uint32& p : pixels)
        p = rng.Next();
    for (tMOXPixelSlotId slot :
         {tMOXPixelSlotId::MOXFastLinearInterpH2F, tMOXPixelSlotId::MOXFastLinearInterpH2B,
          tMOXPixelSlotId::MOXFastLinearInterpV2}) {
        for (const tImplementation& impl : AllOf(slot)) {
            // Length 0 is tested as well: src then points into a closed page, so even one read
            // would fault.
            for (zel_int len = 0; len <= 67; ++len) {
                // V2 takes one pixel of each row per result, while the doubling routines need a
                // new source pixel for every second result: 4 results read 2 pixels and 5 read 3.
                const zel_int reads =
                        slot == tMOXPixelSlotId::MOXFastLinearInterpV2 ? len : (len + 1) / 2;
                // The four pixels past len keep their marker in expected, so a write beyond the
                // row fails the comparison.
                std::vector<zel_uint32> dest(len + 4, 0xDEADBEEF), expected(len + 4, 0xDEADBEEF);
                if (slot == tMOXPixelSlotId::MOXFastLinearInterpV2) {
                    // The first row ends at the upper page, the second starts
                    // at the lower one.
                    zel_uint32* first = page.End() - reads;
                    // Both rows share the usable page, one at each end, and are far too short to
                    // meet.
                    zel_uint32* second = page.First();
                    std::copy(pixels.begin(), pixels.begin() + reads, first);
                    // Copied from the back of the pixels, so the second row differs from the
                    // first.
                    std::copy(pixels.rbegin(), pixels.rbegin() + reads, second);
                    MOXRoutineAs<tAverageRoutine>(impl.Routine)(dest.data(), len, first, second);
                    for (zel_int i = 0; i < len; ++i)
                        expected[i] = Average(first[i], second[i]);
                } else {
                    // Forward, the last pixel read touches the upper closed page. Backward, src
                    // points at the highest pixel and the last one read is the first of the page,
                    // next to the lower closed page.
                    const bool forward = slot == tMOXPixelSlotId::MOXFastLinearInterpH2F;
                    // Source pixel k lies at src[k] or src[-k].
                    zel_uint32* src = forward ? page.End() - reads : page.First() + reads - 1;
                    for (zel_int k = 0; k < reads; ++k)
                        src[forward ? k : -k] = pixels[k];
                    MOXRoutineAs<tDoubleRoutine>(impl.Routine)(dest.data(), len, src);
                    // The index of the last source pixel that is used. Length 5 gives m = 2 and
                    // pixels 0, 01, 1, 12, 2, where 01 is the average of 0 and 1; length 4 gives m
                    // = 1 and 0, 01, 1, 1. From m on there is no average, so pixel m + 1 is not
                    // touched.
                    const zel_int m = (len - 1) / 2;
                    for (zel_int i = 0; i < len; ++i)
                        expected[i] = i / 2 < m && i % 2 ? Average(pixels[i / 2], pixels[i / 2 + 1])
                                                         : pixels[std::min(i / 2, m)];
                }
                EXPECT_EQ(dest, expected) << impl.Label << ", length " << len;
            }
        }
    }
}

} // namespace
