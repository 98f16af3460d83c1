// The built-in transitions: their providers, their handlers and the rows
// they write through the pixel routines.

#include "core/visual/TransHandlers.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "pixel/MOXPixelRoutines.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace MOX {

using namespace ZEL;

// Scales the time since start to 0..max as elapsed x max / span, rounded down: start 1000, span
// 500, max 255 and time 1250 give 250 x 255 / 500 = 127. A time before start counts as no time
// elapsed, and max itself is reached once the whole span has passed.
zel_int MOXGetTransPhase(zel_uint64 time, zel_uint64 start, zel_uint64 span, zel_int max)
{
    // A zero span counts as already finished, which also keeps the divisions below from dividing
    // by zero. A negative max gives 0.
    if (max <= 0 || span == 0) return max > 0 ? max : 0;
    const zel_uint64 elapsed = time > start ? time - start : 0;
    if (elapsed >= span) return max;
    // elapsed x max as two 64-bit halves; the quotient is below max since
    // elapsed is below span.
    const auto m = zel_uint64(zel_uint32(max));
    // m is below 2^31, so neither partial product can overflow 64 bits. The upper half of high
    // goes straight into hi, its lower half is added to low, and a sum smaller than low means that
    // the addition carried.
    const zel_uint64 low = (elapsed & 0xFFFFFFFFu) * m;
    const zel_uint64 high = (elapsed >> 32) * m;
    const zel_uint64 lo = low + (high << 32);
    zel_uint64 hi = (high >> 32) + (lo < low ? 1 : 0);
    // When the product fits 64 bits, an ordinary division does; the loop below is for very long
    // times.
    if (hi == 0) return zel_int(lo / span);
    zel_uint64 quotient = 0;
    // Long division bit by bit, with hi as the remainder. It starts below span because elapsed is
    // below span and m is far below 2^64. When the shift pushes out the top bit, the true
    // remainder exceeds span, and the wrapping subtraction still leaves the right value.
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = (hi >> 63) != 0;
        hi = (hi << 1) | ((lo >> bit) & 1);
        if (carry || hi >= span) {
            hi -= span;
            quotient |= zel_uint64(1) << bit;
        }
    }
    return zel_int(std::min<zel_uint64>(quotient, zel_uint64(max)));
}

namespace {

// Layer types for which the handlers take the _d pixel routines. Type 12 takes the _a ones and the
// rest the unsuffixed ones. Table and row routines must be picked by the same test.
bool HasPlainAlpha(zel_int type)
{
    return type == 2 || (type >= 13 && type <= 28);
}

// A provider's rows of one piece, checked to lie inside its image.
struct tRows
{
    zel_uint8* First = nullptr;
    zel_int Pitch = 0;

