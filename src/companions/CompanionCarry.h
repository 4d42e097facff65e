#pragma once
// The elf in the pointer's hands, as a record of the gesture: the press, the pointer's trail over
// the last 0.1 s, and whether the press has become a carry. It moves no layers; the controller asks
// it what the pointer means and moves the elf. Global points, media seconds.

#include <optional>
#include <vector>

#include "platform/Geometry.h"

namespace tevra {

class CompanionCarry {
public:
    static constexpr double pickUpDistance = 4;  // pt a press moves before the elf is carried
    static constexpr double trailAge = 0.1;      // seconds of pointer trail that give the speed

    struct Press {
        Point start;
        double time = 0;
        Point grip;  // press point minus the feet
    };
    struct TrailPoint {
        Point point;
        double time = 0;
    };

    // What a drag means: nothing yet (within 4 pt of a press that is not a carry), the elf is to
    // be picked up, or the carried elf follows.
    enum class Drag { waiting, pickUp, follow };

    // A press at `p` on an elf whose feet stand at `feet`; a new gesture.
    void press(Point p, double time, Point feet);
    // Records the pointer at `p`; call only while pressed.
    Drag drag(Point p, double time);
    void lift() { m_carried = true; }
    // Where the feet go for the pointer at `p`.
    Point feetFor(Point p) const { return p - m_press->grip; }
    // The sideways tilt for the trail's speed, radians.
    double tilt() const;
    // While carried: the seconds left until the pointer has rested 0.1 s; 0 once it has, and then
    // the trail keeps only its last point, so that a release drops the elf without speed. None
    // while not carried.
    std::optional<double> settle(double now);
    // Ends the gesture: the throw's speed (pt/s, from the trail) when it was a carry, else none.
    std::optional<Point> release();
    // Forgets the press and the carry.
    void reset();

    bool isPressed() const { return m_press.has_value(); }
    bool isCarried() const { return m_carried; }
    const std::optional<Press>& pressed() const { return m_press; }
    const std::vector<TrailPoint>& trail() const { return m_trail; }

private:
    bool m_carried = false;
    std::optional<Press> m_press;
    std::vector<TrailPoint> m_trail;  // oldest first
};

}  // namespace tevra
