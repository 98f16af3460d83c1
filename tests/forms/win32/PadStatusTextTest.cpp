// The script editor's status line under the harness: its ASCII text, drawn
// with the face the forms ask for, looks exactly like the same text drawn
// with the IPA font that the harness's prefix gives that face. A face with no
// font behind it falls back to one whose glyphs are boxes.

#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXPadForm.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace MOX;

namespace {

// A 32-bit picture of a size, drawn into through its device context.
class tCanvas
{
public:
    tCanvas(int width, int height) : Width(width), Height(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        Dc = CreateCompatibleDC(nullptr);
        Bitmap = CreateDIBSection(Dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits),
                                  nullptr, 0);
        Old = SelectObject(Dc, Bitmap);
    }
    ~tCanvas()
    {
        SelectObject(Dc, Old);
        DeleteObject(Bitmap);
        DeleteDC(Dc);
    }
    tCanvas(const tCanvas&) = delete;
    tCanvas& operator=(const tCanvas&) = delete;

    HDC GetDc() const { return Dc; }

    // The pixels that differ from the top left one (the background), cut
    // to their bounding box: one row of '#' and '.' per line.
    std::vector<std::string> Ink() const
    {
        GdiFlush();
        const uint32_t background = At(0, 0);
        int left = Width, top = Height, right = -1, bottom = -1;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if (At(x, y) != background) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        std::vector<std::string> rows;
        for (int y = top; y <= bottom; ++y) {
            std::string row;
            for (int x = left; x <= right; ++x)
                row += At(x, y) != background ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }

private:
    uint32_t At(int x, int y) const { return Bits[static_cast<size_t>(y) * Width + x] & 0xFFFFFF; }

    int Width, Height;
    HDC Dc;
    HBITMAP Bitmap;
    HGDIOBJ Old;
    uint32_t* Bits = nullptr;
};

HWND FindChildWithText(HWND parent, const wchar_t* text)
{
    struct tSearch
    {
        const wchar_t* Text;
        HWND Found;
    } search{text, nullptr};
    EnumChildWindows(
            parent,
            [](HWND child, LPARAM p) -> BOOL {
                auto* s = reinterpret_cast<tSearch*>(p);
                wchar_t buffer[256];
                GetWindowTextW(child, buffer, 256);
                if (lstrcmpW(buffer, s->Text) != 0) return TRUE;
                s->Found = child;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

TEST(PadStatusText, AsciiLooksAsInTheFontItsFaceIsMappedTo)
{
    MOXGetApplication().Initialize();
    const wchar_t* const text = L"line 12 : Member not found (ASCII) 0123456789";
    TMOXPadForm pad(false);
    pad.SetStatusText(reinterpret_cast<const char16_t*>(text));
    HWND panel = FindChildWithText(pad.GetHandle(), text);
    ASSERT_NE(panel, nullptr);
    RECT client;
    GetClientRect(panel, &client);
    ASSERT_GT(client.right, 200);
    ASSERT_GT(client.bottom, 8);

    // What the control draws, through the same painting as on the screen.
    tCanvas shown(client.right, client.bottom);
    ASSERT_TRUE(PrintWindow(panel, shown.GetDc(), PW_CLIENTONLY));

    // The same text with the font by its own name, at the forms' size.
    tCanvas known(client.right, client.bottom);
    FillRect(known.GetDc(), &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    LOGFONTW font{};
    font.lfHeight = -12;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = SHIFTJIS_CHARSET;
    lstrcpyW(font.lfFaceName, L"IPAPGothic");
    HFONT handle = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(known.GetDc(), handle);
    wchar_t face[LF_FACESIZE];
    GetTextFaceW(known.GetDc(), LF_FACESIZE, face);
    ASSERT_STREQ(face, L"IPAPGothic") << "the IPA fonts are not installed (tools/setup)";
    SetTextColor(known.GetDc(), RGB(0, 0, 0));
    SetBkMode(known.GetDc(), TRANSPARENT);
    RECT area = client;
    DrawTextW(known.GetDc(), text, -1, &area, DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(known.GetDc(), old);
    DeleteObject(handle);

    const std::vector<std::string> expected = known.Ink();
    ASSERT_FALSE(expected.empty());
    const std::vector<std::string> actual = shown.Ink();
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t row = 0; row < expected.size(); ++row)
        EXPECT_EQ(actual[row], expected[row]) << "row " << row;
}

} // namespace
