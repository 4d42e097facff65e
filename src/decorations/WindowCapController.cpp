/*
 * Puts a hat on the top right corner of suitable windows and lets it be knocked off by a shake of
 * the window or a sweep of the pointer. update brings the hats in line with the window list; a
 * knocked hat leaves the worn map, plays a precomputed fall and then fades, is removed or stays
 * lying on another window. m_knocked ties this together: a window's entry is infinite while its
 * hat is out and becomes a finite return time through fallEnded, after which a timer runs update
 * again. Delayed jobs reach the controller through a lifetime reference, which may be null by
 * then.
 */
#include "decorations/WindowCapController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/Clock.h"
#include "platform/desktop/Pointer.h"
#include "platform/render/Animation.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"
#include "stage/OverlayWindow.h"
#include "state/WindowCap.h"

namespace tevra {

namespace {
constexpr double kOut = std::numeric_limits<double>::infinity();  // a knocked hat is still out
constexpr double kAppearDrop = 24;    // pt a new hat drops into place
constexpr double kAppearTime = 0.3;   // s
constexpr double kCoverSlack = 4;     // pt a window in front may reach into a hat unseen
constexpr double kTrailAge = 0.08;    // s of pointer samples kept for the sweep's speed
constexpr double kSweepPause = 0.25;  // s: a longer pause breaks the sweep
constexpr int kMaxSweepSteps = 64;
constexpr double kFloorStay = 1.2;    // s a landed hat stays before it fades
constexpr double kFadeTime = 0.6;     // s
constexpr double kStep = 1.0 / 60;    // s between fall samples
constexpr int kMaxFallSteps = 600;

bool inAnyRange(const IntervalSet& set, double x) {
    return std::any_of(set.ranges.begin(), set.ranges.end(), [x](const auto& r) { return r.contains(x); });
}

// Minimum edges inside, maximum edges outside.
bool hits(const Rect& r, Point p) {
    return !r.isNull() && p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

// The outer tenth on each side doesn't count as a hit: a hat of 50 by 40 is struck within 40 by
// 32.
Rect hitRectOf(const Rect& hat) { return hat.insetBy(0.1 * hat.width(), 0.1 * hat.height()); }

// Return times and pointer samples use uptime, animation times use media; a value from one must
// not be compared with the other.
double uptime() { return Clock::current().uptime(); }
double media() { return Clock::current().media(); }
}  // namespace

// A null pointer source is allowed: hats are still worn, but only shakes and window changes can
// bring them down.
WindowCapController::WindowCapController(const SceneServices& services, Pointer* pointer)
    : m_services(services), m_pointer(pointer) {
    m_trail.reserve(64);
    m_hitWorn.reserve(16);
    m_hitLying.reserve(16);
}

WindowCapController::~WindowCapController() = default;

// MARK: - Configuration

void WindowCapController::configure(const Config& config) {
    if (config == m_config) return;
    // The new configuration is stored first because the calls below read m_config. The previous
    // cap is still dereferenced in capChanged, so it must be alive until configure returns.
    const Config previous = std::exchange(m_config, config);
    if (previous.cap != config.cap) capChanged(previous.cap);
    if (previous.enabled != config.enabled) {
        if (!config.enabled) clear();
        update(m_windows);
    }
}

// Caps are compared by content, not by address. A change of only minWindow or returnDelay leaves
// the hats on and is picked up the next time that value is read.
void WindowCapController::capChanged(const WindowCap* previous) {
    const WindowCap* cap = m_config.cap;
    if (!previous && !cap) return;
    if (previous && cap) {
        const WindowCap &a = *previous, &b = *cap;
        // Only what changes a hat's look or place puts the hats on again.
        if (a.image == b.image && a.width == b.width && a.anchor == b.anchor && a.offset == b.offset &&
            a.tilt == b.tilt)
            return;
    }
    clear();
    update(m_windows);
}

// MARK: - Worn hats

void WindowCapController::update(const std::vector<TrackedWindow>& windows) {
    // The controller often passes its own list back in to run the rules again; then there is
    // nothing to copy.
    if (&windows != &m_windows) m_windows = windows;
    const double now = uptime();
    // Windows whose return time has come may wear a hat again in this pass. Infinite entries are
    // never due and stay.
    std::erase_if(m_knocked, [now](const auto& entry) { return !(entry.second > now); });
    if (!m_config.enabled || !m_config.cap) {
        clear();
        return;
    }
    const WindowCap& spec = *m_config.cap;
    m_screens.clear();
    for (const auto& [number, overlay] : m_services.overlays()) m_screens.push_back(overlay->screenInfo());

    Transaction::Scope transaction;
    // Numbers of the windows that keep or get a hat; worn entries of the others go.
    std::vector<uint32_t>& kept = m_hitWorn;
    // This is pointerMoved's buffer on loan, so nothing called in the loop below may use
    // m_hitWorn.
    kept.clear();
    for (const TrackedWindow& window : m_windows) {
        if (window.motion == MotionKind::shaking) {
            if (auto it = m_worn.find(window.id); it != m_worn.end()) {
                // The hat leaves the map and the infinite entry is set before fall runs, because
                // fall may end at once and call fallEnded, which looks for that entry.
                Cap hat = std::move(it->second);
                m_worn.erase(it);
                m_knocked[window.id] = kOut;
                fall(std::move(hat), true, window.id, window.velocity, spec.tilt);
                continue;
            }
        }
        if (m_knocked.contains(window.id)) continue;
        const std::optional<CapPlacement> place = placement(window, m_screens);
        // Without a place the window isn't kept, so its hat goes below without a fall and without
        // a return delay. It comes back in the first update that finds a place again.
        if (!place) continue;
        OverlayWindow* overlay = overlayOf(place->screen.id);
        if (!overlay) continue;
        kept.push_back(window.id);
        wear(*place, window.id, *overlay);
    }
    for (auto it = m_worn.begin(); it != m_worn.end();) {
        if (std::find(kept.begin(), kept.end(), it->first) == kept.end()) {
            it->second.layer->removeFromSuperlayer();
            it = m_worn.erase(it);
        } else {
            ++it;
        }
    }
    updateLying(spec, m_screens);
    // Comes after the lying hats are settled, since they may have been knocked off just now; the
    // same holds for the return timer.
    setMonitoring(!m_worn.empty() || !m_lying.empty());
    scheduleReturn();
}

Size WindowCapController::capSize(const WindowCap& spec) const {
    const Image image = AssetName::image(spec.image);
    const double w = spec.width;
    // The height follows the picture's proportions: width 60 with a picture of 300 by 200 gives
    // 40. The lower limit of 1 avoids a division by zero for an empty picture.
    return {w, w * double(image.pixelHeight()) / std::max(1.0, double(image.pixelWidth()))};
}

std::optional<CapPlacement> WindowCapController::placement(const TrackedWindow& window,
                                                           const std::vector<ScreenInfo>& screens) const {
    if (!m_config.cap) return std::nullopt;
    const WindowCap& spec = *m_config.cap;
    const Rect& f = window.frame;
    if (!(f.width() >= spec.minWindow.width && f.height() >= spec.minWindow.height)) return std::nullopt;
    // Both probes on the top edge must be visible. For a window ending at x = 1000 and a hat 60
    // wide they are at 990 and 964.
    if (!inAnyRange(window.visibleTop, f.maxX() - 10) || !inAnyRange(window.visibleTop, f.maxX() - 0.6 * spec.width))
        return std::nullopt;
    const Size size = capSize(spec);
    const Point anchor{f.maxX() + spec.offset.x, f.maxY() + spec.offset.y};
    // The anchor is a fraction of the hat's size measured from its lower left corner. With anchor
    // (0.5, 0) the hat stands centred on the point.
    const Rect rect{anchor.x - size.width * spec.anchor.x, anchor.y - size.height * spec.anchor.y, size.width,
                    size.height};
    if (isCovered(window, rect)) return std::nullopt;
    const std::optional<ScreenInfo> screen = ScreenInfo::containing(screens, anchor);
    // The screen that contains the anchor point gets the hat, even if part of the picture reaches
    // over to another.
    if (!screen) return std::nullopt;
    // A hat may reach into the menu-bar strip by at most 30 % of its height.
    if (!(rect.maxY() <= screen->overlayFrame.maxY() + 0.3 * size.height)) return std::nullopt;
    return CapPlacement{*screen, anchor, rect, hitRectOf(rect)};
}

// A smaller zIndex is nearer the front. The program's own windows count as well as the tracked
// ones, and the test rectangle is shrunk first so that a slight overlap is ignored.
bool WindowCapController::isCovered(const TrackedWindow& window, const Rect& rect) const {
    const Rect inner = rect.insetBy(kCoverSlack, kCoverSlack);
    auto covers = [&](const TrackedWindow& other) {
        return other.zIndex < window.zIndex && other.frame.intersects(inner);
    };
    const std::vector<TrackedWindow>& own = m_services.ownWindows();
    return std::any_of(m_windows.begin(), m_windows.end(), covers) || std::any_of(own.begin(), own.end(), covers);
}

void WindowCapController::wear(const CapPlacement& placement, uint32_t window, OverlayWindow& overlay) {
    // A hat already worn is only moved, so the appearance below plays once for each new hat and
    // not at every update.
    if (auto it = m_worn.find(window); it != m_worn.end()) {
        move(it->second, overlay, placement.anchor);
        it->second.hitRect = placement.hit;
        return;
    }
    const ScreenInfo& screen = overlay.screenInfo();
    std::shared_ptr<Layer> layer = makeCapLayer(*m_config.cap, screen.scale);
    const Point local{placement.anchor.x - screen.overlayFrame.minX(), placement.anchor.y - screen.overlayFrame.minY()};
    {
        Transaction::Scope transaction;
        layer->setPosition(local);
        overlay.interactive()->addSublayer(layer);
    }
    BasicAnimation drop("position.y");
    // In calm mode start and end are equal, so the hat only fades in. The layer's own position is
    // already the final one.
    drop.from = local.y + (m_config.calm ? 0 : kAppearDrop);
    drop.to = local.y;
    drop.timingFunction = TimingFunction::easeIn();
    BasicAnimation show("opacity");
    show.from = 0.0;
    show.to = 1.0;
    AnimationGroup appear;
    appear.add(std::move(drop));
    appear.add(std::move(show));
    appear.duration = kAppearTime;
    layer->addAnimation(appear, "appear", media());
    m_worn[window] = Cap{std::move(layer), screen.id, placement.hit, placement.anchor, window};
}

std::shared_ptr<Layer> WindowCapController::makeCapLayer(const WindowCap& spec, double scale) const {
    // Our layers never animate implicitly: only the named animations below move a hat.
    auto layer = Layer::make();
    layer->setName("hat");
    layer->setContents(AssetName::image(spec.image));
    layer->setContentsGravity(ContentsGravity::Resize);
    layer->setContentsScale(scale);
    const Size size = capSize(spec);
    layer->setBounds({0, 0, size.width, size.height});
    // The layer's position then means the anchor point, and the tilt and the spin of a fall turn
    // about it.
    layer->setAnchorPoint(spec.anchor);
    layer->setTransform(AffineTransform::rotation(spec.tilt));
    return layer;
}

void WindowCapController::move(Cap& hat, OverlayWindow& overlay, Point global) {
    Transaction::Scope transaction;
    const ScreenInfo& screen = overlay.screenInfo();
    // Adding the layer to another overlay moves it there, and the stored screen must follow,
    // because fall looks up its overlay by that number.
    if (hat.screen != screen.id || hat.layer->superlayer() != overlay.interactive().get()) {
        overlay.interactive()->addSublayer(hat.layer);
        hat.screen = screen.id;
    }
    const Point local{global.x - screen.overlayFrame.minX(), global.y - screen.overlayFrame.minY()};
    if (!(hat.layer->position() == local)) hat.layer->setPosition(local);
    // Kept in global points: a later fall starts from here.
    hat.anchor = global;
}

// MARK: - Lying hats

void WindowCapController::updateLying(const WindowCap& spec, const std::vector<ScreenInfo>& screens) {
    if (m_lying.empty()) return;
    const Size size = capSize(spec);
    // Knocking changes the list: walk a snapshot of the layers in their order.
    std::vector<const Layer*>& order = m_hitLying;
    // These pointers are only compared and never followed, so an entry whose hat has gone in the
    // meantime does no harm.
    order.clear();
    for (const Lying& l : m_lying) order.push_back(l.cap.layer.get());
    for (const Layer* layer : order) {
        auto it = std::find_if(m_lying.begin(), m_lying.end(), [layer](const Lying& l) { return l.cap.layer.get() == layer; });
        if (it == m_lying.end()) continue;
        const TrackedWindow* window = listed(it->window);
        // The window it lay on is off the list: the hat drops with no speed of its own.
        if (!window) {
            knockLying(layer, {0, 0});
            continue;
        }
        if (window->motion == MotionKind::shaking) {
            knockLying(layer, window->velocity);
            continue;
        }
        Lying& lying = *it;
        const Rect& f = window->frame;
        // Held within the window's width: with dx = 300 on a window narrowed to 200 the hat lies
        // at the right end. dx itself is kept, so widening the window brings the hat back.
        const double x = f.minX() + std::min(std::max(lying.dx, 0.0), f.width());
        // The hat sinks a fifth into the snow: on a pile of 10 it lies 8 points above the window's
        // top.
        const double y = f.maxY() + 0.8 * m_services.windowPileHeight(window->id, x);
        const Rect rect{x - size.width * spec.anchor.x, y - size.height * spec.anchor.y, size.width, size.height};
        OverlayWindow* overlay = nullptr;
        if (inAnyRange(window->visibleTop, x) && !isCovered(*window, rect))
            if (const std::optional<ScreenInfo> screen = ScreenInfo::containing(screens, {x, y}))
                overlay = overlayOf(screen->id);
        Transaction::Scope transaction;
        if (overlay) {
            lying.cap.layer->setHidden(false);
            move(lying.cap, *overlay, {x, y});
            lying.cap.hitRect = hitRectOf(rect);
        } else {
            // A covered hat stays in the list and shows again when its spot is free. The null
            // rectangle keeps the pointer from hitting it meanwhile.
            lying.cap.layer->setHidden(true);
            lying.cap.hitRect = Rect::null();
        }
    }
}

void WindowCapController::clear() {
    Transaction::Scope transaction;
    for (auto& [number, hat] : m_worn) hat.layer->removeFromSuperlayer();
    for (Lying& l : m_lying) l.cap.layer->removeFromSuperlayer();
    m_worn.clear();
    m_lying.clear();
    // Hats still falling aren't touched here and finish through their own jobs; with the infinite
    // entry gone, fallEnded then does nothing. Finite return times survive, so clearing doesn't
    // shorten a wait already begun.
    std::erase_if(m_knocked, [](const auto& entry) { return std::isinf(entry.second); });
    setMonitoring(false);
}

// MARK: - Pointer monitor and returns

void WindowCapController::setMonitoring(bool on) {
    if (on && !m_monitor && m_pointer) {
        m_monitor = m_pointer->addGlobalMonitor(
            PointerEventMask::mouseMoved | PointerEventMask::leftMouseDragged,
            // The event's own place: no query.
            m_lifetime.guard([this](const PointerEvent& e) { pointerMoved(e.location); }));
    } else if (!on && m_monitor) {
        // The old samples go with the monitor, so that a later sweep isn't joined to a place the
        // pointer left long ago.
        m_monitor = Subscription();
        m_trail.clear();
    }
}

void WindowCapController::scheduleReturn() {
    // A single timer serves all windows. It is set for the earliest return, and update then sets
    // the next one.
    m_returnTimer.cancel();
    m_returnTimer = {};
    if (!m_config.enabled) return;
    double soonest = kOut;
    for (const auto& [number, at] : m_knocked)
        if (std::isfinite(at)) soonest = std::min(soonest, at);
    if (!std::isfinite(soonest) || !MainLoop::hasMain()) return;
    // The extra 0.05 s makes sure the entry is due when update looks: a return in 2 s fires after
    // 2.05 s. The lower limit keeps an overdue entry from firing in a tight loop.
    const double delay = std::max(soonest - uptime() + 0.05, 0.1);
    m_returnTimer = MainLoop::main().after(delay, m_lifetime.guard([this] { returnTimerFired(); }));
}

void WindowCapController::returnTimerFired() { update(m_windows); }

void WindowCapController::fallEnded(uint32_t home) {
    if (!m_config.cap) return;
    auto it = m_knocked.find(home);
    // A missing entry was cleared in the meantime, and a finite one is already counting; neither
    // is started again.
    if (it == m_knocked.end() || std::isfinite(it->second)) return;
    // The delay counts from the moment the hat is gone, not from the knock. While a hat lies on
    // another window its home entry stays infinite, so the home window gets no second one.
    it->second = uptime() + m_config.cap->returnDelay;
    scheduleReturn();
}

// MARK: - Knocks

void WindowCapController::pointerMoved(Point p) {
    const double now = uptime();
    // Taken before the old samples are dropped: the last place may be older than the speed window
    // yet recent enough to continue the sweep.
    const std::optional<std::pair<Point, double>> previous =
        m_trail.empty() ? std::nullopt : std::optional(m_trail.back());
    m_trail.emplace_back(p, now);
    std::erase_if(m_trail, [now](const auto& s) { return now - s.second > kTrailAge; });
    if (!previous || !(now - previous->second < kSweepPause)) return;

    Point v{0, 0};
    const auto &first = m_trail.front(), &last = m_trail.back();
    // With one sample, or samples almost at the same time, the speed stays zero. 100 points in
    // 0.05 s give 2000 points per second.
    if (last.second - first.second > 0.001) {
        const double dt = last.second - first.second;
        v = {(last.first.x - first.first.x) / dt, (last.first.y - first.first.y) / dt};
    }
    const Point from = previous->first;
    const Point d{p.x - from.x, p.y - from.y};
    // Testing points along the way catches a hat that a fast pointer jumps over. A move of 100
    // points is cut into 25 steps of 4; past 256 points the steps grow longer, so 640 points make
    // 64 steps of 10.
    const int n = std::clamp(int(std::hypot(d.x, d.y) / 4), 1, kMaxSweepSteps);
    auto swept = [&](const Rect& r) {
        if (r.isNull()) return false;
        for (int i = 0; i <= n; ++i)
            if (hits(r, {from.x + d.x * i / n, from.y + d.y * i / n})) return true;
        return false;
    };

    // The hits are collected first and knocked afterwards, because a knock removes entries from
    // the containers being walked here.
    m_hitWorn.clear();
    for (const auto& [window, hat] : m_worn)
        if (swept(hat.hitRect)) m_hitWorn.push_back(window);
    m_hitLying.clear();
    for (const Lying& l : m_lying)
        if (swept(l.cap.hitRect)) m_hitLying.push_back(l.cap.layer.get());
    if (m_hitWorn.empty() && m_hitLying.empty()) return;

    const double tilt = m_config.cap ? m_config.cap->tilt : 0;
    for (uint32_t window : m_hitWorn) {
        auto it = m_worn.find(window);
        if (it == m_worn.end()) continue;
        Cap hat = std::move(it->second);
        m_worn.erase(it);
        m_knocked[window] = kOut;
        fall(std::move(hat), true, window, v, tilt);
    }
    for (const Layer* layer : m_hitLying) knockLying(layer, v);
}

void WindowCapController::knockLying(const Layer* layer, Point velocity) {
    auto it = std::find_if(m_lying.begin(), m_lying.end(), [layer](const Lying& l) { return l.cap.layer.get() == layer; });
    if (it == m_lying.end()) return;
    Lying lying = std::move(*it);
    m_lying.erase(it);
    // Nobody would see a hidden hat fall, so it just goes, and its home window's return delay
    // starts at once.
    if (lying.cap.layer->isHidden()) {
        lying.cap.layer->removeFromSuperlayer();
        fallEnded(lying.cap.home);
        return;
    }
    // No windows are allowed as landing places here: a hat lies on a window at most once, and its
    // next fall ends on the dock bar or at the bottom.
    fall(std::move(lying.cap), false, lying.window, velocity, lying.angle);
}

// MARK: - Falls

OverlayWindow* WindowCapController::overlayOf(uint32_t screen) const {
    for (const auto& [number, overlay] : m_services.overlays())
        if (overlay->screenInfo().id == screen) return overlay.get();
    return nullptr;
}

const TrackedWindow* WindowCapController::listed(uint32_t number) const {
    for (const TrackedWindow& w : m_windows)
        if (w.id == number) return &w;
    return nullptr;
}

void WindowCapController::later(double seconds, std::shared_ptr<Layer> layer,
                                std::function<void(WindowCapController*)> job) {
    // The job must cope with a null controller, both here and when the controller is gone before
    // the time is up.
    if (!MainLoop::hasMain()) {
        job(nullptr);  // no loop to wait on (the program is quitting): only the layer goes
        return;
    }
    MainLoop::main().after(seconds, [self = m_lifetime.ref(this), layer = std::move(layer),
                                     job = std::move(job)] { job(self.get()); });
}

// Takes over a hat already removed from the worn or lying list. The path is computed in full
// beforehand and then only played, so windows moving during the fall don't change it.
void WindowCapController::fall(Cap hat, bool allowWindows, uint32_t windowLeft, Point velocity, double startAngle) {
    // The caller has taken the hat out, so this stops the pointer monitor when it was the last one
    // within reach.
    setMonitoring(!m_worn.empty() || !m_lying.empty());
    OverlayWindow* overlay = m_config.cap ? overlayOf(hat.screen) : nullptr;
    if (!overlay) {
        hat.layer->removeFromSuperlayer();
        fallEnded(hat.home);
        return;
    }
    if (m_config.calm) {
        fade(hat, 0);
        return;
    }
    const ScreenInfo& screen = overlay->screenInfo();
    const Fall f = fallPath(surfaces(windowLeft, screen, allowWindows), hat.anchor, velocity,
                            capSize(*m_config.cap).height, screen.overlayFrame.minY());
    const Point origin = screen.overlayFrame.origin;
    auto local = [&](Point g) { return Point{g.x - origin.x, g.y - origin.y}; };

    // Linear between the 60-Hz samples: the values are the path's points, played evenly.
    KeyframeAnimation path("position");
    path.values.reserve(f.points.size());
    for (const Point& p : f.points) path.values.emplace_back(local(p));
    path.calculationMode = CalculationMode::Linear;
    BasicAnimation spin("transform.rotation.z");
    spin.from = startAngle;
    spin.to = f.endAngle;
    spin.timingFunction = TimingFunction::easeOut();
    AnimationGroup group;
    group.add(std::move(path));
    group.add(std::move(spin));
    group.duration = f.duration;

    const Point end = f.points.empty() ? hat.anchor : f.points.back();
    const double now = media();
    {
        Transaction::Scope transaction;
        // The layer gets its final place and angle right away and the animation plays over them,
        // so it rests there when the animation ends.
        hat.layer->setHidden(false);
        hat.layer->setPosition(local(end));
        hat.layer->setTransform(AffineTransform::rotation(f.endAngle));
        hat.layer->addAnimation(group, "fall", now);
    }
    const uint32_t home = hat.home;
    if (!f.landed) {
        later(f.duration, hat.layer, [home, layer = hat.layer](WindowCapController* self) {
            layer->removeFromSuperlayer();
            if (self) self->fallEnded(home);
        });
        return;
    }
    KeyframeAnimation squash("transform.scale.y");
    squash.values = {1.0, 0.82, 1.06, 1.0};
    squash.keyTimes = {0, 0.3, 0.7, 1};
    // Starts at the moment of landing, measured on the same clock as the fall.
    squash.beginTime = now + f.duration;
    squash.duration = 0.25;
    hat.layer->addAnimation(squash, "land", now);

    // Landings on the dock bar or at the bottom carry no window; such a hat stays a while and
    // fades.
    const TrackedWindow* target = f.landedOn ? listed(*f.landedOn) : nullptr;
    if (!target) {
        fade(hat, f.duration + kFloorStay);
        return;
    }
    const uint32_t onto = target->id;
    // Stored relative to the window's left edge, so the hat travels along when the window moves.
    const double dx = end.x - target->frame.minX();
    const double angle = f.endAngle;
    later(f.duration, hat.layer, [hat, onto, dx, angle, end](WindowCapController* self) mutable {
        if (!self || !hat.layer->superlayer()) return;
        if (self->m_config.enabled && self->m_config.cap) {
            hat.hitRect = Rect::null();
            hat.anchor = end;
            self->m_lying.push_back({std::move(hat), onto, dx, angle});
            // Lets updateLying settle the hat against the present list: it gets its place and hit
            // rectangle, or falls on if the window has gone meanwhile. It also turns the pointer
            // monitor on again.
            self->update(self->m_windows);
        } else {
            hat.layer->removeFromSuperlayer();
        }
    });
}

std::vector<WindowCapController::Surface> WindowCapController::surfaces(uint32_t windowLeft, const ScreenInfo& screen,
                                                                        bool allowWindows) const {
    std::vector<Surface> out;
    if (allowWindows) {
        for (const TrackedWindow& w : m_windows) {
            // The window the hat comes from is left out, or the hat could land straight back on
            // it.
            if (w.id == windowLeft) continue;
            for (const auto& range : w.visibleTop.ranges) {
                // Each visible stretch of a top edge is one flat surface, with the pile's depth
                // taken at its middle.
                const double mid = (range.lower + range.upper) / 2;
                out.push_back({w.frame.maxY() + 0.8 * m_services.windowPileHeight(w.id, mid), range, w.id});
            }
        }
    }
    // The dock bar counts only on the screen that holds its centre.
    if (const std::optional<Rect> bar = m_services.dockBar(); bar && screen.frame.containsHalfOpen(bar->center()))
        out.push_back({bar->maxY(), {bar->minX(), bar->maxX()}, std::nullopt});
    return out;
}

WindowCapController::Fall WindowCapController::fallPath(const std::vector<Surface>& surfaces, Point start, Point v,
                                                        double h, double floor) {
    // Strength of the knock from 0 to 1, full at 2800 points per second. A sweep of 1400 to the
    // right gives m = 0.5, and so a start of 430 * 0.5 + 70 = 285 upward and 650 * 0.5 + 50 = 375
    // sideways.
    const double m = std::min(std::hypot(v.x, v.y) / 2800, 1.0);
    // Only a clear movement to the left throws the hat left; a hat dropped without speed drifts to
    // the right.
    const double dir = v.x < -40 ? -1 : 1;
    double vy = std::min(650.0, std::max(v.y, 0.0) * 0.15 + 430 * m + 70);
    double vx = (650 * m + 50) * dir;
    double x = start.x, y = start.y;
    Fall f;
    f.points.reserve(kMaxFallSteps + 1);
    f.points.push_back(start);
    while (true) {
        vy -= 26.666666666666668;  // gravity 1600 pt/s² over one step
        const double ny = y + vy / 60;
        vx *= 0.995;
        x += vx / 60;
        // Landing is tested only on the way down, so a rising hat passes through edges above it.
        // Of several surfaces crossed in one step the highest wins, and the last point is put
        // exactly on it.
        if (vy < 0) {
            const Surface* best = nullptr;
            for (const Surface& s : surfaces)
                if (s.x.contains(x) && y >= s.y && s.y >= ny && (!best || s.y > best->y)) best = &s;
            if (best) {
                f.points.push_back({x, best->y});
                f.landed = true;
                f.landedOn = best->window;
                break;
            }
            if (ny <= floor) {
                f.points.push_back({x, floor});
                f.landed = true;
                break;
            }
        }
        f.points.push_back({x, ny});
        y = ny;
        // 600 steps are 10 s of fall. A path that ends here counts as not landed, and the hat is
        // removed when it has played.
        if (int(f.points.size()) - 1 >= kMaxFallSteps || ny < floor - 2 * h) break;
    }
    const double steps = double(f.points.size() - 1);
    f.duration = std::max(steps * kStep, kStep);
    // Each full turn needs 0.35 s of fall, and the strength allows two at most. 90 steps last 1.5
    // s, enough for 4 turns, but m = 0.5 allows floor(1.2) = 1.
    const double spins = std::max(0.0, std::min(std::floor(steps / 60 / 0.35), std::floor(2.4 * m)));
    // The hat turns clockwise when it flies right and comes to rest 0.2 radians past the last full
    // turn.
    f.endAngle = -(2 * std::numbers::pi * spins + 0.2) * dir;
    return f;
}

void WindowCapController::fade(const Cap& hat, double delay) {
    BasicAnimation out("opacity");
    out.from = 1.0;
    out.to = 0.0;
    const double now = media();
    out.beginTime = now + delay;
    out.duration = kFadeTime;
    // Held at 0 past its end too, so the hat cannot flash back before its removal job runs.
    out.fillMode = FillMode::Both;
    out.removedOnCompletion = false;
    hat.layer->addAnimation(out, "fade", now);
    const uint32_t home = hat.home;
    // The removal also starts the home window's return delay, so the hat is gone before a new one
    // can appear.
    later(delay + kFadeTime, hat.layer, [home, layer = hat.layer](WindowCapController* self) {
        layer->removeFromSuperlayer();
        if (self) self->fallEnded(home);
    });
}

}  // namespace tevra
