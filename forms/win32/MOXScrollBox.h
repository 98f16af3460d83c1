// A scroll box with a paint box on it, in the manner of the class
// library's: the scroll box is a child window that fills its form (or a
// place the form gives it), with an optional single sunken border, scroll
// bars that show when its paint box reaches past its client area, and a
// colour; the paint box is no window of its own but a rectangle of the
// scroll box's client area that paints, takes the mouse (capturing it from
// a press until the last button is up), clicks and shows its own cursor.
//
// Also the class library's shift states and mouse buttons, as the key and
// mouse messages carry them.
//
// Everything here runs on the GUI thread.

#pragma once

#include "script/runtime/ZELString.h"

#include <windows.h>

#include <functional>
#include <memory>

namespace MOX {

// The class library's shift state: Shift, Alt, Ctrl, the three mouse
// buttons and the double click, bits 0 to 6 in this order.
using TMOXShiftState = zel_uint32;
inline constexpr TMOXShiftState vssShift = 1, vssAlt = 2, vssCtrl = 4, vssLeft = 8, vssRight = 16,
                                vssMiddle = 32, vssDouble = 64;

enum class TMOXMouseButton
{
    Left,
    Right,
    Middle,
};

// The shift state of a key message (Alt from its key data, Shift and Ctrl
// from the key state).
[[nodiscard]] TMOXShiftState MOXKeyDataToShiftState(LPARAM keyData);
// The shift state of a mouse message's key flags (Alt from the key state).
[[nodiscard]] TMOXShiftState MOXMouseKeysToShiftState(WPARAM keys);

class TMOXScrollBox;

class TMOXPaintBox
{
public:
    explicit TMOXPaintBox(TMOXScrollBox& parent) : Parent(parent) {}
    TMOXPaintBox(const TMOXPaintBox&) = delete;
    TMOXPaintBox& operator=(const TMOXPaintBox&) = delete;

    // The place in the scroll box's client area.
    int GetLeft() const { return Left; }
    int GetTop() const { return Top; }
    int GetWidth() const { return Width; }
    int GetHeight() const { return Height; }
    void SetBounds(int left, int top, int width, int height);
    bool GetVisible() const { return Visible; }
    void SetVisible(bool visible);
    // Repaints the whole box.
    void Invalidate();

    // The cursor number shown over the box (the application's table).
    int GetCursor() const { return Cursor; }
    void SetCursor(int cursor);
    // The point of the box on the screen.
    POINT ClientToScreen(int x, int y) const;

    // Events, coordinates in the box.
    std::function<void(const RECT& clip)> OnPaint;
    std::function<void(TMOXMouseButton, TMOXShiftState, int x, int y)> OnMouseDown;
    std::function<void(TMOXMouseButton, TMOXShiftState, int x, int y)> OnMouseUp;
    std::function<void(TMOXShiftState, int x, int y)> OnMouseMove;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

private:
    friend class TMOXScrollBox;
    TMOXScrollBox& Parent;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    int Cursor = 0;
};

class TMOXScrollBox
{
public:
    explicit TMOXScrollBox(HWND parent);
    ~TMOXScrollBox();
    TMOXScrollBox(const TMOXScrollBox&) = delete;
    TMOXScrollBox& operator=(const TMOXScrollBox&) = delete;

    HWND GetHandle() const { return Handle; }
    // The paint box on it, made on first use of a new one (the old one goes).
    TMOXPaintBox& CreatePaintBox();
    void DestroyPaintBox() { PaintBox.reset(); }
    TMOXPaintBox* GetPaintBox() const { return PaintBox.get(); }

    // Filling the parent's client area (followed on every resize of it), or
    // at its own place.
    bool GetAlignClient() const { return AlignClient; }
    void SetAlignClient(bool align);
    void SetBounds(int left, int top, int width, int height);
    void AlignToParent();
    RECT GetBoundsRect() const;
    int GetClientWidth() const;
    int GetClientHeight() const;

    // A single sunken border of 2 pixels, or none.
    bool GetBorderSingle() const;
    void SetBorderSingle(bool single);

    // Whether each scroll bar may show; both positions back to 0.
    bool GetHorzScrollBarVisible() const { return HorzVisible; }
    bool GetVertScrollBarVisible() const { return VertVisible; }
    void SetScrollBarsVisible(bool visible);
    void ResetScrollPositions();
    // The scroll ranges follow the paint box.
    void UpdateScrollRange();

    // The colour behind the paint box; a clear brush leaves it unpainted.
    void SetColor(COLORREF color, bool solid);

    // The mouse over the box outside its paint box. Its entering and
    // leaving the box reach the parent as MOXCMMouseEnter and
    // MOXCMMouseLeave.
    std::function<void(TMOXShiftState, int x, int y)> OnMouseMove;

private:
    friend class TMOXPaintBox;
    static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
    void Paint();
    void Mouse(UINT msg, WPARAM wp, LPARAM lp);
    void Scroll(int bar, int code);
    bool InPaintBox(int x, int y) const;
    void RefreshCursor();

    HWND Handle = nullptr;
    HWND ParentHandle = nullptr;
    std::unique_ptr<TMOXPaintBox> PaintBox;
    bool AlignClient = true;
    bool HorzVisible = true, VertVisible = true;
    int ScrollX = 0, ScrollY = 0;
    COLORREF Color = 0;
    bool SolidBrush = true;
    bool Captured = false;
    bool Clicked = false;
    bool MouseInside = false;
};

} // namespace MOX
