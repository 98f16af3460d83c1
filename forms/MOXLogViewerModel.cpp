/*
 * Holds the log as one string and beside it a table of display lines, each a start and a length in
 * that string, wrapped at WrapWidth. SetText and Append lay out the lines they touch, while Trim
 * cuts old lines from the front and shifts the stored positions. The selection is kept in
 * character positions, and its setters return the ranges whose look changes. Lines has to match
 * Text at each lookup, so a change of Text calls for LayoutLines or an equal shift.
 */
#include "forms/MOXLogViewerModel.h"

#include <algorithm>
#include <cstdlib>

namespace MOX {

namespace {

constexpr zel_char kCR = 13;
constexpr zel_char kLF = 10;
constexpr zel_char kTab = 9;
constexpr zel_uint16 kNotMeasured = 0xFFFF;

// The ranges whose look changes when a selection moves from one to another.
std::vector<tMOXCharRange> SelectionChange(zel_int oldStart, zel_int oldLength, zel_int start,
                                           zel_int length)
{
    std::vector<tMOXCharRange> ranges;
    if (oldLength > 0 && length <= 0) {
        ranges.push_back({oldStart, oldLength});
    } else if (oldLength > 0) {
        // Both ends are compared separately: from 5..10 to 7..13 the ranges are {5, 2} and {10,
        // 3}. An end that stays put gives a range of length 0.
        ranges.push_back({std::min(oldStart, start), std::abs(oldStart - start)});
        const zel_int oldEnd = oldStart + oldLength, end = start + length;
        ranges.push_back({std::min(oldEnd, end), std::abs(oldEnd - end)});
    } else if (length > 0) {
        ranges.push_back({start, length});
    }
    return ranges;
}

} // namespace

tMOXLogViewerModel::tMOXLogViewerModel(tCharWidth charWidth) : MeasureChar(std::move(charWidth)) {}

zel_int tMOXLogViewerModel::CharWidth(zel_char c)
{
    // Each character is measured once, on first use; a tab counts as a blank and NUL as 0. The
    // table must be dropped when MeasureChar would answer differently, such as after a change of
    // font.
    if (!CharWidths) {
        CharWidths = std::make_unique<zel_uint16[]>(0x10000);
        std::fill_n(CharWidths.get(), 0x10000, kNotMeasured);
        CharWidths[0] = 0;
    }
    zel_uint16& width = CharWidths[c];
    if (width == kNotMeasured) {
        const zel_int measured = MeasureChar(c == kTab ? u' ' : c);
        // The clamp stops at 0xFFFE, so that a real width is never taken for kNotMeasured.
        width = static_cast<zel_uint16>(std::clamp<zel_int>(measured, 0, kNotMeasured - 1));
    }
    return width;
}

zel_int tMOXLogViewerModel::GetTextWidth(zel_int start, zel_int count)
{
    zel_int width = 0;
    const zel_int end = std::min(start + count, GetTextLength());
    for (zel_int i = std::max(start, 0); i < end; ++i)
        width += CharWidth(Text[i]);
    return width;
}

void tMOXLogViewerModel::SetText(std::u16string text)
{
    Text = std::move(text);
    Lines.clear();
    LayoutLines(0);
    ClampSelection();
}

void tMOXLogViewerModel::ClampSelection()
{
    const zel_int length = GetTextLength();
    SelStart = std::clamp(SelStart, 0, length);
    SelLength = std::clamp(SelLength, 0, length - SelStart);
    Anchor = std::clamp(Anchor, 0, length);
    LineSelStart = std::clamp(LineSelStart, 0, length);
    LineSelLength = std::clamp(LineSelLength, 0, length - LineSelStart);
}

zel_int tMOXLogViewerModel::Append(const zel_char* text, zel_int length, bool addLineFeed)
{
    const zel_int oldLength = GetTextLength();
    Text.append(text, static_cast<size_t>(std::max(length, 0)));
    if (addLineFeed) Text.push_back(kLF);
    // Layout restarts at the last old line, which the new text may lengthen; a CR at the old end
    // followed by a new LF thus becomes one break.
    LayoutLines(oldLength);
    return oldLength;
}

void tMOXLogViewerModel::LayoutLines(zel_int from)
{
    const zel_int k = from != 0 ? GetLineIndexOfChar(from) : 0;
    zel_int i = k > 0 ? Lines[k].Start : 0;
    Lines.resize(static_cast<size_t>(k));
    const zel_int length = GetTextLength();
    zel_int lineStart = i;
    zel_int sum = 0;
    while (i < length) {
        const zel_char c = Text[i];
        if (c == kCR || c == kLF) {
            // The break characters belong to no display line: "ab\r\ncd" gives {0, 2} and {4, 2}.
            Lines.push_back({lineStart, i - lineStart});
            i += (c == kCR && i + 1 < length && Text[i + 1] == kLF) ? 2 : 1;
            lineStart = i;
            sum = 0;
            continue;
        }
        sum += CharWidth(c);
        // Reaching WrapWidth already wraps: at 100, with characters 25 wide, the fourth brings the
        // sum to 100 and moves to the next line.
        if (sum >= WrapWidth) {
            // A character too wide for an empty line stays on it alone; any
            // other starts the next line and is measured again there.
            if (i == lineStart) ++i;
            Lines.push_back({lineStart, i - lineStart});
            lineStart = i;
            sum = 0;
            continue;
        }
        ++i;
    }
    if (i > lineStart) Lines.push_back({lineStart, i - lineStart});
}

zel_int tMOXLogViewerModel::GetLineIndexOfChar(zel_int position) const
{
    const zel_int count = GetLineCount();
    if (count == 0) return 0;
    if (position < 0) position = 0;
    if (position >= GetTextLength()) return count - 1;
    zel_int low = 0, high = count;
    while (high - low > 1) {
        const zel_int middle = (low + high) / 2;
        if (Lines[middle].Start <= position)
            low = middle;
        else
            high = middle;
    }
    return low;
}

zel_int tMOXLogViewerModel::GetCharIndexAt(zel_int x, zel_int line)
{
    if (line < 0) return 0;
    if (line >= GetLineCount()) return GetTextLength();
    const tMOXDisplayLine& l = Lines[line];
    zel_int left = Margin;
    for (zel_int j = 0; j < l.Length; ++j) {
        const zel_int width = CharWidth(Text[l.Start + j]);
        if (left + width > x) {
            // The nearer edge of the character wins: at width 10, an x up to 5 past its left edge
            // gives the place before it, 6 the place after.
            const zel_int position = width / 2 >= x - left ? l.Start + j : l.Start + j + 1;
            return std::clamp(position, 0, GetTextLength());
        }
        left += width;
    }
    return std::clamp(l.Start + l.Length, 0, GetTextLength());
}

void tMOXLogViewerModel::GetLogicalLineAt(zel_int position, zel_int& start, zel_int& length) const
{
    // Only LF ends a logical line, and it counts as part of it: in "ab\ncd\n" position 3 gives
    // start 3 and length 3.
    const zel_int textLength = GetTextLength();
    position = std::clamp(position, 0, textLength);
    start = 0;
    for (zel_int i = position - 1; i >= 0; --i)
        if (Text[i] == kLF) {
            start = i + 1;
            break;
        }
    zel_int end = textLength;
    for (zel_int i = position; i < textLength; ++i)
        if (Text[i] == kLF) {
            end = i + 1;
            break;
        }
    length = end - start;
}

zel_int tMOXLogViewerModel::Trim(zel_int limit, zel_int keep)
{
    const zel_int length = GetTextLength();
    if (length < limit || length < keep) return 0;
    // The cut falls on a display line's start, so at least keep characters stay: with length 1000,
    // keep 600 and the line of character 400 starting at 380, 380 go and 620 stay. The remaining
    // lines need no new layout.
    const zel_int k = GetLineIndexOfChar(length - keep);
    if (k == 0) return 0;
    const zel_int cut = Lines[k].Start;
    Lines.erase(Lines.begin(), Lines.begin() + k);
    for (tMOXDisplayLine& line : Lines)
        line.Start -= cut;
    Text.erase(0, static_cast<size_t>(cut));
    const auto shift = [cut](zel_int& start, zel_int& count) {
        // A range cut into loses its front: start 10, count 30 and cut 25 become 0 and 15; one
        // wholly cut off becomes empty.
        start -= cut;
        if (start < 0) {
            count = std::max(0, count + start);
            start = 0;
        }
    };
    shift(SelStart, SelLength);
    shift(LineSelStart, LineSelLength);
    Anchor = std::max(0, Anchor - cut);
    return k;
}

std::vector<tMOXCharRange> tMOXLogViewerModel::SetSelection(zel_int start, zel_int length)
{
    length = std::max(length, 0);
    std::vector<tMOXCharRange> ranges = SelectionChange(SelStart, SelLength, start, length);
    SelStart = start;
    SelLength = length;
    ClampSelection();
    return ranges;
}

std::vector<tMOXCharRange> tMOXLogViewerModel::SelectLogicalLine(zel_int position)
{
    zel_int start = 0, length = 0;
    GetLogicalLineAt(position, start, length);
    LineSelStart = start;
    LineSelLength = length;
    LineSelecting = true;
    return SetSelection(start, length);
}

std::vector<tMOXCharRange> tMOXLogViewerModel::ExtendSelectionTo(zel_int position)
{
    if (LineSelecting) {
        zel_int start = 0, length = 0;
        GetLogicalLineAt(position, start, length);
        if (start < LineSelStart) return SetSelection(start, LineSelStart + LineSelLength - start);
        return SetSelection(LineSelStart, start + length - LineSelStart);
    }
    return SetSelection(std::min(Anchor, position), std::abs(Anchor - position));
}

ZEL::tZELString tMOXLogViewerModel::GetSelectedText() const
{
    if (SelLength <= 0) return {};
    return ZEL::tZELString(Text.data() + SelStart, SelLength);
}

// ----- scroll bar

zel_int MOXClampScrollPosition(zel_int position, const tMOXScrollBarState& bar)
{
    // The last position that still fills the page: Max 99 and Page 10 give 90.
    const zel_int last = std::max(0, bar.Page > 0 ? bar.Max - bar.Page + 1 : bar.Max);
    return std::clamp(position, 0, last);
}

zel_int MOXScrollRequestPosition(zel_int request, const tMOXScrollBarState& bar)
{
    switch (request) {
    case MOXScrollLineUp: return std::max(0, bar.Pos - 1);
    case MOXScrollLineDown: return bar.Pos + 1 >= bar.Max ? bar.Max - 1 : bar.Pos + 1;
    case MOXScrollPageUp: return std::max(0, bar.Pos - bar.Page);
    case MOXScrollPageDown: return bar.Pos + bar.Page >= bar.Max ? bar.Max - 1 : bar.Pos + bar.Page;
    case MOXScrollThumbTrack: return bar.TrackPos;
    default: return bar.Pos;
    }
}

bool MOXLogViewIsAtBottom(zel_int lineCount, zel_int pageLines, const tMOXScrollBarState& bar)
{
    if (lineCount <= pageLines) return true;
    // Slightly above the end still counts as the bottom: with Max 99 and Page 10, positions from
    // 88 on, while the last one is 90.
    return bar.Pos >= bar.Max - bar.Page - 1;
}

zel_int MOXAutoScrollLines(zel_int y, zel_int top, zel_int height, zel_int lineHeight)
{
    if (lineHeight <= 0) lineHeight = 1;
    // One line for leaving the view and one more per full line height, at most 10: 40 above at
    // line height 16 gives 40 / 16 + 1 = 3, negative for upward.
    if (y < top) return -std::min(10, (top - y) / lineHeight + 1);
    if (y > top + height) return std::min(10, (y - (top + height)) / lineHeight + 1);
    return 0;
}

} // namespace MOX
