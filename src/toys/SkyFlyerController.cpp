#include "toys/SkyFlyerController.h"

namespace tevra {

void SkyFlyerController::flyerChanged(const SkyFlyer*) {}
void SkyFlyerController::tick(double) {}
void SkyFlyerController::updateWindows(const std::vector<TrackedWindow>&) {}
void SkyFlyerController::clear() {}
void SkyFlyerController::flyNow(double) {}

}  // namespace tevra
