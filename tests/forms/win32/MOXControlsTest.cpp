// The controls under Wine: a pop-up menu's items carry their pictures as
// bitmaps with alpha, only where they have one and only while the menu has
// an image list.

#include "forms/win32/MOXControls.h"
#include "tests/forms/win32/MOXMenuTestSupport.h"

#include <gtest/gtest.h>

using namespace MOX;
using MOXTest::MenuItemBitmap;

namespace {

// The 32-bit pixels of a menu picture.
std::vector<DWORD> Pixels(HBITMAP bitmap, int size)
{
    DIBSECTION section{};
    EXPECT_EQ(GetObjectW(bitmap, sizeof section, &section), int(sizeof section));
    EXPECT_EQ(section.dsBm.bmWidth, size);
    EXPECT_EQ(section.dsBm.bmHeight, size);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
    if (!section.dsBm.bmBits || section.dsBm.bmWidth != size) return {};
    const auto* bits = static_cast<const DWORD*>(section.dsBm.bmBits);
    return {bits, bits + size * size};
}

void FillMenu(TMOXPopupMenu& menu)
{
    menu.Add(u"CopyItem", u"コピー(&C)").ImageIndex = tMOXIcon::Copy;
    menu.Add(u"PlainItem", u"すべて選択(&A)");
    menu.Add(u"N1", u"-");
    TMOXMenuItem& hidden = menu.Add(u"HiddenItem", u"保存(&S)");
    hidden.ImageIndex = tMOXIcon::Save;
    hidden.Visible = false;
    TMOXMenuItem& sub = menu.Add(u"SubItem", u"間隔(&I)");
    sub.Add(u"UndoItem", u"元に戻す(&U)").ImageIndex = tMOXIcon::Undo;
    sub.Add(u"OtherItem", u"1秒(&1)");
    TMOXMenuItem& checked = menu.Add(u"CheckedItem", u"監視式(&W)");
    checked.ImageIndex = tMOXIcon::Watch;
    checked.Checked = true;
}

} // namespace

TEST(Controls, MenuItemsCarryTheirPictures)
{
    TMOXImageList images(16);
    ASSERT_EQ(images.GetCount(), int(tMOXIcon::Count));
    TMOXPopupMenu menu;
    menu.Images = &images;
    FillMenu(menu);

    const std::unique_ptr<TMOXBuiltMenu> built = menu.Build();
    HMENU handle = built->Handle;
    // The hidden item is left out.
    ASSERT_EQ(GetMenuItemCount(handle), 5);
    const HBITMAP copy = MenuItemBitmap(handle, 0, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(MenuItemBitmap(handle, 1, true), nullptr);
    EXPECT_EQ(MenuItemBitmap(handle, 2, true), nullptr);
    EXPECT_EQ(MenuItemBitmap(handle, 3, true), nullptr);
    HMENU sub = GetSubMenu(handle, 3);
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(MenuItemBitmap(sub, 0, true), nullptr);
    EXPECT_EQ(MenuItemBitmap(sub, 1, true), nullptr);
    const HBITMAP watch = MenuItemBitmap(handle, 4, true);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(GetMenuState(handle, 4, MF_BYPOSITION) & MF_CHECKED, UINT(MF_CHECKED));
    EXPECT_EQ(built->Bitmaps.size(), 3u);

    // Premultiplied with alpha: the corners outside the disc are clear, its
    // middle opaque, and two pictures differ.
    const std::vector<DWORD> copyPixels = Pixels(copy, 16);
    const std::vector<DWORD> watchPixels = Pixels(watch, 16);
    ASSERT_EQ(copyPixels.size(), 256u);
    ASSERT_EQ(watchPixels.size(), 256u);
    for (int corner : {0, 15, 240, 255})
        EXPECT_EQ(copyPixels[corner], 0u) << corner;
    const DWORD middle = copyPixels[8 * 16 + 3];
    EXPECT_EQ(middle >> 24, 0xFFu);
    EXPECT_NE(middle & 0xFFFFFF, 0xFF00FFu);
    EXPECT_NE(copyPixels, watchPixels);
}

TEST(Controls, AMenuWithoutImagesCarriesNoBitmaps)
{
    TMOXPopupMenu menu;
    FillMenu(menu);
    const std::unique_ptr<TMOXBuiltMenu> built = menu.Build();
    EXPECT_EQ(MenuItemBitmap(built->Handle, 0, true), nullptr);
    EXPECT_EQ(MenuItemBitmap(built->Handle, 4, true), nullptr);
    EXPECT_TRUE(built->Bitmaps.empty());
    // The chosen items keep their commands in order, submenus included.
    ASSERT_EQ(built->Commands.size(), 5u);
    EXPECT_EQ(built->Commands[2]->Name, u"UndoItem");
    EXPECT_EQ(built->Commands[4]->Name, u"CheckedItem");
}
