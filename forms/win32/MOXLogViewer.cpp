/*
 * Connects a window to a model that holds the text, its display lines and the selection. Messages
 * find the viewer through the window's user data; mouse input becomes model calls, and the
 * character ranges these return are turned into rows to repaint. TopLine, the display line in the
 * first row, is read back from the scroll bar, which keeps it in range. Changes to text or layout
 * keep one order: ask whether the view is at the bottom, change the model, update the scroll bar,
 * then scroll to the end if it was there.
 */
#include "forms/win32/MOXLogViewer.h"

#include "core/base/MOXClipboard.h"
#include "core/base/win32/MOXWideAPI.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXFormTimer.h"
#include "forms/win32/MOXPointerInput.h"

#include <windowsx.h>

#include <algorithm>
#include <string>

namespace MOX {

namespace {

constexpr wchar_t kViewerClass[] = L"TLogViewer";

// A scroll-bar record asking for these parts, the rest zero.
SCROLLINFO ScrollInfo(UINT mask)
{
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = mask;
    return si;
}
constexpr UINT kAutoScrollInterval = 100;

void RegisterViewerClass(HINSTANCE instance, WNDPROC proc)
{
    // The initializer runs on the first call only, so one class serves every viewer and the
    // arguments of later calls are not used.
    static const bool registered = [&] {
        WNDCLASSW wc{};
        // Without this style the window would get no WM_LBUTTONDBLCLK.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
        // Hollow: every row paints its own background.
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        wc.lpszClassName = kViewerClass;
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
}

// The characters in the system's code page; those it lacks are left out.
std::string ToNarrow(const zel_char* text, int count)
{
    std::string out;
    char buffer[8];
    for (int i = 0; i < count; ++i) {
        BOOL lost = FALSE;
        // Converting one character at a time makes lost speak for that character alone, so only it
        // is left out.
        const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(text + i), 1,
                                          buffer, sizeof buffer, nullptr, &lost);
        if (n > 0 && !lost) out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

} // namespace

// The model receives its measuring function before MeasureDC and Font exist. The body therefore
// creates the context first and calls SetFont last, which measures and lays out for the first
// time.
TLogViewer::TLogViewer(HWND parent) : Model([this](zel_char c) { return MeasureChar(c); })
{
    HINSTANCE instance = MOXGetApplication().GetInstance();
    RegisterViewerClass(instance, WindowProc);
    Handle = CreateWindowExW(WS_EX_CLIENTEDGE, kViewerClass, L"",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                             parent, nullptr, instance, nullptr);
    // Messages sent during the creation find no pointer and get default handling, so the first
    // WM_SIZE does not reach Resize.
    SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    MeasureDC = CreateCompatibleDC(nullptr);
    SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
}

TLogViewer::~TLogViewer()
{
    // The timer's callback uses this object, so it ends before anything it touches.
    AutoScrollTimer.reset();
    if (Handle) {
        // With the pointer cleared, the messages of the destruction no longer reach this object.
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
    // The context goes before the font, because a font still selected into a context must not be
    // deleted.
    if (MeasureDC) DeleteDC(MeasureDC);
    if (Font) DeleteObject(Font);
}

// ----- text

void TLogViewer::SetText(std::u16string text)
{
    // Asked before the change, while the scroll bar and the line count still belong together.
    const bool atBottom = IsScrolledToBottom();
    Model.SetText(std::move(text));
    UpdateScrollBar();
    if (atBottom) ScrollToBottom();
    InvalidateRect(Handle, nullptr, FALSE);
}

void TLogViewer::AppendLines(const std::vector<std::u16string_view>& lines, zel_int limit,
                             zel_int keep)
{
    if (lines.empty()) return;
    // A view at the bottom stays there; one elsewhere keeps its lines in
    // view where they still exist.
    const bool atBottom = IsScrolledToBottom();
    const zel_int start = Model.GetTextLength();
    zel_int dropped = 0;
    for (std::u16string_view line : lines) {
        Model.Append(line.data(), static_cast<zel_int>(line.size()), true);
        // The trimming may drop display lines after each appended line, so the counts are summed
        // for one correction of the view.
        dropped += Model.Trim(limit, keep);
    }
    if (dropped > 0 && !atBottom) {
        // The same text stays in view under a smaller number: with 20 lines dropped, TopLine 50
        // becomes 30; with 60 dropped it stops at 0. The position must be in the scroll bar before
        // UpdateScrollBar, which reads TopLine back from there.
        TopLine = std::max<zel_int>(0, TopLine - dropped);
        SCROLLINFO si = ScrollInfo(SIF_POS);
        si.nPos = TopLine;
        SetScrollInfo(Handle, SB_VERT, &si, FALSE);
    }
    UpdateScrollBar();
    if (atBottom) ScrollToBottom();
    // Dropped lines move the rows, so everything is repainted; otherwise it is enough to repaint
    // from the old end of the text.
    if (dropped > 0)
        InvalidateRect(Handle, nullptr, FALSE);
    else
        InvalidateChars(start, Model.GetTextLength() - start);
}

void TLogViewer::SetFont(HFONT font)
{
    LOGFONTW attributes{};
    // If the font cannot be read or copied, the present one stays in use.
    if (!GetObjectW(font, sizeof attributes, &attributes)) return;
    HFONT copy = CreateFontIndirectW(&attributes);
    if (!copy) return;
    // The new font replaces the old one in the context first, which frees the old one for
    // deletion.
    SelectObject(MeasureDC, copy);
    if (Font) DeleteObject(Font);
    Font = copy;
    // The stored widths belong to the old font and must go before Resize lays the text out again.
    Model.ResetCharWidths();
    Resize();
}

void TLogViewer::SelectAll()
{
    InvalidateRanges(Model.SetSelection(0, Model.GetTextLength()));
}

void TLogViewer::CopySelection()
{
    MOXCopyToClipboard(Model.GetSelectedText());
}

// Takes the same path, wide or narrow, as PaintRows, so that wrapping and the selection match what
// is drawn. A character the code page lacks has width 0, as it is not drawn either.
zel_int TLogViewer::MeasureChar(zel_char c)
{
    SIZE size{};
    if (MOXWideAPI.GetTextExtentPoint32W) {
        const wchar_t w = static_cast<wchar_t>(c);
        MOXWideAPI.GetTextExtentPoint32W(MeasureDC, &w, 1, &size);
        return size.cx;
    }
    const std::string narrow = ToNarrow(&c, 1);
    if (narrow.empty()) return 0;
    GetTextExtentPoint32A(MeasureDC, narrow.data(), static_cast<int>(narrow.size()), &size);
    return size.cx;
}

// ----- geometry

void TLogViewer::UpdateMetrics()
{
    SIZE size{};
    GetTextExtentPoint32W(MeasureDC, L"|", 1, &size);
    // One pixel is added above and one below the text, which is drawn at y + 1. The minimum of 1
    // protects the divisions by LineHeight.
    LineHeight = std::max<zel_int>(1, size.cy + 2);
    RECT client;
    GetClientRect(Handle, &client);
    // A row that is only partly visible counts too: 100 pixels at a line height of 15 give 6 + 1 =
    // 7.
    PageLines = client.bottom / LineHeight + (client.bottom % LineHeight ? 1 : 0);
}

void TLogViewer::Resize()
{
    // Must come before UpdateMetrics, because the answer depends on the old PageLines.
    const bool atBottom = IsScrolledToBottom();
    UpdateMetrics();
    RECT client;
    GetClientRect(Handle, &client);
    Model.SetWrapWidth(client.right - 2 * tMOXLogViewerModel::Margin);
    Model.LayoutLines(0);
    UpdateScrollBar();
    if (atBottom) ScrollToBottom();
    InvalidateRect(Handle, nullptr, FALSE);
}

tMOXScrollBarState TLogViewer::GetScrollBar() const
{
    SCROLLINFO si = ScrollInfo(SIF_ALL);
    GetScrollInfo(Handle, SB_VERT, &si);
    return {si.nMax, static_cast<zel_int>(si.nPage), si.nPos, si.nTrackPos};
}

void TLogViewer::UpdateScrollBar()
{
    SCROLLINFO si = ScrollInfo(SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL);
    si.nMin = 0;
    // The range reaches beyond the last line, so the end can be scrolled clear of a partly visible
    // row. With 100 lines and 7 rows the maximum is 101 and the last position 101 - 7 + 1 = 95;
    // line index 99 is then in the fifth row.
    si.nMax = Model.GetLineCount() + 1;
    si.nPage = static_cast<UINT>(PageLines);
    SetScrollInfo(Handle, SB_VERT, &si, TRUE);
    // A smaller range or larger page can lower the position, so it is read back.
    TopLine = GetScrollPos(Handle, SB_VERT);
}

bool TLogViewer::IsScrolledToBottom() const
{
    return MOXLogViewIsAtBottom(Model.GetLineCount(), PageLines, GetScrollBar());
}

void TLogViewer::ScrollToLine(zel_int line)
{
    const zel_int old = TopLine;
    SCROLLINFO si = ScrollInfo(SIF_POS);
    si.nPos = line;
    SetScrollInfo(Handle, SB_VERT, &si, TRUE);
    // The scroll bar limits the position, so callers may pass any line. The pixels move by the
    // distance really scrolled: from 10 to 13 at a line height of 15 they go up by 45.
    TopLine = GetScrollPos(Handle, SB_VERT);
    if (TopLine != old)
        ScrollWindowEx(Handle, 0, (old - TopLine) * LineHeight, nullptr, nullptr, nullptr, nullptr,
                       SW_INVALIDATE);
}

void TLogViewer::ScrollLines(zel_int delta)
{
    ScrollToLine(TopLine + delta);
}

void TLogViewer::ScrollToBottom()
{
    // Max - 1 is the line count, beyond the last position, and the scroll bar lowers it: with 100
    // lines and 7 rows, 100 becomes 95.
    ScrollToLine(GetScrollBar().Max - 1);
}

void TLogViewer::OnVScroll(int request)
{
    // The thumb position comes from the scroll bar's record, because the message itself carries
    // only 16 bits of it.
    ScrollToLine(MOXScrollRequestPosition(request, GetScrollBar()));
}

void TLogViewer::InvalidateChars(zel_int start, zel_int length)
{
    if (length < 1) return;
    const zel_int first = std::max(0, Model.GetLineIndexOfChar(start) - TopLine);
    const zel_int last = std::min(PageLines, Model.GetLineIndexOfChar(start + length) - TopLine);
    if (first > last) return;
    RECT client;
    GetClientRect(Handle, &client);
    RECT rows{0, first * LineHeight, client.right, (last + 1) * LineHeight};
    InvalidateRect(Handle, &rows, FALSE);
}

void TLogViewer::InvalidateRanges(const std::vector<tMOXCharRange>& ranges)
{
    for (const tMOXCharRange& r : ranges)
        InvalidateChars(r.Start, r.Length);
}

// ----- painting

void TLogViewer::Paint()
{
    // BeginPaint also marks the area as painted; without it WM_PAINT would keep coming.
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Handle, &ps);
    PaintRows(dc, ps.rcPaint);
    EndPaint(Handle, &ps);
}

void TLogViewer::PaintRows(HDC dc, const RECT& area)
{
    RECT client;
    GetClientRect(Handle, &client);
    HGDIOBJ oldFont = SelectObject(dc, Font);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, OPAQUE);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const std::u16string& text = Model.GetText();
    const std::vector<tMOXDisplayLine>& lines = Model.GetLines();
    const zel_int firstRow = area.top / LineHeight;
    const zel_int lastRow = area.bottom / LineHeight;
    for (zel_int row = firstRow; row <= lastRow; ++row) {
        const zel_int y = row * LineHeight;
        RECT band{0, y, client.right, y + LineHeight};
        // Filled before the check for a line, so that rows after the last line are black as well.
        FillRect(dc, &band, black);
        const zel_int index = TopLine + row;
        if (index < 0 || index >= static_cast<zel_int>(lines.size())) continue;
        const tMOXDisplayLine& line = lines[index];
        // A copy, since tabs become spaces only on the screen; the model keeps them for copying.
        std::u16string shown(text, static_cast<size_t>(line.Start),
                             static_cast<size_t>(line.Length));
        std::replace(shown.begin(), shown.end(), u'\t', u' ');
        if (MOXWideAPI.TextOutW) {
            MOXWideAPI.TextOutW(dc, tMOXLogViewerModel::Margin, y + 1,
                                reinterpret_cast<const wchar_t*>(shown.c_str()),
                                static_cast<int>(shown.size()));
        } else {
            const std::string narrow = ToNarrow(shown.c_str(), static_cast<int>(shown.size()));
            TextOutA(dc, tMOXLogViewerModel::Margin, y + 1, narrow.c_str(),
                     static_cast<int>(narrow.size()));
        }
        if (Model.GetSelLength() > 0) {
            // The part of the selection on this line: a line from 100 to 140 and a selection from
            // 120 to 200 give 120 to 140.
            const zel_int from = std::max(line.Start, Model.GetSelStart());
            const zel_int to =
                    std::min(line.Start + line.Length, Model.GetSelStart() + Model.GetSelLength());
            if (to > from) {
                const zel_int left = tMOXLogViewerModel::Margin +
                                     Model.GetTextWidth(line.Start, from - line.Start);
                const zel_int right = left + Model.GetTextWidth(from, to - from);
                // Inverting the finished row shows the selection black on white, so it must follow
                // the text.
                PatBlt(dc, left, y, right - left, LineHeight, DSTINVERT);
            }
        }
    }
    SelectObject(dc, oldFont);
}

// ----- the mouse

POINT TLogViewer::GetPointerPos() const
{
    // Asks for the present position instead of using a message's coordinates, so the timer's steps
    // can use it too.
    POINT p = MOXGetPointerInput().GetCursorPos();
    ScreenToClient(Handle, &p);
    return p;
}

zel_int TLogViewer::CharIndexAtPointer()
{
    const POINT p = GetPointerPos();
    return Model.GetCharIndexAt(p.x, p.y / LineHeight + TopLine);
}

void TLogViewer::SetAnchorAtPointer()
{
    Model.SetAnchor(CharIndexAtPointer());
}

void TLogViewer::ExtendSelectionToPointer()
{
    InvalidateRanges(Model.ExtendSelectionTo(CharIndexAtPointer()));
}

void TLogViewer::MouseDown(bool shift, bool doubleClick)
{
    if (doubleClick) InvalidateRanges(Model.SelectLogicalLine(CharIndexAtPointer()));
    // Shift leaves before the anchor is set, so the selection extends from the earlier one, and no
    // drag starts.
    if (shift && !doubleClick) {
        ExtendSelectionToPointer();
        return;
    }
    StartAutoScroll();
    SetAnchorAtPointer();
    Dragging = true;
    // The capture brings moves and the release to this window even when the pointer is outside it.
    SetCapture(Handle);
}

void TLogViewer::MouseUp()
{
    // A double-click's selection of whole lines must not be cut down to the pointer, so this is
    // asked before EndLineSelecting.
    if (Dragging && !Model.GetLineSelecting()) ExtendSelectionToPointer();
    Dragging = false;
    Model.EndLineSelecting();
    StopAutoScroll();
    // Dragging is already false here, so the WM_CAPTURECHANGED that the release sends finds
    // nothing to end.
    if (GetCapture() == Handle) ReleaseCapture();
}

void TLogViewer::StartAutoScroll()
{
    if (!AutoScrollTimer)
        AutoScrollTimer =
                std::make_unique<TMOXTimer>(kAutoScrollInterval, [this] { AutoScrollStep(); });
}

void TLogViewer::StopAutoScroll()
{
    AutoScrollTimer.reset();
}

// Runs on the timer and on each move of a drag, so scrolling goes on while the mouse rests outside
// the window.
void TLogViewer::AutoScrollStep()
{
    POINT top{0, 0};
    ClientToScreen(Handle, &top);
    RECT client;
    GetClientRect(Handle, &client);
    const POINT cursor = MOXGetPointerInput().GetCursorPos();
    const zel_int lines = MOXAutoScrollLines(cursor.y, top.y, client.bottom, LineHeight);
    if (lines == 0) return;
    ScrollLines(lines);
    // After scrolling, other text lies under the pointer even if the mouse has not moved.
    ExtendSelectionToPointer();
}

// ----- messages

LRESULT CALLBACK TLogViewer::WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* viewer = reinterpret_cast<TLogViewer*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!viewer) return DefWindowProcW(wnd, msg, wp, lp);
    return viewer->HandleMessage(msg, wp, lp);
}

LRESULT TLogViewer::HandleMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_PAINT: Paint(); return 0;
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(Handle, &client);
        PaintRows(reinterpret_cast<HDC>(wp), client);
        return 0;
    }
    // Reports the background as erased; painting the rows covers it, without a flash in between.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: Resize(); return 0;
    case WM_VSCROLL: OnVScroll(LOWORD(wp)); return 0;
    case WM_LBUTTONDOWN: MouseDown((wp & MK_SHIFT) != 0, false); return 0;
    case WM_LBUTTONDBLCLK: MouseDown(false, true); return 0;
    case WM_MOUSEMOVE:
        if (Dragging) {
            ExtendSelectionToPointer();
            AutoScrollStep();
        }
        return 0;
    case WM_LBUTTONUP: MouseUp(); return 0;
    case WM_CAPTURECHANGED:
        // When another window takes the capture no button release will arrive, so the drag ends
        // here and the selection stays as it was.
        if (Dragging && reinterpret_cast<HWND>(lp) != Handle) {
            Dragging = false;
            Model.EndLineSelecting();
            StopAutoScroll();
        }
        return 0;
    default: break;
    }
    return DefWindowProcW(Handle, msg, wp, lp);
}

} // namespace MOX
