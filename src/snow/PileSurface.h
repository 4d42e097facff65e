#pragma once
// One drawn snow pile of an overlay, painted into a pixel surface: a soft body over a faint blue
// shadow, shaded from the body's colour at the top to its foot's, with a bright rim along the
// crest (the look of `PileLayers`, in one picture instead of three rasterised layers).
//
// Snow that lands or melts moves a few columns at a time, so an outline that differs from the one
// shown only over some x spans (PilePaths::changed) repaints just those columns of pixels, and the
// next frame redraws and uploads just there. Anything else (another foot or top, which shifts the
// shading, a surface that no longer fits, another scale) repaints the whole pile.
//
// Main thread only. Overlay-local points, y up; the surface's pixels sit on the overlay's grid.

#include <memory>

#include "platform/Geometry.h"
#include "platform/Path.h"
#include "snow/PilePaths.h"
#include "state/SettlingRule.h"

namespace tevra {

class Layer;
class SurfaceLayer;

class PileSurface {
public:
    // Makes the surface and inserts it into `parent`: just below `sibling` when one is given, else
    // on top. Colours come from `rule`; a later rule does not repaint it.
    PileSurface(const SettlingRule& rule, Layer& parent, const Layer* sibling, double scale);

    // Shows a new outline; nothing when its fill is the object shown already.
    void setPaths(const PilePaths& paths);
    // Pixels per point (the screen's backing scale): another scale repaints the pile.
    void setScale(double scale);
    // Takes the surface out of its parent.
    void remove();

    const std::shared_ptr<SurfaceLayer>& layer() const { return m_layer; }
    // The fill path object on show (null before the first outline).
    const std::shared_ptr<const Path>& shownFill() const { return m_shown.fill; }
    // Pixel columns painted since the pile was made (for tests and benchmarks).
    int64_t paintedColumns() const { return m_paintedColumns; }

    // How far past an outline's change its picture changes: the shadow's blur and drop, the
    // crest's round ends and antialiasing (points).
    static constexpr double kReach = 6;

private:
    void repaintWhole();
    // Clears and paints the pixel columns over overlay x from x0 to x1; from a slice of the outline
    // when there is one, which costs what those columns hold.
    enum class Slice { No, Yes };
    void repaint(double x0, double x1, Slice slice);

    Color m_bodyColor, m_footColor;
    std::shared_ptr<SurfaceLayer> m_layer;
    PilePaths m_shown;  // fill, crest and their samples
    Path m_sliceFill, m_sliceCrest;
    Rect m_fillBox = Rect::null();  // the shading runs from its foot to its top
    double m_scale = 1;
    int64_t m_paintedColumns = 0;
};

}  // namespace tevra
