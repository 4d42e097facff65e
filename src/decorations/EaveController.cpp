#include "decorations/EaveController.h"

namespace tevra {

void EaveController::update(const std::vector<TrackedWindow>&) {}
void EaveController::tick(double) {}
void EaveController::clear() {}
void EaveController::knockAll() {}

}  // namespace tevra
