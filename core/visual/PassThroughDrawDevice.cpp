/*
 * Puts composed layer pictures on a window through a replaceable drawer object, and picks that
 * drawer by option, preference or measured speed. A frame runs StartBitmapCompletion,
 * NotifyBitmapCompleted and EndBitmapCompletion, then Show; the first calls PrepareDrawer, which
 * replaces the drawer when there is none, when the layer size changed, or when scaling starts or
 * stops. SelectDrawer then tries types through MakeDrawer and falls back on RunBenchmark. The
 * command-line options and the service record are shared by the devices of the process, while a
 * drawer belongs to one device. The script class at the end owns one device per instance.
 */
#include "core/visual/PassThroughDrawDevice.h"

#include "core/visual/LayerManager.h"

#include "core/base/MOXClassFactories.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXMemberTable.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXPlatform.h"
#include "core/msg/MOXThrowers.h"
#include "core/utils/TickCount.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELRef.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

namespace MOX {

using namespace ZEL;

// ----- tMOXDrawer

bool tMOXDrawer::SetDestPos(zel_int32 left, zel_int32 top)
{
    // The base only records the numbers. The result matters to the device: MakeDrawer discards a
    // new drawer that answers false here.
    DestLeft = left;
    DestTop = top;
    return true;
}

bool tMOXDrawer::SetDestSize(zel_int32 width, zel_int32 height)
{
    DestWidth = width;
    DestHeight = height;
    return true;
}

bool tMOXDrawer::NotifyLayerResize(zel_int32 width, zel_int32 height)
{
    SrcWidth = width;
    SrcHeight = height;
    return true;
}

bool tMOXDrawer::SetDestSizeAndNotifyLayerResize(zel_int32 width, zel_int32 height,
                                                 zel_int32 layerWidth, zel_int32 layerHeight)
{
    // The layer size is not passed on when the destination size is refused, so a false answer can
    // leave the old layer size recorded.
    return SetDestSize(width, height) && NotifyLayerResize(layerWidth, layerHeight);
}

// ----- services and options

namespace {

// The record, and the record over the defaults.
struct tServiceState
{
    // Overrides is kept apart from InForce so that MOXExchangeOverrides can hand back exactly what
    // was set, without the defaults mixed in.
    tMOXPassThroughServices Overrides;
    tMOXPassThroughServices InForce = MOXDefaultPassThroughServices();
};

tServiceState& ServiceState()
{
    // Made at the first call, so the record can be exchanged before this file's own globals are
    // initialized.
    static tServiceState state;
    return state;
}

const tMOXPassThroughServices& Services()
{
    return ServiceState().InForce;
}

// Each empty field of over takes under's.
tMOXPassThroughServices Layered(tMOXPassThroughServices over, const tMOXPassThroughServices& under)
{
    // Empty means null for the functions and 0 for the milliseconds, so an override cannot ask for
    // a benchmark of 0 ms: it gets the 333 of the defaults.
    if (!over.MakeDrawer) over.MakeDrawer = under.MakeDrawer;
    if (!over.Clock) over.Clock = under.Clock;
    if (!over.BenchmarkMilliseconds) over.BenchmarkMilliseconds = under.BenchmarkMilliseconds;
    if (!over.MajorVersion) over.MajorVersion = under.MajorVersion;
    return over;
}

// The options as the last read found them, for every device.
struct tDrawerOptions
{
    // False until the first read, so that a generation that happens to be 0 is not mistaken for
    // options already read.
    bool Read = false;
    zel_uint32 Generation = 0;
    bool UseDoubleBuffering = false;
    zel_uint8 DrawerStyle = dtNone;
    bool SmoothZoom = true;
};
tDrawerOptions gOptions;

zel_uint8 DrawerStyleOf(const tZELString& value)
{
    // A row without an option word is skipped and cannot be chosen from the command line. The
    // comparison is exact, case included.
    for (const tMOXDrawerRow& row : kMOXDrawerRows)
        if (row.Option && value == row.Option) return row.Type;
    return dtNone; // "none", "no", "auto" and anything else
}

void Log(const tZELString& text)
{
    MOXAddImportantLog(u"Passthrough: " + text);
}

} // namespace

tMOXPassThroughServices MOXDefaultPassThroughServices()
{
    tMOXPassThroughServices s;
    s.Clock = [] { return static_cast<zel_uint32>(MOXGetTickCount()); };
    s.BenchmarkMilliseconds = 333;
    s.MajorVersion = [] { return MOXGetOSVersionInfo().MajorVersion; };
    return s;
}

tMOXPassThroughServices MOXExchangeOverrides(tMOXPassThroughServices overrides)
{
    // InForce is rebuilt from the defaults and not from its previous value, so a field left empty
    // in the new record does not keep the earlier override. Passing the returned record back in
    // restores the former state. Drawers that already exist stay as they are.
    tServiceState& s = ServiceState();
    tMOXPassThroughServices old = std::exchange(s.Overrides, std::move(overrides));
    s.InForce = Layered(s.Overrides, MOXDefaultPassThroughServices());
    return old;
}

void MOXGetOverrides(tMOXPassThroughServices& record)
{
    record = ServiceState().Overrides;
}

void tMOXPassThroughDrawDevice::ReadDrawerOptions()
{
    const zel_uint32 generation = MOXGetCommandLineArgumentGeneration();
    // Cheap enough to call for each piece of a frame: the options are parsed again only when the
    // command line's generation has moved.
    if (gOptions.Read && gOptions.Generation == generation) return;
    // Back to the defaults first, so that an option that is no longer given loses its effect.
    gOptions = tDrawerOptions();
    gOptions.Read = true;
    gOptions.Generation = generation;
    tZELString value;
    // Each option leaves its default only for particular words: double buffering needs exactly
    // "yes", and smooth zoom stays on unless the value is exactly "no".
    if (MOXGetCommandLine(tMOXOption::UseDB, &value)) gOptions.UseDoubleBuffering = value == u"yes";
    if (MOXGetCommandLine(tMOXOption::DBStyle, &value)) gOptions.DrawerStyle = DrawerStyleOf(value);
    if (MOXGetCommandLine(tMOXOption::SmoothZoom, &value)) gOptions.SmoothZoom = !(value == u"no");
}

bool tMOXPassThroughDrawDevice::GetUseDoubleBuffering()
{
    // Answers from the last read and does not look at the command line itself; ReadDrawerOptions
    // has to have run for the value to be current.
    return gOptions.UseDoubleBuffering;
}

zel_uint8 tMOXPassThroughDrawDevice::GetDrawerStyle()
{
    return gOptions.DrawerStyle;
}

bool tMOXPassThroughDrawDevice::GetSmoothZoom()
{
    return gOptions.SmoothZoom;
}

// ----- the device

tMOXPassThroughDrawDevice::tMOXPassThroughDrawDevice()
{
    ReadDrawerOptions();
    // Copied once. A later change of the option reaches gOptions but not the preference of a
    // device that already exists.
    PreferredDrawerType = gOptions.DrawerStyle;
}

tMOXPassThroughDrawDevice::~tMOXPassThroughDrawDevice()
{
    DropDrawer();
}

void tMOXPassThroughDrawDevice::AddLayerManager(iMOXLayerManager* manager)
{
    // Checked before the base class adds the manager, so a refused second manager leaves the list
    // unchanged.
    if (!LayerManagers.empty())
        MOXThrowExceptionMessage(
                u"\"passthrough\" device does not support layer manager more than 1");
    tMOXDrawDevice::AddLayerManager(manager);
    manager->SetDesiredLayerType(ltOpaque);
}

void tMOXPassThroughDrawDevice::SetTargetWindow(tMOXWindowHandle wnd, bool isMain)
{
    ReadDrawerOptions();
    // The drawer was set up for the old window, so it goes before the handle changes. The next
    // PrepareDrawer makes one for the new window, or none while the handle is null.
    DropDrawer();
    TargetWindow = wnd;
    TargetIsMain = isMain;
}

void tMOXPassThroughDrawDevice::SetDestRectangle(const tMOXRect& rect)
{
    // A pure move keeps the drawer and only tells it the new position; no drawer is chosen here.
    if (rect.GetWidth() == DestRectangle.GetWidth() &&
        rect.GetHeight() == DestRectangle.GetHeight()) {
        if (Drawer) (void)Drawer->SetDestPos(rect.left, rect.top);
        DestRectangle = rect;
        return;
    }
    // Stored before PrepareDrawer, which compares this rectangle with the layer size.
    DestRectangle = rect;
    PrepareDrawer();
    // PrepareDrawer keeps the drawer when scaling neither starts nor stops. With a layer of
    // 800x600, going from 1024x768 to 1280x960 is zoomed before and after, so the same drawer has
    // to be told its new size here. If it refuses, it is dropped and the next frame chooses again.
    if (Drawer && !Drawer->SetDestSize(rect.GetWidth(), rect.GetHeight())) DropDrawer();
}

void tMOXPassThroughDrawDevice::NotifyLayerResize(iMOXLayerManager* manager)
{
    tMOXDrawDevice::NotifyLayerResize(manager);
    // Only a mark: the drawer is replaced at the next PrepareDrawer, so several resizes between
    // two frames cost one replacement.
    SrcSizeChanged = true;
}

void tMOXPassThroughDrawDevice::Show()
{
    if (Drawer) Drawer->Show();
}

void tMOXPassThroughDrawDevice::StartBitmapCompletion(iMOXLayerManager*)
{
    PrepareDrawer();
    if (Drawer) Drawer->StartBitmapCompletion();
    // A drawer may drop itself while it starts (its surfaces lost).
    if (!Drawer) {
        // One more attempt only. If the second drawer drops itself too, Drawer stays null and the
        // rest of the frame is skipped by the null checks in the calls that follow.
        PrepareDrawer();
        if (Drawer) Drawer->StartBitmapCompletion();
    }
}

void tMOXPassThroughDrawDevice::NotifyBitmapCompleted(iMOXLayerManager*, zel_int32 x, zel_int32 y,
                                                      const void* bits,
                                                      const tMOXBitmapInfo* bitmapinfo,
                                                      const tMOXRect& cliprect, zel_uint8,
                                                      zel_int32)
{
    // Without a window or with an empty layer there is no drawer, and the piece is discarded.
    if (!Drawer) return;
    ReadDrawerOptions();
    Drawer->NotifyBitmapCompleted(x, y, bits, bitmapinfo, cliprect);
}

void tMOXPassThroughDrawDevice::EndBitmapCompletion(iMOXLayerManager*)
{
    if (Drawer) Drawer->EndBitmapCompletion();
}

void tMOXPassThroughDrawDevice::SetShowUpdateRect(bool show)
{
    if (Drawer) Drawer->SetShowUpdateRect(show);
}

// ----- choosing the drawer

void tMOXPassThroughDrawDevice::Recreate()
{
    // Dropping first makes PrepareDrawer see no drawer and report a change, so SelectDrawer
    // consults the preference and does not simply reuse the previous type.
    DropDrawer();
    PrepareDrawer();
}

void tMOXPassThroughDrawDevice::DropDrawer()
{
    // Drawer and DrawerType change together: the type is dtNone exactly when no drawer is held.
    Drawer.reset();
    DrawerType = dtNone;
}

void tMOXPassThroughDrawDevice::MakeDrawer(zel_uint8 type)
{
    // The old drawer is destroyed before the new one is made, so two never hold the window at
    // once. On return Drawer is either fully set up or null, and callers test it to learn the
    // outcome.
    DropDrawer();
    const tMOXPassThroughServices& services = Services();
    if (type != dtNone && services.MakeDrawer) Drawer = services.MakeDrawer(type, *this);
    const zel_int32 dw = DestRectangle.GetWidth(), dh = DestRectangle.GetHeight();
    if (Drawer) {
        // Only the set-up is guarded here. What the factory call above throws passes to the
        // caller, which RunBenchmark relies on its own handler for while measuring.
        try {
            Drawer->SetTargetWindow(TargetWindow);
            if (!Drawer->SetDestPos(DestRectangle.left, DestRectangle.top)) {
                Log(u"Failed to set destination position to draw device drawer");
                Drawer.reset();
            }
            if (Drawer) {
                zel_int32 sw = 0, sh = 0;
                GetSrcSize(sw, sh);
                // The drawer gets both sizes before its first frame; PrepareDrawer later reads
                // them back from it to tell whether it was zooming.
                if (!Drawer->SetDestSizeAndNotifyLayerResize(dw, dh, sw, sh)) {
                    Log(u"Failed to set destination size and source layer size to draw device "
                        u"drawer");
                    Drawer.reset();
                }
            }
        } catch (const eZEL& e) {
            Log(u"Failed to create drawer: " + e.GetMessage());
            DropDrawer();
        } catch (...) {
            Log(u"Failed to create drawer: unknown reason");
            DropDrawer();
        }
    }
    // Set last, because the refusals above reset Drawer without touching the type.
    DrawerType = Drawer ? type : zel_uint8(dtNone);
    // The next update paints everything.
    RequestInvalidation({0, 0, dw, dh});
}

void tMOXPassThroughDrawDevice::PrepareDrawer()
{
    ReadDrawerOptions();
    if (!TargetWindow) return;
    // Taken from the sizes the drawer was given, not from the present ones, so it tells how the
    // drawer was used until now.
    const bool wasZoomed = Drawer && (Drawer->GetDestWidth() != Drawer->GetSrcWidth() ||
                                      Drawer->GetDestHeight() != Drawer->GetSrcHeight());
    zel_int32 sw = 0, sh = 0;
    GetSrcSize(sw, sh);
    const bool zoom = DestRectangle.GetWidth() != sw || DestRectangle.GetHeight() != sh;
    const bool changed = !Drawer || zoom != wasZoomed;
    bool recreate = changed;
    // The mark is cleared only past the window check, so a resize reported without a window is
    // still pending when one is set. If a 640x480 layer becomes 800x600 in a 1280x960 rectangle,
    // it is zoomed both times: recreate is true but changed is false, and SelectDrawer tries the
    // old type first.
    if (SrcSizeChanged) {
        SrcSizeChanged = false;
        recreate = true;
    }
    if (recreate) SelectDrawer(zoom, changed);
}

// Tries the cheap choices in turn, each only while Drawer is still null: the old type, the
// preference, DrawDib for unzoomed output, and at last the benchmark. Returns with a drawer, or
// without one for an empty layer; otherwise it throws.
void tMOXPassThroughDrawDevice::SelectDrawer(bool zoom, bool changed)
{
    zel_int32 sw = 0, sh = 0;
    GetSrcSize(sw, sh);
    // Read before DropDrawer, which resets the type to dtNone.
    const zel_uint8 oldType = DrawerType;
    DropDrawer();
    // Nothing to draw: no drawer, and no complaint.
    if (sw <= 0 || sh <= 0) return;

    // Only the layer size changed: the type that worked so far.
    if (!Drawer && !changed && oldType != dtNone) MakeDrawer(oldType);
    if (!Drawer) {
        if (PreferredDrawerType == dtDrawDib)
            MakeDrawer(zoom ? dtDBGDI : dtDrawDib); // DrawDib cannot zoom
        else if (PreferredDrawerType != dtNone)
            MakeDrawer(PreferredDrawerType);
    }
    // Without zoom, DrawDib is taken at once unless double buffering is asked for, and the next
    // line takes it even then for a window that is not the main one. The benchmark is therefore
    // left for zoomed output, for a main window with double buffering, or for when DrawDib could
    // not be made.
    if (!Drawer && !zoom && !gOptions.UseDoubleBuffering) MakeDrawer(dtDrawDib);
    if (!Drawer && !TargetIsMain && !zoom) MakeDrawer(dtDrawDib);
    if (!Drawer) RunBenchmark(sw, sh);
    if (!Drawer) MOXThrowExceptionMessage(u"Fatal: Could not create any drawer objects.");
    if (TargetIsMain) Log(u"Using passthrough draw device: " + Drawer->GetName());
}

// Draws black frames with each candidate on the real window for the benchmark time, sorts the
// candidates by frames per second and keeps the first that can be made. It blocks the caller for
// about that time per candidate. Both sizes must be positive, which SelectDrawer has checked.
void tMOXPassThroughDrawDevice::RunBenchmark(zel_int32 sw, zel_int32 sh)
{
    struct tCandidate
    {
        const zel_char* Name;
        zel_uint8 Type;
        tMOXDrawerPreference Preference;
        zel_int Rank;
        float Score;
    };
    // The rows that are candidates, in the order of their ranks.
    std::vector<tCandidate> candidates;
    // A negative rank keeps a row out of the benchmark. The score of -1 marks a candidate as not
    // measured and sorts below the 0 given to unwelcome ones.
    for (const tMOXDrawerRow& row : kMOXDrawerRows)
        if (row.Rank >= 0)
            candidates.push_back({row.Name, row.Type, row.Preference, row.Rank, -1.0f});
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const tCandidate& a, const tCandidate& b) { return a.Rank < b.Rank; });

    // A black picture of the layer's size, bottom-up, as composition hands
    // it over.
    const std::uint64_t imageSize = std::uint64_t(sw) * 4 * std::uint64_t(sh);
    // The header's size field has 32 bits, and the buffer takes 64 bytes more than the picture:
    // 800x600 needs 1,920,000 + 64. For a larger picture nothing is measured, all scores stay -1
    // and the candidates are tried in rank order.
    const bool canDraw = imageSize <= 0xFFFFFFFFu && imageSize + 64 <= SIZE_MAX;
    std::vector<zel_uint8> image;
    if (canDraw) image.assign(static_cast<size_t>(imageSize) + 64, 0);
    tMOXBitmapInfo info = {};
    info.bmiHeader.biSize = sizeof(tMOXBitmapInfoHeader);
    info.bmiHeader.biWidth = sw;
    info.bmiHeader.biHeight = sh;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biSizeImage = static_cast<zel_uint32>(imageSize);
    const tMOXRect clip = {0, 0, sw, sh};

    const tMOXPassThroughServices& services = Services();
    for (tCandidate& c : candidates) {
        try {
            MakeDrawer(c.Type);
            if (!Drawer) {
                Log(tZELString(u"Could not create drawer object ") + c.Name);
                continue;
            }
            const zel_int32 caps = Drawer->GetInterpolationCapability();
            // A candidate without the wanted kind of zoom keeps -1 but stays in the list, so it
            // can still be used when the better ones fail. Its drawer is dropped by the next
            // MakeDrawer.
            if (gOptions.SmoothZoom && !(caps & 2)) {
                Log(tZELString(u"Drawer object ") + c.Name +
                    u" does not have smooth zooming functionality");
                continue;
            }
            if (!gOptions.SmoothZoom && !(caps & 1)) {
                Log(tZELString(u"Drawer object ") + c.Name +
                    u" does not have point-on-point zooming functionality");
                continue;
            }
            if (!canDraw) continue;

            Drawer->InitTimings();
            const zel_uint32 t0 = services.Clock();
            zel_int64 n = 0;
            // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is
            // 32 ms. The time is checked only between frames, so a slow frame can overrun the
            // limit, and the end time is read anew below.
            while (services.Clock() - t0 < services.BenchmarkMilliseconds) {
                Drawer->StartBitmapCompletion();
                Drawer->NotifyBitmapCompleted(0, 0, image.data(), &info, clip);
                Drawer->EndBitmapCompletion();
                Drawer->Show();
                ++n;
            }
            const zel_uint32 t1 = services.Clock();
            Drawer->ReleaseTimings();
            // A clock that did not move counts as one millisecond.
            const zel_uint32 elapsed = t1 - t0 ? t1 - t0 : 1;
            // Whole-number division: 40 frames in 340 ms give 40000 / 340 = 117.
            c.Score = static_cast<float>(n * 1000 / elapsed);

            char fps[64];
            std::snprintf(fps, sizeof fps, "%.2f fps", static_cast<double>(c.Score));
            Log(tZELString(u"benchmark result: ") + c.Name + u" : " + tZELString(fps));

            // Done after the log line, which so shows the measured speed. With 0 the candidate
            // falls behind those that reached at least one frame per second, yet stays ahead of
            // those at -1.
            if (c.Preference == tMOXDrawerPreference::Fallback) c.Score = 0;
            if (c.Preference == tMOXDrawerPreference::NotFromVista &&
                services.MajorVersion() >= 6) {
                c.Score = 0;
                Log(tZELString(u"Windows Vista (or later) detected, ") + c.Name +
                    u" is not preferred");
            }
            DropDrawer();
        } catch (...) {
            // The candidate keeps the score it had.
            DropDrawer();
        }
    }
    image.clear();

    // Highest first; equal scores keep their order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < candidates.size(); ++i) {
            // The strict comparison leaves equal scores in rank order and lets the loop end.
            // Scores of 60, -1 and 117 become 117, 60 and -1.
            if (candidates[i].Score < candidates[i + 1].Score) {
                std::swap(candidates[i], candidates[i + 1]);
                swapped = true;
            }
        }
    }
    // The measured drawers are gone, so the winner is made afresh; if that fails, the next one is
    // tried. Should all fail, Drawer stays null and SelectDrawer throws.
    for (const tCandidate& c : candidates) {
        MakeDrawer(c.Type);
        if (Drawer) break;
    }
}

