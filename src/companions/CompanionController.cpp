#include "companions/CompanionController.h"

namespace tevra {

void CompanionController::companionDidSet(const Companion*) {}

void CompanionController::updateWindows(const std::vector<TrackedWindow>& windows) {
    m_windows = windows;
}

void CompanionController::stop() {}

}  // namespace tevra