    // Answers false for a null provider, a negative position or size, another pixel format than
    // bpp, or a piece that sticks out of the image. An empty piece succeeds but leaves First null,
    // so its rows must not be touched.
    bool Bind(iMOXScanLineProvider* p, zel_int left, zel_int top, zel_int width, zel_int height,
              zel_int bpp, bool write)
    {
        if (!p || width < 0 || height < 0 || left < 0 || top < 0) return false;
        zel_int w = 0, h = 0, format = 0;
        if (p->GetWidth(&w) < 0 || p->GetHeight(&h) < 0 || p->GetPixelFormat(&format) < 0 ||
            p->GetPitchBytes(&Pitch) < 0)
            return false;
        // Added in 64 bits, since left + width could overflow a zel_int and then pass the test.
        if (format != bpp || zel_int64(left) + width > w || zel_int64(top) + height > h)
            return false;
        if (width == 0 || height == 0) return true;
        void* line = nullptr;
        // First serves reading and writing alike, hence the const_cast below. Rows bound with
        // write false must be read and not written.
        if (write) {
            if (p->GetScanLineForWrite(top, &line) < 0) return false;
        } else {
            const void* read = nullptr;
            if (p->GetScanLine(top, &read) < 0) return false;
            line = const_cast<void*>(read);
        }
        if (!line) return false;
        First = static_cast<zel_uint8*>(line) + zel_int64(left) * (bpp / 8);
        return true;
    }
    zel_uint32* Row32(zel_int y) const
    {
        // The offset is computed signed and in bytes, so a negative pitch walks a bottom-up image
        // correctly.
        return reinterpret_cast<zel_uint32*>(First + std::ptrdiff_t(y) * Pitch);
    }
    zel_uint8* Row8(zel_int y) const { return First + std::ptrdiff_t(y) * Pitch; }
};

// Built-in objects count their own references: the plug-in interfaces have
// AddRef and Release but no destructor, so the last Release deletes through
// the object's own virtual destructor.
template <typename Interface>
class tMOXCountedTransObject : public Interface
{
public:
    zel_int AddRef() override { return ++RefCount; }
    zel_int Release() override
    {
        // Returns straight after the delete, because RefCount is gone with the object.
        if (RefCount == 1) {
            delete this;
            return 0;
        }
        return --RefCount;
    }

protected:
    tMOXCountedTransObject() = default;
    virtual ~tMOXCountedTransObject() = default;

private:
    // Starts at one: whoever creates the object holds that reference and gives it up with Release.
    zel_int RefCount = 1;
};

// ----- handlers

class tMOXCrossFadeTransHandler : public tMOXCountedTransObject<iMOXDivisibleTransHandler>
{
public:
    tMOXCrossFadeTransHandler(iMOXSimpleOptionProvider* options, zel_uint8 type, zel_int64 time,
                              zel_int phaseMax)
        : Options(tMOXPluginRef<iMOXSimpleOptionProvider>::Retain(options)), LayerType(type),
          Time(time), PhaseMax(phaseMax)
    {}
    tMOXCrossFadeTransHandler(const tMOXCrossFadeTransHandler&) = delete;
    tMOXCrossFadeTransHandler& operator=(const tMOXCrossFadeTransHandler&) = delete;

    // Swaps the held options and nothing else. Time and PhaseMax keep what the provider read when
    // it made the handler.
    zel_int SetOption(iMOXSimpleOptionProvider* options) override
    {
        Options = tMOXPluginRef<iMOXSimpleOptionProvider>::Retain(options);
        return ZEL_R_OK;
    }
    // Must run before Process: it fixes the phase that all pieces of the pass share and lets a
    // derived handler prepare for it. The first tick becomes the start, so the first pass has
    // phase 0. With time 1000 and PhaseMax 255, a tick 400 later gives phase 102.
    zel_int StartProcess(zel_uint64 tick) override
    {
        if (FirstCall) {
            StartTime = tick;
            FirstCall = false;
        }
        Phase = MOXGetTransPhase(tick, StartTime, zel_uint64(Time), PhaseMax);
        PhaseChanged();
        return MOX_TRANS_CONTINUE;
    }
    // Reports the end after the pass whose phase reached PhaseMax, so that pass still delivers the
    // second picture.
    zel_int EndProcess() override { return Phase < PhaseMax ? MOX_TRANS_CONTINUE : MOX_TRANS_DONE; }
    zel_int Process(tMOXDivisibleData* d) override
    {
        if (!d) return MOX_TRANS_FAILED;
        // At both ends no pixel is written: Dest and its position are redirected to the source
        // itself, so the caller has to take the result from d->Dest and not from the buffer it
        // passed in.
        if (Phase == 0) {
            d->Dest = d->Src1;
            d->DestLeft = d->Src1Left;
            d->DestTop = d->Src1Top;
            return ZEL_R_OK;
        }
        if (Phase == PhaseMax) {
            d->Dest = d->Src2;
            d->DestLeft = d->Src2Left;
            d->DestTop = d->Src2Top;
            return ZEL_R_OK;
        }
        // Blend therefore sees phases strictly between 0 and PhaseMax, 1 to 254 for the plain
        // cross fade.
        return Blend(*d) ? ZEL_R_OK : MOX_TRANS_FAILED;
    }
    zel_int MakeFinalImage(iMOXScanLineProvider** dest, iMOXScanLineProvider*,
                           iMOXScanLineProvider* src2) override
    {
        // Hands out src2 itself, neither copied nor given another reference.
        if (dest) *dest = src2;
        return ZEL_R_OK;
    }

protected:
    virtual ~tMOXCrossFadeTransHandler() = default;
    // Called from each StartProcess once Phase is set and before its pieces are drawn.
    virtual void PhaseChanged() {}
    // Writes the blended piece; false when a provider cannot serve it.
    virtual bool Blend(const tMOXDivisibleData& d)
    {
        tRows dest, src1, src2;
        if (!dest.Bind(d.Dest, d.DestLeft, d.DestTop, d.Width, d.Height, 32, true) ||
            !src1.Bind(d.Src1, d.Src1Left, d.Src1Top, d.Width, d.Height, 32, false) ||
            !src2.Bind(d.Src2, d.Src2Left, d.Src2Top, d.Width, d.Height, 32, false))
            return false;
        auto row = HasPlainAlpha(LayerType) ? MOXConstAlphaBlend_SD_d
                   : LayerType == 12        ? MOXConstAlphaBlend_SD_a
                                            : MOXConstAlphaBlend_SD;
        for (zel_int y = 0; y < d.Height; ++y)
            row(dest.Row32(y), src1.Row32(y), src2.Row32(y), d.Width, Phase);
        return true;
    }

