#include "extras/CountdownCardController.h"

namespace tevra {

void CountdownCardController::setSpec(const Countdown* spec) {
    if (spec == m_spec) return;
    m_spec = spec;
    refresh();
}

void CountdownCardController::refresh() {}
void CountdownCardController::keepOnScreen(Panel&) {}

}  // namespace tevra