// ----- the script class

namespace {

class tZELNI_PassThroughDrawDevice final : public tZELNativeInstance
{
public:
    tZELNI_PassThroughDrawDevice() : Device(new tMOXPassThroughDrawDevice) {}
    ~tZELNI_PassThroughDrawDevice() override { Drop(); }

    zel_int Construct(zel_int, tZELVariant**, iZELDispatch2*) override { return ZEL_R_OK; }
    void Invalidate() override { Drop(); }

    tMOXPassThroughDrawDevice* Device;

private:
    void Drop()
    {
        // Reached from both Invalidate and the destructor; the null pointer keeps the device from
        // being destructed twice.
        if (!Device) return;
        Device->Destruct();
        Device = nullptr;
    }
};

zel_int32 gClassID = -1;

template <typename Func>
zel_int With(iZELDispatch2* o, Func func)
{
    return ZELWithNativeInstance<tZELNI_PassThroughDrawDevice>(
            o, gClassID, [&](tZELNI_PassThroughDrawDevice* ni) {
                // After Invalidate the script object may still be called, but its device is gone,
                // so the call answers an error and func does not run.
                if (!ni->Device) return ZEL_R_NATIVE_CLASS_CRASH;
                func(*ni->Device);
                return ZEL_R_OK;
            });
}

// The drawer types answer on the class object as well.
template <zel_uint8 Value>
zel_int Constant(tZELVariant* r, iZELDispatch2*)
{
    if (r) *r = static_cast<zel_int64>(Value);
    return ZEL_R_OK;
}

// The device goes with the native instance.
zel_int Finalize(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_OK;
}

zel_int Construct(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return ZELConstructNativeInstance(gClassID, n, p, o);
}

zel_int Recreate(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return With(o, [](tMOXPassThroughDrawDevice& d) { d.Recreate(); });
}

// The window takes its device through this address.
zel_int GetInterface(tZELVariant* r, iZELDispatch2* o)
{
    // Cast to the interface before the address becomes a number, since a base's address can differ
    // from the device's own; whoever reads it must turn it back into iMOXDrawDevice. The number
    // holds no reference and is of use only while the device lives.
    return With(o, [r](tMOXPassThroughDrawDevice& d) {
        *r = static_cast<zel_int64>(
                reinterpret_cast<std::intptr_t>(static_cast<iMOXDrawDevice*>(&d)));
    });
}

// Counts at the next choice of drawer; the low 8 bits, unchecked.
zel_int GetPreferredDrawer(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [r](tMOXPassThroughDrawDevice& d) {
        *r = static_cast<zel_int64>(d.GetPreferredDrawerType());
    });
}

