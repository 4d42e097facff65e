/*
 * Drives a plough across the snow on each screen, pushing a growing heap. Both tick and runNow go
 * through startRuns, which picks the screens, and startRun, which builds the layers and hands the
 * crossing to an animation. A shared timer calls step, which works out the same position from the
 * clock, scrapes the ground pile, reshapes the heap and sets the particle rates. Runs are kept by
 * display id, at most one each, and every ending goes through dropRun, which frees the scrape and
 * stops the timer after the last run.
 */
#include "toys/GroundSweeperController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Clock.h"
#include "platform/render/Animation.h"
#include "platform/render/EmitterLayer.h"
#include "platform/render/GradientLayer.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"
#include "stage/OverlayWindow.h"
#include "state/AssetName.h"
#include "state/GroundSweeper.h"

namespace tevra {

namespace {

// Passed when the ground is switched on and again when it is switched off, so both calls name the
// same owner.
constexpr const char* kOwner = "sweeper";
// The 1.6 in heapShape is twice this slope, from the area of a triangle, and must change with it.
constexpr double kSlope = 0.8;  // the heap's front falls 0.8 pt per point

// Our cells emit along (sin L, −cos L): the longitude that throws along (dx, dy).
double longitudeOf(double dx, double dy) { return std::atan2(dx, -dy); }

}  // namespace

// MARK: - Heap

GroundSweeperController::Shape GroundSweeperController::heapShape(double v, double c, double L) {
    // Splits v, the heap's area in side view, into height, flat top and overflow, with c as the
    // greatest height and L as the longest flat top. With c = 30 and L = 26 the front wedge holds
    // 562.5. An area of 200 gives a height of about 17.9; 1000 gives full height and a flat of
    // about 14.6; 1500 fills the flat to 26 and leaves 157.5 to spill. The test also keeps c from
    // being zero in the division below.
    if (v <= 0 || c <= 0) return {};
    const double wedge = c * c / 1.6;
    // At v equal to the wedge this gives exactly c, so the height does not jump when the flat top
    // begins.
    if (v <= wedge) return {std::sqrt(1.6 * v), 0, 0};
    const double flat = std::min(std::max(L, 0.0), (v - wedge) / c);
    return {c, flat, std::max(v - wedge - c * flat, 0.0)};
}

std::optional<GroundSweeperController::HeapPaths> GroundSweeperController::heapPath(double h, double f, double bx,
                                                                                    double phase) {
    // Written as a negation so that a NaN height is refused as well.
    if (!(h > 0.5)) return std::nullopt;
    // The point where the front slope reaches the ground: height 8 with a flat of 10 gives 10 + 10
    // = 20 points ahead of the blade.
    const double toe = h / kSlope + f;
    const double amplitude = std::min(h / 12, 1.0);
    // The outline's points, kept between steps so that a step does not allocate them again.
    static thread_local std::vector<Point> points;
    points.clear();
    // Samples every 2 points, starting 3 behind the blade. The toe is positive here, so there is
    // always at least one point and front() below is valid.
    for (double s = -3; s <= toe; s += 2) {
        double d = std::max(s, 0.0) <= f ? h : std::max(h - kSlope * (s - f), 0.0);
        if (s < 0) d *= 0.82 + 0.18 * (s + 3) / 3;  // the snow thins behind the blade
        // The ripple is at most 1.7 points high. It fades over the last 6 points before the toe
        // and skips thin snow, so the outline still comes down to the ground. Two waves travel
        // forward with the phase and the third runs against them.
        if (d > 1.5)
            d += amplitude * std::min((toe - s) / 6, 1.0) *
                 (0.9 * std::sin(0.45 * (s - phase)) + 0.5 * std::sin(1.1 * (s - phase) + 1) +
                  0.3 * std::sin(2.3 * s + 0.4 * phase));
        points.push_back({bx + s, std::max(d, 0.0)});
    }
    // The 2-point steps can stop short of the toe, so its exact position is added.
    points.push_back({bx + toe, 0});

    auto fill = std::make_shared<Path>();
    auto crest = std::make_shared<Path>();
    fill->reserve(points.size() + 6);
    crest->reserve(points.size() + 2);
    // The fill starts and ends 1 point below the ground line, so it overlaps that line; the crest
    // leaves these edges out.
    fill->moveTo({bx - 3, -1});
    fill->lineTo(points.front());
    crest->moveTo(points.front());
    // Each sample is a control point and the curve passes through the midpoints between samples,
    // where neighbouring pieces share a tangent. That rounds the corners of the outline.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Point mid{(points[i].x + points[i + 1].x) / 2, (points[i].y + points[i + 1].y) / 2};
        fill->quadTo(points[i], mid);
        crest->quadTo(points[i], mid);
    }
    fill->lineTo(points.back());
    fill->lineTo({bx + toe, -1});
    fill->close();
    return HeapPaths{std::move(fill), std::move(crest)};
}

