#include "events/WallpaperManager.h"

namespace tevra {

std::string WallpaperManager::displayKey(uint32_t number) {
    std::string uuid = displayUuid(number);
    if (!uuid.empty()) return uuid;
    return "display-" + std::to_string(number);
}

std::string WallpaperManager::screenKey(const Screen& screen) {
    if (!screen.uuid.empty()) return screen.uuid;
    if (screen.number == 0) return "screen-" + screen.name;
    return displayKey(screen.number);
}

}  // namespace tevra
