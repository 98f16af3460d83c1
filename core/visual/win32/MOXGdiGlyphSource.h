// The glyph source of the Windows build: the system's fonts through GDI.
//
// Its two canvases are memory device contexts over 32 x 32 DIB sections of
// 32 bits a pixel, made on first need and freed with the last bitmap. On the
// NT family the wide-character functions of MOXWideAPI take the character
// itself; elsewhere the character goes through the narrow code page, and one
// without a narrow form is refused.

#pragma once

#include "core/visual/MOXGlyphSource.h"

#include <windows.h>

namespace MOX {

class tMOXGdiGlyphSource : public iMOXGlyphSource
{
public:
    tMOXGdiGlyphSource() = default;
    ~tMOXGdiGlyphSource() override;
    tMOXGdiGlyphSource(const tMOXGdiGlyphSource&) = delete;
    tMOXGdiGlyphSource& operator=(const tMOXGdiGlyphSource&) = delete;

    void AcquireCanvases() override;
    void ReleaseCanvases() override;
    std::vector<std::string> GetInstalledFaces() override;
    void SelectFont(const tMOXLogFont& font) override;
    zel_int GetAscent() override;
    bool GetCharExtent(zel_char ch, zel_int& width, zel_int& height) override;
    bool GetGlyph(zel_char ch, tMOXGlyphFormat format, zel_int scale,
                  tMOXGlyphImage& glyph) override;
    std::vector<tMOXFontFamilyRecord> GetFontFamilies() override;

    // The font canvas's device context with the selected font in it (the
    // window's text metrics and the font dialog draw with it).
    [[nodiscard]] HDC GetFontDC();

private:
    struct tCanvas
    {
        HDC DC = nullptr;
        HBITMAP Bitmap = nullptr;
        HGDIOBJ OldBitmap = nullptr;
        HFONT Font = nullptr;
        HGDIOBJ OldFont = nullptr;
    };

    void EnsureCanvases();
    void FreeCanvases();
    static bool MakeCanvas(tCanvas& canvas);
    static void FreeCanvas(tCanvas& canvas);
    static void PutFont(tCanvas& canvas, const tMOXLogFont& font);

    tCanvas FontCanvas;
    tCanvas ExtentCanvas;
    zel_int CanvasCount = 0;
    bool HasFont = false;
    tMOXLogFont Font{};
};

// The program's GDI source, the glyph source of the fonts' record from
// start-up on (MOXInstallWindowForms).
[[nodiscard]] tMOXGdiGlyphSource& MOXGetGdiGlyphSource();

} // namespace MOX
