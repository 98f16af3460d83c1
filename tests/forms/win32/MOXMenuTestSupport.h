// Checks of the pictures a built pop-up menu carries, for the forms' tests.

#pragma once

#include "forms/win32/MOXControls.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace MOXTest {

// The picture a built menu's item carries, or null.
inline HBITMAP MenuItemBitmap(HMENU menu, UINT item, bool byPosition)
{
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP;
    if (!GetMenuItemInfoW(menu, item, byPosition, &info)) return nullptr;
    return info.hbmpItem;
}

// Each named item has the picture given, and when the menu is built every
// chosen item carries a bitmap exactly when it has a picture.
inline void
ExpectMenuPictures(MOX::TMOXPopupMenu& menu,
                   const std::vector<std::pair<const char16_t*, MOX::tMOXIcon>>& expected)
{
    for (const auto& [name, icon] : expected) {
        const MOX::TMOXMenuItem* item = menu.Find(name);
        ASSERT_NE(item, nullptr) << U8(name);
        EXPECT_EQ(item->ImageIndex, icon) << U8(name);
    }
    ASSERT_NE(menu.Images, nullptr);
    const std::unique_ptr<MOX::TMOXBuiltMenu> built = menu.Build();
    for (size_t i = 0; i < built->Commands.size(); ++i) {
        const HBITMAP bitmap = MenuItemBitmap(built->Handle, static_cast<UINT>(i + 1), false);
        EXPECT_EQ(bitmap != nullptr, built->Commands[i]->ImageIndex != MOX::tMOXIcon::None)
                << "command " << i + 1;
    }
}

} // namespace MOXTest
