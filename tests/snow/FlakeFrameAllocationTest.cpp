// Frames of the snowfall (discs or emitters), and of a flight along a path (a thrown snowball's),
// allocate nothing once the buffers have grown; a disc frame's way through the compositor to the
// boxes a panel uploads allocates only the clip's region. Counted with a replaced global operator
// new, switched on only around the frames measured.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/BitmapContext.h"
#include "platform/render/Animation.h"
#include "platform/render/Compositor.h"
#include "platform/render/Damage.h"
#include "snow/DiscPainter.h"
#include "snow/FlakeSimulation.h"
#include "snow/OnDemandSurface.h"
#include "snow/DebrisRenderer.h"
#include "snow/FlakeRenderer.h"
#include "snow/FlatSurface.h"
#include "snow/ParticleField.h"
#include "state/WinterContent.h"
#include "support/FakePanel.h"
#include "support/VirtualMainLoop.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// This operator new takes its blocks from malloc, so free is the matching release (the compiler
// cannot tell that the two are replaced together).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace tevra {
namespace {

TEST(FlakeFrames, AllocateNothingOnceWarm) {
    test::VirtualMainLoop loop;
    test::FakePanel panel{1, PanelLevel::AboveWindows, Rect{0, 0, 960, 1080}, "overlay"};
    auto renderer = FlakeRenderer::make(*winterParticles().fall);
    panel.contentLayer()->addSublayer(renderer->layer());
    renderer->connect(panel);
    renderer->resize(960, 1080, 1);
    renderer->setIntensity(1, 1);
    renderer->prewarm();
    LandingField field;
    field.surfaces = {test::flatSurface(SurfaceID::ground(1), 30, 0, 960)};
    size_t landed = 0;
    renderer->landingField = [&] { return &field; };
    renderer->deliver = [&](std::span<const Landing> l) { landed += l.size(); };
    double x = 100;
    renderer->cursor = [&] { return std::optional<Point>(Point{x, 500}); };
    renderer->setActive(true);

    // Fired directly: the panel's fireDisplayLinks copies its list of links.
    auto& link = static_cast<test::FakeDisplayLink&>(*renderer->link());
    double time = 1;
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            x += 40;  // 1200 pt/s: pushes flakes and leaves gusts
            if (x > 900) x = 100;
            ASSERT_TRUE(link.fire(time += 1.0 / 30));
        }
    };
    run(120);  // warm: buffers and the landing list grow to what the snow needs
    const size_t landedBefore = landed;
    counting = true;
    run(60);
    counting = false;
    EXPECT_GT(landed, landedBefore);
    EXPECT_FALSE(renderer->simulation().gusts.empty());
    EXPECT_EQ(allocations.load(), 0);
}

// Debris frames too: lumps landing and splashing, powder fading. The same shower runs twice; the
// second run finds every buffer grown by the first.
TEST(DebrisFrames, AllocateNothingOnceWarm) {
    test::VirtualMainLoop loop;
    test::FakePanel panel{1, PanelLevel::AboveWindows, Rect{0, 0, 960, 1080}, "overlay"};
    auto renderer = DebrisRenderer::make(1);
    panel.contentLayer()->addSublayer(renderer->layer());
    renderer->connect(panel);
    renderer->resize(960, 1080, 1);
    LandingField field;
    field.surfaces = {test::flatSurface(SurfaceID::ground(1), 30, 0, 960)};
    size_t landed = 0;
    renderer->landingField = [&] { return &field; };
    renderer->deliver = [&](std::span<const Landing> l) { landed += l.size(); };
    std::vector<Debris> shower;
    for (int i = 0; i < 2000; ++i) {
        Debris d;
        d.x = 10 + (i * 37) % 940;
        d.y = 100 + (i * 53) % 900;
        d.vx = (i % 7) * 10 - 30;
        d.size = i % 3 == 0 ? 6 : 2;
        d.volume = i % 5 == 0 ? 0 : 3;
        d.lump = i % 3 == 0;
        d.alpha = 0.9;
        d.drag = 2;
        shower.push_back(d);
    }
    renderer->simulation().pieces.reserve(DebrisSimulation::maxPieces);
    auto& link = static_cast<test::FakeDisplayLink&>(*renderer->link());
    double time = 1;
    auto run = [&] {
        renderer->simulation().pieces.assign(shower.begin(), shower.end());
        renderer->setActive(true);
        for (int i = 0; i < 120; ++i) ASSERT_TRUE(link.fire(time += 1.0 / 60));
    };
    run();
    const size_t landedBefore = landed;
    counting = true;
    run();
    counting = false;
    EXPECT_GT(landed, landedBefore);
    EXPECT_EQ(allocations.load(), 0);
}

