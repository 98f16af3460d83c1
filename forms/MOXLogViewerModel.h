// What the console's log view holds and computes, apart from the window: the
// whole log as one UTF-16 text, its display lines wrapped by pixel width, the
// selection (a range, the anchor of the last plain click, the logical line of
// the last double-click) and the rules of its scroll bar. The window
// (forms/win32/MOXLogViewer) measures characters, paints and scrolls; this
// model answers where everything is.
//
// Display lines: a line ends before a CR or LF (a CR LF pair is one break, a
// lone CR or LF one each) or before the character that makes its width reach
// the wrap width; a character wider than the wrap width stays alone on its
// line. Break characters belong to no display line, but for lookups a line
// owns everything up to the next line's start. A text that ends in a break
// has no empty last line; two breaks in a row make an empty one.
//
// Logical lines, which double-click selection uses, end only at LF; a lone CR
// is an ordinary character there.
//
// The text changes only at its end (Append) and at its start (Trim), or is
// replaced whole (SetText); the selection always lies within the text.

#pragma once

#include "script/runtime/ZELString.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MOX {

struct tMOXDisplayLine
{
    zel_int Start;  // position of the first character
    zel_int Length; // characters drawn on the line
};

// A range of characters, for repainting.
struct tMOXCharRange
{
    zel_int Start;
    zel_int Length;
};

class tMOXLogViewerModel
{
public:
    // The left inset of the text in pixels.
    static constexpr zel_int Margin = 3;

    // The width in pixels of one character in the current font.
    using tCharWidth = std::function<zel_int(zel_char c)>;
    explicit tMOXLogViewerModel(tCharWidth charWidth);

    // The wrap width: the client width less both margins. Lays nothing out.
    void SetWrapWidth(zel_int width) { WrapWidth = width; }
    zel_int GetWrapWidth() const { return WrapWidth; }
    // The font changed: every width is measured anew.
    void ResetCharWidths() { CharWidths.reset(); }

    // Replaces the text and lays it all out; the selection, the anchor and
    // the double-clicked line are clamped to the new text.
    void SetText(std::u16string text);
    // Appends the text (and an LF) and lays out again from the old last
    // display line. Answers the old length.
    zel_int Append(const zel_char* text, zel_int length, bool addLineFeed);
    // Once the text has reached limit characters, drops whole display lines
    // from the start so that the lines holding the last keep characters
    // remain; shifts the selection, the anchor and the double-clicked line
    // with the text. Answers the number of display lines dropped.
    zel_int Trim(zel_int limit, zel_int keep);

    const std::u16string& GetText() const { return Text; }
    zel_int GetTextLength() const { return static_cast<zel_int>(Text.size()); }
    const std::vector<tMOXDisplayLine>& GetLines() const { return Lines; }
    zel_int GetLineCount() const { return static_cast<zel_int>(Lines.size()); }

    // Rebuilds the display lines from the one that owns the position.
    void LayoutLines(zel_int from);
    // The width of count characters from start; a tab measures as a blank.
    zel_int GetTextWidth(zel_int start, zel_int count);
    // The display line that owns the position (0 without lines; the last for
    // a position at or past the end).
    zel_int GetLineIndexOfChar(zel_int position) const;
    // The character boundary nearest to x (client pixels) on a display line;
    // a line before the first gives 0, one past the last the text's length.
    zel_int GetCharIndexAt(zel_int x, zel_int line);
    // The logical line holding the position, its LF included.
    void GetLogicalLineAt(zel_int position, zel_int& start, zel_int& length) const;

    // ----- selection
    zel_int GetSelStart() const { return SelStart; }
    zel_int GetSelLength() const { return SelLength; }
    zel_int GetAnchor() const { return Anchor; }
    zel_int GetLineSelStart() const { return LineSelStart; }
    zel_int GetLineSelLength() const { return LineSelLength; }
    bool GetLineSelecting() const { return LineSelecting; }
    // Sets the selection; answers the ranges whose look changed.
    std::vector<tMOXCharRange> SetSelection(zel_int start, zel_int length);
    void SetAnchor(zel_int position) { Anchor = position; }
    // The double-click: selects the logical line at the position and grows
    // the selection by whole logical lines until EndLineSelecting.
    std::vector<tMOXCharRange> SelectLogicalLine(zel_int position);
    void EndLineSelecting() { LineSelecting = false; }
    // Extends the selection from the anchor (or by whole logical lines from
    // the double-clicked one) to the position.
    std::vector<tMOXCharRange> ExtendSelectionTo(zel_int position);
    // The selected text, exactly as stored.
    ZEL::tZELString GetSelectedText() const;

private:
    zel_int CharWidth(zel_char c);
    void ClampSelection();

    tCharWidth MeasureChar;
    // Width per character code, 0xFFFF while not measured; made on first use.
    std::unique_ptr<zel_uint16[]> CharWidths;
    zel_int WrapWidth = 0;
    std::u16string Text;
    std::vector<tMOXDisplayLine> Lines;
    zel_int SelStart = 0;
    zel_int SelLength = 0;
    zel_int Anchor = 0;
    zel_int LineSelStart = 0;
    zel_int LineSelLength = 0;
    bool LineSelecting = false;
};

// ----- the vertical scroll bar: range 0 to the line count + 1, a page of the
// lines that fit; the system keeps the position within 0 .. Max − Page + 1.

struct tMOXScrollBarState
{
    zel_int Max = 1;
    zel_int Page = 0;
    zel_int Pos = 0;
    zel_int TrackPos = 0;
};

// The scroll requests of the scroll-bar message.
enum tMOXScrollRequest : zel_int
{
    MOXScrollLineUp = 0,
    MOXScrollLineDown = 1,
    MOXScrollPageUp = 2,
    MOXScrollPageDown = 3,
    MOXScrollThumbTrack = 5,
};

// The position the system gives a requested one.
[[nodiscard]] zel_int MOXClampScrollPosition(zel_int position, const tMOXScrollBarState& bar);
// The position a scroll request asks for (before the system clamps it).
[[nodiscard]] zel_int MOXScrollRequestPosition(zel_int request, const tMOXScrollBarState& bar);
// Whether the view shows the end: all lines fit, or the position is at
// least Max − Page − 1.
[[nodiscard]] bool MOXLogViewIsAtBottom(zel_int lineCount, zel_int pageLines,
                                        const tMOXScrollBarState& bar);
// The lines one step of the drag's automatic scrolling moves: up to 10,
// more the farther the pointer (screen y) is above or below the client
// area (top, height); 0 inside it.
[[nodiscard]] zel_int MOXAutoScrollLines(zel_int y, zel_int top, zel_int height,
                                         zel_int lineHeight);

} // namespace MOX
