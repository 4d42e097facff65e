#include "toys/KeepsakeController.h"

namespace tevra {

void KeepsakeController::setCatalog(CollectibleCatalog catalog) {
    m_catalog = std::move(catalog);
}
void KeepsakeController::updateWindows(const std::vector<TrackedWindow>&) {}
void KeepsakeController::tick() {}
void KeepsakeController::removeAll() {}
void KeepsakeController::syncWithStore() {}

}  // namespace tevra