// The engine's part of a frame: the particles worked out and drawn as sprites.
TEST(EmitterFrames, AllocateNothingOnceWarm) {
    test::VirtualMainLoop loop;
    loop.advanceTo(10);
    ParticleField field(winterParticles());
    field.resize(960, 1080, 1);
    field.setIntensity(1, 1);
    field.prewarm();
    BitmapContext target(960, 1080, 1);
    double time = 10;
    size_t drawn = 0;
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            time += 1.0 / 30;
            for (const auto& e : field.emitters()) {
                e.emitter->prepareFrame(time);
                e.emitter->drawContent(target, e.emitter->model(), time);
                drawn += e.emitter->particlesAt(time).size();
            }
        }
    };
    run(60);  // warm: the particle lists, the sprites of every size and the draw lists grow
    counting = true;
    run(30);
    counting = false;
    EXPECT_GT(drawn, 10000u);
    EXPECT_EQ(allocations.load(), 0);
}

// A panel's frame past the renderer: the discs drawn into the on-demand surface, the panel
// composited where they changed (a clip of hundreds of tiles) and the upload's boxes listed.
TEST(CompositedSnowFrames, AllocateOnlyTheClipOnceWarm) {
    test::VirtualMainLoop loop;
    FlakeSimulation sim(*winterParticles().fall);
    sim.width = 960;
    sim.height = 1080;
    sim.setIntensity(1, 1);
    sim.reset();
    DiscPainter painter;
    auto root = Layer::make();
    auto flakes = Layer::make();
    root->setAnchorPoint({0, 0});
    root->setBounds({0, 0, 960, 1080});
    flakes->setFrame({0, 0, 960, 1080});
    root->addSublayer(flakes);
    OnDemandSurface surface{painter, flakes, 1};
    surface.resize(960, 1080, 1);
    Compositor compositor;
    BitmapContext picture{960, 1080, 1};
    std::array<DamageRect, Damage::capacity> boxes;
    double time = 0;
    int64_t uploaded = 0;
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            sim.step(std::nullopt, 1.0 / 30, 0.2);
            const auto drawable = surface.nextDrawable();
            ASSERT_TRUE(drawable);
            std::span<DiscInstance> discs = painter.instanceBuffer(sim.flakes.size());
            for (size_t k = 0; k < sim.flakes.size(); ++k) {
                const Flake& f = sim.flakes[k];
                const Point v = f.shownVelocity();
                discs[k] = {float(f.x), float(f.y), float(v.x), float(v.y), float(f.size), float(f.alpha), float(f.softness), 0};
            }
            const PixelBox changed = painter.draw(drawable->pixels, drawable->uniforms, sim.flakes.size());
            surface.present(changed, painter.changedRects().rects());
            const Damage& damage = compositor.renderInto(*root, time += 1.0 / 30, picture);
            for (const DamageRect& r : std::span(boxes).first(size_t(damage.uploadBoxes(boxes)))) uploaded += r.area();
        }
    };
    run(60);
    allocations = 0;
    uploaded = 0;
    counting = true;
    run(30);
    counting = false;
    EXPECT_GT(uploaded, 0) << "the frames changed pixels";
    // Qt's clip region is made anew for each frame (two blocks); nothing else: not the surface's
    // picture, not a box, not a flake.
    EXPECT_LE(allocations.load(), 2 * 30);
}

TEST(PathFrames, AllocateNothing) {
    // A flight of 900 steps, played as one animation along its points.
    std::vector<Point> points;
    for (int i = 0; i <= 900; ++i) points.push_back({double(i), 300 - 0.001 * (i - 450) * (i - 450)});
    Path path;
    path.addLines(points);
    KeyframeAnimation flight("position");
    flight.path = path;
    double sum = 0;
    allocations = 0;
    counting = true;
    for (int frame = 0; frame <= 120; ++frame) sum += std::get<Point>(flight.valueAt(frame / 120.0)).x;
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_NEAR(sum, 900 * 121 / 2.0, 1e-6) << "the frames still follow the path";
}

}  // namespace
}  // namespace tevra
