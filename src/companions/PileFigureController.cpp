#include "companions/PileFigureController.h"

namespace tevra {

void PileFigureController::figureDidSet(const PileFigure*) {}
void PileFigureController::updateWindows(const std::vector<TrackedWindow>&,
                                         const std::vector<TrackedWindow>&) {}
void PileFigureController::rebuild() {}
void PileFigureController::clearAll() {}
void PileFigureController::build(Point, double) {}
void PileFigureController::spawnNow() {}

}  // namespace tevra
