/*
 * Turns media times into animated values and compares them with results worked out by hand or by
 * an independent curve sampler. Most tests put an animation on a Layer and read its presented
 * value at a time the test names, so the clock plays no part; others ask a curve, keyframe
 * animation or spring directly. Begin times on layers are nonzero, except where the clock itself
 * is under test, because zero is replaced by the current time on adding. The table-driven suites
 * run one body over many rows, so a new case needs only a new row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/render/Animation.h"
#include "platform/render/Layer.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

// Independent reference: sample the Bézier densely and take the y of the closest x.
double referenceEase(double x1, double y1, double x2, double y2, double x) {
    // The huge starting error lets the first sample win, so bestY holds a real curve point after
    // one step.
    double bestY = 0, bestErr = 1e9;
    for (int i = 0; i <= 200000; ++i) {
        const double t = i / 200000.0, u = 1 - t;
        // The curve runs from (0, 0) to (1, 1), so the u*u*u term vanishes and the t*t*t term has
        // no factor. With control x in 0 to 1, one step of t moves bx by at most 1.5e-5, far finer
        // than the 2e-4 the tests allow.
        const double bx = 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t;
        if (std::abs(bx - x) < bestErr) {
            bestErr = std::abs(bx - x);
            bestY = 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t;
        }
    }
    return bestY;
}

// std::get throws if the key path yields another type than double, so a wrong type fails the test
// instead of being misread.
double opacityAt(const Layer& layer, double t) { return std::get<double>(layer.presentedValue("opacity", t)); }

}  // namespace

// The control points are repeated beside the function so that the reference curve never depends on
// the object being tested.
struct EaseCase {
    const char* name;
    TimingFunction fn;
    double x1, y1, x2, y2;
};
class TimingFunctions : public testing::TestWithParam<EaseCase> {};
TEST_P(TimingFunctions, FollowTheirCurveAndKeepTheEnds) {
    const auto& c = GetParam();
    // The ends are compared exactly, not within a tolerance: a finished animation must land on its
    // final value. Input outside 0 to 1 is clamped, even for a curve that rises above 1 on the
    // way.
    EXPECT_EQ(c.fn.evaluate(0), 0);
    EXPECT_EQ(c.fn.evaluate(1), 1);
    EXPECT_EQ(c.fn.evaluate(-0.5), 0);
    EXPECT_EQ(c.fn.evaluate(1.5), 1);
    for (double x : {0.1, 0.25, 0.5, 0.75, 0.9})
        EXPECT_NEAR(c.fn.evaluate(x), referenceEase(c.x1, c.y1, c.x2, c.y2, x), 2e-4) << c.name << " at " << x;
}
// The overshoot row has control points above 1 in y, so results may exceed 1: at x = 0.5 the curve
// gives 0.375 * 1.6 + 0.375 * 1.2 + 0.125 = 1.175. Row names become part of the test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, TimingFunctions,
    testing::Values(EaseCase{"linear", TimingFunction::linear(), 0, 0, 1, 1},
                    EaseCase{"easeIn", TimingFunction::easeIn(), 0.42, 0, 1, 1},
                    EaseCase{"easeOut", TimingFunction::easeOut(), 0, 0, 0.58, 1},
                    EaseCase{"easeInEaseOut", TimingFunction::easeInEaseOut(), 0.42, 0, 0.58, 1},
                    EaseCase{"default", TimingFunction::defaultTiming(), 0.25, 0.1, 0.25, 1},
                    EaseCase{"climb", TimingFunction(0.2, 0.6, 0.4, 1.0), 0.2, 0.6, 0.4, 1.0},
                    EaseCase{"overshoot", TimingFunction(0.3, 1.6, 0.7, 1.2), 0.3, 1.6, 0.7, 1.2}),
    [](const auto& info) { return std::string(info.param.name); });

// Ease-in and ease-out mirror each other, so their midpoints add up to 1 (0.3154 + 0.6846).
// Ease-in-ease-out is symmetric about its centre and hits 0.5 exactly, hence the tighter
// tolerance.
TEST(TimingFunction, KnownMidpoints) {
    EXPECT_NEAR(TimingFunction::easeIn().evaluate(0.5), 0.3154, 1e-3);
    EXPECT_NEAR(TimingFunction::easeOut().evaluate(0.5), 0.6846, 1e-3);
    EXPECT_NEAR(TimingFunction::easeInEaseOut().evaluate(0.5), 0.5, 1e-6);
    EXPECT_NEAR(TimingFunction::defaultTiming().evaluate(0.5), 0.8024, 1e-3);
}

struct FillCase {
    FillMode mode;
    bool removedOnCompletion;
    double before, during, after;  // presented opacity at 9, 11 and 13 s (model 0.5)
};
class FillModes : public testing::TestWithParam<FillCase> {};
TEST_P(FillModes, HoldValuesOutsideTheActiveTimeAsAsked) {
    const auto& c = GetParam();
    Layer layer;
    layer.setOpacity(0.5);
    BasicAnimation a("opacity");
    a.from = 0.0;
    a.to = 1.0;
    // The active time runs from 10 to 12 s, so 9 lies before it, 11 is its middle and 13 lies
    // after it. Outside it a reading of 0 comes from the backward fill, 1 from the forward fill
    // and 0.5 from the model.
    a.beginTime = 10;
    a.duration = 2;
    a.fillMode = c.mode;
    a.removedOnCompletion = c.removedOnCompletion;
    layer.addAnimation(a, "fade");
    EXPECT_DOUBLE_EQ(opacityAt(layer, 9), c.before);
    EXPECT_DOUBLE_EQ(opacityAt(layer, 11), c.during);
    EXPECT_DOUBLE_EQ(opacityAt(layer, 13), c.after);
    // Reading values at 13 s does not take the ended animation off the layer, so it can still be
    // looked up here. It counts as finished only if it is to be removed on completion.
    EXPECT_EQ(layer.animation("fade")->isFinished(13), c.removedOnCompletion);
}
// Removal wins over a forward fill: Forwards with removal falls back to the model's 0.5 after the
// end, and only the rows that also keep the animation hold 1. Keeping it without a fill, as in the
// last row, shows the model again.
INSTANTIATE_TEST_SUITE_P(Table, FillModes,
                         testing::Values(FillCase{FillMode::Removed, true, 0.5, 0.5, 0.5},
                                         FillCase{FillMode::Backwards, true, 0, 0.5, 0.5},
                                         FillCase{FillMode::Forwards, true, 0.5, 0.5, 0.5},
                                         FillCase{FillMode::Forwards, false, 0.5, 0.5, 1},
                                         FillCase{FillMode::Both, false, 0, 0.5, 1},
                                         FillCase{FillMode::Removed, false, 0.5, 0.5, 0.5}));

// The time is in seconds after the begin time of 100, with one cycle lasting one second in each
// direction.
struct RepeatCase {
    double repeatCount;
    bool autoreverses;
    double time;
    double expected;
};
class RepeatAndReverse : public testing::TestWithParam<RepeatCase> {};
TEST_P(RepeatAndReverse, Cycles) {
    const auto& c = GetParam();
    Layer layer;
    layer.setOpacity(0.5);
    BasicAnimation a("opacity");
    a.from = 0.0;
    a.to = 1.0;
    a.beginTime = 100;
    a.duration = 1;
    a.repeatCount = c.repeatCount;
    a.autoreverses = c.autoreverses;
    // Without the forward fill and the kept animation, rows read after the end would show the
    // model's 0.5 instead of the value the last cycle stopped at.
    a.fillMode = FillMode::Forwards;
    a.removedOnCompletion = false;
    layer.addAnimation(a, "k");
    EXPECT_NEAR(opacityAt(layer, 100 + c.time), c.expected, 1e-9)
        << "repeat " << c.repeatCount << " reverse " << c.autoreverses << " at " << c.time;
}
INSTANTIATE_TEST_SUITE_P(
    Table, RepeatAndReverse,
    testing::Values(RepeatCase{0, false, 0.25, 0.25}, RepeatCase{0, false, 5, 1},           // once, held at the end
                    RepeatCase{3, false, 1.25, 0.25}, RepeatCase{3, false, 2.75, 0.75},     // restarts each cycle
                    RepeatCase{3, false, 10, 1},                                            // ends at the end
                    RepeatCase{1, true, 0.25, 0.25}, RepeatCase{1, true, 1.25, 0.75},       // there and back
                    RepeatCase{1, true, 10, 0},                                             // back at the start
                    RepeatCase{1.5, false, 10, 0.5},                                        // half a cycle more
                    RepeatCase{Animation::infinity, false, 1000.5, 0.5},                   // forever
                    RepeatCase{Animation::infinity, true, 1001.25, 0.75}));

TEST(BasicAnimation, ToOnlyStartsFromThePresentedValue) {
    test::VirtualMainLoop loop;
    // The clock must move before the animation is added, since adding is what stamps the begin
    // time.
    loop.advance(5);
    Layer layer;
    BasicAnimation held("transform.scale");
    held.to = 1.06;
    held.duration = 0.12;
    held.fillMode = FillMode::Forwards;
    held.removedOnCompletion = false;
    layer.addAnimation(held, "held");
    EXPECT_EQ(layer.animation("held")->beginTime, 5) << "a begin time of 0 means now";
    // With no from value the start is the identity scale of 1. At 5.06 half of the 0.12 s has
    // passed, giving 1 + 0.06 / 2 = 1.03.
    EXPECT_NEAR(std::get<double>(layer.presentedValue("transform.scale", 5.06)), 1.03, 1e-9);
    // The plain scale key path drives both axes, and 6 s is well past the end at 5.12, so this
    // also checks the forward hold.
    EXPECT_NEAR(layer.presentation(6).transform.a, 1.06, 1e-9);
    EXPECT_NEAR(layer.presentation(6).transform.d, 1.06, 1e-9);
    EXPECT_EQ(layer.transform(), AffineTransform{}) << "the model is untouched";
}

TEST(BasicAnimation, SubKeyPathsChangeOnePartOfTheTransform) {
    Layer layer;
    // Rotation and translation start out nonzero so that a sub key path which rebuilt the whole
    // transform, rather than one part, would be noticed.
    layer.setTransform(AffineTransform::rotation(0.5).concat(AffineTransform::translation(3, 4)));
    BasicAnimation a("transform.scale.y");
    a.from = 1.0;
    a.to = 2.0;
    a.beginTime = 1;
    a.duration = 1;
    layer.addAnimation(a, "squash");
    const auto parts = TransformParts::of(layer.presentation(1.5).transform);
    EXPECT_NEAR(parts.sy, 1.5, 1e-9);
    EXPECT_NEAR(parts.sx, 1, 1e-9);
    EXPECT_NEAR(parts.rotation, 0.5, 1e-9);
    EXPECT_NEAR(parts.tx, 3, 1e-9);

    BasicAnimation spin("transform.rotation.z");
    spin.from = 0.0;
    spin.to = std::numbers::pi;
    spin.beginTime = 1;
    spin.duration = 1;
    layer.addAnimation(spin, "spin");
    // The animated rotation replaces the model's 0.5 rather than adding to it, so halfway it is
    // exactly pi / 2, even with the squash still running on the same layer.
    EXPECT_NEAR(TransformParts::of(layer.presentation(1.5).transform).rotation, std::numbers::pi / 2, 1e-9);
}

// A mirrored matrix can be read as a negative sx, or as a negative sy with a half turn added. The
// decomposition must settle on the negative sx at every angle, or interpolating between two poses
// would swing or collapse the figure.
TEST(TransformParts, MirroredFiguresDecomposeAlikeAtEveryAngle) {
    const struct {
        AffineTransform t;
        double sx, sy, rotation;
    } table[] = {
        {AffineTransform::scale(-1, 1), -1, 1, 0},
        {AffineTransform::scale(-1, 1).concat(AffineTransform::rotation(0.3)), -1, 1, 0.3},
        {AffineTransform::scale(2, 3).concat(AffineTransform::rotation(-0.5)), 2, 3, -0.5},
        {AffineTransform::scale(1, 0.5), 1, 0.5, 0},
    };
    for (const auto& row : table) {
        const auto p = TransformParts::of(row.t);
        EXPECT_NEAR(p.sx, row.sx, 1e-9);
        EXPECT_NEAR(p.sy, row.sy, 1e-9);
        EXPECT_NEAR(p.rotation, row.rotation, 1e-9);
        // Composing the parts again must give back the same matrix, which guards the order in
        // which scale and rotation are applied.
        const AffineTransform back = p.compose();
        EXPECT_NEAR(back.a, row.t.a, 1e-9);
        EXPECT_NEAR(back.b, row.t.b, 1e-9);
        EXPECT_NEAR(back.c, row.t.c, 1e-9);
        EXPECT_NEAR(back.d, row.t.d, 1e-9);
    }
    // Between a facing-left pose at 0 and at 0.4 rad the figure keeps its size.
    const auto mid = std::get<AffineTransform>(
        interpolate(table[0].t, AffineTransform::scale(-1, 1).concat(AffineTransform::rotation(0.4)), 0.5));
    // Interpolation has to go through the parts. Averaging the matrix entries of the two poses
    // would shrink the figure to a determinant of cos(0.2) squared, about 0.96.
    EXPECT_NEAR(std::abs(mid.determinant()), 1, 1e-9);
    EXPECT_NEAR(TransformParts::of(mid).rotation, 0.2, 1e-9);

    Layer facingLeft;  // squashing a mirrored figure keeps it mirrored
    facingLeft.setTransform(AffineTransform::scale(-1, 1));
    KeyframeAnimation squash("transform.scale.y");
    squash.values = {1.0, 0.84, 1.0};
    // No duration is set, and 1.125 is read as the middle keyframe, so this relies on a default
    // duration of 0.25 s.
    squash.beginTime = 1;
    facingLeft.addAnimation(squash, "squash");
    const AffineTransform t = facingLeft.presentation(1.125).transform;
    EXPECT_NEAR(t.a, -1, 1e-9);
    EXPECT_NEAR(t.d, 0.84, 1e-9);
}

TEST(BasicAnimation, ANewAnimationUnderAKeyReplacesTheOld) {
    Layer layer;
    BasicAnimation a("position.y");
    a.from = 0.0;
    a.to = 100.0;
    a.beginTime = 1;
    a.duration = 1;
    layer.addAnimation(a, "move");
    a.to = 10.0;
    layer.addAnimation(a, "move");
    EXPECT_EQ(layer.animationKeys(), std::vector<std::string>{"move"});
    // Halfway to the new target of 10 is 5; a surviving old animation would pull the value towards
    // 50.
    EXPECT_NEAR(layer.presentation(1.5).position.y, 5, 1e-9);
    layer.removeAnimation("move");
    EXPECT_FALSE(layer.hasAnimations());
}

TEST(KeyframeAnimation, KeyTimesPlaceTheValues) {
    KeyframeAnimation k("transform.scale.y");
    k.values = {1.0, 1.0, 0.86, 1.04, 1.0};
    k.keyTimes = {0, 0.8, 0.88, 0.95, 1};
    // valueAt takes progress from 0 to 1, not seconds. For example 0.84 is midway between key
    // times 0.8 and 0.88, so the result is midway between 1.0 and 0.86, which is 0.93.
    EXPECT_DOUBLE_EQ(std::get<double>(k.valueAt(0.4)), 1.0);
    EXPECT_NEAR(std::get<double>(k.valueAt(0.84)), 0.93, 1e-9);
    EXPECT_NEAR(std::get<double>(k.valueAt(0.88)), 0.86, 1e-9);
    EXPECT_NEAR(std::get<double>(k.valueAt(0.975)), 1.02, 1e-9);
    KeyframeAnimation even("position.y");
    // Three values without key times sit at 0, 0.5 and 1, so 0.75 is midway from 10 to 30.
    even.values = {0.0, 10.0, 30.0};
    EXPECT_NEAR(std::get<double>(even.valueAt(0.75)), 20, 1e-9) << "evenly spaced without key times";
}

TEST(KeyframeAnimation, DiscreteContentsShowEachFrameForItsShare) {
    const Image f0 = Image::create(1, 1), f1 = Image::create(1, 1), f2 = Image::create(1, 1);
    Layer body;
    KeyframeAnimation frames("contents");
    // Four values make three shares: the closing f0 sits at key time 1 and has no width, so the
    // loop shows f0, f1 and f2 for 1/24 s each.
    frames.values = {f0, f1, f2, f0};
    frames.keyTimes = {0, 1 / 3.0, 2 / 3.0, 1};
    frames.calculationMode = CalculationMode::Discrete;
    frames.duration = 3 / 24.0;  // 24 fps
    frames.repeatCount = Animation::infinity;
    frames.beginTime = 10;
    body.addAnimation(frames, "frames");
    // The added 1e-6 keeps times on a frame boundary from falling to the wrong side by rounding.
    // At 10.13 the 0.125 s cycle has wrapped, so f0 shows again.
    const struct {
        double t;
        const Image* frame;
    } table[] = {{10.0, &f0}, {10.02, &f0}, {10.0 + 1 / 24.0 + 1e-6, &f1}, {10.1, &f2}, {10.13, &f0}, {10.0 + 1 / 12.0 + 1e-6, &f2}};
    for (const auto& row : table) EXPECT_EQ(body.presentation(row.t).contents, *row.frame) << row.t;
    EXPECT_EQ(body.animatingUntil(50), Animation::infinity);
}

TEST(KeyframeAnimation, CubicModePassesThroughItsValues) {
    KeyframeAnimation k("position.x");
    k.values = {0.0, 10.0, 0.0, 10.0};
    k.calculationMode = CalculationMode::Cubic;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(std::get<double>(k.valueAt(i / 3.0)), std::get<double>(k.values[i]), 1e-9);
    // A smooth curve overshoots its middle keyframes rather than turning sharply at them.
    const double nearPeak = std::get<double>(k.valueAt(1 / 3.0 + 0.02));
    EXPECT_GT(nearPeak, 9.0);
    // Around the middle the keyframes are point-symmetric (0, 10 before and 0, 10 after), so the
    // curve crosses 5 there.
    EXPECT_GT(std::get<double>(k.valueAt(0.5)), 4.9);
    EXPECT_LT(std::get<double>(k.valueAt(0.5)), 5.1);
}

TEST(KeyframeAnimation, PathsAreFollowedSegmentBySegment) {
    Path hop;
    hop.moveTo({0, 0});
    hop.quadTo({50, 100}, {100, 0});
    KeyframeAnimation k("position");
    k.path = hop;
    // A quadratic curve at its middle weighs its points 1/4, 1/2 and 1/4: x = 25 + 25 and y = 50.
    EXPECT_EQ(std::get<Point>(k.valueAt(0.5)), (Point{50, 50}));
    Path lines;
    lines.addLines({{0, 0}, {10, 0}, {10, 30}});
    k.path = lines;
    // Sharing the time by length would give (10, 0) here, since the second segment is three times
    // as long as the first.
    EXPECT_EQ(std::get<Point>(k.valueAt(0.25)), (Point{5, 0})) << "each segment takes an equal share of time";
    EXPECT_EQ(std::get<Point>(k.valueAt(0.75)), (Point{10, 15}));
    EXPECT_EQ(std::get<Point>(k.valueAt(1)), (Point{10, 30}));
}

TEST(SpringAnimation, OvershootsThenSettlesWithinItsSettlingDuration) {
    SpringAnimation s("transform.scale");
    s.from = 0.01;
    s.to = 1.0;
    // Critical damping for this mass and stiffness is 2 * sqrt(260 * 0.6), about 25, so a damping
    // of 9 leaves the spring clearly underdamped.
    s.damping = 9;
    s.stiffness = 260;
    s.mass = 0.6;
    const double settle = s.settlingDuration();
    EXPECT_GT(settle, 0.3);
    EXPECT_LT(settle, 2.0);
    double peak = 0;
    for (double t = 0; t < settle; t += 0.001) peak = std::max(peak, s.fraction(t));
    EXPECT_GT(peak, 1.1) << "an underdamped spring overshoots";
    for (double t = settle; t < settle + 1; t += 0.01) EXPECT_NEAR(s.fraction(t), 1, 1e-3);
    EXPECT_EQ(s.effectiveDuration(), settle) << "its natural duration is its settling time";

    SpringAnimation heavy("position.x");
    heavy.damping = 40;  // overdamped: creeps without overshoot
    for (double t = 0; t < 3; t += 0.01) EXPECT_LE(heavy.fraction(t), 1 + 1e-12);

    Layer holder;
    s.beginTime = 3;
    s.duration = settle;
    s.fillMode = FillMode::Backwards;
    holder.addAnimation(s, "pop");
    EXPECT_NEAR(holder.presentation(2).transform.a, 0.01, 1e-9) << "hidden-small before its delay";
    // Read just before the end, because a backward fill holds nothing afterwards and the model's
    // scale of 1 would hide an error. The tolerance leaves room for the 1e-3 still allowed at
    // settling.
    EXPECT_NEAR(holder.presentation(3 + settle - 1e-6).transform.a, 1, 2e-3);
}

TEST(AnimationGroup, ChildrenRunOnTheGroupTime) {
    Layer layer;
    layer.setOpacity(1);
    AnimationGroup g;
    g.duration = 5;
    g.fillMode = FillMode::Forwards;
    g.removedOnCompletion = false;
    g.beginTime = 10;
    // add returns the child held by the group, so the settings below act on the group's own
    // animation.
    auto& slide = g.add(BasicAnimation("transform.translation.y"));
    slide.from = 0.0;
    slide.to = -9.0;
    auto& fade = g.add(BasicAnimation("opacity"));
    fade.from = 1.0;
    fade.to = 0.0;
    // Child begin times count from the group's start: the fade runs from 13.25 to 15 s, so 14.125
    // is its middle. It ends together with the group.
    fade.beginTime = 3.25;
    fade.duration = 1.75;
    layer.addAnimation(g, "slide");
    EXPECT_NEAR(layer.presentation(12.5).transform.ty, -4.5, 1e-9) << "no duration: the group's";
    EXPECT_DOUBLE_EQ(layer.presentation(12.5).opacity, 1) << "the fade has not begun";
    EXPECT_NEAR(layer.presentation(14.125).opacity, 0.5, 1e-9);
    // The children set no fill of their own; the group's forward fill keeps them at their final
    // values.
    EXPECT_NEAR(layer.presentation(20).opacity, 0, 1e-9) << "held at the end";
    EXPECT_NEAR(layer.presentation(20).transform.ty, -9, 1e-9);
}

TEST(AnimationGroup, GroupTimingEasesItsChildren) {
    Layer layer;
    AnimationGroup g;
    g.duration = 1;
    g.beginTime = 1;
    g.timingFunction = TimingFunction::easeOut();
    auto& a = g.add(BasicAnimation("opacity"));
    a.from = 0.0;
    a.to = 1.0;
    layer.addAnimation(g, "splat");
    // The group's curve bends the time its children see: halfway through, the child, itself
    // linear, is already at about 0.68.
    EXPECT_NEAR(layer.presentation(1.5).opacity, TimingFunction::easeOut().evaluate(0.5), 1e-9);
}
