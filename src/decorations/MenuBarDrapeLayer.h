#pragma once
// The garland along the menu-bar band of one overlay: a container with the top band and the two
// side strands, each one bitmap drawn from a static layout (DockDrapeLayer's pieces). The band
// runs round a camera notch where a screen has one (X11 monitors report none). The container
// shows only while the garland is wanted (`shown`), not suppressed and the band has contents.
// Main thread only.
//
// Coordinates: the overlay's (points, origin at the screen's bottom-left corner, y up).

#include <memory>
#include <optional>
#include <vector>

#include "decorations/DockDrapeLayer.h"
#include "stage/TrackedWindow.h"

namespace tevra {

class Layer;
struct ScreenInfo;

class MenuBarDrapeLayer {
public:
    using Piece = DockDrapeLayer::Piece;

    struct Key {
        Size size;
        double band = 0;
        std::optional<Rect> notch;
        bool sides = false;
        bool notchBow = false;
        double scale = 1;
        std::vector<AssetName> drape;  // strand, hangers, knots, end
        friend bool operator==(const Key&, const Key&) = default;
    };

    MenuBarDrapeLayer();

    const std::shared_ptr<Layer>& layer() const { return m_layer; }
    const std::shared_ptr<Layer>& top() const { return m_top; }
    const std::shared_ptr<Layer>& left() const { return m_left; }
    const std::shared_ptr<Layer>& right() const { return m_right; }
    const std::optional<Key>& drawn() const { return m_drawn; }

    bool shown = false;
    bool suppressed = false;  // the screen shows a full-screen application
    void updateVisibility();

    // Hides the band and each side strand while one of the windows reaches into it, and shows it
    // again once none does: without a menu bar the band is a maximised window's title bar, and a
    // strand down a screen's side would lie over a window's buttons there. `origin`: the overlay's
    // bottom-left corner in global points; `bar`: a panel's bar there, which the strands keep off
    // too (its labels run to the screen's sides). Returns whether any part changed.
    bool avoid(const std::vector<TrackedWindow>& windows, Point origin, const std::optional<Rect>& bar = std::nullopt);

    // Lays out and draws when the key changed, then shows the garland.
    void update(const DockDrape& spec, const ScreenInfo& screen, bool sides, bool notchBow);

    struct Pieces {
        std::vector<Piece> top, left, right;
    };
    // `notch` in the overlay's coordinates; `size` the screen's; `band` the unit.
    static Pieces layout(const DockDrape& spec, const std::optional<Rect>& notch, bool notchBow,
                         const DockDrapeLayer::Aspect& aspect, Size size, double band);
    // One side strand from the garland line down to one band below the screen, with its hangers
    // and knots; `direction` +1 on the left, -1 on the right; `o` half the strand's thickness.
    static std::vector<Piece> sideStrand(const DockDrape& spec, SplitMix64& rng, const DockDrapeLayer::Aspect& aspect,
                                         double x, double direction, double lineY, double band, double o);
    // The quadratic with its normal turned to the given side.
    static DockDrapeLayer::PathPoint quadPoint(Point p0, Point p1, Point p2, double sign, double t);

private:
    std::shared_ptr<Layer> m_layer;
    std::shared_ptr<Layer> m_top;
    std::shared_ptr<Layer> m_left;
    std::shared_ptr<Layer> m_right;
    std::optional<Key> m_drawn;
};

}  // namespace tevra