    tMOXPluginRef<iMOXSimpleOptionProvider> Options;
    zel_uint8 LayerType;
    zel_uint64 StartTime = 0;
    zel_int64 Time;
    bool FirstCall = true;
    zel_int PhaseMax;
    zel_int Phase = 0;
};

// Blends by an 8-bit rule image that shifts the moment of change from pixel to pixel. StartProcess
// rebuilds the blend table through PhaseChanged, and Blend then uses that table for each piece of
// the pass.
class tMOXUniversalTransHandler final : public tMOXCrossFadeTransHandler
{
public:
    // PhaseMax is vague + 255 so that the range from Phase - Vague to Phase can cross the whole
    // 0..255 of the rule. With vague 64 it moves from -64..0 at phase 0 to 255..319 at phase 319.
    tMOXUniversalTransHandler(iMOXSimpleOptionProvider* options, zel_uint8 type, zel_int64 time,
                              zel_int vague, iMOXScanLineProvider* rule)
        : tMOXCrossFadeTransHandler(options, type, time, vague + 255), Vague(vague),
          Rule(tMOXPluginRef<iMOXScanLineProvider>::Retain(rule))
    {}

private:
    ~tMOXUniversalTransHandler() override = default;
    void PhaseChanged() override
    {
        // The table's variant has to match the row routine that Blend picks for the same layer
        // type.
        auto init = HasPlainAlpha(LayerType) ? MOXInitUnivTransBlendTable_d
                    : LayerType == 12        ? MOXInitUnivTransBlendTable_a
                                             : MOXInitUnivTransBlendTable;
        init(BlendTable, Phase, Vague);
    }
    bool Blend(const tMOXDivisibleData& d) override
    {
        tRows dest, src1, src2, rule;
        // The rule is bound at the piece's place in the layer (Left, Top), unlike the three
        // pictures, which have positions of their own in their providers.
        if (!dest.Bind(d.Dest, d.DestLeft, d.DestTop, d.Width, d.Height, 32, true) ||
            !src1.Bind(d.Src1, d.Src1Left, d.Src1Top, d.Width, d.Height, 32, false) ||
            !src2.Bind(d.Src2, d.Src2Left, d.Src2Top, d.Width, d.Height, 32, false) ||
            !rule.Bind(Rule.Get(), d.Left, d.Top, d.Width, d.Height, 8, false))
            return false;
        const bool alpha = HasPlainAlpha(LayerType), add = LayerType == 12;
        // Below 512 the row routine also gets the two ends of the current range, Phase and Phase -
        // Vague; from 512 on it works from the table alone.
        if (Vague < 512) {
            auto row = alpha ? MOXUnivTransBlend_switch_d
                       : add ? MOXUnivTransBlend_switch_a
                             : MOXUnivTransBlend_switch;
            for (zel_int y = 0; y < d.Height; ++y)
                row(dest.Row32(y), src1.Row32(y), src2.Row32(y), rule.Row8(y), BlendTable, d.Width,
                    Phase, Phase - Vague);
        } else {
            auto row = alpha ? MOXUnivTransBlend_d : add ? MOXUnivTransBlend_a : MOXUnivTransBlend;
            for (zel_int y = 0; y < d.Height; ++y)
                row(dest.Row32(y), src1.Row32(y), src2.Row32(y), rule.Row8(y), BlendTable, d.Width);
        }
        return true;
    }

