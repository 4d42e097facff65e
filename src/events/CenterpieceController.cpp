#include "events/CenterpieceController.h"

namespace tevra {

void CenterpieceController::catalogDidSet() {}
void CenterpieceController::calmDidSet(bool) {}
void CenterpieceController::specDidSet(const Centerpiece*) {}
void CenterpieceController::enabledDidSet(bool) {}
void CenterpieceController::rebuild() {}
void CenterpieceController::teardown() {}

}  // namespace tevra
