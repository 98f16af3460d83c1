/*
 * Measures characters and renders their glyph bitmaps with GDI, and lists the system's fonts. The
 * chosen font is remembered and put into two memory device contexts: one keeps it as asked for
 * ascents and glyphs, the other has its weight forced to 400 for extents. Both contexts are made
 * together on first need, take the remembered font then, and go when the acquire count falls back
 * to zero. Enumeration uses a short-lived screen context instead, with callbacks that fill a list
 * passed through the LPARAM.
 */
#include "core/visual/win32/MOXGdiGlyphSource.h"

#include "core/base/win32/MOXWideAPI.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELCodePage.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace MOX {

namespace {

// ToSystem copies one structure over the other byte by byte, which needs equal sizes.
static_assert(sizeof(tMOXLogFont) == sizeof(LOGFONTA));

// Pixels each way. Measuring and fetching outlines do not draw on the canvas, so this does not
// limit the glyph size.
constexpr zel_int kCanvasSize = 32;

LOGFONTA ToSystem(const tMOXLogFont& font)
{
    LOGFONTA system;
    std::memcpy(&system, &font, sizeof system);
    // A name that fills the whole array has no terminator; its last byte is given up for one.
    system.lfFaceName[sizeof system.lfFaceName - 1] = '\0';
    return system;
}

// The character's narrow form: its bytes as one number (lead byte first)
// and their count; false when the code page has no form for it.
bool NarrowForm(zel_char ch, char (&bytes)[2], zel_int& count)
{
    // Exactly: a substitute would draw or measure another character.
    const ZEL::tZELCodePageResult r =
            ZEL::ZELCodePageFromWide(ZEL::ZELGetNarrowCodePage(), &ch, 1, bytes, 2, true);
    count = static_cast<zel_int>(r.Count);
    return r.Status == ZEL::tZELCodePageStatus::Ok && (count == 1 || count == 2);
}

// Whole numbers only: the fraction stays 0, so 4 becomes 4.0. The value must fit a short.
FIXED Fixed(zel_int value)
{
    FIXED f{};
    f.value = static_cast<short>(value);
    return f;
}

// A screen device context for the enumerations.
class tScreenDC
{
public:
    tScreenDC() : DC(GetDC(nullptr)) {}
    ~tScreenDC()
    {
        // GetDC can fail, so users test DC first and nothing is released for a null one.
        if (DC) ReleaseDC(nullptr, DC);
    }
    tScreenDC(const tScreenDC&) = delete;
    tScreenDC& operator=(const tScreenDC&) = delete;
    HDC DC;
};

// Faces keeps the order of enumeration; Seen is there only to drop repeated names.
struct tFaceList
{
    std::vector<std::string> Faces;
    std::unordered_set<std::string> Seen;
};

int CALLBACK AddFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM data)
{
    auto* list = reinterpret_cast<tFaceList*>(data);
    // strnlen stops at the array's end should the name come without a terminator.
    std::string face(font->lfFaceName, strnlen(font->lfFaceName, sizeof font->lfFaceName));
    if (!face.empty() && list->Seen.insert(face).second) list->Faces.push_back(std::move(face));
    // A nonzero result keeps the enumeration going.
    return 1;
}

// Appends a record for each call without merging, so a family reported under several character
// sets gets several records.
int CALLBACK AddFamily(const LOGFONTA* font, const TEXTMETRICA* metric, DWORD type, LPARAM data)
{
    auto* records = reinterpret_cast<std::vector<tMOXFontFamilyRecord>*>(data);
    tMOXFontFamilyRecord record;
    record.Face.assign(font->lfFaceName, strnlen(font->lfFaceName, sizeof font->lfFaceName));
    record.CharSet = font->lfCharSet;
    // The metric's pitch bit (set for variable pitch), not the request's.
    record.PitchAndFamily = metric ? metric->tmPitchAndFamily : font->lfPitchAndFamily;
    record.FontType = type;
    // Raster and device fonts come with the plain text metric, which has no
    // flags.
    if (metric && !(type & (RASTER_FONTTYPE | DEVICE_FONTTYPE)))
        record.NtmFlags = reinterpret_cast<const NEWTEXTMETRICEXA*>(metric)->ntmTm.ntmFlags;
    records->push_back(std::move(record));
    return 1;
}

} // namespace

tMOXGdiGlyphSource::~tMOXGdiGlyphSource()
{
    FreeCanvases();
}