// Sets up three line emitters inside the plough's body: snow rolling down the front, snow kicked
// back at the foot and snow spilling over the top.
HeapEffects::HeapEffects(const Image& clump, Color colour, Layer& body, double speed)
    : roll(EmitterLayer::make()), kick(EmitterLayer::make()), spill(EmitterLayer::make()) {
    auto cell = [&] {
        EmitterCell c;
        // The name is part of the key paths that step writes, such as emitterCells.c.birthRate;
        // renaming it here alone would cut off those updates.
        c.name = "c";
        c.contents = clump;
        c.contentsScale = 2;
        c.color = colour;
        // Nothing is emitted until step raises the rate.
        c.birthRate = 0;
        return c;
    };
    EmitterCell r = cell();
    r.emissionLongitude = longitudeOf(0.8, 1);
    r.emissionRange = 0.12;
    r.velocity = 34, r.velocityRange = 12;
    r.scale = 0.42, r.scaleRange = 0.18;
    r.spin = 4, r.spinRange = 6;
    r.lifetime = 1;

    EmitterCell k = cell();
    k.emissionLongitude = longitudeOf(-1, 0.6);
    k.emissionRange = 0.5;
    k.velocity = 70, k.velocityRange = 30;
    // The backward pull grows with the plough's speed, -120 at a speed of 60, so clumps fall
    // behind the body whose layer carries them.
    k.xAcceleration = -2 * speed, k.yAcceleration = -420;
    k.scale = 0.24, k.scaleRange = 0.1;
    k.spin = 3, k.spinRange = 8;
    k.lifetime = 0.42, k.lifetimeRange = 0.1;
    k.alphaSpeed = -1.2;

    EmitterCell s = cell();
    s.emissionLongitude = longitudeOf(-1, 0.5);
    s.emissionRange = 0.7;
    s.velocity = 45, s.velocityRange = 25;
    s.xAcceleration = -1.2 * speed, s.yAcceleration = -120;
    s.scale = 0.3, s.scaleRange = 0.2;
    s.lifetime = 0.8, s.lifetimeRange = 0.3;
    s.alphaRange = 0.3;
    s.alphaSpeed = -1;

    const std::pair<std::shared_ptr<EmitterLayer>, EmitterCell*> all[] = {{roll, &r}, {kick, &k}, {spill, &s}};
    for (const auto& [layer, c] : all) {
        // The cell is copied here, so it must be complete by now; later changes go through the
        // layer's key paths.
        layer->setCells({*c});
        layer->setFrame(body.bounds());
        layer->setEmitterShape(EmitterShape::Line);
        layer->setRenderMode(EmitterRenderMode::Unordered);
        body.addSublayer(layer);
    }
}

std::shared_ptr<GradientLayer> GroundSweeperController::beaconPulse(std::span<const double> components, double x,
                                                                     double y, double r) {
    // Fewer than four components fall back to amber instead of reading past the end of the span.
    const Color c = components.size() >= 4 ? Color::rgba(components[0], components[1], components[2], components[3])
                                           : Color::rgba(1, 0.62, 0.1, 1);
    auto glow = GradientLayer::make();
    glow->setName("beacon");
    glow->setType(GradientLayer::Type::Radial);
    glow->setColors({c.withAlpha(c.a * 0.85), c.withAlpha(c.a * 0.35), c.withAlpha(0)});
    glow->setLocations({0, 0.35, 1});
    glow->setStartPoint({0.5, 0.5});
    glow->setEndPoint({1, 1});
    glow->setBounds({0, 0, 2 * r, 2 * r});
    glow->setPosition({x, y});
    // The layer's own opacity is zero, so the glow shows only through the animation: brightest at
    // 0.144 seconds, dim again by 0.36, then dim until the 0.8-second cycle ends.
    glow->setOpacity(0);
    KeyframeAnimation pulse("opacity");
    pulse.values = {0.1, 1.0, 0.1, 0.1};
    pulse.keyTimes = {0, 0.18, 0.45, 1};
    pulse.duration = 0.8;
    pulse.repeatCount = Animation::infinity;
    glow->addAnimation(pulse, "pulse");
    return glow;
}

