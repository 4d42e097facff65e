#pragma once
// The elf's rope: the layer thrown onto a window top (a line and a hook), the area the elf reaches
// while it hangs on it, the pendulum a swing follows, and pulling it in. Carrier coordinates.

#include <memory>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Path.h"
#include "state/Companion.h"

namespace tevra {

class Layer;
class ShapeLayer;

class CompanionRope {
public:
    struct SwingSample {
        Point body;
        Point hand;
        double angle = 0;
    };

    // A straight line, for the rope's path.
    static Path segment(Point a, Point b);
    // A rope from the hand to the hook, flying up once `toss` × the record's release has passed.
    static std::shared_ptr<Layer> makeLayer(const Companion& spec, Point hook, Point hand, double toss);
    // A damped pendulum from the hand about the hook, sampled 60 times a second; `handOffset` is
    // the hand from the feet when upright.
    static std::vector<SwingSample> swingArc(Point hook, Point hand, Point handOffset, double gravity);

    // Keeps a thrown rope (already in the carrier) and the global area the elf may reach on it.
    void hold(std::shared_ptr<Layer> layer, Rect reach);
    // The line of the held rope, for following the hand; null without a rope.
    ShapeLayer* line() const;
    // Pulls the rope in and removes it once pulled, even when the elf is gone by then.
    void pull();
    // Takes the rope away at once.
    void drop();

    const std::shared_ptr<Layer>& layer() const { return m_layer; }
    // Null without a rope.
    const Rect& reachArea() const { return m_reach; }

private:
    std::shared_ptr<Layer> m_layer;
    Rect m_reach = Rect::null();
};

}  // namespace tevra
