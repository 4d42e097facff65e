/*
 * Sends a decorated picture across one screen from edge to edge at random intervals, with an
 * optional trail, a looping sound and one present that falls onto a window, the Dock or the
 * ground. The periodic tick schedules a flight, a serial queue loads its pictures, and the main
 * loop then builds the layers, animations and timers that run it until the flight is torn down.
 * Paths are computed in global points with y up and converted to overlay-local points when given
 * to a layer. A present joins the list of drops when it lands; from then on window updates move,
 * hide or knock it off, and the tick expires it.
 */
#include "toys/SkyFlyerController.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <numbers>

#include "platform/AudioOut.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"
#include "platform/SystemRandom.h"
#include "platform/render/Animation.h"
#include "platform/render/EmitterLayer.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"
#include "stage/OverlayWindow.h"
#include "stage/TrackedWindow.h"
#include "state/AssetName.h"
#include "state/FallbackArt.h"
#include "state/SkyFlyer.h"
#include "state/SoundPlayer.h"
#include "toys/SkyShowController.h"

namespace tevra {

namespace {

// Passed to setGround both when a flight starts and when it ends, so the two calls name the same
// owner.
constexpr const char* kOwner = "flyer";
constexpr double kPi = std::numbers::pi;

// Flight starts, animation begin times and expiry times are all taken from this clock, so the time
// given to tick and flyNow has to come from it too.
double mediaNow() { return Clock::current().media(); }

// A picture's height when drawn `width` wide.
double heightAt(const AssetName& name, double width) {
    // The height keeps the picture's proportions: 400 by 200 pixels drawn 100 wide gives 50. The
    // divisor is at least 1, so a picture without width does not divide by zero.
    const Image picture = AssetName::image(name);
    return picture.pixelHeight() * width / std::max(1, picture.pixelWidth());
}

}  // namespace

// MARK: - Plan

double SkyFlyerController::FlightPlan::duration() const { return std::abs(toX - fromX) / std::max(speed, 1.0); }

// Fraction of the way flown, held between 0 and 1, so times before the start or after the end give
// the end points. A flight without distance counts as finished, which also avoids dividing by
// zero.
double SkyFlyerController::FlightPlan::progress(double t) const {
    const double d = duration();
    if (d <= 0) return 1;
    if (t <= 0) return 0;
    return std::min(t / d, 1.0);
}

// x moves evenly while y follows half a sine wave above base. With base 500 and arc 40 the height
// is 500 at both ends and 540 halfway.
Point SkyFlyerController::FlightPlan::position(double t) const {
    const double d = progress(t);
    return {fromX + (toX - fromX) * d, base + arc * std::sin(kPi * d)};
}

double SkyFlyerController::FlightPlan::tilt(double t) const {
    const double d = progress(t);
    return std::atan2(std::cos(kPi * d) * arc * kPi, std::max(std::abs(toX - fromX), 1.0));
}

// MARK: - Controller

SkyFlyerController::SkyFlyerController(const SceneServices& services)
    : random(systemRandom), m_services(services) {}

SkyFlyerController::~SkyFlyerController() {
    if (m_flight)
        for (const TimerHandle& t : m_flight->timers) t.cancel();
}

// Uniform value with both ends possible. Each integer up to 2^53 is exact in a double, and the
// remainder by top + 1 can be top itself, which yields hi.
double SkyFlyerController::closed(double lo, double hi) {
    constexpr uint64_t top = uint64_t(1) << 53;
    const uint64_t r = random() % (top + 1);
    return lo + (hi - lo) * double(r) / double(top);
}

SoundPlayer& SkyFlyerController::soundPlayer() const { return sounds ? *sounds : SoundPlayer::shared(); }

// Delays below 0.01 s are raised to that. The action is tied to m_lifetime, so it gets the
// controller through a guarded reference and not a raw captured pointer.
TimerHandle SkyFlyerController::makeTimer(double seconds, std::function<void(SkyFlyerController&)> action) {
    return MainLoop::main().after(std::max(seconds, 0.01), guarded(m_lifetime.ref(this), std::move(action)));
}

// The new configuration is stored first, because flyerChanged compares m_config with the previous
// flyer it is handed. A change of calm alone ends nothing here: a running flight goes on, and tick
// and flyNow start no new one.
void SkyFlyerController::configure(const Config& config) {
    if (config == m_config) return;
    const Config previous = std::exchange(m_config, config);
    if (previous.flyer != config.flyer) flyerChanged(previous.flyer);
    if (previous.enabled != config.enabled) {
        if (!config.enabled) clear();
        // Forgetting the schedule makes the first tick after switching on draw from firstDelay
        // again instead of using an old departure time.
        m_nextFlight.reset();
    }
}

// Two flyer objects that agree in picture, present and both widths count as the same one, so the
// running flight and the landed presents stay. The previous pointer is dereferenced, so its object
// must still exist at the time of the call.
void SkyFlyerController::flyerChanged(const SkyFlyer* previous) {
    const SkyFlyer* flyer = m_config.flyer;
    if (!previous && !flyer) return;
    const bool ends = !previous || !flyer || previous->image != flyer->image || previous->drop != flyer->drop ||
                      previous->width != flyer->width || previous->dropWidth != flyer->dropWidth;
    if (ends) clear();
}

// Takes landed presents away at once, without a fade. One still in the air is not in m_drops yet;
// its landing step in settleDrop removes it if the flyer is off by then.
void SkyFlyerController::clear() {
    endFlight();
    Transaction::Scope scope;
    for (const Drop& drop : m_drops) drop.layer->removeFromSuperlayer();
    m_drops.clear();
}

// Expiry and panning come before the checks below, so landed presents still run out while flights
// are off or calm.
void SkyFlyerController::tick(double now) {
    expireDrops(now);
    if (m_flight && m_flight->sound) {
        const Rect& frame = m_flight->screen.frame;
        const double x = m_flight->plan.position(now - m_flight->start).x;
        // Stereo position follows the flyer and stops at 0.7 of full pan. On a screen from 0 to
        // 1000, x = 750 gives 0.5 * 0.7 = 0.35; places beyond the edges are clamped to 0.7 either
        // way.
        const double pan = std::clamp((x - frame.midX()) / (frame.width() / 2), -1.0, 1.0) * 0.7;
        m_flight->sound->setPan(float(pan));
    }
    if (!m_config.enabled || m_config.calm || !m_config.flyer) return;
    // m_flight stays set until the trail has died out. A departure time that passes meanwhile is
    // acted on by the first tick after the flight ends.
    if (m_flight) return;
    // The first eligible tick just draws the delay; the flight itself starts on a later tick.
    if (!m_nextFlight) {
        m_nextFlight = now + closed(m_config.flyer->firstDelay.lower, m_config.flyer->firstDelay.upper);
        return;
    }
    if (now < *m_nextFlight) return;
    // The next departure is set before a screen is looked for, so when none is usable this turn is
    // skipped and not retried on each tick.
    m_nextFlight = now + closed(m_config.flyer->interval.lower, m_config.flyer->interval.upper);
    if (auto panel = pickOverlay(false)) startFlight(*m_config.flyer, panel);
}

// Starts a flight at once, preferably on the pointer's screen. The screen is chosen before the
// running flight is ended, so with no usable screen that flight carries on. If pictures are
// already loading, startFlight returns early and the flight being prepared is the one that
// departs.
void SkyFlyerController::flyNow(double now) {
    if (!m_config.enabled || m_config.calm || !m_config.flyer) return;
    auto panel = pickOverlay(true);
    if (!panel) return;
    endFlight();
    m_nextFlight = now + closed(m_config.flyer->interval.lower, m_config.flyer->interval.upper);
    startFlight(*m_config.flyer, panel);
}

// Candidates are active overlays on screens that are not blocked. With underPointer the candidate
// holding the pointer wins; if there is none, or no pointer location, the choice is random as
// usual.
std::shared_ptr<OverlayWindow> SkyFlyerController::pickOverlay(bool underPointer) {
    const DisplaySet& blockedSet = m_services.blockedScreens();
    std::vector<std::shared_ptr<OverlayWindow>> candidates;
    for (const auto& [id, panel] : m_services.overlays())
        if (panel && panel->isActive() && !blockedSet.contains(panel->screenInfo().id)) candidates.push_back(panel);
    if (candidates.empty()) return nullptr;
    if (underPointer) {
        if (const std::optional<Point> p = m_services.pointerLocation())
            for (const auto& panel : candidates)
                if (panel->screenInfo().frame.contains(*p)) return panel;
    }
    return candidates[size_t(random() % candidates.size())];
}

// Pictures are loaded on a worker queue and the flight is built back on the main loop. m_preparing
// lets one load run at a time. The spec is copied into the task, so a configuration change during
// loading cannot pull it away, and the overlay is held weakly.
void SkyFlyerController::startFlight(const SkyFlyer& spec, const std::shared_ptr<OverlayWindow>& panel) {
    if (m_preparing) return;
    m_preparing = true;
    if (!m_loader) m_loader = SerialQueue::make("flyer.art");
    m_loader->dispatch([ref = m_lifetime.ref(this), weakPanel = std::weak_ptr(panel), spec]() {
        std::vector<PartArt> art = loadArt(spec.parts);
        MainLoop::postToMain([ref, weakPanel, spec, art = std::move(art)] {
            SkyFlyerController* const self = ref.get();
            if (!self) return;
            // Cleared before the checks for staleness, since an abandoned flight would otherwise
            // block all later ones.
            self->m_preparing = false;
            const auto panel = weakPanel.lock();
            // Whatever changed while the pictures loaded makes this flight stale.
            const Config& now = self->m_config;
            if (!panel || !panel->isActive() || !now.enabled || now.calm || self->m_flight || !now.flyer ||
                now.flyer->image != spec.image)
                return;
            self->buildFlight(spec, panel, art);
        });
    });
}

// The result has one entry for each part in the same order, because buildFlight pairs art and
// parts by index.
std::vector<SkyFlyerController::PartArt> SkyFlyerController::loadArt(const std::vector<FlyerPart>& parts) {
    auto load = [](const std::vector<AssetName>& names) {
        std::vector<Image> images;
        images.reserve(names.size());
        // Pictures decode premultiplied and ready to draw; a missing one is drawn in its place.
        for (const AssetName& name : names) {
            // A missing picture gets a substitute instead of being skipped, so the number of
            // frames, and with it the timing in partLayer, stays as specified.
            if (auto image = AssetName::frameImage(name)) images.push_back(std::move(*image));
            else images.push_back(fallbackImage(name));
        }
        return images;
    };
    std::vector<PartArt> art;
    art.reserve(parts.size());
    for (const FlyerPart& part : parts) art.push_back({load(part.frames), load(part.action)});
    return art;
}

// Runs on the main loop once the pictures are there. The flight is put together in a local value
// and moved into m_flight at the end; its timers fire from the main loop, so they find it
// complete.
void SkyFlyerController::buildFlight(const SkyFlyer& spec, const std::shared_ptr<OverlayWindow>& panel,
                                     const std::vector<PartArt>& art) {
    const ScreenInfo s = panel->screenInfo();
    const Rect& F = s.overlayFrame;
    const double H = F.height();
    const double h = heightAt(spec.image, spec.width);
    const double dropHeight = heightAt(spec.drop, spec.dropWidth);

    // Both ends lie half a width plus 12 points outside the overlay, so the picture enters and
    // leaves entirely out of sight. A flyer 200 wide over an overlay from 0 to 1440 travels from
    // -112 to 1552, which is 1664 points, or 10.4 s at speed 160.
    const double left = F.minX() - (spec.width / 2 + 12), right = F.maxX() + (spec.width / 2 + 12);
    const bool rightToLeft = (random() >> 17) & 1;
    FlightPlan plan;
    plan.fromX = rightToLeft ? right : left;
    plan.toX = rightToLeft ? left : right;
    const double sign = plan.direction();
    // Highest base at which the peak of the arc still leaves 46 points between the picture and the
    // upper edge of the overlay. The lower bound is capped at it, so the range cannot turn round.
    // With H = 1000 from 0, h = 80 and arc 34, top is 880 and low is max(550, 660) = 660.
    const double top = F.maxY() - h / 2 - 46 - spec.arc;
    const double low = std::min(std::max(F.minY() + 0.55 * H, top - 0.22 * H), top);
    plan.base = closed(low, top);
    plan.arc = spec.arc;
    plan.speed = spec.speed;
    const double D = plan.duration();

    // The present's plan, when one falls clear of everything.
    const double ox = (spec.dropFrom.x - 0.5) * spec.width * sign, oy = (spec.dropFrom.y - 0.5) * h;
    const std::optional<DropPlan> drop =
        planDrops(plan, dropTargets(s, spec.dropWidth / 2 + 6), obstacles(s), ox, oy, spec.dropWidth, dropHeight, F);

    const double now = mediaNow();
    Flight flight;
    flight.overlay = panel;
    flight.screen = s;
    flight.plan = plan;
    flight.start = now;

    // Eight steps a second and at least eight, with both ends included: 10.4 s gives 83 steps and
    // 84 samples. Path, tilt and trail use the same samples, which keeps them together.
    const int n = std::max(int(8 * D), 8);
    std::vector<double> times(size_t(n) + 1);
    for (int i = 0; i <= n; ++i) times[size_t(i)] = i * D / n;

    Transaction::Scope scope;
    Transaction::setMediaTime(now);
    auto body = Layer::make();
    body->setName("sleigh");
    body->setBounds({0, 0, spec.width, h});
    // The resting position is the end of the flight, out of sight. Once the animation is over the
    // body is there and does not jump back while the trail fades.
    body->setPosition(panel->localPoint(plan.position(D)));
    // The body carries the path and rotation, and this inner layer carries the mirroring and the
    // bob. Kept apart, the flip does not reverse the rotation and the two position animations do
    // not compete.
    auto container = Layer::make();
    container->setFrame(body->bounds());
    if (!spec.parts.empty()) {
        for (size_t i = 0; i < spec.parts.size() && i < art.size(); ++i)
            container->addSublayer(partLayer(spec.parts[i], art[i].loop, art[i].action, spec.width, h, s.scale, D));
    } else {
        container->setContents(AssetName::image(spec.image));
        container->setContentsGravity(ContentsGravity::Resize);
        container->setContentsScale(s.scale);
    }
    // The art faces right.
    if (rightToLeft) container->setTransform(AffineTransform::scale(-1, 1));
    body->addSublayer(container);
    panel->ground()->addSublayer(body);

    KeyframeAnimation path("position");
    KeyframeAnimation turn("transform.rotation.z");
    path.values.reserve(times.size());
    turn.values.reserve(times.size());
    for (double t : times) {
        path.values.push_back(panel->localPoint(plan.position(t)));
        // spec.tilt scales the true slope, and sign turns the angle round for flights to the left,
        // where a climb needs the opposite rotation.
        turn.values.push_back(plan.tilt(t) * spec.tilt * sign);
    }
    AnimationGroup fly;
    fly.duration = D;
    fly.add(std::move(path));
    fly.add(std::move(turn));
    body->addAnimation(fly, "fly", now);

    if (spec.trail) {
        flight.trail = trailLayer(*spec.trail, plan, times, *panel, spec.width, h, spec.tilt, now);
        panel->ground()->insertSublayerBelow(flight.trail, body.get());
    }
    if (spec.bob > 0) {
        const double y = container->position().y;
        KeyframeAnimation bob("position.y");
        // Starts and ends at the resting height, so the endless repeat has no visible seam. The
        // dip below it is 0.6 of the rise.
        bob.values = {y, y + spec.bob, y, y - 0.6 * spec.bob, y};
        bob.duration = 1.6;
        bob.calculationMode = CalculationMode::Cubic;
        bob.repeatCount = Animation::infinity;
        container->addAnimation(bob, "bob", now);
    }
    panel->setGround(true, kOwner);

    // The end waits for the trail's last glints to die after the body has left.
    const double tail = spec.trail ? 1.3 * spec.trail->life : 0;
    flight.timers.push_back(makeTimer(0.05 + D + tail, [](SkyFlyerController& self) { self.endFlight(); }));
    if (spec.sound) {
        // A quarter of the flight, at most 3 s. The fade-out starts that long before the end: for
        // 10.4 s it lasts 2.6 s and begins at 7.8 s. When loop returns no player the flight is
        // silent.
        const double fade = std::min(0.25 * D, 3.0);
        if (auto player = soundPlayer().loop(*spec.sound, spec.soundLevel, fade)) {
            const Rect& frame = s.frame;
            player->setPan(float(std::clamp((plan.fromX - frame.midX()) / (frame.width() / 2), -1.0, 1.0) * 0.7));
            flight.sound = player;
            flight.timers.push_back(makeTimer(D - fade, [player, fade](SkyFlyerController&) { fadeSound(player, fade); }));
        }
    }
    if (drop) {
        // The plan's time counts from the start of the flight. Like the other timers this one
        // belongs to the flight, so ending it early cancels a present that has not been released.
        flight.timers.push_back(makeTimer(drop->time, [spec, plan, d = *drop, weakPanel = std::weak_ptr(panel)](
                                                          SkyFlyerController& self) {
            self.releaseDrop(spec, d, plan, weakPanel);
        }));
    }
    flight.body = body;
    m_flight = std::move(flight);
}

// Builds one moving part, with its frame given as fractions of the whole picture. With an action,
// the full run of frames for the flight is written out in advance; otherwise one cycle is repeated
// endlessly. Bob and phase apply in the repeating case, and a cycle of 0 leaves a still picture.
std::shared_ptr<Layer> SkyFlyerController::partLayer(const FlyerPart& part, const std::vector<Image>& loop,
                                                     const std::vector<Image>& action, double width, double height,
                                                     double scale, double D) {
    auto layer = Layer::make();
    layer->setFrame({part.rect.minX() * width, part.rect.minY() * height, part.rect.width() * width,
                     part.rect.height() * height});
    if (!loop.empty()) layer->setContents(loop.front());
    layer->setContentsGravity(ContentsGravity::Resize);
    layer->setContentsScale(scale);
    const size_t G = loop.size();
    if (!action.empty() && G > 0 && part.cycle > 0) {
        // Slot by slot: the loop, and the action once, in the first slot at or after actionAt
        // whose loop frame is actionAfter.
        const size_t K = action.size();
        // With 4 loop frames and a cycle of 1 s, a slot lasts 0.25 s, and a flight of 10 s needs
        // 40 slots plus one spare. The run of 10.25 s therefore outlasts the flight and the part
        // does not fall back to its still picture in view.
        const double step = part.cycle / double(G);
        const size_t N = size_t(std::ceil(D / step)) + 1;
        const size_t a = size_t(double(N) * part.actionAt);
        // Brings any frame number into 0 to G - 1, negative ones too: -1 with 4 frames becomes 3.
        const size_t after = size_t(((part.actionAfter % int(G)) + int(G)) % int(G));
        std::vector<size_t> sequence;
        sequence.reserve(N);
        size_t n = 0;
        bool played = false;
        // Loop frames are stored as 0 to G - 1 and action frames as G + k. With N = 41, actionAt
        // 0.5, actionAfter 1 and 3 action frames, a is 20; slot 21 is the first later one showing
        // frame 1, the action fills slots 22 to 24, and the loop restarts at frame 0 in slot 25.
        // An action reaching the end is cut at N.
        while (sequence.size() < N) {
            const size_t i = sequence.size();
            sequence.push_back(n);
            if (!played && n == after && i >= a) {
                for (size_t k = 0; k < K && sequence.size() < N; ++k) sequence.push_back(G + k);
                played = true;
                n = 0;
            } else {
                n = (n + 1) % G;
            }
        }
        KeyframeAnimation run("contents");
        run.values.reserve(N + 1);
        run.keyTimes.reserve(N + 1);
        for (size_t j = 0; j < N; ++j) {
            const size_t f = sequence[j];
            run.values.push_back(f < G ? loop[f] : action[f - G]);
        }
        // Repeating the last picture gives N + 1 values for the N + 1 key times, so the final slot
        // keeps its full length.
        run.values.push_back(run.values.back());
        for (size_t j = 0; j <= N; ++j) run.keyTimes.push_back(double(j) / double(N));
        run.calculationMode = CalculationMode::Discrete;
        run.duration = step * double(N);
        layer->addAnimation(run, "run");
    } else if (part.cycle > 0) {
        AnimationGroup group;
        // Changing pictures takes at least two. A part with a single one can still bob through the
        // same group.
        if (G >= 2) {
            KeyframeAnimation frames("contents");
            for (const Image& image : loop) frames.values.push_back(image);
            // The first picture closes the cycle at key time 1, so each of the G pictures is shown
            // for an equal share.
            frames.values.push_back(loop.front());
            for (size_t i = 0; i <= G; ++i) frames.keyTimes.push_back(double(i) / double(G));
            frames.calculationMode = CalculationMode::Discrete;
            frames.duration = part.cycle;
            group.add(std::move(frames));
        }
        if (part.bob > 0) {
            const double y = layer->position().y;
            KeyframeAnimation bob("position.y");
            bob.values = {y, y + part.bob, y};
            bob.calculationMode = CalculationMode::Cubic;
            bob.duration = part.cycle;
            group.add(std::move(bob));
        }
        // An empty group is not added, so a part with one picture and no bob stays still.
        if (!group.animations.empty()) {
            group.duration = part.cycle;
            group.repeatCount = Animation::infinity;
            // Shifts where in the cycle the part begins, so parts sharing a cycle need not move in
            // step: phase 0.25 of a 2 s cycle starts it 0.5 s in.
            group.timeOffset = part.cycle * part.phase;
            layer->addAnimation(group, "run");
        }
    }
    return layer;
}

// Makes the particle layer whose source is fixed to one spot on the flyer. It covers the bounds of
// the overlay's ground layer, so the local points used for the body fit here unchanged.
std::shared_ptr<EmitterLayer> SkyFlyerController::trailLayer(const FlyerTrail& trail, const FlightPlan& plan,
                                                             const std::vector<double>& times,
                                                             const OverlayWindow& panel, double width, double height,
                                                             double tilt, double now) {
    const double sign = plan.direction();
    const Point o{(trail.from.x - 0.5) * width * sign, (trail.from.y - 0.5) * height};
    // The offset is turned by the same scaled angle as the body; without that the source would
    // drift off its spot whenever the flyer tilts.
    auto emitterAt = [&](double t) {
        const double a = plan.tilt(t) * tilt * sign;
        const Point p = plan.position(t);
        return panel.localPoint(
            {p.x + o.x * std::cos(a) - o.y * std::sin(a), p.y + o.x * std::sin(a) + o.y * std::cos(a)});
    };
    auto layer = EmitterLayer::make();
    layer->setName("sleigh trail");
    layer->setFrame(panel.ground()->bounds());
    layer->setEmitterShape(EmitterShape::Rectangle);
    layer->setEmitterSize({4, trail.spread});
    layer->setRenderMode(EmitterRenderMode::Unordered);
    layer->setBeginTime(now);
    const double D = plan.duration();
    // As with the body, the resting place is the end of the flight, and the follow animation
    // overrides it on the way.
    layer->setEmitterPosition(emitterAt(D));

    const Image& glow = SkyShowController::glowImage();
    const double scale = panel.screenInfo().scale;
    const double life = trail.life;
    EmitterCell dust;
    dust.name = "dust";
    dust.contents = glow;
    dust.contentsScale = scale;
    dust.color = trail.color;
    dust.birthRate = trail.rate;
    dust.lifetime = life, dust.lifetimeRange = 0.35 * life;
    dust.velocity = 7, dust.velocityRange = 6;
    dust.emissionRange = 2 * kPi;
    dust.yAcceleration = -10;
    dust.scale = 0.13, dust.scaleRange = 0.07, dust.scaleSpeed = -0.05;
    dust.alphaRange = 0.3;
    // Opacity drops by 1 over the nominal life, so dust fades out about when it dies. The check
    // keeps a life of zero from dividing.
    dust.alphaSpeed = life > 0 ? -1 / life : 0;
    EmitterCell glint;
    glint.name = "glint";
    glint.contents = glow;
    glint.contentsScale = scale;
    glint.color = trail.glint;
    // Glints are rarer, larger and shorter-lived than dust: a rate of 100 dust particles a second
    // comes with 12 glints.
    glint.birthRate = 0.12 * trail.rate;
    glint.lifetime = 0.6 * life, glint.lifetimeRange = 0.25 * life;
    glint.velocity = 4, glint.velocityRange = 0;
    glint.emissionRange = 2 * kPi;
    glint.yAcceleration = -6;
    glint.scale = 0.3, glint.scaleRange = 0.1, glint.scaleSpeed = -0.22;
    glint.alphaSpeed = life > 0 ? -1.4 / life : 0;
    layer->setCells({dust, glint});

    KeyframeAnimation follow("emitterPosition");
    follow.values.reserve(times.size());
    for (double t : times) follow.values.push_back(emitterAt(t));
    follow.duration = D;
    layer->addAnimation(follow, "follow", now);
    return layer;
}

// Does nothing without a flight. The flight is moved out and m_flight emptied first, so the state
// already reads as idle during the teardown. Cancelling the timers also drops a pending release
// and sound fade; a present already falling is not touched.
void SkyFlyerController::endFlight() {
    if (!m_flight) return;
    Flight flight = std::move(*m_flight);
    m_flight.reset();
    for (const TimerHandle& t : flight.timers) t.cancel();
    if (flight.sound) {
        // The player is stopped after the same 0.4 s that the fade takes, so the sound is not cut
        // off.
        flight.sound->fadeVolume(0, 0.4);
        SoundPlayer::stopLater(flight.sound, 0.4);
    }
    {
        Transaction::Scope scope;
        flight.body->removeFromSuperlayer();
        if (flight.trail) flight.trail->removeFromSuperlayer();
    }
    // The overlay is held weakly and may be gone by now; then there is no ground to switch off.
    if (auto panel = flight.overlay.lock()) panel->setGround(false, kOwner);
}

void SkyFlyerController::fadeSound(const std::shared_ptr<AudioPlayer>& player, double seconds) {
    player->fadeVolume(0, seconds);
    SoundPlayer::stopLater(player, seconds);
}

// MARK: - Presents

std::vector<Point> SkyFlyerController::dropTargets(const ScreenInfo& s, double margin) const {
    // Candidate landing points for the planner, on window tops first. Ground points are gathered
    // just when no window offers one, not when planDrops later rejects the window points.
    const Rect& F = s.overlayFrame;
    std::vector<Point> targets;
    for (const TrackedWindow& w : m_windows) {
        const double top = w.frame.maxY();
        // Tops within 120 points of the overlay's upper edge are passed over, as are those above
        // it.
        if (!(top < F.maxY() - 120)) continue;
        for (const auto& range : w.visibleTop.ranges) {
            // The margin keeps the whole present on the visible stretch, clipped to this screen. A
            // stretch from 100 to 400 with margin 30 gives points from 130 to 370 in steps of 40,
            // seven in all; one narrower than two margins gives none.
            const double x0 = std::max(range.lower, s.frame.minX()) + margin;
            const double x1 = std::min(range.upper, s.frame.maxX()) - margin;
            for (double x = x0; x <= x1; x += 40)
                targets.push_back({x, top + 0.8 * m_services.windowPileHeight(w.id, x)});
        }
    }
    if (!targets.empty()) return targets;
    const std::optional<Rect> dock = m_services.dockBar();
    for (double x = s.frame.minX() + margin; x <= s.frame.maxX() - margin; x += 60) {
        // Ground points under the Dock, widened by the margin, are left out so that the present
        // does not end up behind or against it.
        if (dock && x >= dock->minX() - margin && x <= dock->maxX() + margin) continue;
        targets.push_back({x, F.minY() + m_services.groundPileHeight(s.id, x)});
    }
    return targets;
}

// Frames a falling present must not pass through: the tracked windows and the program's own ones
// that touch this screen, and the Dock bar.
std::vector<Rect> SkyFlyerController::obstacles(const ScreenInfo& s) const {
    std::vector<Rect> rects;
    const std::vector<TrackedWindow>* lists[] = {&m_windows, &m_services.ownWindows()};
    for (const std::vector<TrackedWindow>* list : lists)
        for (const TrackedWindow& w : *list)
            if (w.frame.intersects(s.frame)) rects.push_back(w.frame);
    if (const std::optional<Rect> dock = m_services.dockBar()) rects.push_back(*dock);
    return rects;
}

// For each target, finds the moment of release that makes the present land there, then drops
// targets it cannot reach unobstructed and picks one of the rest at random. The constants must
// match the fall simulated in releaseDrop and fallPath: 0.75 of the flyer's speed, 40 pt/s upwards
// and 750 pt/s² downwards.
std::optional<SkyFlyerController::DropPlan> SkyFlyerController::planDrops(const FlightPlan& plan,
                                                                          const std::vector<Point>& targets,
                                                                          const std::vector<Rect>& obstacles,
                                                                          double ox, double oy, double w, double h,
                                                                          const Rect& F) {
    const double dx = plan.toX - plan.fromX;
    if (dx == 0) return std::nullopt;
    const double D = plan.duration();
    const double vx = 0.75 * plan.speed * plan.direction();
    // Seconds to fall hr points, leaving at 40 pt/s upwards under 750 pt/s².
    auto fallTime = [](double hr) { return (std::sqrt(std::max(hr, 0.0) * 1500 + 1600) + 40) / 750; };
    const Rect inside = Rect::fromEdges(F.minX() + 24, -std::numeric_limits<double>::infinity(), F.maxX() - 24,
                                        std::numeric_limits<double>::infinity());
    std::vector<DropPlan> candidates;
    for (const Point& target : targets) {
        // First guess: the moment the release point is right above the target. Each round then
        // subtracts the drift of the fall, and repeats because the height depends on the time
        // through the arc. With start -112, speed 160, target 720, no offset and a fall of 600
        // points, the guess is 5.2 s; the fall takes 1.32 s at 120 pt/s, so the release moves to
        // about 4.21 s.
        double t = (target.x - ox - plan.fromX) / dx * D;
        for (int i = 0; i < 4; ++i) {
            const double p = plan.progress(t);
            const double hr = plan.base + plan.arc * std::sin(kPi * p) + oy - target.y;
            t = (target.x - vx * fallTime(hr) - ox - plan.fromX) / dx * D;
        }
        // The release has to happen during the flight, at least 24 points inside the overlay's
        // sides and 90 points above the target.
        if (!(t > 0 && t < D)) continue;
        const double p = plan.progress(t);
        const Point release{plan.fromX + dx * p + ox, plan.base + plan.arc * std::sin(kPi * p) + oy};
        if (release.x < inside.minX() || release.x > inside.maxX()) continue;
        if (release.y - target.y < 90) continue;
        // The space the present will fill at rest. Shrinking it by 3 points keeps the window it
        // stands on from counting as an obstacle.
        const Rect box = Rect(target.x - w / 2, target.y, w, h).insetBy(3, 3);
        if (std::any_of(obstacles.begin(), obstacles.end(), [&](const Rect& r) { return r.intersects(box); }))
            continue;
        const double T = fallTime(release.y - target.y);
        bool clear = true;
        // Checks 24 moments of the fall, leaving out the landing itself, where the lower point
        // would touch the target's own window. At each, the bottom centre and the point one
        // present height above it must be outside every obstacle; 375 is half the acceleration of
        // 750.
        for (int i = 0; i < 24 && clear; ++i) {
            const double s = i * T / 24;
            const Point a{release.x + vx * s, release.y + 40 * s - 375 * s * s};
            const Point b{a.x, a.y + h};
            for (const Rect& r : obstacles)
                if (r.contains(a) || r.contains(b)) {
                    clear = false;
                    break;
                }
        }
        if (clear) candidates.push_back({t, release, target});
    }
    if (candidates.empty()) return std::nullopt;
    return candidates[size_t(random() % candidates.size())];
}

// The fall is computed afresh from the current windows, which may have moved since the plan was
// made. The plan supplies the release point, and the landing can differ from its target.
void SkyFlyerController::releaseDrop(const SkyFlyer& spec, const DropPlan& drop, const FlightPlan& plan,
                                     const std::weak_ptr<OverlayWindow>& weakPanel) {
    const auto panel = weakPanel.lock();
    if (!panel || !panel->isActive() || !m_config.enabled) return;
    const ScreenInfo& s = panel->screenInfo();
    Fall fall = fallPath(surfaces(s, true), groundHeight(), s.id, drop.release, 0.75 * plan.speed * plan.direction(), 40,
                         s.overlayFrame.minY());
    auto layer = makePresentLayer(spec, s.scale);
    animateFall(layer, fall.points, *panel, true);
    settleDrop(fall, layer, panel, s.id);
}

// Without windows only the Dock can be hit. updateWindows uses that for presents knocked off,
// which fall past the other windows.
std::vector<SkyFlyerController::Surface> SkyFlyerController::surfaces(const ScreenInfo& s, bool includeWindows) const {
    static const std::vector<TrackedWindow> none;
    return landingSurfaces(includeWindows ? m_windows : none, m_services, s);
}

// The function captures this, so it must not outlive the controller; the callers here use it up
// within one call.
GroundHeightFn SkyFlyerController::groundHeight() const {
    return [this](uint32_t display, double x) { return m_services.groundPileHeight(display, x); };
}

// Each visible stretch of a window top becomes one level line, with the pile height taken at its
// middle. The Dock has no window number, so a present landing on it is kept like one on the
// ground, and it counts for the one screen that holds its centre.
std::vector<SkyFlyerController::Surface> SkyFlyerController::landingSurfaces(const std::vector<TrackedWindow>& windows,
                                                                              const SceneServices& services,
                                                                              const ScreenInfo& s) {
    std::vector<Surface> lines;
    for (const TrackedWindow& w : windows)
        for (const auto& range : w.visibleTop.ranges) {
            const double mid = (range.lower + range.upper) / 2;
            lines.push_back({w.frame.maxY() + 0.8 * services.windowPileHeight(w.id, mid),
                             {range.lower, range.upper},
                             w.id});
        }
    if (const std::optional<Rect> dock = services.dockBar(); dock && s.frame.containsHalfOpen(dock->center()))
        lines.push_back({dock->maxY(), {dock->minX(), dock->maxX()}, std::nullopt});
    return lines;
}

// Simulates the fall in steps of 1/60 s and stores a point for each, so n points last (n - 1) / 60
// s. A landing adds the exact contact point; window stays empty for the Dock and ground. After 900
// steps, 15 s, the path ends wherever it is.
SkyFlyerController::Fall SkyFlyerController::fallPath(const std::vector<Surface>& surfaces,
                                                      const GroundHeightFn& ground, uint32_t display, Point start,
                                                      double vx, double vy, double floor) {
    Fall fall;
    fall.points.reserve(256);
    fall.points.push_back(start);
    double x = start.x, y = start.y;
    for (int step = 0; step < 900; ++step) {
        vy -= 12.5;  // 750 pt/s² over 1/60 s
        x += vx / 60;
        const double next = y + vy / 60;
        // Landing is tested on the way down, so a rising present passes through tops above it.
        if (vy < 0) {
            const Surface* hit = nullptr;
            // A line is hit when its height lies between the old and new y at the new x. Falling
            // from 100 to 95, a line at 97 catches it; of several, the highest wins because it is
            // met first.
            for (const Surface& s : surfaces)
                if (x >= s.x.lower && x <= s.x.upper && s.y <= y && s.y >= next && (!hit || s.y > hit->y)) hit = &s;
            if (hit) {
                fall.points.push_back({x, hit->y});
                fall.window = hit->window;
                return fall;
            }
            // The ground is tested after the surfaces, so a window top crossed in the same step
            // takes precedence over the pile below it.
            const double g = ground(display, x) + floor;
            if (next <= g) {
                fall.points.push_back({x, g});
                return fall;
            }
        }
        fall.points.push_back({x, next});
        y = next;
    }
    return fall;
}

// Same fall, but the ground pile counts at 0.8 of its height, so the picture rests slightly sunk
// in: a pile of 20 holds it 16 above the floor. The wrapper refers to the given function and is
// used only within this call.
SkyFlyerController::Fall SkyFlyerController::keepsakeFallPath(const std::vector<Surface>& surfaces,
                                                              const GroundHeightFn& ground, uint32_t display,
                                                              Point start, double vx, double vy, double floor) {
    const GroundHeightFn sunk = [&ground](uint32_t d, double x) { return 0.8 * ground(d, x); };
    return fallPath(surfaces, sunk, display, start, vx, vy, floor);
}

std::shared_ptr<Layer> SkyFlyerController::makePresentLayer(const SkyFlyer& spec, double scale) {
    auto layer = Layer::make();
    layer->setName("present");
    layer->setBounds({0, 0, spec.dropWidth, heightAt(spec.drop, spec.dropWidth)});
    // Anchoring at the bottom centre makes the layer's position the landing point itself, and the
    // squash in land keeps its foot on the surface.
    layer->setAnchorPoint({0.5, 0});
    layer->setContents(AssetName::image(spec.drop));
    layer->setContentsGravity(ContentsGravity::Resize);
    layer->setContentsScale(scale);
    return layer;
}

// The length follows from the number of points, 91 giving 1.5 s, with a minimum of one step.
// settleDrop uses the same formula, so its landing step comes due as the animation ends.
void SkyFlyerController::animateFall(const std::shared_ptr<Layer>& layer, const std::vector<Point>& points,
                                     const OverlayWindow& panel, bool wobble) {
    const double duration = std::max(double(points.size()) - 1, 1.0) / 60;
    KeyframeAnimation path("position");
    Path line;
    line.reserve(points.size() + 1);
    line.moveTo(panel.localPoint(points.front()));
    for (size_t i = 1; i < points.size(); ++i) line.lineTo(panel.localPoint(points[i]));
    path.path = std::move(line);
    AnimationGroup group;
    group.duration = duration;
    group.add(std::move(path));
    if (wobble) {
        KeyframeAnimation spin("transform.rotation.z");
        spin.values = {0.0, 0.22, -0.18, 0.12, -0.05, 0.0};
        group.add(std::move(spin));
    }
    Transaction::Scope scope;
    // A layer already in this overlay's interactive layer keeps its place in the order; a new one,
    // or one from elsewhere, is added.
    if (layer->superlayer() != panel.interactive().get()) panel.interactive()->addSublayer(layer);
    layer->setHidden(false);
    // The resting position is the landing point, so the present stays there when the animation
    // ends.
    layer->setPosition(panel.localPoint(points.back()));
    layer->addAnimation(group, "fall");
}

// Waits for the fall to end, then registers the present in m_drops. Until then window updates do
// not see it. The layer, overlay and controller are all checked again at landing, since any of
// them can have gone meanwhile.
void SkyFlyerController::settleDrop(const Fall& fall, const std::shared_ptr<Layer>& layer,
                                    const std::weak_ptr<OverlayWindow>& weakPanel, uint32_t display) {
    const double duration = std::max(double(fall.points.size()) - 1, 1.0) / 60;
    MainLoop::main().after(duration, [ref = m_lifetime.ref(this), weakLayer = std::weak_ptr(layer), weakPanel, display,
                                      end = fall.points.back(), window = fall.window] {
        const auto layer = weakLayer.lock();
        SkyFlyerController* const self = ref.get();
        if (!self || !layer || !layer->superlayer()) return;
        if (!self->m_config.enabled || !self->m_config.flyer) {
            Transaction::Scope scope;
            layer->removeFromSuperlayer();
            return;
        }
        if (auto panel = weakPanel.lock()) self->land(layer, *panel, end);
        const double now = mediaNow();
        // Begins as a ground present with the ground's stay; the block below switches it to a
        // window.
        Drop drop{layer, display, std::nullopt, end.x, end, now + self->m_config.flyer->groundStay};
        if (window) {
            auto it = std::find_if(self->m_windows.begin(), self->m_windows.end(),
                                   [&](const TrackedWindow& w) { return w.id == *window; });
            if (it != self->m_windows.end()) {
                drop.window = *window;
                // Kept relative to the window's left edge, so updateWindows can move the present
                // along with the window.
                drop.dx = end.x - it->frame.minX();
                drop.expires = now + self->m_config.flyer->stay;
            }
        }
        self->m_drops.push_back(std::move(drop));
        // New presents are added at the back, so the front is the one that landed first. A limit
        // of zero or less lets even the new one fade straight away.
        while (self->m_drops.size() > size_t(std::max(self->m_config.flyer->maxDrops, 0))) {
            fadeOut(self->m_drops.front().layer, 0);
            self->m_drops.erase(self->m_drops.begin());
        }
        // Applies the current windows at once, so a present that landed covered is hidden without
        // waiting for the next window change.
        self->updateWindows(self->m_windows);
    });
}

// Squashes the present briefly and, unless the rule names no clump texture, throws up a small puff
// beneath it.
void SkyFlyerController::land(const std::shared_ptr<Layer>& layer, const OverlayWindow& panel, Point point) {
    const double now = mediaNow();
    KeyframeAnimation squash("transform.scale.y");
    squash.values = {1.0, 0.8, 1.07, 1.0};
    squash.keyTimes = {0, 0.3, 0.7, 1};
    squash.duration = 0.28;
    layer->addAnimation(squash, "land", now);
    if (m_config.rule.clumpTexture.rawValue == "none") return;

    auto puff = EmitterLayer::make();
    puff->setName("present puff");
    puff->setFrame(panel.interactive()->bounds());
    puff->setEmitterPosition(panel.localPoint(point));
    puff->setEmitterShape(EmitterShape::Line);
    puff->setEmitterSize({layer->bounds().width(), 0});
    puff->setRenderMode(EmitterRenderMode::Unordered);
    puff->setBeginTime(now);
    EmitterCell cell;
    cell.name = "c";
    cell.contents = AssetName::image(m_config.rule.clumpTexture);
    cell.contentsScale = 2;
    cell.color = m_config.rule.fill;
    cell.birthRate = 160;
    cell.emissionLongitude = kPi;  // up
    cell.emissionRange = 1.1;
    cell.velocity = 55, cell.velocityRange = 25;
    cell.yAcceleration = -380;
    cell.scale = 0.26, cell.scaleRange = 0.12;
    cell.lifetime = 0.55, cell.lifetimeRange = 0.15;
    cell.alphaSpeed = -1.4;
    puff->setCells({cell});
    {
        Transaction::Scope scope;
        panel.interactive()->insertSublayerBelow(puff, layer.get());
    }
    // Emission lasts 0.08 s, about 13 particles at 160 a second. The layer goes 1 s later, when
    // particles living at most 0.70 s have died.
    MainLoop::main().after(0.08, [weak = std::weak_ptr(puff)] {
        if (auto p = weak.lock()) p->setBirthRate(0);
        MainLoop::main().after(1, [weak] {
            if (auto p = weak.lock()) p->removeFromSuperlayer();
        });
    });
}

// Takes the new window list and brings each landed present in line with it: ground ones are shown
// or hidden, window ones ride along, and those whose window shakes or is gone fall off and leave
// m_drops.
void SkyFlyerController::updateWindows(const std::vector<TrackedWindow>& list) {
    // settleDrop passes m_windows itself, which needs no copying.
    if (&list != &m_windows) m_windows = list;
    if (m_drops.empty()) return;
    const OverlayMap& panels = m_services.overlays();
    std::vector<ScreenInfo> screens;
    for (const auto& [id, panel] : panels)
        if (panel) screens.push_back(panel->screenInfo());
    const std::vector<TrackedWindow>& own = m_services.ownWindows();
    const std::vector<TrackedWindow>* lists[] = {&m_windows, &own};
    auto find = [](const std::vector<TrackedWindow>& windows, uint32_t id) -> const TrackedWindow* {
        for (const TrackedWindow& w : windows)
            if (w.id == id) return &w;
        return nullptr;
    };
    auto panelOf = [&](uint32_t id) -> std::shared_ptr<OverlayWindow> {
        auto it = panels.find(id);
        return it == panels.end() ? nullptr : it->second;
    };

    Transaction::Scope scope;
    // Presents can be erased from m_drops inside the loop, so it walks a copy of the layers and
    // looks each entry up again.
    const std::vector<std::shared_ptr<Layer>> snapshot = [&] {
        std::vector<std::shared_ptr<Layer>> layers;
        for (const Drop& d : m_drops) layers.push_back(d.layer);
        return layers;
    }();
    for (const auto& layer : snapshot) {
        auto entry = std::find_if(m_drops.begin(), m_drops.end(), [&](const Drop& d) { return d.layer == layer; });
        if (entry == m_drops.end()) continue;
        const Size size = layer->bounds().size;
        if (!entry->window) {
            // A ground present is hidden while any window overlaps it. The box is 3 points smaller
            // on each side, so mere touching does not count.
            const Rect box = Rect(entry->point.x - size.width / 2, entry->point.y, size.width, size.height).insetBy(3, 3);
            bool covered = false;
            for (const std::vector<TrackedWindow>* windows : lists)
                for (const TrackedWindow& w : *windows) covered = covered || w.frame.intersects(box);
            layer->setHidden(covered);
            continue;
        }
        const TrackedWindow* w = find(m_windows, *entry->window);
        if (w && w->motion != MotionKind::shaking) {
            // The offset is limited to the window's width but stored unchanged. With dx 300 on a
            // window narrowed to 200 the present moves to the right edge, and widening the window
            // brings it back to 300.
            const double x = w->frame.minX() + std::min(std::max(entry->dx, 0.0), w->frame.width());
            const double y = w->frame.maxY() + 0.8 * m_services.windowPileHeight(w->id, x);
            const Rect box = Rect(x - size.width / 2, y, size.width, size.height).insetBy(3, 3);
            bool covered = false;
            // A smaller zIndex means nearer the front, so windows behind the one it stands on do
            // not hide it.
            for (const std::vector<TrackedWindow>* windows : lists)
                for (const TrackedWindow& other : *windows)
                    covered = covered || (other.zIndex < w->zIndex && other.frame.intersects(box));
            // The spot must lie on a visible stretch of the top edge, be uncovered and be on a
            // screen with an overlay. If not, the present is hidden but kept, and can show again
            // on a later update.
            const bool onTop = std::any_of(w->visibleTop.ranges.begin(), w->visibleTop.ranges.end(),
                                           [&](const auto& r) { return x >= r.lower && x <= r.upper; });
            const std::optional<ScreenInfo> screen = ScreenInfo::containing(screens, {x, y});
            const auto panel = screen ? panelOf(screen->id) : nullptr;
            if (onTop && !covered && panel) {
                // A window dragged to another screen takes its present into that screen's overlay.
                if (layer->superlayer() != panel->interactive().get()) panel->interactive()->addSublayer(layer);
                entry->screen = screen->id;
                layer->setHidden(false);
                layer->setPosition(panel->localPoint({x, y}));
                entry->point = {x, y};
            } else {
                layer->setHidden(true);
            }
            continue;
        }
        // Knocked off: a shaken window throws it, a vanished one lets it drop.
        const double vx = w ? 0.3 * w->velocity.x : 0;
        // Copied before the erase, which makes the iterator invalid.
        const Drop drop = *entry;
        m_drops.erase(entry);
        const auto panel = panelOf(drop.screen);
        // A present that is hidden, has no overlay or is in calm mode fades where it is instead of
        // falling.
        if (m_config.calm || layer->isHidden() || !panel) {
            fadeOut(layer, 0);
            continue;
        }
        const ScreenInfo& s = panel->screenInfo();
        // The sideways throw is limited to 300 pt/s: a window shaken at 500 gives 150, one at 2000
        // gives 300 instead of 600. It starts with a hop of 120 pt/s upwards.
        const Fall fall = fallPath(surfaces(s, false), groundHeight(), s.id, drop.point, std::clamp(vx, -300.0, 300.0),
                                   120, s.overlayFrame.minY());
        animateFall(layer, fall.points, *panel, true);
        // Begins to fade 1 s after it lands. It has already left m_drops, so this is what removes
        // its layer.
        fadeOut(layer, std::max(double(fall.points.size()) - 1, 1.0) / 60 + 1);
    }
}

// A present goes once now reaches its expiry. The stable partition keeps the others in landing
// order, which the limit in settleDrop relies on to remove the oldest first.
void SkyFlyerController::expireDrops(double now) {
    if (m_drops.empty()) return;
    auto keep = std::stable_partition(m_drops.begin(), m_drops.end(), [&](const Drop& d) { return now < d.expires; });
    for (auto it = keep; it != m_drops.end(); ++it) fadeOut(it->layer, 0);
    m_drops.erase(keep, m_drops.end());
}

// Fades over 0.6 s after the delay and then removes the layer. Callers take the entry out of
// m_drops themselves, since the layer stays on screen for a while after this returns.
void SkyFlyerController::fadeOut(const std::shared_ptr<Layer>& layer, double delay) {
    const double now = mediaNow();
    BasicAnimation fade("opacity");
    fade.from = 1.0;
    fade.to = 0.0;
    fade.beginTime = now + delay;
    fade.duration = 0.6;
    // Filling both ways and staying after completion hold the opacity at 1 during the delay and at
    // 0 until the timer removes the layer; otherwise it could flash back at the end.
    fade.fillMode = FillMode::Both;
    fade.removedOnCompletion = false;
    layer->addAnimation(fade, "fade", now);
    MainLoop::main().after(delay + 0.6, [weak = std::weak_ptr(layer)] {
        if (auto l = weak.lock()) {
            Transaction::Scope scope;
            l->removeFromSuperlayer();
        }
    });
}

}  // namespace tevra