// MARK: - Runs

GroundSweeperController::GroundSweeperController(const SceneServices& services, GroundScraper& ground)
    : m_services(services), m_ground(ground) {}

GroundSweeperController::~GroundSweeperController() { m_timer.cancel(); }

void GroundSweeperController::configure(const Config& config) {
    if (config == m_config) return;
    // The new configuration is in place before sweeperChanged reads it. The old sweeper is still
    // dereferenced there, so it must outlive this call.
    const Config previous = std::exchange(m_config, config);
    if (previous.sweeper != config.sweeper) sweeperChanged(previous.sweeper);
    if (previous.enabled && !config.enabled) endAllRuns();
}

void GroundSweeperController::sweeperChanged(const GroundSweeper* previous) {
    const GroundSweeper* sweeper = m_config.sweeper;
    if (!previous && !sweeper) return;
    // These four values are built into a run when it starts. Other changes let it go on: face and
    // heapLength apply at the next step, beacon and bob from the next run.
    const bool ends = !previous || !sweeper || previous->image != sweeper->image ||
                      previous->width != sweeper->width || previous->speed != sweeper->speed ||
                      previous->push != sweeper->push;
    if (ends) endAllRuns();
}

template <class Wants>
void GroundSweeperController::startRuns(double now, Wants wants) {
    if (!m_config.enabled || !m_config.sweeper) return;
    const DisplaySet& blockedSet = m_services.blockedScreens();
    const GroundSweeper& spec = *m_config.sweeper;
    // Starting a run changes neither the overlay map nor the blocked set.
    for (const auto& [key, overlay] : m_services.overlays()) {
        if (!overlay || !overlay->isActive()) continue;
        const uint32_t id = overlay->screenInfo().id;
        // One run per display; a blocked screen gets none.
        if (m_runs.contains(id) || blockedSet.contains(id)) continue;
        if (wants(spec, id)) startRun(spec, overlay, now);
    }
}

void GroundSweeperController::tick(double now) {
    startRuns(now, [&](const GroundSweeper& spec, uint32_t id) {
        // The wait counts from the end of the last completed crossing on this display. Without a
        // record there is no wait.
        if (auto last = m_lastRun.find(id); last != m_lastRun.end() && now - last->second < spec.interval) return false;
        const std::optional<double> full = m_ground.groundFullness(id);
        return full && *full >= spec.fullness;
    });
}

void GroundSweeperController::runNow(double now) {
    // Any ground pile will do, however full, and the interval does not apply.
    startRuns(now, [&](const GroundSweeper&, uint32_t id) { return m_ground.groundFullness(id).has_value(); });
}

Size GroundSweeperController::bodySize(const GroundSweeper& spec) const {
    const Image picture = AssetName::image(spec.image);
    const double w = spec.width;
    // The height follows the picture's proportions: 150 wide with 600 by 300 pixels gives 75. An
    // image of zero width divides by 1 instead of 0.
    return {w, w * picture.pixelHeight() / std::max(1, picture.pixelWidth())};
}