// Fails only without a device context. If the bitmap cannot be made, the context keeps its default
// one, which is enough for font queries.
bool tMOXGdiGlyphSource::MakeCanvas(tCanvas& canvas)
{
    canvas.DC = CreateCompatibleDC(nullptr);
    if (!canvas.DC) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kCanvasSize;
    info.bmiHeader.biHeight = kCanvasSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    canvas.Bitmap = CreateDIBSection(canvas.DC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (canvas.Bitmap) canvas.OldBitmap = SelectObject(canvas.DC, canvas.Bitmap);
    return true;
}

// The original font and bitmap go back in first, because GDI objects must not be deleted while
// selected. Resetting the canvas afterwards makes a second call harmless and lets EnsureCanvases
// build it anew.
void tMOXGdiGlyphSource::FreeCanvas(tCanvas& canvas)
{
    if (canvas.DC) {
        if (canvas.OldFont) SelectObject(canvas.DC, canvas.OldFont);
        if (canvas.OldBitmap) SelectObject(canvas.DC, canvas.OldBitmap);
        DeleteDC(canvas.DC);
    }
    if (canvas.Font) DeleteObject(canvas.Font);
    if (canvas.Bitmap) DeleteObject(canvas.Bitmap);
    canvas = tCanvas{};
}

void tMOXGdiGlyphSource::PutFont(tCanvas& canvas, const tMOXLogFont& font)
{
    if (!canvas.DC) return;
    const LOGFONTA system = ToSystem(font);
    HFONT made = CreateFontIndirectA(&system);
    // Without a font of its own the canvas keeps the system's.
    HGDIOBJ previous = SelectObject(canvas.DC, made ? static_cast<HGDIOBJ>(made)
                                                    : GetStockObject(SYSTEM_FONT));
    // Only the first replacement yields the context's original font; later ones yield fonts made
    // here, which are deleted below.
    if (!canvas.OldFont) canvas.OldFont = previous;
    // The new font is already selected at this point, so the old one is free to be deleted.
    if (canvas.Font) DeleteObject(canvas.Font);
    canvas.Font = made;
}

void tMOXGdiGlyphSource::EnsureCanvases()
{
    // One canvas stands for both, since a failure to make either frees the pair.
    if (FontCanvas.DC) return;
    if (!MakeCanvas(FontCanvas) || !MakeCanvas(ExtentCanvas)) {
        FreeCanvases();
        return;
    }
    // A font chosen while there were no canvases, or before they were last freed, is put in now.
    if (HasFont) SelectFont(Font);
}

void tMOXGdiGlyphSource::FreeCanvases()
{
    FreeCanvas(FontCanvas);
    FreeCanvas(ExtentCanvas);
}

void tMOXGdiGlyphSource::AcquireCanvases()
{
    ++CanvasCount;
    EnsureCanvases();
}

void tMOXGdiGlyphSource::ReleaseCanvases()
{
    // After two acquires the first release goes from 2 to 1 and keeps the canvases; the second
    // reaches 0 and frees them. A surplus release does nothing.
    if (CanvasCount > 0 && --CanvasCount == 0) FreeCanvases();
}

// Makes the canvases if needed but does not count as an acquire, so the handle is good only until
// they are freed. Null when they cannot be made.
HDC tMOXGdiGlyphSource::GetFontDC()
{
    EnsureCanvases();
    return FontCanvas.DC;
}

std::vector<std::string> tMOXGdiGlyphSource::GetInstalledFaces()
{
    tFaceList list;
    const tScreenDC screen;
    if (screen.DC) EnumFontsA(screen.DC, nullptr, AddFace, reinterpret_cast<LPARAM>(&list));
    // The explicit move is needed: a member of a local object would otherwise be copied on return.
    return std::move(list.Faces);
}

void tMOXGdiGlyphSource::SelectFont(const tMOXLogFont& font)
{
    Font = font;
    HasFont = true;
    if (!FontCanvas.DC) return; // put there when the canvases are made
    PutFont(FontCanvas, font);
    tMOXLogFont regular = font;
    // Extents ignore boldness: a font of weight 700 is measured as if it were 400, while its
    // glyphs still come from the bold font.
    regular.lfWeight = 400;
    PutFont(ExtentCanvas, regular);
}

zel_int tMOXGdiGlyphSource::GetAscent()
{
    HDC dc = GetFontDC();
    if (!dc) return 0;
    // The first call only asks for the size, which exceeds the structure because name strings
    // follow it; hence the byte buffer.
    const UINT size = GetOutlineTextMetricsA(dc, 0, nullptr);
    if (size >= sizeof(OUTLINETEXTMETRICA)) {
        std::vector<BYTE> buffer(size);
        auto* metrics = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
        if (GetOutlineTextMetricsA(dc, size, metrics))
            return static_cast<zel_int>(metrics->otmTextMetrics.tmAscent);
    }
    // A font without outlines has plain metrics only.
    TEXTMETRICA metrics{};
    return GetTextMetricsA(dc, &metrics) ? static_cast<zel_int>(metrics.tmAscent) : 0;
}

// False means only that the character has no narrow form, and then width and height are left
// untouched. A failed measurement returns true with both at 0.
bool tMOXGdiGlyphSource::GetCharExtent(zel_char ch, zel_int& width, zel_int& height)
{
    EnsureCanvases();
    HDC dc = ExtentCanvas.DC;
    SIZE size{};
    bool measured = false;
    if (MOXWideAPI.GetTextExtentPoint32W) {
        const wchar_t text = static_cast<wchar_t>(ch);
        measured = dc && MOXWideAPI.GetTextExtentPoint32W(dc, &text, 1, &size);
    } else {
        char bytes[2];
        zel_int count = 0;
        if (!NarrowForm(ch, bytes, count)) return false;
        measured = dc && GetTextExtentPoint32A(dc, bytes, count, &size);
    }
    width = measured ? static_cast<zel_int>(size.cx) : 0;
    height = measured ? static_cast<zel_int>(size.cy) : 0;
    return true;
}

// False again means no narrow form. Every other failure returns true with an image that lacks its
// pixels, so callers must expect empty Bits.
bool tMOXGdiGlyphSource::GetGlyph(zel_char ch, tMOXGlyphFormat format, zel_int scale,
                                  tMOXGlyphImage& glyph)
{
    glyph = tMOXGlyphImage{};
    HDC dc = GetFontDC();
    const UINT how = format == tMOXGlyphFormat::Gray ? GGO_GRAY8_BITMAP : GGO_BITMAP;
    MAT2 matrix{};
    // The matrix enlarges both axes by the same factor; the zero off-diagonal entries mean no
    // slant or rotation.
    matrix.eM11 = Fixed(scale);
    matrix.eM22 = Fixed(scale);
    GLYPHMETRICS metrics{};

    UINT code = ch;
    const bool wide = MOXWideAPI.GetGlyphOutlineW != nullptr;
    if (!wide) {
        char bytes[2];
        zel_int count = 0;
        if (!NarrowForm(ch, bytes, count)) return false;
        // Two bytes 0x82 0xA0 give 0x82A0. The unsigned casts stop a signed char from spreading
        // its sign bit over the upper bits.
        code = count == 2 ? (UINT(zel_uint8(bytes[0])) << 8) | zel_uint8(bytes[1])
                          : zel_uint8(bytes[0]);
    }
    auto outline = [&](DWORD bytes, void* buffer) -> DWORD {
        if (!dc) return GDI_ERROR;
        return wide ? MOXWideAPI.GetGlyphOutlineW(dc, code, how, &metrics, bytes, buffer, &matrix)
                    : GetGlyphOutlineA(dc, code, how, &metrics, bytes, buffer, &matrix);
    };

    // Without a buffer the call returns the bytes needed and already fills in the metrics.
    const DWORD size = outline(0, nullptr);
    // The system has no outline for it: the character only advances.
    if (size == GDI_ERROR) return true;
    glyph.BlackBoxX = static_cast<zel_int>(metrics.gmBlackBoxX);
    glyph.BlackBoxY = static_cast<zel_int>(metrics.gmBlackBoxY);
    glyph.OriginX = metrics.gmptGlyphOrigin.x;
    glyph.OriginY = metrics.gmptGlyphOrigin.y;
    if (size == 0) return true; // a glyph without pixels
    glyph.Bits.assign(size, 0);
    // Failing here drops the pixels but keeps the box and origin copied above.
    if (outline(size, glyph.Bits.data()) == GDI_ERROR) glyph.Bits.clear();
    return true;
}

std::vector<tMOXFontFamilyRecord> tMOXGdiGlyphSource::GetFontFamilies()
{
    std::vector<tMOXFontFamilyRecord> records;
    const tScreenDC screen;
    if (!screen.DC) return records;
    LOGFONTA wanted{};
    // With this character set and no face name, GDI enumerates the fonts of all character sets.
    wanted.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(screen.DC, &wanted, AddFamily, reinterpret_cast<LPARAM>(&records), 0);
    return records;
}

tMOXGdiGlyphSource& MOXGetGdiGlyphSource()
{
    // Kept for the process: bitmaps may release the canvases after the
    // static destructors.
    static tMOXGdiGlyphSource* source = new tMOXGdiGlyphSource;
    return *source;
}

} // namespace MOX