    zel_int Vague;
    tMOXPluginRef<iMOXScanLineProvider> Rule;
    // Valid for the current Phase alone; filled by PhaseChanged.
    zel_uint32 BlendTable[256] = {};
};

// Right and bottom are exclusive, so two rectangles that share an edge do not overlap.
struct tRect
{
    zel_int left, top, right, bottom;
    bool Empty() const { return right <= left || bottom <= top; }
};

// Rectangles that do not meet give a result with crossed edges, so test it with Empty before using
// its size.
tRect Intersect(const tRect& a, const tRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Cuts r back where c covers it along the axis of the slide.
void CutBack(tRect& r, const tRect& c, bool horizontal)
{
    // References into r, so the assignments below change the caller's rectangle. With r at 0..640
    // and c at -540..100, c's end lies inside r and r becomes 100..640.
    zel_int& lo = horizontal ? r.left : r.top;
    zel_int& hi = horizontal ? r.right : r.bottom;
    const zel_int cLo = horizontal ? c.left : c.top;
    const zel_int cHi = horizontal ? c.right : c.bottom;
    if (cHi >= lo && cHi < hi) lo = cHi;
    if (cLo >= lo && cLo < hi) hi = cLo;
}

// Slides pictures by copying rows, without blending. Phase is a distance in pixels here, as the
// provider sets PhaseMax to the layer's width or height.
class tMOXScrollTransHandler final : public tMOXCrossFadeTransHandler
{
public:
    tMOXScrollTransHandler(iMOXSimpleOptionProvider* options, zel_uint8 type, zel_int64 time,
                           zel_int phaseMax, zel_uint8 from, zel_uint8 stay)
        : tMOXCrossFadeTransHandler(options, type, time, phaseMax), From(from), Stay(stay)
    {}

private:
    ~tMOXScrollTransHandler() override = default;
    bool Blend(const tMOXDivisibleData& d) override
    {
        zel_int w = 0, h = 0;
        // Src1's size serves for both pictures, since StartTransition refuses sources of different
        // sizes.
        if (!d.Src1 || d.Src1->GetWidth(&w) < 0 || d.Src1->GetHeight(&h) < 0) return false;
        const zel_int p = Phase;
        zel_int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // Any greater value of Stay leaves both pictures at (0, 0), where the second, copied last,
        // covers the first.
        if (Stay <= ststStaySrc) {
            const bool moves1 = Stay != ststStayDest, moves2 = Stay != ststStaySrc;
            switch (From) {
            case sttLeft:
                // For a width of 640 and phase 100, the first picture sits at x 100 and the second
                // at -540, so they meet at column 100.
                if (moves1) x1 = p;
                if (moves2) x2 = p - w;
                break;
            case sttTop:
                if (moves1) y1 = p;
                if (moves2) y2 = p - h;
                break;
            case sttRight:
                if (moves1) x1 = -p;
                if (moves2) x2 = w - p;
                break;
            case sttBottom:
                if (moves1) y1 = -p;
                if (moves2) y2 = h - p;
                break;
            default: break;
            }
        }
        tRect r1{x1, y1, x1 + w, y1 + h}, r2{x2, y2, x2 + w, y2 + h};
        // A side of its own is needed to cut along: from anywhere else the
        // second picture simply shows.
        const bool horizontal = From == sttLeft || From == sttRight;
        if (From <= sttBottom && Stay == ststStayDest) CutBack(r1, r2, horizontal);
        // This cut is essential: the second picture is copied last and would otherwise hide the
        // first one sliding away above it.
        if (From <= sttBottom && Stay == ststStaySrc) CutBack(r2, r1, horizontal);
        const tRect piece{d.Left, d.Top, d.Left + d.Width, d.Top + d.Height};
        const tRect q1 = Intersect(piece, r1), q2 = Intersect(piece, r2);
        return (q1.Empty() || Copy(d, d.Src1, q1, x1, y1)) &&
               (q2.Empty() || Copy(d, d.Src2, q2, x2, y2));
    }
    // Copies q of the picture that sits at (x, y) into the piece.
    static bool Copy(const tMOXDivisibleData& d, iMOXScanLineProvider* source, const tRect& q,
                     zel_int x, zel_int y)
    {
        const zel_int width = q.right - q.left, height = q.bottom - q.top;
        tRows dest, src;
        // q is in layer coordinates: the destination needs it relative to the piece, the source
        // relative to the picture. With the picture at x -540, layer column 0 reads its column
        // 540.
        if (!dest.Bind(d.Dest, q.left - d.Left + d.DestLeft, q.top - d.Top + d.DestTop, width,
                       height, 32, true) ||
            !src.Bind(source, q.left - x, q.top - y, width, height, 32, false))
            return false;
        for (zel_int row = 0; row < height; ++row)
            std::memcpy(dest.Row32(row), src.Row32(row), size_t(width) * 4);
        return true;
    }

    zel_uint8 From;
    zel_uint8 Stay;
};

// ----- providers

std::u16string SizeText(zel_uint w, zel_uint h)
{
    // Digits and "x" are ASCII, so widening char by char gives valid UTF-16.
    const std::string text = std::to_string(w) + "x" + std::to_string(h);
    return std::u16string(text.begin(), text.end());
}

// Raises when "time" is missing. Zero and negative values become 2, so the handler's conversion to
// an unsigned span is sound and the span is not zero.
zel_int64 ReadTime(iMOXSimpleOptionProvider* options)
{
    zel_int64 time = 0;
    if (options->GetAsNumber(u"time", &time) < 0)
        MOXThrowExceptionMessage(MOXSpecifyOption, tZELString(u"time"));
    return std::max<zel_int64>(time, 2);
}

zel_int64 ReadNumber(iMOXSimpleOptionProvider* options, const zel_char* name, zel_int64 missing)
{
    zel_int64 value = 0;
    return options->GetAsNumber(name, &value) < 0 ? missing : value;
}

// StartTransition holds the common checks; a derived provider supplies its name, its update type
// and the handler through the virtual methods.
class tMOXCrossFadeTransHandlerProvider : public tMOXCountedTransObject<iMOXTransHandlerProvider>
{
public:
    tMOXCrossFadeTransHandlerProvider() = default;
    tMOXCrossFadeTransHandlerProvider(const tMOXCrossFadeTransHandlerProvider&) = delete;
    tMOXCrossFadeTransHandlerProvider& operator=(const tMOXCrossFadeTransHandlerProvider&) = delete;

    zel_int GetName(const zel_char** name) override
    {
        if (!name) return MOX_TRANS_FAILED;
        *name = Name();
        return ZEL_R_OK;
    }
    zel_int StartTransition(iMOXSimpleOptionProvider* options, iMOXSimpleImageProvider* images,
                            zel_uint8 layertype, zel_uint src1w, zel_uint src1h, zel_uint src2w,
                            zel_uint src2h, zel_int* type, zel_int* updatetype,
                            iMOXBaseTransHandler** handler) override
    {
        if (type) *type = transExchange;
        if (updatetype) *updatetype = tutPieceWise;
        // Tested before the options are read; the size mismatch below is raised as an error
        // instead of returned.
        if (!handler || !options) return MOX_TRANS_FAILED;
        if (src1w != src2w || src1h != src2h)
            MOXThrowExceptionMessage(MOXTransitionLayerSizeMismatch,
                                     tZELString(SizeText(src2w, src2h).c_str()),
                                     tZELString(SizeText(src1w, src1h).c_str()));
        *handler = CreateTransHandler(options, images, layertype, src1w, src1h, src2w, src2h);
        // Set after the handler exists, so an error raised while making it leaves the piecewise
        // default.
        if (updatetype) *updatetype = UpdateType();
        return ZEL_R_OK;
    }

protected:
    virtual ~tMOXCrossFadeTransHandlerProvider() = default;
    virtual const zel_char* Name() const { return u"crossfade"; }
    virtual zel_int UpdateType() const { return tutPieceWise; }
    virtual iMOXDivisibleTransHandler* CreateTransHandler(iMOXSimpleOptionProvider* options,
                                                          iMOXSimpleImageProvider*,
                                                          zel_uint8 layertype, zel_uint, zel_uint,
                                                          zel_uint, zel_uint)
    {
        return new tMOXCrossFadeTransHandler(options, layertype, ReadTime(options), 255);
    }
};

class tMOXUniversalTransHandlerProvider final : public tMOXCrossFadeTransHandlerProvider
{
protected:
    ~tMOXUniversalTransHandlerProvider() override = default;
    const zel_char* Name() const override { return u"universal"; }
    iMOXDivisibleTransHandler* CreateTransHandler(iMOXSimpleOptionProvider* options,
                                                  iMOXSimpleImageProvider* images,
                                                  zel_uint8 layertype, zel_uint src1w,
                                                  zel_uint src1h, zel_uint, zel_uint) override
    {
        const zel_int64 time = ReadTime(options);
        // Clamped while still 64 bits wide, so a huge number is limited before the cast to
        // zel_int.
        const zel_int64 vague =
                std::clamp<zel_int64>(ReadNumber(options, u"vague", 64), 0, MOXMaxUniversalVague);
        const zel_char* rule = nullptr;
        if (options->GetAsString(u"rule", &rule) < 0)
            MOXThrowExceptionMessage(MOXSpecifyOption, tZELString(u"rule"));
        const tZELString ruleName(rule ? rule : u"");
        iMOXScanLineProvider* loaded = nullptr;
        // Asks for 8 bits at the layer's size, which is what binding the rule checks for each
        // piece. A success that yields no image counts as a failure.
        if (!images ||
            images->LoadImage(ruleName.c_str(), 8, 0x2ffffff, src1w, src1h, &loaded) < 0 || !loaded)
            MOXThrowExceptionMessage(MOXCannotLoadRuleGraphic, ruleName);
        // Takes over the loaded reference and releases it on leaving; the handler retains one of
        // its own.
        const auto image = tMOXPluginRef<iMOXScanLineProvider>::Adopt(loaded);
        return new tMOXUniversalTransHandler(options, layertype, time, zel_int(vague), image.Get());
    }
};

class tMOXScrollTransHandlerProvider final : public tMOXCrossFadeTransHandlerProvider
{
protected:
    ~tMOXScrollTransHandlerProvider() override = default;
    const zel_char* Name() const override { return u"scroll"; }
    // Blend reads the sources at shifted places and ignores their piece offsets, so it needs the
    // whole pictures.
    zel_int UpdateType() const override { return tutWholeImages; }
    iMOXDivisibleTransHandler* CreateTransHandler(iMOXSimpleOptionProvider* options,
                                                  iMOXSimpleImageProvider*, zel_uint8 layertype,
                                                  zel_uint src1w, zel_uint, zel_uint,
                                                  zel_uint src2h) override
    {
        const zel_int64 time = ReadTime(options);
        const auto from = zel_uint8(ReadNumber(options, u"from", sttLeft));
        const auto stay = zel_uint8(ReadNumber(options, u"stay", ststNoStay));
        // The distance to travel: the width for left and right, otherwise the height, which is the
        // same for both sources. It is capped below so that it fits a zel_int.
        const zel_uint max = from == sttLeft || from == sttRight ? src1w : src2h;
        return new tMOXScrollTransHandler(options, layertype, time,
                                          zel_int(std::min<zel_uint>(max, 0x7FFFFFFF)), from, stay);
    }
};

} // namespace

// The caller receives the provider's first reference and ends it with Release, as with the two
// functions below.
iMOXTransHandlerProvider* MOXCreateCrossFadeTransHandlerProvider()
{
    return new tMOXCrossFadeTransHandlerProvider;
}

iMOXTransHandlerProvider* MOXCreateUniversalTransHandlerProvider()
{
    return new tMOXUniversalTransHandlerProvider;
}

iMOXTransHandlerProvider* MOXCreateScrollTransHandlerProvider()
{
    return new tMOXScrollTransHandlerProvider;
}

} // namespace MOX
