#include "toys/GroundSweeperController.h"

namespace tevra {

void GroundSweeperController::sweeperChanged(const GroundSweeper*) {}
void GroundSweeperController::tick(double) {}
void GroundSweeperController::endAllRuns() {}
void GroundSweeperController::runNow(double) {}

}  // namespace tevra
