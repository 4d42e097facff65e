#pragma once
// Explicit animations of layer properties, evaluated at a media time handed in by the caller
// (nothing here reads a clock). A layer holds copies of the animations added to it, by key.
//
// Timing, as the layer model it stands in for defines it:
//   - beginTime: media seconds for an animation on a layer (0 when added: "now"); seconds into
//     the group for an animation inside a group.
//   - duration: seconds of one cycle; 0 means 0.25 s, or the group's duration inside a group.
//   - repeatCount (0 = once; may be fractional or infinite), autoreverses (a cycle runs there and
//     back), timeOffset (seconds added to the local time).
//   - fillMode: Backwards holds the start value before beginTime; Forwards holds the end value
//     after the end, which only shows when removedOnCompletion is false.
//   - timingFunction eases each cycle (linear unless set). A group's timing eases the time its
//     children see.
// Changing an animation after adding it has no effect on the copy the layer keeps.

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Path.h"
#include "platform/render/AnimationValue.h"
#include "platform/render/KeyPath.h"
#include "platform/render/TimingFunction.h"

namespace tevra {

enum class FillMode { Removed, Forwards, Backwards, Both };

class Animation {
public:
    virtual ~Animation() = default;
    virtual std::unique_ptr<Animation> clone() const = 0;

    double beginTime = 0;
    double duration = 0;
    double timeOffset = 0;
    double repeatCount = 0;
    bool autoreverses = false;
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    TimingFunction timingFunction = TimingFunction::linear();

    static constexpr double infinity = std::numeric_limits<double>::infinity();

    // Seconds of one cycle; `inherited` is the group's duration for an animation in a group.
    virtual double effectiveDuration(double inherited = 0) const;
    // Seconds from beginTime to the end of the last cycle (infinite for endless repeats).
    double activeDuration(double inherited = 0) const;

    // Writes the animated value(s) into `values` at `time` (media time for a layer's animation, the
    // group's local time inside a group). Does nothing while the animation has no effect.
    void apply(LayerValues& values, double time, double inherited = 0) const;
    // True when at `time` the animation has run to its end and is to be removed from its layer.
    bool isFinished(double time) const;

protected:
    // `progress` is the eased fraction of the cycle; `seconds` is the unscaled local time within
    // it, for animations that run on physical time (springs) or hand time to children (groups).
    virtual void applyAt(LayerValues& values, double progress, double seconds, double cycle) const = 0;
};

// An animation of one property, named by key path ("position", "transform.scale.y", ...).
class PropertyAnimation : public Animation {
public:
    explicit PropertyAnimation(std::string keyPath);
    const std::string& keyPath() const { return m_keyPathName; }
    KeyPath key() const { return m_key; }

private:
    std::string m_keyPathName;
    KeyPath m_key;
};

// From `from` to `to`. Without `from` it starts at the value presented when it is added.
class BasicAnimation : public PropertyAnimation {
public:
    using PropertyAnimation::PropertyAnimation;
    std::unique_ptr<Animation> clone() const override { return std::make_unique<BasicAnimation>(*this); }

    AnimationValue from;
    AnimationValue to;

protected:
    void applyAt(LayerValues& values, double progress, double seconds, double cycle) const override;
};

// A damped spring from `from` to `to`; it runs on physical time, its natural duration is its
// settling time, and its timing function is not used.
class SpringAnimation : public BasicAnimation {
public:
    using BasicAnimation::BasicAnimation;
    std::unique_ptr<Animation> clone() const override { return std::make_unique<SpringAnimation>(*this); }

    double mass = 1;
    double stiffness = 100;
    double damping = 10;
    double initialVelocity = 0;  // towards the target, in units of the whole distance per second

    // Seconds until the motion stays within 0.1 % of the distance of its target.
    double settlingDuration() const;
    // Fraction of the way from `from` to `to` after `seconds` (overshoots above 1).
    double fraction(double seconds) const;
    double effectiveDuration(double inherited = 0) const override;

protected:
    void applyAt(LayerValues& values, double progress, double seconds, double cycle) const override;

private:
    // The settling time is searched numerically: kept for the parameters it was found for.
    mutable double m_settledFor[4] = {-1, -1, -1, -1};
    mutable double m_settling = 0;
};

enum class CalculationMode { Linear, Discrete, Cubic };

// Through a list of values at key times (evenly spaced without keyTimes), or along a path (each
// segment end is a keyframe; a point follows the curves). Discrete mode holds each value until the
// next key time. Optional per-segment timing functions ease each segment.
class KeyframeAnimation : public PropertyAnimation {
public:
    using PropertyAnimation::PropertyAnimation;
    std::unique_ptr<Animation> clone() const override { return std::make_unique<KeyframeAnimation>(*this); }

    std::vector<AnimationValue> values;
    std::optional<Path> path;
    std::vector<double> keyTimes;
    CalculationMode calculationMode = CalculationMode::Linear;
    std::vector<TimingFunction> timingFunctions;

    // The value at a fraction 0...1 of the cycle (empty without values).
    AnimationValue valueAt(double progress) const;

protected:
    void applyAt(LayerValues& values, double progress, double seconds, double cycle) const override;

private:
    Point pointOnPath(double progress) const;
};

// Children run on the group's time: their beginTime counts from the group's start, and those
// without a duration take the group's. Nothing of a child shows outside the group's active time.
class AnimationGroup : public Animation {
public:
    AnimationGroup() = default;
    AnimationGroup(const AnimationGroup& other);
    AnimationGroup& operator=(const AnimationGroup& other);
    AnimationGroup(AnimationGroup&&) = default;
    AnimationGroup& operator=(AnimationGroup&&) = default;
    std::unique_ptr<Animation> clone() const override { return std::make_unique<AnimationGroup>(*this); }

    template <class A>
    A& add(A animation) {
        animations.push_back(std::make_unique<A>(std::move(animation)));
        return static_cast<A&>(*animations.back());
    }
    std::vector<std::unique_ptr<Animation>> animations;

protected:
    void applyAt(LayerValues& values, double progress, double seconds, double cycle) const override;
};

}  // namespace tevra
