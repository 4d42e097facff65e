#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "snow/DiscPainter.h"
#include "support/TestAccess.h"

namespace tevra {
namespace {

// The disc maths written out plainly in doubles: coverage of one disc at a point (overlay-local).
double expectedCoverage(const DiscInstance& f, double scale, double px, double py) {
    const double r = f.size / 2;
    const double speed = std::hypot(f.vx, f.vy);
    const double travel = std::min(speed * (1.0 / 55), 2.0 * f.size);
    double ax = 0, ay = 1;
    if (travel > 0.05) ax = f.vx / speed, ay = f.vy / speed;
    const double lx = (px - f.x) * ax + (py - f.y) * ay;
    const double ly = (px - f.x) * -ay + (py - f.y) * ax;
    const double beyond = std::max(std::abs(lx) - travel / 2, 0.0);
    const double d = std::hypot(beyond, ly) / std::max(r, 0.001);
    const double feather = std::clamp(std::max<double>(f.softness, 1.5 / std::max(r * scale, 0.001)), 0.05, 1.0);
    const double t = std::clamp((d - (1 - feather)) / feather, 0.0, 1.0);
    double a = 1 - t * t * (3 - 2 * t);
    a *= 1 - f.softness * 0.55 * d * d;
    return std::clamp(a, 0.0, 1.0) * f.alpha * r / (r + 0.35 * travel);
}

struct Canvas {
    int width, height;
    std::vector<uint32_t> pixels;
    Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0) {}
    PixelSurface surface() { return {pixels.data(), width, height, width}; }
    uint32_t at(int x, int yFromTop) const { return pixels[size_t(yFromTop) * width + x]; }
};

DiscUniforms uniformsFor(const Canvas& c, double scale, double originX = 0, double originY = 0) {
    DiscUniforms u;
    u.viewWidth = float(c.width / scale);
    u.viewHeight = float(c.height / scale);
    u.scale = float(scale);
    u.originX = float(originX);
    u.originY = float(originY);
    return u;
}

struct ProbeCase {
    const char* name;
    DiscInstance disc;
    double scale;
};

class DiscProbe : public testing::TestWithParam<ProbeCase> {};

// Every pixel of the surface against the maths: premultiplied white, within one step of 255.
TEST_P(DiscProbe, PixelsFollowTheDiscMaths) {
    const ProbeCase& c = GetParam();
    Canvas canvas(120, 100);
    const DiscUniforms u = uniformsFor(canvas, c.scale, 7, 3);
    DiscPainter painter;
    painter.draw(canvas.surface(), u, std::span<const DiscInstance>(&c.disc, 1));
    int lit = 0;
    double worst = 0;
    for (int j = 0; j < canvas.height; ++j) {
        for (int i = 0; i < canvas.width; ++i) {
            const double px = 7 + (i + 0.5) / c.scale;
            const double py = 3 + (canvas.height - j - 0.5) / c.scale;
            const double want = expectedCoverage(c.disc, c.scale, px, py) * 255;
            const uint32_t got = canvas.at(i, j);
            const uint32_t a = got >> 24;
            ASSERT_EQ(got, a * 0x01010101u) << "not premultiplied white at " << i << "," << j;
            worst = std::max(worst, std::abs(double(a) - want));
            lit += a > 0;
        }
    }
    EXPECT_LE(worst, 1.0);
    EXPECT_GT(lit, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiscProbe,
    testing::Values(ProbeCase{"StillDisc", {40.3f, 50.6f, 0, 0, 9, 0.9f, 0.4f, 0}, 1},
                    ProbeCase{"HardDisc", {40.3f, 50.6f, 0, 0, 12, 1, 0, 0}, 1},
                    ProbeCase{"TinyDiscKeepsAFeather", {40.5f, 50.5f, 0, 0, 1.4f, 1, 0, 0}, 1},
                    ProbeCase{"StillDiscAtScale2", {30.2f, 30.7f, 0, 0, 8, 0.8f, 0.6f, 0}, 2},
                    ProbeCase{"FallingStreak", {40.3f, 50.6f, 0, -300, 8, 0.9f, 0.3f, 0}, 1},
                    ProbeCase{"SlantedStreak", {40.3f, 50.6f, 250, -250, 8, 1, 0.2f, 0}, 1},
                    ProbeCase{"FastStreakIsCapped", {40.3f, 50.6f, 0, -5000, 6, 1, 0.1f, 0}, 1}),
    [](const auto& info) { return info.param.name; });

TEST(DiscPainter, StreaksAreFainterThanStillDiscs) {
    Canvas still(80, 80), moving(80, 80);
    DiscPainter painter;
    DiscInstance disc{40.5f, 40.5f, 0, 0, 10, 1, 0, 0};
    painter.draw(still.surface(), uniformsFor(still, 1), std::span<const DiscInstance>(&disc, 1));
    disc.vy = -550;  // 10 pt per exposure: r / (r + 3.5)
    DiscPainter other;
    other.draw(moving.surface(), uniformsFor(moving, 1), std::span<const DiscInstance>(&disc, 1));
    EXPECT_EQ(still.at(40, 39) >> 24, 255u);
    EXPECT_NEAR(double(moving.at(40, 39) >> 24), 255 * 5 / 8.5, 1);
}

TEST(DiscPainter, BlendsPremultipliedSourceOver) {
    Canvas canvas(60, 60);
    DiscPainter painter;
    const DiscInstance discs[] = {{30, 30, 0, 0, 20, 0.5f, 0, 0}, {30, 30, 0, 0, 20, 0.6f, 0, 0}};
    painter.draw(canvas.surface(), uniformsFor(canvas, 1), discs);
    // 0.6 + 0.5 × (1 − 0.6) in the middle.
    EXPECT_NEAR(double(canvas.at(29, 29) >> 24), 0.8 * 255, 1);
}

TEST(DiscPainter, ClearsOnlyWhatTheLastFrameDrew) {
    Canvas canvas(200, 100);
    canvas.pixels[size_t(5) * 200 + 190] = 0xFF102030;  // someone else's pixel, far from the discs
    DiscPainter painter;
    const DiscUniforms u = uniformsFor(canvas, 1);
    const DiscInstance first{20, 50, 0, 0, 10, 1, 0, 0};
    const DiscInstance second{120, 50, 0, 0, 10, 1, 0, 0};
    const PixelBox firstBox = painter.draw(canvas.surface(), u, std::span<const DiscInstance>(&first, 1));
    EXPECT_NE(canvas.at(20, 50), 0u);
    const PixelBox secondBox = painter.draw(canvas.surface(), u, std::span<const DiscInstance>(&second, 1));
    EXPECT_EQ(canvas.at(20, 50), 0u);
    EXPECT_NE(canvas.at(120, 50), 0u);
    EXPECT_EQ(canvas.at(190, 5), 0xFF102030u);
    // The change covers the old disc and the new one, nothing far beyond.
    EXPECT_LE(secondBox.minX, firstBox.minX);
    EXPECT_GE(secondBox.maxX, 125);
    EXPECT_LT(secondBox.maxX, 140);
    EXPECT_LT(secondBox.area(), 200 * 100 / 4);
    // As rectangles: one round each disc, not the stretch between them.
    const auto parts = painter.changedRects().rects();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(parts[0].contains({firstBox.minX, firstBox.minY, firstBox.maxX - firstBox.minX, firstBox.maxY - firstBox.minY}));
    EXPECT_LT(parts[0].area() + parts[1].area(), 2 * 20 * 20);
    // A frame without discs clears the last one and reports it.
    const PixelBox emptyBox = painter.draw(canvas.surface(), u, std::span<const DiscInstance>());
    EXPECT_EQ(canvas.at(120, 50), 0u);
    EXPECT_FALSE(emptyBox.isEmpty());
    EXPECT_TRUE(painter.draw(canvas.surface(), u, std::span<const DiscInstance>()).isEmpty());
}

// The rectangles a frame reports: every changed pixel inside one, neighbours sharing one, a disc
// taller than a tile row still one rectangle, far discs apart, the sky between them left out.
struct ChangedCase {
    const char* name;
    std::vector<DiscInstance> discs;
    size_t rects;
};

class ChangedRects : public testing::TestWithParam<ChangedCase> {};

TEST_P(ChangedRects, CoverTheDiscsAndLittleElse) {
    Canvas canvas(400, 300);
    DiscPainter painter;
    const auto& discs = GetParam().discs;
    painter.draw(canvas.surface(), uniformsFor(canvas, 1), discs);
    const auto parts = painter.changedRects().rects();
    EXPECT_EQ(parts.size(), GetParam().rects);
    int64_t area = 0, drawn = 0;
    for (const DamageRect& r : parts) area += r.area();
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            if (canvas.at(x, y) == 0) continue;
            ++drawn;
            EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [&](const DamageRect& r) { return r.contains({x, y, 1, 1}); }))
                << x << "," << y;
        }
    EXPECT_LT(area, 4 * drawn + 128 * int64_t(discs.size())) << "rectangles stay near the discs";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedRects,
    testing::Values(ChangedCase{"OneSmallDisc", {{100, 100, 0, 0, 4, 1, 0, 0}}, 1},
                    ChangedCase{"ATallDiscIsOneRectangle", {{100, 100, 0, 0, 30, 1, 0, 0}}, 1},
                    ChangedCase{"AFallingStreakIsOneRectangle", {{200, 150, 0, -300, 5, 1, 0, 0}}, 1},
                    ChangedCase{"FarDiscsApart", {{30, 30, 0, 0, 5, 1, 0, 0}, {350, 250, 0, 0, 5, 1, 0, 0}, {200, 40, 0, 0, 5, 1, 0, 0}}, 3},
                    ChangedCase{"TouchingNeighboursShareOne", {{100, 100, 0, 0, 6, 1, 0, 0}, {106, 100, 0, 0, 6, 1, 0, 0}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// On a screen-wide surface the marked tiles span several words of bits: a disc across the
// boundary of two words is one rectangle, and the next frame, clearing them, reports them again.
TEST(DiscPainter, RectanglesAcrossAWideSurface) {
    Canvas canvas(1100, 64);
    DiscPainter painter;
    const DiscUniforms u = uniformsFor(canvas, 1);
    const std::vector<DiscInstance> discs{{512, 32, 0, 0, 6, 1, 0, 0}, {1050, 20, 0, 0, 6, 1, 0, 0}};
    const auto covers = [&](int x, int y) {
        const auto parts = painter.changedRects().rects();
        return std::any_of(parts.begin(), parts.end(), [&](const DamageRect& r) { return r.contains({x, y, 1, 1}); });
    };
    painter.draw(canvas.surface(), u, discs);
    ASSERT_EQ(painter.changedRects().rects().size(), 2u);
    for (const auto& d : discs) EXPECT_TRUE(covers(int(d.x), canvas.height - 1 - int(d.y))) << d.x;
    EXPECT_TRUE(covers(509, 31) && covers(515, 31)) << "both sides of the 512th column";
    painter.draw(canvas.surface(), u, std::span<const DiscInstance>());
    EXPECT_EQ(painter.changedRects().rects().size(), 2u);
    for (const auto& d : discs) EXPECT_TRUE(covers(int(d.x), canvas.height - 1 - int(d.y))) << d.x;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) ASSERT_EQ(canvas.at(x, y), 0u) << x << "," << y;
}

TEST(DiscPainter, DiscsPartlyOffTheSurfaceAreClipped) {
    Canvas canvas(40, 30);
    DiscPainter painter;
    const DiscInstance discs[] = {{-2, 4, 0, 0, 10, 1, 0, 0}, {41, 31, 0, 0, 10, 1, 0, 0}, {500, 500, 0, 0, 10, 1, 0, 0}};
    const PixelBox box = painter.draw(canvas.surface(), uniformsFor(canvas, 1), discs);
    EXPECT_EQ(box, (PixelBox{0, 0, 40, 30}));
    EXPECT_NE(canvas.at(0, 25), 0u);
    EXPECT_NE(canvas.at(39, 0), 0u);
}

// A surface made smaller under the painter (a resized overlay) while discs it drew lay beyond
// the new edge: the clear stays inside the smaller surface.
TEST(DiscPainter, ClearsOnlyWithinASurfaceThatShrank) {
    Canvas large(200, 100);
    DiscPainter painter;
    const DiscInstance corner{190, 10, 0, 0, 10, 1, 0, 0};
    painter.draw(large.surface(), uniformsFor(large, 1), std::span<const DiscInstance>(&corner, 1));
    // The small surface is the top-left corner of a larger buffer: a clear beyond it shows.
    std::vector<uint32_t> guarded(size_t(200) * 100, 0xFF102030);
    const PixelSurface small{guarded.data(), 50, 50, 200};
    DiscUniforms u;
    u.viewWidth = 50;
    u.viewHeight = 50;
    painter.draw(small, u, std::span<const DiscInstance>());
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (x >= 50 || y >= 50) {
                ASSERT_EQ(guarded[size_t(y) * 200 + x], 0xFF102030u) << x << "," << y;
            }
    for (const DamageRect& r : painter.changedRects().rects()) EXPECT_TRUE((DamageRect{0, 0, 50, 50}).contains(r));
}

// Discs that keep their pixels while they move less than the hold: every frame the surface must
// be exactly what a fresh painter draws of the discs as shown, each shown disc near where it is
// asked for, and every pixel that changed since the frame before inside a reported rectangle.
struct HoldCase {
    const char* name;
    float hold;    // device pixels
    double scale;
    int discs;
    float spread;  // points between neighbours along a row; small ones overlap
    float speed;   // pt/s down, about
};

class HeldDiscs : public testing::TestWithParam<HoldCase> {};

TEST_P(HeldDiscs, ShowTheDiscsAsDrawnAndReportEveryChange) {
    const HoldCase& c = GetParam();
    Canvas canvas(int(160 * c.scale), int(120 * c.scale));
    const DiscUniforms u = uniformsFor(canvas, c.scale);
    DiscPainter painter;
    painter.setHoldWithin(c.hold);
    std::vector<DiscInstance> discs;
    for (int i = 0; i < c.discs; ++i) {
        const float x = 10 + std::fmod(float(i) * c.spread, 140.0f), y = 100 - 9 * float(int(float(i) * c.spread / 140));
        // Speeds, sizes and sway differ, so that slow and fast neighbours overlap and part.
        discs.push_back({x, y, 0, -c.speed * (0.3f + 0.25f * float(i % 5)), 2.0f + float(i % 4), 0.4f + 0.15f * float(i % 4), 0.5f, 0});
    }
    size_t held = 0;
    std::vector<uint32_t> before = canvas.pixels;
    for (int frame = 0; frame < 45; ++frame) {
        for (size_t i = 0; i < discs.size(); ++i) {
            DiscInstance& d = discs[i];
            d.vx = 12 * std::sin(0.4f * float(frame) + float(i));
            d.x += d.vx / 30;
            d.y += d.vy / 30;
            if (d.y < 5) d.y += 100;  // round again from the top: a jump
        }
        // Some frames have a disc fewer or more, as flakes are recycled.
        const size_t count = frame % 11 == 10 ? discs.size() - 1 : discs.size();
        painter.draw(canvas.surface(), u, std::span<const DiscInstance>(discs.data(), count));
        held += painter.heldCount();

        const auto shown = painter.drawnDiscs();
        ASSERT_EQ(shown.size(), count);
        for (size_t i = 0; i < count; ++i) {
            EXPECT_LT(std::abs(shown[i].x - discs[i].x) * c.scale, std::max(c.hold, 1e-3f)) << "frame " << frame << " disc " << i;
            EXPECT_LT(std::abs(shown[i].y - discs[i].y) * c.scale, std::max(c.hold, 1e-3f)) << "frame " << frame << " disc " << i;
        }
        Canvas fresh(canvas.width, canvas.height);
        DiscPainter().draw(fresh.surface(), u, shown);
        const auto parts = painter.changedRects().rects();
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x) {
                const uint32_t got = canvas.at(x, y), want = fresh.at(x, y);
                // White over white is the same in any order, but for the rounding of a step.
                ASSERT_LE(std::abs(int(got >> 24) - int(want >> 24)), 1) << "frame " << frame << " at " << x << "," << y;
                if (got == before[size_t(y) * canvas.width + x]) continue;
                ASSERT_TRUE(std::any_of(parts.begin(), parts.end(), [&](const DamageRect& r) { return r.contains({x, y, 1, 1}); }))
                    << "frame " << frame << ": a change at " << x << "," << y << " is not reported";
            }
        before = canvas.pixels;
    }
    if (c.hold > 0) EXPECT_GT(held, 0u) << "slow discs keep their pixels for a frame or two";
    else EXPECT_EQ(held, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldDiscs,
    testing::Values(HoldCase{"NoHold", 0, 1, 12, 23, 20}, HoldCase{"SlowApart", 1, 1, 12, 23, 20},
                    HoldCase{"SlowOverlapping", 1, 1, 30, 4, 20}, HoldCase{"MixedSpeedsOverlapping", 1.5f, 1, 30, 3, 60},
                    HoldCase{"AtScale2", 1, 2, 20, 6, 12}),
    [](const auto& info) { return std::string(info.param.name); });

// A hold never outlives the surface: after forgetDrawn (a new, clear surface) every disc is drawn.
TEST(DiscPainter, AForgottenSurfaceGetsEveryDiscAgain) {
    Canvas canvas(80, 80);
    const DiscUniforms u = uniformsFor(canvas, 1);
    DiscPainter painter;
    painter.setHoldWithin(1);
    DiscInstance disc{40, 40, 0, -10, 6, 1, 0.5f, 0};
    painter.draw(canvas.surface(), u, std::span<const DiscInstance>(&disc, 1));
    disc.y -= 0.2f;
    painter.draw(canvas.surface(), u, std::span<const DiscInstance>(&disc, 1));
    EXPECT_EQ(painter.heldCount(), 1u);
    EXPECT_TRUE(painter.changedRects().isEmpty());
    Canvas next(80, 80);
    painter.forgetDrawn();
    painter.draw(next.surface(), u, std::span<const DiscInstance>(&disc, 1));
    EXPECT_EQ(painter.heldCount(), 0u);
    EXPECT_NE(next.at(40, 40), 0u);
}

struct BufferCase {
    size_t count;
    size_t bytes;
};

class InstanceBuffer : public testing::TestWithParam<BufferCase> {};

TEST_P(InstanceBuffer, GrowsInPowersOfTwoFrom4096Bytes) {
    DiscPainter painter;
    EXPECT_EQ(painter.instanceBuffer(GetParam().count).size(), GetParam().count);
    EXPECT_EQ(painter.instanceBufferBytes(), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, InstanceBuffer,
                         testing::Values(BufferCase{1, 4096}, BufferCase{128, 4096}, BufferCase{129, 8192},
                                         BufferCase{200, 8192}, BufferCase{1500, 65536}));

TEST(DiscPainter, InstanceBufferIsReusedWhileLargeEnough) {
    DiscPainter painter;
    DiscInstance* first = painter.instanceBuffer(300).data();
    EXPECT_EQ(painter.instanceBuffer(10).data(), first);
    EXPECT_EQ(painter.instanceBuffer(512).data(), first);
    EXPECT_EQ(painter.instanceBufferBytes(), 16384u);
}

TEST(DiscPainter, DrawsTheFirstDiscsOfItsBuffer) {
    Canvas canvas(60, 60);
    DiscPainter painter;
    auto buffer = painter.instanceBuffer(2);
    buffer[0] = {10, 10, 0, 0, 6, 1, 0, 0};
    buffer[1] = {50, 50, 0, 0, 6, 1, 0, 0};
    painter.draw(canvas.surface(), uniformsFor(canvas, 1), 1);
    EXPECT_NE(canvas.at(10, 49), 0u);
    EXPECT_EQ(canvas.at(50, 9), 0u);
}

TEST(DiscPainter, TestSwitchMakesItUnavailable) {
    EXPECT_NE(DiscPainter::make(), nullptr);
    DiscPainterTestAccess::setUnavailable(true);
    EXPECT_EQ(DiscPainter::make(), nullptr);
    DiscPainterTestAccess::setUnavailable(false);
    EXPECT_NE(DiscPainter::make(), nullptr);
}

}  // namespace
}  // namespace tevra
