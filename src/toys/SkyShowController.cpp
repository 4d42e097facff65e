#include "toys/SkyShowController.h"

namespace tevra {

void SkyShowController::tick(Date) {}
void SkyShowController::stop() {}
void SkyShowController::showNow() {}

}  // namespace tevra
