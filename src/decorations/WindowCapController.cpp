#include "decorations/WindowCapController.h"

namespace tevra {

void WindowCapController::capDidSet(const WindowCap*) {}

void WindowCapController::update(const std::vector<TrackedWindow>& windows) {
    m_windows = windows;
}

void WindowCapController::clear() {}

}  // namespace tevra
