#include "extras/CursorController.h"

namespace tevra {

CursorController& CursorController::shared() {
    static CursorController controller;
    return controller;
}

void CursorController::start(AppState&, SeasonEngine&) { m_started = true; }

void CursorController::restore() {
    // No pointer was replaced, so there is no backup to put back.
}

}  // namespace tevra
