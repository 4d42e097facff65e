/*
 * Keeps a small countdown card on the desktop and redraws it as time passes. The controller turns
 * its configuration and the clock into a reading on the model; the panel tracks the model and
 * redraws itself, so a tick never draws directly. Panel and model are made on first need and kept
 * while the card is hidden. A one-shot timer re-arms itself on each second, and a finished drag
 * comes back through the root view to be saved as text for the next start.
 */
#include "extras/CountdownCardController.h"

#include <cmath>
#include <sstream>

#include "extras/CountdownCardView.h"
#include "platform/Clock.h"
#include "platform/DateFormatter.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/desktop/Panel.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"

namespace tevra {

// --- CardRootView ---

CardRootView::CardRootView(Panel& panel, Rect card) : m_panel(panel), m_card(card) {
    m_panel.setMouseRegion(card);
    m_panel.setIgnoresMouse(false);
    PanelMouseHandlers handlers;
    handlers.down = [this](Point p, double) {
        // A press beside the card leaves m_grab empty, so the drag and release handlers ignore
        // what follows.
        if (!m_card.contains(p)) return;
        if (onDrag) onDrag();
        m_grab = p;
        m_moved = false;
    };
    // Local points move with the panel: the pointer's global point is local + the frame's origin.
    handlers.dragged = [this](Point p, double) {
        if (!m_grab) return;
        Rect frame = m_panel.frame();
        // Moves the frame by the pointer's distance from the grabbed point: grabbed at x 30 and
        // now at 35, an origin of 100 becomes 105, which puts the pointer back over 30.
        frame.origin = {frame.minX() + p.x - m_grab->x, frame.minY() + p.y - m_grab->y};
        if (frame == m_panel.frame()) return;
        m_panel.setFrame(frame);
        m_moved = true;
    };
    handlers.up = [this](Point, double) {
        // Both exchanges reset their state for the next press. A click without movement reports
        // nothing, so it saves no frame.
        if (!std::exchange(m_grab, std::nullopt)) return;
        if (std::exchange(m_moved, false) && onMoved) onMoved();
    };
    m_panel.setMouseHandlers(std::move(handlers));
}

// --- DesktopCardPanel ---

std::unique_ptr<DesktopCardPanel> DesktopCardPanel::make(PanelFactory& factory,
                                                         std::shared_ptr<CountdownCardModel> model) {
    auto window = factory.makePanel(PanelLevel::DesktopWidget, {{0, 0}, contentSize}, "Tevra countdown card");
    if (!window) return nullptr;
    return std::unique_ptr<DesktopCardPanel>(new DesktopCardPanel(std::move(window), std::move(model)));
}

DesktopCardPanel::DesktopCardPanel(std::shared_ptr<Panel> window, std::shared_ptr<CountdownCardModel> model)
    : m_window(std::move(window)), m_model(std::move(model)), m_view(*m_model), m_content(Layer::make()) {
    // The same inset rectangle takes the mouse and holds the drawing, so the clickable part is
    // what is seen.
    const Rect card = Rect{{0, 0}, contentSize}.insetBy(cardInset, cardInset);
    m_root = std::make_unique<CardRootView>(*m_window, card);
    {
        Transaction::Scope transaction;
        m_content->setName("countdown card");
        m_content->setFrame(card);
        m_window->contentLayer()->addSublayer(m_content);
    }
    // Redrawn after each burst of model changes: at most once a second while counting.
    trackChanges(m_lifetime.guard([this] { redraw(); }));
}

DesktopCardPanel::~DesktopCardPanel() {
    m_lifetime.endCallbacks();  // before the window closes: nothing redraws a closing card
    m_window->close();
}

void DesktopCardPanel::setScale(double scale) {
    // Written as !(scale > 0) so that NaN is refused along with zero and negatives.
    if (scale == m_scale || !(scale > 0)) return;
    m_scale = scale;
    // Untracked, or the model values read while drawing would be recorded in the caller's tracking
    // scope.
    untracked([this] { redraw(); });
}

void DesktopCardPanel::redraw() {
    const Image picture = m_view.render(m_scale);
    ++m_draws;
    Transaction::Scope transaction;
    m_content->setContentsScale(m_scale);
    m_content->setContents(picture);
}

// --- CountdownCardController ---

CountdownCardController::CountdownCardController() = default;
CountdownCardController::CountdownCardController(Environment environment) : m_env(environment) {}

CountdownCardController::~CountdownCardController() { m_timer.cancel(); }

const std::shared_ptr<Panel>& CountdownCardController::panel() const {
    static const std::shared_ptr<Panel> none;
    return m_card ? m_card->sharedWindow() : none;
}

void CountdownCardController::configure(Config config) {
    if (config == m_config) return;
    m_config = std::move(config);
    refresh();
}

void CountdownCardController::refresh() {
    const std::optional<Countdown>& spec = m_config.spec;
    if (!m_config.enabled || !spec) {
        m_timer.cancel();
        // The empty timer is inactive, which lets a later refresh() start the ticks again.
        m_timer = {};
        if (m_card) m_card->window().orderOut();
        return;
    }
    // An existing model is updated in place because the panel draws from that same object.
    if (!m_model) m_model = std::make_shared<CountdownCardModel>(*spec);
    else m_model->setSpec(*spec);
    // Comes before the panel is made, so the card's first picture already has a reading.
    updateReading();
    if (!m_card) makePanel();
    if (!m_card) return;
    Panel& window = m_card->window();
    // Set before orderFront(), so a newly shown card has it from the start.
    window.setSharingType(m_config.capturable ? SharingType::ReadOnly : SharingType::None);
    // A card already showing is left where it is; the position is checked only when it appears.
    if (!window.isVisible()) {
        keepOnScreen(window);
        window.orderFront();
    }
    // An active timer means the chain of ticks is running, and a second start would replace it
    // needlessly.
    if (!m_timer.isActive()) scheduleTick();
}

void CountdownCardController::makePanel() {
    if (!m_env.panels) {
        logOnce("countdown.nopanels", LogLevel::Notice, "countdown", "no panels on this desktop: the card is not shown");
        return;
    }
    m_card = DesktopCardPanel::make(*m_env.panels, m_model);
    if (!m_card) return;
    m_card->root().onDrag = m_lifetime.guard([this] {
        if (onDrag) onDrag();
    });
    m_card->root().onMoved = m_lifetime.guard([this] { saveFrame(); });
    Panel& window = m_card->window();
    std::optional<Rect> saved;
    if (m_env.defaults) {
        if (auto text = m_env.defaults->stringValue(frameKey)) {
            saved = parseFrame(*text);
            if (!saved) Log::write(LogLevel::Notice, "countdown", "the saved card frame does not parse: the card starts in its corner");
        }
    }
    // Only the saved origin is used; the size is always the current content size.
    Rect frame{{}, DesktopCardPanel::contentSize};
    frame.origin = saved ? saved->origin : defaultOrigin(frame.size, screens());
    window.setFrame(frame);
    const auto all = screens();
    double scale = 1;
    // The largest scale of all screens, at least 1, keeps the card sharp on whichever it is
    // dragged to.
    for (const Screen& s : all) scale = std::max(scale, s.scale);
    m_card->setScale(scale);
}

void CountdownCardController::saveFrame() {
    if (!m_card || !m_env.defaults) return;
    m_env.defaults->setString(frameKey, frameText(m_card->window().frame()));
}

void CountdownCardController::scheduleTick() {
    // On the next whole second of the system clock, so the seconds turn with the clock's (a
    // single-shot timer each time: a repeating one would drift off the second).
    const double now = Clock::current().now();
    // At 12.25 the delay is 0.75; exactly on 12 it is a full 1, never 0, so the timer cannot spin.
    const double delay = std::floor(now) + 1 - now;
    m_timer = MainLoop::main().after(delay, m_lifetime.guard([this] {
        tick();
        scheduleTick();
    }));
}

void CountdownCardController::tick() {
    // A covered card skips the work but the ticks go on, so it catches up within about a second of
    // being seen again.
    if (m_card && !m_card->window().isOccluded()) updateReading();
}

void CountdownCardController::updateReading() {
    // The controller's own copy of the countdown: reading the model's would record it in the caller's
    // tracking scope (the overlay manager's apply).
    const std::optional<Countdown>& spec = m_config.spec;
    if (!m_model || !spec) return;
    const Date now = clock().now();
    const Calendar calendar = Calendar::current();
    m_model->setReading(spec->reading(now, calendar));
    // The text changes once a year at most: format it only for a new target day.
    const auto target = spec->nextDate(now, calendar);
    // Two empty targets are equal too, so having no next date does not set the text every second.
    if (target == m_dateTextTarget) return;
    m_dateTextTarget = target;
    m_model->setDateText(target ? DateFormatter::shared().weekdayDayMonth(*target) : std::string());
}

void CountdownCardController::keepOnScreen(Panel& panel) {
    const Rect frame = panel.frame();
    const auto all = screens();
    // The card's centre decides, so one partly over an edge stays put. The half-open test gives a
    // shared edge to one screen.
    for (const Screen& s : all)
        if (s.frame.containsHalfOpen(frame.center())) return;
    panel.setFrame({defaultOrigin(frame.size, all), frame.size});
}

std::vector<Screen> CountdownCardController::screens() const {
    return m_env.screens ? m_env.screens->screens() : std::vector<Screen>{};
}

Point CountdownCardController::defaultOrigin(Size size, const std::vector<Screen>& screens) {
    const Rect visible = screens.empty() ? Rect{} : screens.front().visibleFrame;
    // Eight points in from the far corner: a right edge of 1920 and a width of 300 give x = 1612.
    return {visible.maxX() - size.width - 8, visible.maxY() - size.height - 8};
}

std::optional<Rect> CountdownCardController::parseFrame(const std::string& text) {
    std::istringstream in(text);
    double v[4];
    // Four finite numbers are needed; "10 20 300" fails on the fourth, and the check below refuses
    // anything after it.
    for (double& x : v)
        if (!(in >> x) || !std::isfinite(x)) return std::nullopt;
    std::string rest;
    if (in >> rest) return std::nullopt;
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return Rect{v[0], v[1], v[2], v[3]};
}

std::string CountdownCardController::frameText(const Rect& frame) {
    std::ostringstream out;
    // The order and the spaces are what parseFrame reads back, so change both together.
    out << frame.minX() << ' ' << frame.minY() << ' ' << frame.width() << ' ' << frame.height();
    return out.str();
}

}  // namespace tevra
