// What the toys and the pointer may read and change of the piles.
#include "snow/SettlingController.h"

namespace tevra {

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