void GroundSweeperController::startRun(const GroundSweeper& spec, const std::shared_ptr<OverlayWindow>& overlay,
                                       double now) {
    const ScreenInfo s = overlay->screenInfo();
    const Size size = bodySize(spec);
    const double w = size.width, h = size.height;
    // The left edge travels from fully off one side to fully off the other, with 4 points to
    // spare. On a screen 1440 wide starting at 0, a 150-wide plough goes from -154 to 1444, about
    // 26.6 seconds at a speed of 60.
    const double fromX = s.frame.minX() - w - 4;
    const double toX = s.frame.maxX() + 4;
    const double originX = s.overlayFrame.minX();

    Run run;
    run.overlay = overlay;
    run.screen = s;
    {
        Transaction::Scope scope;
        run.body = Layer::make();
        run.body->setName("plough");
        run.body->setAnchorPoint({0, 0});
        run.body->setBounds({0, 0, w, h});
        // The resting position is the end of the crossing, so the body stays off screen once the
        // animation finishes. deckY reads the screen and the body's width, so both are set before
        // this.
        run.body->setPosition({toX - originX, deckY(run, fromX)});

        run.image = Layer::make();
        run.image->setFrame(run.body->bounds());
        run.image->setContents(AssetName::image(spec.image));
        run.image->setContentsGravity(ContentsGravity::Resize);
        run.image->setContentsScale(s.scale);
        run.body->addSublayer(run.image);

        if (spec.beacon) {
            const Color c = spec.beaconColor;
            const double components[] = {c.r, c.g, c.b, c.a};
            // Attached to the image, not the body, so the light bobs with the truck while the heap
            // stays level.
            run.image->addSublayer(beaconPulse(components, spec.beacon->x * w, spec.beacon->y * h, spec.beaconRadius));
        }
        run.heapLayers = std::make_shared<PileLayers>(m_config.rule, *run.body);
        const SettlingRule& rule = m_config.rule;
        const Image clump = rule.clumpTexture.rawValue == "none" ? Image() : AssetName::image(rule.clumpTexture);
        run.effects = std::make_shared<HeapEffects>(clump, rule.fill, *run.body, spec.speed);
        overlay->ground()->addSublayer(run.body);
    }

    // The drive and the bob are added in a transaction of their own too: nothing is left to an
    // implicit commit.
    Transaction::Scope scope;
    // Starts at the same now that is stored in run.start, which keeps the picture and the computed
    // scraping in step. That value must come from the media clock, since step measures against it.
    BasicAnimation drive("position.x");
    drive.from = fromX - originX;
    drive.to = toX - originX;
    drive.duration = (toX - fromX) / spec.speed;
    run.body->addAnimation(drive, "drive", now);

    if (spec.bob > 0) {
        const double y = run.image->position().y;
        KeyframeAnimation bob("position.y");
        bob.values = {y, y + spec.bob, y, y + 0.4 * spec.bob, y};
        bob.duration = 0.45;
        bob.repeatCount = Animation::infinity;
        run.image->addAnimation(bob, "bob", now);
    }

    overlay->setGround(true, kOwner);

    run.start = now;
    run.fromX = fromX;
    run.toX = toX;
    // Scraping begins at the blade, not at the plough's left edge.
    run.scraped = fromX + w * spec.push;
    run.lastStep = now;
    m_runs[s.id] = std::move(run);

    // The first run starts the timer and later ones share it.
    if (!m_timer.isActive()) {
        m_timer = MainLoop::main().every(0.05, 0.01, m_lifetime.guard([this] { step(Clock::current().media()); }));
    }
}

