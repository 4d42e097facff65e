#include "snow/SettlingController.h"

namespace tevra {

const LandingField* SettlingController::landingField(uint32_t display) const {
    auto it = m_landingFields.find(display);
    return it == m_landingFields.end() ? nullptr : &it->second;
}

void SettlingController::rebuildSurfaces() {}

void SettlingController::render() { dirty = false; }

void SettlingController::updateDock(const std::optional<DockInfo>& newDock) {
    if (newDock == dock) return;
    dock = newDock;
}

void SettlingController::activeSpaceChanged(double) {}
void SettlingController::updateWindows(const std::vector<TrackedWindow>&, double) {}
void SettlingController::tick(double) {}
void SettlingController::absorbLandings(const std::vector<Landing>&, const ScreenInfo&) {}
void SettlingController::shakeAll() {}
void SettlingController::clear() {}
void SettlingController::dropWindowPiles() {}
void SettlingController::dropGroundPiles() {}
void SettlingController::dropDockPile() {}
void SettlingController::fillForBenchmark() {}

double SettlingController::pileHeight(SurfaceID, double) const { return 0; }
std::optional<double> SettlingController::groundFullness(uint32_t) const { return std::nullopt; }
std::optional<std::vector<ClosedRange<double>>> SettlingController::groundVisible(uint32_t) const {
    return std::nullopt;
}
double SettlingController::scrapeGround(uint32_t, double, double) { return 0; }
void SettlingController::releaseScrape(uint32_t) {}
double SettlingController::take(SurfaceID, double, double) { return 0; }
void SettlingController::burst(Point, double, Point) {}
void SettlingController::trample(SurfaceID, double, double, double) {}
void SettlingController::sweepCursor(Point, double) {}

}  // namespace tevra