zel_int SetPreferredDrawer(const tZELVariant* v, iZELDispatch2* o)
{
    return With(o, [v](tMOXPassThroughDrawDevice& d) {
        d.SetPreferredDrawerType(static_cast<zel_uint8>(v->AsInteger()));
    });
}

zel_int GetDrawer(tZELVariant* r, iZELDispatch2* o)
{
    return With(o, [r](tMOXPassThroughDrawDevice& d) {
        *r = static_cast<zel_int64>(d.GetDrawerType());
    });
}

// The include expands to one read-only constant per drawer row, so a row added there reaches
// scripts without a change here.
constexpr tMOXMemberRow kMembers[] = {
        MOXMethod(u"finalize", Finalize),
        MOXConstructor(u"PassThroughDrawDevice", Construct),
        MOXMethod(u"recreate", Recreate),
        MOXProperty(u"interface", GetInterface, nullptr),
        MOXProperty(u"dtNone", Constant<dtNone>, nullptr),
// The drawer rows' types, in the rows' order.
#define MOX_DRAWER(constant, type, option, name, rank, preference, drawer)                         \
    MOXProperty(u"" #constant, Constant<constant>, nullptr),
#include "core/visual/MOXDrawerTypes.inc"
#undef MOX_DRAWER
        MOXProperty(u"preferredDrawer", GetPreferredDrawer, SetPreferredDrawer),
        MOXProperty(u"drawer", GetDrawer, nullptr),
};

class tZELNC_PassThroughDrawDevice final : public tZELNativeClass
{
public:
    tZELNC_PassThroughDrawDevice() : tZELNativeClass(u"PassThroughDrawDevice")
    {
        // Registered once per process; later class objects reuse the ID, by which With finds the
        // native instance.
        if (gClassID < 0) gClassID = ZELRegisterNativeClass(u"PassThroughDrawDevice");
        SetClassID(gClassID);
        MOXRegisterMembers(*this, kMembers);
    }

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_PassThroughDrawDevice; }
};

} // namespace

tZELNativeClass* MOXCreateNativeClass_PassThroughDrawDevice()
{
    return new tZELNC_PassThroughDrawDevice;
}

iZELDispatch2* MOXCreatePassThroughDrawDeviceObject()
{
    // Adopt takes over the reference that comes with the new class object, and it is released on
    // return, also when NewInstance fails and the answer is null.
    const auto cls = tZELRef<tZELNativeClass>::Adopt(MOXCreateNativeClass_PassThroughDrawDevice());
    iZELDispatch2* object = nullptr;
    if (cls->NewInstance(0, nullptr, nullptr, &object, 0, nullptr, cls.Get()) < 0) return nullptr;
    return object;
}

} // namespace MOX
