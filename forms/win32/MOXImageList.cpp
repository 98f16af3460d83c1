// The image lists of the tool and menu icons, whose pictures are drawn
// here rather than loaded.

#include "forms/win32/MOXControls.h"

#include "forms/win32/MOXControlSupport.h"

#include <iterator>

namespace MOX {

namespace {

// The pictures: a coloured disc with a sign, enough to tell them apart.
struct tPicture
{
    COLORREF Colour;
    const wchar_t* Sign;
};
// An entry's position becomes its image index, because the constructor adds the pictures in this
// order. The assert below compares only the number of entries, so moving one would compile and
// still give icons the wrong picture.
constexpr tPicture kPictures[] = {
        {RGB(40, 90, 200), L"E"},    // script editor
        {RGB(30, 140, 60), L"W"},    // watch
        {RGB(70, 70, 70), L">"},     // console
        {RGB(230, 140, 0), L"!"},    // event
        {RGB(200, 40, 40), L"X"},    // exit
        {RGB(120, 60, 170), L"T"},   // on top
        {RGB(0, 130, 140), L"C"},    // copy
        {RGB(0, 150, 0), L"\x25B6"}, // execute
        {RGB(40, 120, 200), L"U"},   // update
        {RGB(200, 120, 0), L"A"},    // automatic update
        {RGB(90, 90, 200), L"+"},    // new expression
        {RGB(180, 30, 30), L"-"},    // delete
        {RGB(50, 50, 130), L"Z"},    // controller
        {RGB(150, 80, 40), L"/"},    // cut
        {RGB(160, 120, 30), L"P"},   // paste
        {RGB(100, 100, 100), L"<"},  // undo
        {RGB(30, 80, 160), L"S"},    // save
};
static_assert(std::size(kPictures) == static_cast<size_t>(tMOXIcon::Count));

// Returns a new bitmap, which the caller must delete.
HBITMAP DrawPicture(HDC screen, int size, const tPicture& picture)
{
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context, not from dc: a new memory context holds a monochrome bitmap,
    // and a bitmap compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HBRUSH mask = CreateSolidBrush(kMOXIconMaskColour);
    RECT all{0, 0, size, size};
    FillRect(dc, &all, mask);
    DeleteObject(mask);
    HBRUSH disc = CreateSolidBrush(picture.Colour);
    HGDIOBJ oldBrush = SelectObject(dc, disc);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    // With the null pen the figure comes out one pixel smaller, so size + 1 makes the disc fill
    // the square: for size 16 the box ends at 17.
    Ellipse(dc, 0, 0, size + 1, size + 1);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(disc);
    // A negative height asks for the character height without internal leading: size 16 gives -12.
    // Antialiasing is off so that the sign adds no blended pixels.
    HFONT font = CreateFontW(-(size * 3 / 4), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, L"Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, picture.Sign, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    // The bitmap must leave the context before the image list can use it.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    return bitmap;
}

} // namespace

TMOXImageList::TMOXImageList(int size) : Size(size)
{
    MOXEnsureCommonControls();
    Handle = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, int(tMOXIcon::Count), 0);
    HDC screen = GetDC(nullptr);
    for (const tPicture& picture : kPictures) {
        HBITMAP bitmap = DrawPicture(screen, size, picture);
        // The list copies the pixels, so the bitmap can go at once; those in the mask colour
        // become transparent.
        ImageList_AddMasked(Handle, bitmap, kMOXIconMaskColour);
        DeleteObject(bitmap);
    }
    ReleaseDC(nullptr, screen);
}

TMOXImageList::~TMOXImageList()
{
    if (Handle) ImageList_Destroy(Handle);
}

int TMOXImageList::GetCount() const
{
    return ImageList_GetImageCount(Handle);
}

HICON TMOXImageList::CreateIcon(int index) const
{
    // The icon is a new one that the caller must destroy.
    return ImageList_GetIcon(Handle, index, ILD_NORMAL);
}

} // namespace MOX
