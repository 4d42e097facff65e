/*
 * Checks where the tray popup is placed: centred on the icon or pointer, on the side with room,
 * and then moved to stay inside the screen.
 */
#include <gtest/gtest.h>

#include "platform/desktop/Tray.h"

using namespace tevra;

struct PopupCase {
    const char* name;
    std::optional<Rect> icon;
    Point pointer;
    Rect expected;
};

class TrayPopupFrame : public testing::TestWithParam<PopupCase> {};

// A 1280x1024 screen, y up; the popup is 260x300.
TEST_P(TrayPopupFrame, SitsBesideTheIconInsideTheScreen) {
    const Rect screen{0, 0, 1280, 1024};
    EXPECT_EQ(Tray::popupFrame({260, 300}, GetParam().icon, GetParam().pointer, screen),
              GetParam().expected)
        << GetParam().name;
}

// First case: the icon's centre is 612, less half the width 130 gives x = 482, and its top 28 plus
// a gap of 4 gives y = 32. At the right edge 1275 - 130 = 1145 would overflow, so x becomes 1280 -
// 260 = 1020.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrayPopupFrame,
    testing::Values(
        PopupCase{"bottom tray: above the icon", Rect{600, 4, 24, 24}, {}, Rect{482, 32, 260, 300}},
        PopupCase{"top tray: below the icon", Rect{600, 996, 24, 24}, {}, Rect{482, 692, 260, 300}},
        PopupCase{"icon at the right edge: pulled left", Rect{1270, 4, 10, 10}, {},
                  Rect{1020, 18, 260, 300}},
        PopupCase{"icon at the left edge: pulled right", Rect{0, 1000, 20, 20}, {},
                  Rect{0, 696, 260, 300}},
        PopupCase{"no icon frame: beside the pointer", std::nullopt, {640, 10},
                  Rect{510, 14, 260, 300}}));

TEST(TrayPopupFrame, APopupTallerThanTheScreenKeepsItsTopOnScreen) {
    const Rect f = Tray::popupFrame({200, 2000}, Rect{600, 4, 24, 24}, {}, Rect{0, 0, 1280, 1024});
    // The popup cannot fit, so its bottom runs off the screen, at 1024 - 2000 = -976.
    EXPECT_DOUBLE_EQ(f.maxY(), 1024);
}
