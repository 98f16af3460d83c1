// The console's log view: a read-only, custom-drawn window of its own class
// that shows the whole log (tMOXLogViewerModel) in white on black, wrapped at
// its width, with a vertical scroll bar. The left button selects: a drag from
// the press, Shift+click from the last plain press, a double-click by whole
// logical lines; a drag past the top or bottom edge scrolls every 100 ms.
// New text keeps the end in view while the view is at the bottom.
//
// Characters are measured once per code and font; appending lays out only
// the old last line; painting draws only the rows asked for; scrolling moves
// the pixels and paints the uncovered strip. The wide text functions of the
// system draw and measure when the program has them (MOXWideAPI), else the
// text goes through the system's code page.
//
// GUI thread only.

#pragma once

#include "forms/MOXLogViewerModel.h"

#include <windows.h>

#include <memory>
#include <string_view>
#include <vector>

namespace MOX {

class TMOXTimer;

class TLogViewer
{
public:
    explicit TLogViewer(HWND parent);
    ~TLogViewer();
    TLogViewer(const TLogViewer&) = delete;
    TLogViewer& operator=(const TLogViewer&) = delete;

    HWND GetHandle() const { return Handle; }

    // Replaces the whole text; the view stays at the bottom if it was.
    void SetText(std::u16string text);
    // Appends each line and its LF; after each, once the text reaches limit
    // characters, drops display lines from the start, keeping those that
    // hold the last keep characters. The window is updated once for all.
    void AppendLines(const std::vector<std::u16string_view>& lines, zel_int limit, zel_int keep);
    // Draws in the font's attributes (a copy; the caller keeps its font).
    void SetFont(HFONT font);
    void SelectAll();
    // The selection on the clipboard, exactly as stored (an empty one too).
    void CopySelection();
    void ScrollLines(zel_int delta);
    void ScrollToBottom();
    zel_int GetSelLength() const { return Model.GetSelLength(); }

    const tMOXLogViewerModel& GetModel() const { return Model; }
    zel_int GetTopLine() const { return TopLine; }
    zel_int GetLineHeight() const { return LineHeight; }
    zel_int GetPageLines() const { return PageLines; }
    bool IsScrolledToBottom() const;

private:
    static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);

    zel_int MeasureChar(zel_char c);
    void Paint();
    // The rows that meet the area (client pixels); WM_PRINTCLIENT paints
    // them all into the device context it brings.
    void PaintRows(HDC dc, const RECT& area);
    void Resize();
    void UpdateMetrics();
    void UpdateScrollBar();
    void ScrollToLine(zel_int line);
    void OnVScroll(int request);
    tMOXScrollBarState GetScrollBar() const;
    void InvalidateChars(zel_int start, zel_int length);
    void InvalidateRanges(const std::vector<tMOXCharRange>& ranges);
    POINT GetPointerPos() const;
    zel_int CharIndexAtPointer();
    void SetAnchorAtPointer();
    void ExtendSelectionToPointer();
    void MouseDown(bool shift, bool doubleClick);
    void MouseUp();
    void StartAutoScroll();
    void StopAutoScroll();
    void AutoScrollStep();

    HWND Handle = nullptr;
    tMOXLogViewerModel Model;
    HFONT Font = nullptr;
    // A memory device context with the font, for measuring.
    HDC MeasureDC = nullptr;
    zel_int LineHeight = 14;
    zel_int PageLines = 1;
    zel_int TopLine = 0;
    bool Dragging = false;
    std::unique_ptr<TMOXTimer> AutoScrollTimer;
};

} // namespace MOX
