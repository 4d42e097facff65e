#pragma once
// Sets the season's wallpapers on screens and keeps the pictures they replaced. Its screen keys
// name a screen wherever the saved state stores one (wallpapers, the tree, keepsakes, snowmen), so
// every producer of a key goes through these two functions.

#include <cstdint>
#include <string>

#include "platform/desktop/Screens.h"

namespace tevra {

class WallpaperManager {
public:
    // The display's UUID when the desktop knows one for `number`, else "display-" and the number.
    // Any thread.
    static std::string displayKey(uint32_t number);
    // The screen's UUID, else displayKey() of its number; "screen-" and its name for a screen
    // without a number (0: no X monitor is numbered so). Main thread.
    static std::string screenKey(const Screen& screen);
};

}  // namespace tevra