void GroundSweeperController::step(double now) {
    if (!m_config.sweeper) {
        endAllRuns();
        return;
    }
    const GroundSweeper& spec = *m_config.sweeper;
    // Height grows with the square root of the depth scale, so the wedge's area grows in
    // proportion to it: a scale of 4 doubles the height.
    const double c = std::sqrt(m_config.depthScale) * spec.face;
    const double L = std::max(spec.heapLength, 0.0);
    const double blade = spec.width * spec.push;

    // A run that ends is erased; the iterator to the next one stays valid.
    for (auto it = m_runs.begin(), next = it; it != m_runs.end(); it = next) {
        ++next;
        const uint32_t id = it->first;
        Run& run = it->second;
        const std::shared_ptr<OverlayWindow> overlay = run.overlay.lock();
        if (!overlay || !overlay->isActive() || !(overlay->screenInfo() == run.screen)) {
            // The screen went or changed under the plough: no wait is recorded.
            dropRun(id, run);
            continue;
        }
        // Computed from the start time, not added up step by step, so a late timer call causes no
        // drift from the animation.
        const double x = run.fromX + spec.speed * (now - run.start);
        if (x >= run.toX) {
            finishRun(id);
            // Recorded only for a full crossing. The run is already erased here, so its reference
            // must not be used.
            m_lastRun[id] = now;
            continue;
        }
        const double dt = now - run.lastStep;
        run.lastStep = now;
        if (const double y = deckY(run, x); y != run.body->position().y) {
            Transaction::Scope scope;
            run.body->setPosition({run.toX - run.screen.overlayFrame.minX(), y});
        }

        // Scrape where the heap's front slope meets the ground pile, twice: the heap the first
        // scrape grows reaches further.
        const double bladeX = x + blade;
        // Finds how far ahead the heap's front meets the ground pile. With height 16, no flat and
        // a pile of 8, that is (16 - 8) / 0.8 = 10 points past the blade. It never falls behind
        // the blade.
        auto reachFor = [&](double carried) {
            const Shape shape = heapShape(carried, c, L);
            const double g = m_services.groundPileHeight(id, bladeX + shape.flat + shape.height / kSlope + 2);
            return std::max(bladeX, bladeX + shape.flat + std::max(shape.height - g, 0.0) / kSlope);
        };
        double taken = 0;
        const double first = reachFor(run.carried);
        // The scraped edge only moves forward, so no stretch of ground is taken twice in a run.
        if (first > run.scraped) {
            taken += m_ground.scrapeGround(id, run.scraped, first);
            run.carried += taken;
            run.scraped = first;
            const double second = reachFor(run.carried);
            if (second > first) {
                const double more = m_ground.scrapeGround(id, first, second);
                taken += more;
                run.carried += more;
                run.scraped = second;
            }
        }

        // A floor on the elapsed time keeps the rates finite when two steps fall close together or
        // at the same instant.
        const double dtc = std::max(dt, 1.0 / 120);
        const Shape shape = heapShape(run.carried, c, L);
        // The overflow leaves the heap, so the carried amount does not grow beyond what the shape
        // can hold.
        run.carried -= shape.spill;
        // Smooths the rates over about 0.4 seconds: a step of 0.05 moves them an eighth of the way
        // to the new value.
        const double k = std::min(dtc / 0.4, 1.0);
        run.intake += (taken / dtc - run.intake) * k;
        run.spilling += (shape.spill / dtc - run.spilling) * k;
        run.drawn = {shape.height, shape.flat};

        Transaction::Scope scope;
        if (auto paths = heapPath(shape.height, shape.flat, blade, (now - run.start) * 7))
            run.heapLayers->setPaths(paths->first, paths->second);
        const double h = shape.height, f = shape.flat;
        const double g = m_services.groundPileHeight(id, bladeX + f + h / kSlope + 2);
        const bool shows = h > 0.5;
        HeapEffects& fx = *run.effects;
        fx.roll->setEmitterPosition({blade + f + 1, h + 1});
        fx.roll->setEmitterSize({3, 0});
        fx.roll->setValue("emitterCells.c.birthRate", shows ? float(std::min(run.intake / 10, 30.0)) : 0.0f);
        // Long enough to roll down the slope at the cell's speed of 34, plus a tenth: height 20
        // gives 25 / 34 * 1.1, about 0.81 seconds.
        fx.roll->setValue("emitterCells.c.lifetime", float(std::max(h / kSlope / 34 * 1.1, 0.3)));
        fx.kick->setEmitterPosition({blade + f + std::max(h - g, 0.0) / kSlope - 1, std::min(h, g) + 1});
        fx.kick->setEmitterSize({6, 0});
        fx.kick->setValue("emitterCells.c.birthRate", shows ? float(std::min(run.intake / 14, 22.0)) : 0.0f);
        fx.spill->setEmitterPosition({blade + 3, h + 1});
        fx.spill->setEmitterSize({std::max(f, 4.0), 0});
        // Spilling starts above three quarters of the full height. At full height the first term
        // is an eighth of the intake, so an intake of 160 and an overflow of 60 give 20 + 10 = 30,
        // under the cap of 45.
        const double spillRate =
            std::min(std::max(h / std::max(c, 1.0) - 0.75, 0.0) * 4 * run.intake * 0.125 + run.spilling / 6, 45.0);
        fx.spill->setValue("emitterCells.c.birthRate", shows ? float(spillRate) : 0.0f);
    }
}

// Converts the deck height to the overlay's coordinates; with no deck below, the plough runs along
// the overlay's bottom edge.
double GroundSweeperController::deckY(const Run& run, double x) const {
    const std::optional<double> deck =
        deckUnder(m_services.dockBar(), run.screen.frame, x, run.body->bounds().width());
    return deck ? *deck - run.screen.overlayFrame.minY() : 0;
}

// The run is a reference into the map, so its body and overlay are dealt with before the erase,
// which leaves it dangling.
void GroundSweeperController::dropRun(uint32_t display, Run& run) {
    {
        Transaction::Scope scope;
        run.body->removeFromSuperlayer();
    }
    if (auto overlay = run.overlay.lock()) overlay->setGround(false, kOwner);
    m_runs.erase(display);
    m_ground.releaseScrape(display);
    if (m_runs.empty()) m_timer.cancel();
}

void GroundSweeperController::finishRun(uint32_t display) {
    auto it = m_runs.find(display);
    if (it == m_runs.end()) return;
    dropRun(display, it->second);
}

// Records no finishing time, so a run ended this way does not delay the next one.
void GroundSweeperController::endAllRuns() {
    while (!m_runs.empty()) finishRun(m_runs.begin()->first);
    m_timer.cancel();
}

}  // namespace tevra
