// How snow leaves the piles: as falling debris, as a puff that settles below, as spill off open
// ends and as sprays the pointer and the toys kick up.
#include "snow/SettlingController.h"

namespace tevra {

// Until debris shows, every release asks its caller to puff, and a puff shows nothing.
bool SettlingController::releaseAsDebris(std::span<const PileColumn>, std::optional<SurfaceID>, uint32_t, double,
                                         double, double) {
    return false;
}
void SettlingController::puff(std::span<const ClosedRange<double>>, bool, double, Rect) {}
double SettlingController::restingY(double, double, double y) const { return y; }
void SettlingController::settle(bool, double, double, double, double) {}
void SettlingController::releaseSpill(const SettlingSurface&, double) {}
void SettlingController::sprayFromScoop(std::span<const DriftHeightMap::Piece>, const SettlingSurface&,
                                        DriftHeightMap&, double, double) {}
void SettlingController::showSpray(double) {}

}  // namespace tevra
