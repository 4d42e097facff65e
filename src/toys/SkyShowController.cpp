/*
 * Runs a yearly fireworks show on the overlay panels. A clock tick or a direct request sets an end
 * time and starts a chain of one-shot timers, in which each launch sends up a rocket where a panel
 * is free and then schedules the next one until the end time has passed. A rocket is an emitter
 * layer whose position climbs to an apex, where a timed callback replaces it with a burst layer.
 * Both kinds of layer are kept in one live list until a delayed removal or a stop takes them out.
 * The pending launch timer doubles as the sign that a show is running.
 */
#include "toys/SkyShowController.h"

#include <algorithm>
#include <numbers>

#include "platform/BitmapContext.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/SystemRandom.h"
#include "platform/render/Animation.h"
#include "platform/render/EmitterLayer.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"
#include "stage/OverlayWindow.h"
#include "state/SkyShow.h"
#include "state/SoundPlayer.h"

namespace tevra {

namespace {

constexpr double kPi = std::numbers::pi;

double mediaNow() { return Clock::current().media(); }

}  // namespace

SkyShowController::SkyShowController(const SceneServices& services, std::shared_ptr<Defaults> defaults)
    : random(systemRandom), m_services(services), m_defaults(std::move(defaults)) {}

SkyShowController::~SkyShowController() {
    if (m_timer) m_timer->cancel();
}

// The modulus is 2^53 + 1, so r runs from 0 to 2^53 and both ends can come up; a double holds
// every integer in that range exactly. With lo 100 and hi 900, r = 2^52 gives 500.
double SkyShowController::closed(double lo, double hi) {
    constexpr uint64_t top = uint64_t(1) << 53;
    const uint64_t r = random() % (top + 1);
    return lo + (hi - lo) * double(r) / double(top);
}

SoundPlayer& SkyShowController::soundPlayer() const { return sounds ? *sounds : SoundPlayer::shared(); }

void SkyShowController::configure(const Config& config) {
    if (config == m_config) return;
    m_config = config;
    // Any other change leaves a running show going, and its next launch reads the new values.
    if (!config.show || config.calm || !config.enabled) stop();
}

// MARK: - Schedule

void SkyShowController::tick(Date date) {
    // A pending launch means a show is already running, so this returns before the year is
    // recorded.
    if (!m_config.enabled || m_config.calm || !m_config.show || m_timer) return;
    const std::optional<DateComponents> today = calendar.components(date);
    if (!today) return;
    const SkyShow& show = *m_config.show;
    const std::optional<Date> start = calendar.date(today->year, show.month, show.day, show.hour);
    if (!start) return;
    // An hour that a clock change skips does not exist that day: no show.
    const std::optional<DateComponents> at = calendar.components(*start);
    // If the hour 2 is skipped and the calendar answers with 3:00, the hours differ and nothing
    // starts.
    if (!at || at->hour != show.hour || at->day != show.day || at->month != show.month) return;
    // The start itself counts, the end of the late window does not.
    if (date < *start || date - *start >= show.lateStart) return;
    if (m_defaults && m_defaults->intValue(lastYearKey) == today->year) return;
    // Stored before the first launch, so a show that is stopped midway does not start again on a
    // later tick that year.
    if (m_defaults) m_defaults->setInt(lastYearKey, today->year);
    m_endsAt = std::max(m_endsAt, mediaNow() + show.duration);
    if (!m_timer) scheduleLaunch(0.2);
}

void SkyShowController::showNow() {
    if (!m_config.enabled || m_config.calm || !m_config.show) return;
    // Taking the later time means a request can lengthen a running show but not cut it: with 60 s
    // left and a short duration of 20 s, the 60 s stay.
    m_endsAt = std::max(m_endsAt, mediaNow() + m_config.show->shortDuration);
    if (!m_timer) scheduleLaunch(0.2);
}

// Rockets still climbing do not burst after this: their callbacks hold the layer weakly and also
// check that it still has a superlayer.
void SkyShowController::stop() {
    if (m_timer) m_timer->cancel();
    m_timer.reset();
    m_endsAt = 0;
    Transaction::Scope scope;
    for (const auto& layer : m_live) layer->removeFromSuperlayer();
    m_live.clear();
}

void SkyShowController::scheduleLaunch(double delay) {
    m_timer = MainLoop::main().after(delay, m_lifetime.guard([this] { launch(); }));
}

void SkyShowController::launch() {
    m_timer.reset();
    if (!m_config.enabled || m_config.calm || !m_config.show) return;
    // Ends the chain by not scheduling again; rockets and bursts already under way finish on their
    // own timers.
    if (mediaNow() >= m_endsAt) return;
    std::vector<std::shared_ptr<OverlayWindow>> candidates;
    const DisplaySet& taken = m_services.blockedScreens();
    for (const auto& [id, panel] : m_services.overlays())
        if (panel && panel->isActive() && !taken.contains(panel->screenInfo().id)) candidates.push_back(panel);
    if (!candidates.empty()) {
        const auto& panel = candidates[random() % candidates.size()];
        const SkyShow spec = *m_config.show;
        rocket(spec, panel);
        // One launch in five sends a second rocket up on the same panel.
        if (closed(0, 1) < 0.2) rocket(spec, panel);
    }
    // Also reached when no panel was free, so the show resumes once a screen becomes available
    // before the end time.
    scheduleLaunch(closed(m_config.show->interval.lower, m_config.show->interval.upper));
}

// MARK: - Rockets and bursts

void SkyShowController::rocket(const SkyShow& spec, const std::shared_ptr<OverlayWindow>& panel) {
    const Rect bounds = panel->interactive()->bounds();
    const double W = bounds.width(), H = bounds.height();
    if (W <= 100 || H <= 200) return;
    const double launchX = closed(0.1 * W, 0.9 * W);
    // Keeps the apex on the panel: at a width of 1000 the launch lies in 100...900 and the drift
    // in -80...80, so the apex falls in 20...980.
    const double drift = closed(-0.08 * W, 0.08 * W);
    const double apexY = closed(0.5 * H, 0.82 * H);
    const double climb = closed(1.0, 1.4);

    std::vector<Color> shuffled = spec.colors;
    // A Fisher-Yates shuffle; taking the first entries afterwards picks distinct palette
    // positions. An empty palette skips the loop.
    for (size_t i = shuffled.size(); i > 1; --i) std::swap(shuffled[i - 1], shuffled[random() % i]);
    std::vector<Color> colors;
    const size_t count = closed(0, 1) < 0.35 ? 2 : 1;
    for (size_t i = 0; i < std::min(count, shuffled.size()); ++i) colors.push_back(shuffled[i]);

    const Point apex{launchX + drift, apexY};
    const double scale = panel->screenInfo().scale;
    // Follows the launch point, not the apex: 0.1...0.9 of the width becomes a pan of
    // -0.56...0.56.
    const float pan = float((launchX / W - 0.5) * 1.4);
    const double now = mediaNow();

    auto layer = EmitterLayer::make();
    layer->setName("rocket");
    layer->setFrame({0, 0, W, H});
    layer->setEmitterShape(EmitterShape::Point);
    layer->setRenderMode(EmitterRenderMode::Additive);
    // The layer's own position is already the apex, so the emitter stays there when the climb
    // animation is over.
    layer->setEmitterPosition(apex);
    layer->setBeginTime(now);
    EmitterCell trail;
    // The climb callback reaches this cell by name through its key path, so both must change
    // together.
    trail.name = "trail";
    trail.contents = glowImage();
    trail.contentsScale = scale;
    trail.birthRate = 90;
    trail.lifetime = 0.5, trail.lifetimeRange = 0.2;
    trail.velocity = 18;
    trail.emissionRange = 2 * kPi;
    trail.yAcceleration = -60;
    trail.scale = 0.14, trail.scaleSpeed = -0.2;
    // From an alpha of 0.9, a spark is fully faded after 0.5 s, its base lifetime.
    trail.alphaSpeed = -1.8;
    trail.color = Color::rgba(1, 0.85, 0.6, 0.9);
    layer->setCells({trail});
    BasicAnimation rise("emitterPosition");
    rise.from = Point{launchX, -10};
    rise.to = apex;
    rise.duration = climb;
    rise.timingFunction = TimingFunction{0.2, 0.6, 0.4, 1.0};
    {
        Transaction::Scope scope;
        layer->addAnimation(rise, "climb", now);
        panel->interactive()->addSublayer(layer);
    }
    m_live.push_back(layer);
    if (spec.launchSound) soundPlayer().play(*spec.launchSound, spec.soundLevel * 0.6f, pan);

    std::weak_ptr<EmitterLayer> weakLayer = layer;
    std::weak_ptr<OverlayWindow> weakPanel = panel;
    // The spec and colours are captured by value, so the burst does not depend on the
    // configuration still being the same after the climb.
    MainLoop::main().after(climb, guarded(m_lifetime.ref(this), [weakLayer, weakPanel, colors, apex, scale, pan, spec](SkyShowController& self) {
        const auto layer = weakLayer.lock();
        if (!layer) return;
        // Stops new sparks only; those already born live at most 0.7 s, within the 1 s before the
        // layer is removed.
        layer->setValue("emitterCells.trail.birthRate", 0);
        const auto panel = weakPanel.lock();
        if (panel && layer->superlayer()) {
            self.burst(colors, panel, apex.x, apex.y, scale);
            if (!spec.burstSounds.empty())
                self.soundPlayer().play(spec.burstSounds[self.random() % spec.burstSounds.size()], spec.soundLevel, pan);
        }
        self.removeLater(1, weakLayer);
    }));
}

void SkyShowController::burst(const std::vector<Color>& colors, const std::shared_ptr<OverlayWindow>& panel, double x,
                              double y, double scale) {
    // Stars and crackle both derive from this one speed, so a wide burst gets a wide crackle.
    const double speed = closed(110, 190);
    const double now = mediaNow();
    auto layer = EmitterLayer::make();
    layer->setName("burst");
    layer->setFrame(panel->interactive()->bounds());
    layer->setEmitterShape(EmitterShape::Point);
    layer->setEmitterPosition({x, y});
    layer->setRenderMode(EmitterRenderMode::Additive);
    layer->setBeginTime(now);
    std::vector<EmitterCell> cells;
    cells.reserve(colors.size() + 1);
    for (size_t i = 0; i < colors.size(); ++i) {
        EmitterCell star;
        star.name = "star" + std::to_string(i);
        star.contents = glowImage();
        star.contentsScale = scale;
        // Shares the total rate among the colours: two get 800 a second each, about 40 stars
        // apiece in the 0.05 s flash, and one gets about 80. Without colours the loop is skipped,
        // so there is no division by zero, and only the crackle remains.
        star.birthRate = double(1600 / colors.size());
        star.lifetime = 1.7, star.lifetimeRange = 0.5;
        star.velocity = speed, star.velocityRange = 0.12 * speed;
        star.emissionRange = 2 * kPi;
        star.yAcceleration = -55;
        star.scale = 0.16, star.scaleRange = 0.05, star.scaleSpeed = -0.06;
        star.alphaSpeed = -0.55;
        star.color = colors[i];
        cells.push_back(std::move(star));
    }
    EmitterCell crackle;
    crackle.name = "crackle";
    crackle.contents = glowImage();
    crackle.contentsScale = scale;
    // Emits from 0.9 s to 1.5 s after the burst: switched on and off below.
    crackle.birthRate = 0;
    crackle.lifetime = 0.35, crackle.lifetimeRange = 0.2;
    crackle.velocity = 0.7 * speed, crackle.velocityRange = 0.4 * speed;
    crackle.emissionRange = 2 * kPi;
    crackle.yAcceleration = -80;
    crackle.scale = 0.07;
    crackle.alphaSpeed = -2.4;
    crackle.color = Color::rgba(1, 0.97, 0.85, 1);
    cells.push_back(std::move(crackle));
    layer->setCells(std::move(cells));
    {
        Transaction::Scope scope;
        panel->interactive()->addSublayer(layer);
    }
    m_live.push_back(layer);

    const std::weak_ptr<EmitterLayer> weak = layer;
    const size_t stars = colors.size();
    // The stars are born in one 0.05 s flash.
    MainLoop::main().after(0.05, [weak, stars] {
        // Touches nothing but the layer, so it needs no controller; a layer already released is
        // skipped.
        if (const auto l = weak.lock())
            for (size_t i = 0; i < stars; ++i) l->setValue("emitterCells.star" + std::to_string(i) + ".birthRate", 0);
    });
    MainLoop::main().after(0.9, [weak] {
        // At 500 a second for 0.6 s this makes about 300 sparks.
        if (const auto l = weak.lock()) l->setValue("emitterCells.crackle.birthRate", 500);
    });
    MainLoop::main().after(1.5, [weak] {
        if (const auto l = weak.lock()) l->setValue("emitterCells.crackle.birthRate", 0);
    });
    // Outlasts every particle: stars born by 0.05 s live at most 2.2 s, and crackle born by 1.5 s
    // at most 0.55 s.
    removeLater(2.65, weak);
}

void SkyShowController::removeLater(double delay, std::weak_ptr<EmitterLayer> weak) {
    MainLoop::main().after(delay, [ref = m_lifetime.ref(this), weak] {
        // This strong reference keeps the layer alive until it has left both its superlayer and
        // the live list, which is searched by address.
        const auto layer = weak.lock();
        SkyShowController* const self = ref.get();
        if (!layer || !self) return;
        {
            Transaction::Scope scope;
            layer->removeFromSuperlayer();
        }
        self->removeLive(layer.get());
    });
}

void SkyShowController::removeLive(const Layer* layer) {
    std::erase_if(m_live, [layer](const std::shared_ptr<Layer>& l) { return l.get() == layer; });
}

const Image& SkyShowController::glowImage() {
    // Drawn once, on the first call, and shared by all cells; if drawing fails, the blank image is
    // what gets kept.
    static const Image glow = [] {
        BitmapContext ctx(48, 48, 1);
        if (!ctx.isValid()) return Image::create(48, 48, 1);
        Gradient g;
        // White with falling alpha, so each cell's own colour tints it; the radius of 24 reaches
        // the edge of the 48-pixel square at zero alpha, which leaves no visible border.
        g.colors = {Color::white(1, 1), Color::white(1, 0.45), Color::white(1, 0)};
        g.locations = {0, 0.3, 1};
        ctx.drawRadialGradient(g, {24, 24}, 0, {24, 24}, 24, GradientExtend::None);
        Image image = ctx.makeImage();
        return image ? image : Image::create(48, 48, 1);
    }();
    return glow;
}

}  // namespace tevra
