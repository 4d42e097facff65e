#pragma once
// The drawing of the snow piles of one overlay. The window and ground piles live in `layer` (added
// to the overlay's root above the snowfall), the Dock pile in `dockLayer` (which the overlay puts
// into its Dock panel, so it is drawn over the Dock). Each drawn pile is a `PileSurface`, keyed by
// its surface. Short-lived puffs of snow go into `bursts`, above every pile in `layer`.
//
// The settling controller hands the whole set of outlines to update() whenever something changed;
// a pile whose fill is the very path object already shown is skipped without looking at its
// geometry. Main thread only. Lengths in overlay-local points, y up.

#include <memory>
#include <unordered_map>

#include "platform/Geometry.h"

#include "snow/PilePaths.h"
#include "snow/PileSurface.h"
#include "state/SettlingRule.h"
#include "snow/SurfaceID.h"

namespace tevra {

class Layer;

class DriftLayer {
public:
    DriftLayer();
    DriftLayer(const DriftLayer&) = delete;
    DriftLayer& operator=(const DriftLayer&) = delete;

    const std::shared_ptr<Layer>& layer() const { return m_layer; }
    const std::shared_ptr<Layer>& dockLayer() const { return m_dockLayer; }
    const std::shared_ptr<Layer>& bursts() const { return m_bursts; }
    const std::unordered_map<SurfaceID, PileSurface>& shapes() const { return m_shapes; }

    // The overlay is now width × height points, at `scale` pixels per point.
    void resize(double width, double height, double scale);
    // Makes the drawn piles those of `piles`: piles no longer given are removed, new ones made with
    // the colours of `rule`, and the others shown with their outlines. One transaction.
    void update(const std::unordered_map<SurfaceID, PilePaths>& piles, const SettlingRule& rule);

    // A puff of clumps thrown up from (x, y) and along vx, where snow is kicked or falls off.
    void burst(const SettlingRule& rule, double x, double y, double vx, double vy, double volume);
    // A gentle upward puff along the span from x to x + width at height y, where snow settles.
    void settlePuff(const SettlingRule& rule, double x, double y, double width, double volume);

    // What one puff emits: a single cell of clumps from a line source. Angles in radians (0 points
    // down, π straight up), speeds in pt/s, times in seconds.
    struct Puff {
        double birthRate = 0;  // clumps per second until `stopAfter`
        double lifetime = 0, lifetimeRange = 0;
        double emissionLongitude = 0, emissionRange = 0;
        double velocity = 0, velocityRange = 0;
        double yAcceleration = 0;
        double scale = 0, scaleRange = 0;
        double spinRange = 0;  // rad/s
        double alpha = 1, alphaSpeed = 0;
        Point position;  // the middle of the source line
        Size size;       // the source line
        double stopAfter = 0;  // birth stops this long after the puff is made
        double linger = 0;     // and the emitter is removed this long after that
    };
    static Puff burstPuff(double x, double y, double vx, double vy, double volume);
    static Puff settlingPuff(double x, double y, double width, double volume);

private:
    // An emitter in `bursts` that stops and leaves by itself.
    void emitPuff(const SettlingRule& rule, const Puff& puff);

    std::shared_ptr<Layer> m_layer;
    std::shared_ptr<Layer> m_dockLayer;
    std::shared_ptr<Layer> m_bursts;
    std::unordered_map<SurfaceID, PileSurface> m_shapes;
    double m_scale = 1;
};

}  // namespace tevra
