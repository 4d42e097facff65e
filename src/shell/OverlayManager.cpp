/*
 * Keeps one overlay window per display and drives the controllers that draw on them. start() wires
 * the callbacks, syncScreens() builds the overlays, and apply(), run inside a change-tracking
 * scope, reads the settings and configures the controllers. From then on the window tracker
 * reports through windowsChanged(), which judges full screen and passes the list on, and a timer
 * advances the animation through tick(). Full-screen results and settings both end in refresh(),
 * which sets the look of one overlay. Callbacks hold the manager weakly, so they fall silent once
 * it is gone.
 */
#include "shell/OverlayManager.h"

#include <algorithm>
#include <cmath>

#include "companions/CompanionController.h"
#include "companions/PileFigureController.h"
#include "decorations/DockDrapeLayer.h"
#include "decorations/EaveController.h"
#include "decorations/MenuBarDrapeLayer.h"
#include "decorations/WindowCapController.h"
#include "events/CenterpieceController.h"
#include "events/EventsWindowController.h"
#include "state/SeasonStrings.h"
#include "extras/CountdownCardController.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Observation.h"
#include "platform/render/Layer.h"
#include "platform/render/ShapeLayer.h"
#include "shell/DesktopBindings.h"
#include "shell/FullScreenRules.h"
#include "stage/HotspotController.h"
#include "shell/OverlayRules.h"
#include "stage/OverlayWindow.h"
#include "stage/SceneServices.h"
#include "stage/WindowTracker.h"
#include "snow/DebrisRenderer.h"
#include "snow/FlakeRenderer.h"
#include "snow/SettlingController.h"
#include "state/AppState.h"
#include "state/EventClock.h"
#include "state/EventProgram.h"
#include "state/PowerManager.h"
#include "state/Season.h"
#include "state/SeasonEngine.h"
#include "state/SoundPlayer.h"
#include "state/Store.h"
#include "toys/GroundSweeperController.h"
#include "toys/KeepsakeController.h"
#include "toys/SkyFlyerController.h"
#include "toys/SkyShowController.h"

namespace tevra {

namespace {
constexpr double kFastPollTime = 1.5;  // s of fast window polling after a hint

// A bright frame along the screen's edges under the debug tint, so that a screenshot shows where
// each overlay lies.
std::shared_ptr<ShapeLayer> makeDebugFrame() {
    auto frame = ShapeLayer::make();
    frame->setName("debug frame");
    frame->setFillColor(Color::clear());
    frame->setStrokeColor(Color::rgba(1.0, 0.55, 0.1, 0.9));
    frame->setLineWidth(6);
    frame->setHidden(true);
    return frame;
}

// Wraps a closure body so that it answers `fallback` once the manager is gone.
template <class R, class F>
auto held(const std::weak_ptr<OverlayManager>& weak, R fallback, F body) {
    // The lock keeps the manager alive while the body runs. The fallback is stored inside the
    // closure, so a std::cref passed as fallback has to refer to something that outlives the
    // closure. The spelled-out return type R makes both branches agree when the body returns
    // something convertible.
    return [weak, fallback, body](auto&&... args) -> R {
        if (auto self = weak.lock()) return body(*self, std::forward<decltype(args)>(args)...);
        return fallback;
    };
}
template <class F>
auto heldVoid(const std::weak_ptr<OverlayManager>& weak, F body) {
    return [weak, body](auto&&... args) {
        if (auto self = weak.lock()) body(*self, std::forward<decltype(args)>(args)...);
    };
}
}  // namespace

// The controllers hold this adapter instead of the manager and ask it for overlays, piles and the
// pointer at the moment they need them. Answers are read live from the manager's members, so
// nothing here has to be updated when a display comes or goes.
class OverlayManager::Services final : public SceneServices, public GroundScraper {
public:
    explicit Services(OverlayManager& manager) : m_manager(&manager) {}
    // The manager is going: every later answer is the neutral one, as its members go first.
    void detach() { m_manager = nullptr; }

    const OverlayMap& overlays() const override { return m_manager ? m_manager->m_overlays : neutral::overlays(); }
    double windowPileHeight(uint32_t window, double x) const override {
        return settling() ? settling()->pileHeight(SurfaceID::window(window), x) : 0;
    }
    double groundPileHeight(uint32_t display, double x) const override {
        return settling() ? settling()->pileHeight(SurfaceID::ground(display), x) : 0;
    }
    const std::vector<TrackedWindow>& ownWindows() const override {
        return m_manager && m_manager->m_tracker ? m_manager->m_tracker->ownWindows() : neutral::windows();
    }
    std::optional<Rect> dockBar() const override {
        // dockBarRect() reads m_settling without a check, so the piles are tested first.
        return settling() ? m_manager->dockBarRect() : std::nullopt;
    }
    const DisplaySet& blockedScreens() const override {
        return m_manager ? m_manager->blockedScreens() : neutral::displays();
    }
    std::optional<Point> pointerLocation() const override {
        if (!m_manager || !m_manager->m_desktop.pointer) return std::nullopt;
        return m_manager->m_desktop.pointer->location();
    }
    bool windowExists(uint32_t window) const override {
        return m_manager && m_manager->m_desktop.windowServer && m_manager->m_desktop.windowServer->windowExists(window);
    }
    std::shared_ptr<HotspotController> hotspots() const override {
        return m_manager ? m_manager->m_hotspots : nullptr;
    }

    std::optional<double> groundFullness(uint32_t display) const override {
        return settling() ? settling()->groundFullness(display) : std::nullopt;
    }
    double scrapeGround(uint32_t display, double x0, double x1) override {
        return settling() ? settling()->scrapeGround(display, x0, x1) : 0;
    }
    void releaseScrape(uint32_t display) override {
        if (settling()) settling()->releaseScrape(display);
    }

private:
    // Null after detach() and also while the manager's constructor is still running, since
    // m_settling is built last; one test covers both.
    SettlingController* settling() const { return m_manager ? m_manager->m_settling.get() : nullptr; }

    OverlayManager* m_manager;  // null once the manager is going
};

std::shared_ptr<OverlayManager> OverlayManager::make(AppState& state, SeasonEngine& seasons,
                                                     std::shared_ptr<PowerManager> power, Desktop desktop) {
    // weak_from_this(), which the callbacks rely on, works once a shared_ptr owns the manager.
    // That is why construction goes through here and the wiring waits for start().
    return std::shared_ptr<OverlayManager>(new OverlayManager(state, seasons, std::move(power), desktop));
}

OverlayManager::OverlayManager(AppState& state, SeasonEngine& seasons, std::shared_ptr<PowerManager> power,
                               Desktop desktop)
    : m_state(state),
      m_seasons(seasons),
      m_power(std::move(power)),
      m_desktop(desktop),
      m_log(state.defaults().boolValue("debug.fullScreenLog"), Clock::current().media()) {
    // Built before the controllers, several of which take a reference to it.
    m_services = std::make_unique<Services>(*this);
    m_tracker = WindowTracker::make(windowTrackerEnvironment(desktop));
    if (desktop.pointer) m_hotspots = HotspotController::make(*desktop.pointer);
    m_caps = std::make_unique<WindowCapController>(*m_services, desktop.pointer);
    m_sweeper = std::make_unique<GroundSweeperController>(*m_services, *m_services);
    m_figures = std::make_unique<PileFigureController>(Store::shared());
    m_flyer = std::make_unique<SkyFlyerController>(*m_services);
    m_keepsakes = std::make_unique<KeepsakeController>(*m_services, Store::shared());
    m_centerpiece = std::make_unique<CenterpieceController>(*m_services, Store::shared());
    m_eaves = std::make_unique<EaveController>(*m_services, desktop.windowServer, &state.defaults());
    m_skyShow = std::make_unique<SkyShowController>(*m_services, state.sharedDefaults());
    m_companion = std::make_unique<CompanionController>();
    m_countdown = std::make_unique<CountdownCardController>(
        CountdownCardController::Environment{desktop.panels, desktop.screens, &state.defaults()});
    std::shared_ptr<DockAccessibility> access;
    if (desktop.dockWindow) access = std::make_shared<DockWindowAccessibility>(*desktop.dockWindow);
    m_dockAX = DockAXWatcher::make(dockWatcherEnvironment(desktop), std::move(access));
    DockInfo::setEnvironment(dockInfoEnvironment(desktop, &state.defaults()));
    // A plain pointer to the season the engine returned: it must stay valid until seasonChanged()
    // replaces it. It is set before the piles are built, which take their rule from it.
    untracked([&] { m_season = &seasons.currentSeason(); });
    m_settling = std::make_unique<SettlingController>(m_season->settling(),
                                                      state.defaults().boolValue("debug.debrisLog"));
}

OverlayManager::~OverlayManager() {
    // The weak callbacks already find no manager at this point, but the services hold a plain
    // pointer, so they have to be cut off by hand before anything is stopped.
    m_services->detach();
    for (auto& handle : m_oneShots) handle.cancel();
    m_ambientTimer.cancel();
    m_cursorBenchTimer.cancel();
    if (m_tracker) m_tracker->stop();
    if (m_hotspots) m_hotspots->stop();
    for (auto& [number, overlay] : m_overlays) overlay->teardown();
}

double OverlayManager::now() const { return Clock::current().media(); }

void OverlayManager::log(std::string_view text) const { m_log.write(now(), text); }

// MARK: - Wiring

void OverlayManager::start() {
    if (m_started) return;
    m_started = true;
    const std::weak_ptr<OverlayManager> weak = weak_from_this();
    m_tracker->onUpdate = heldVoid(weak, [](OverlayManager& self, const std::vector<TrackedWindow>& windows) {
        self.windowsChanged(windows);
    });
    m_settling->overlays = held(weak, std::cref(neutral::overlays()),
                                [](OverlayManager& self) { return std::cref(self.m_overlays); });
    m_settling->windowExists = held(weak, false, [](OverlayManager& self, uint32_t number) {
        return self.m_desktop.windowServer && self.m_desktop.windowServer->windowExists(number);
    });
    m_dockAX->onChange = heldVoid(weak, [](OverlayManager& self) { self.refreshDock(); });
    wireControllers();

    // Requests counted before this launch are never acted on.
    untracked([&] {
        m_lastClearRequest = m_state.clearRequest();
        m_lastShowRequest = m_state.skyShowRequest();
        m_lastShakeRequest = m_state.shakeRequest();
        m_lastSweeperRequest = m_state.sweeperRequest();
        m_lastFlyerRequest = m_state.skyFlyerRequest();
    });
    if (m_power) m_power->start();
    // The overlays have to exist before apply() refreshes them, and the request counters above
    // have to be read before apply() compares them; otherwise a count left from earlier would set
    // off a shake or a clear.
    syncScreens();
    observe();

    trackChanges([weak] {
        if (auto self = weak.lock()) self->apply();
    });
    trackChanges([weak] {
        if (auto self = weak.lock()) {
            (void)self->m_keepsakes->store().state();
            // Only the store's state is read inside the tracking scope. Whatever the sync itself
            // reads stays untracked, or unrelated changes would run this block again.
            untracked([&] { self->m_keepsakes->syncWithStore(); });
        }
    });
    trackChanges([weak] {
        if (auto self = weak.lock()) {
            (void)self->m_centerpiece->store().state();
            untracked([&] { self->m_centerpiece->rebuild(); });
        }
    });
    readDeveloperSwitches();
}

void OverlayManager::wireControllers() {
    const std::weak_ptr<OverlayManager> weak = weak_from_this();
    // std::cref hands out the live map instead of a copy, so a display added later is seen without
    // wiring again. The same closure serves the figures and the companion.
    const auto overlays = held(weak, std::cref(neutral::overlays()),
                               [](OverlayManager& self) { return std::cref(self.m_overlays); });
    const auto pileHeight = held(weak, 0.0, [](OverlayManager& self, uint32_t window, double x) {
        return self.m_settling->pileHeight(SurfaceID::window(window), x);
    });
    const auto groundHeight = held(weak, 0.0, [](OverlayManager& self, uint32_t display, double x) {
        return self.m_settling->pileHeight(SurfaceID::ground(display), x);
    });
    const auto ownWindows = held(weak, std::cref(neutral::windows()),
                                 [](OverlayManager& self) { return std::cref(self.m_tracker->ownWindows()); });
    const auto dockBar = held(weak, std::optional<Rect>(), [](OverlayManager& self) { return self.dockBarRect(); });

    m_figures->overlays = overlays;
    m_figures->pile = held(weak, 0.0, [](OverlayManager& self, SurfaceID surface, double x) {
        return self.m_settling->pileHeight(surface, x);
    });
    m_figures->take = held(weak, 0.0, [](OverlayManager& self, SurfaceID surface, double x0, double x1) {
        return self.m_settling->take(surface, x0, x1);
    });
    m_figures->visible = held(weak, std::optional<PileFigureController::Ranges>(),
                              [](OverlayManager& self, uint32_t display) {
                                  return self.m_settling->groundVisible(display);
                              });
    m_figures->hotspots = m_hotspots;
    m_figures->dockBar = dockBar;
    m_figures->burst = heldVoid(weak, [](OverlayManager& self, Point centre, double radius, Point velocity) {
        self.m_settling->burst(centre, radius, velocity);
    });
    m_figures->windowExists = held(weak, false, [](OverlayManager& self, uint32_t number) {
        return self.m_desktop.windowServer && self.m_desktop.windowServer->windowExists(number);
    });

    m_companion->hotspots = m_hotspots;
    m_companion->overlays = overlays;
    m_companion->pileHeight = pileHeight;
    m_companion->groundHeight = groundHeight;
    m_companion->dockBar = dockBar;
    m_companion->dockShowsContent = held(weak, false, [](OverlayManager& self) { return self.panelBar().has_value(); });
    m_companion->trample = heldVoid(weak, [](OverlayManager& self, SurfaceID surface, double x, double direction,
                                             double width) { self.m_settling->trample(surface, x, direction, width); });
    m_companion->ownWindows = ownWindows;
    // These callbacks capture the plain pointer rather than the manager, so the desktop's Pointer
    // must outlive both controllers. Without a pointer they are not assigned.
    if (Pointer* pointer = m_desktop.pointer) {
        m_companion->pointerLocation = [pointer] { return std::optional<Point>(pointer->location()); };
        m_figures->pointerLocation = m_companion->pointerLocation;
    }

    m_centerpiece->onOpen = heldVoid(weak, [](OverlayManager& self) {
        const EventProgram* advent = self.m_season ? self.m_season->advent() : nullptr;
        const Centerpiece* tree = self.m_season ? self.m_season->centerpiece() : nullptr;
        if (!advent || !tree) {
            Log::info("Tevra: the season has no tree to decorate");
            return;
        }
        EventsWindowController& events = EventsWindowController::shared();
        events.configure(*advent);
        events.showCenterpiece(*tree, self.m_season->id().rawValue, self.m_season->strings().centerpieceTitle);
    });

    m_countdown->onDrag = heldVoid(weak, [](OverlayManager& self) { self.m_tracker->keepActive(kFastPollTime); });
}

void OverlayManager::observe() {
    const std::weak_ptr<OverlayManager> weak = weak_from_this();
    if (m_desktop.screens)
        m_observers.push_back(m_desktop.screens->onChange(heldVoid(weak, [](OverlayManager& self) {
            self.syncScreens();
        })));
    if (Workspace* workspace = m_desktop.workspace) {
        m_observers.push_back(workspace->onActiveSpaceChanged(heldVoid(weak, [](OverlayManager& self) {
            self.activeSpaceChanged();
        })));
        m_observers.push_back(workspace->onApplicationActivated(heldVoid(weak, [](OverlayManager& self, int32_t pid) {
            if (pid > 0) self.appActivated(pid);
        })));
        const auto dockChanged = heldVoid(weak, [](OverlayManager& self, int32_t) { self.refreshDock(); });
        m_observers.push_back(workspace->onApplicationLaunched(dockChanged));
        m_observers.push_back(workspace->onApplicationTerminated(dockChanged));
    }
}

void OverlayManager::readDeveloperSwitches() {
    const Defaults& defaults = m_state.defaults();
    const std::weak_ptr<OverlayManager> weak = weak_from_this();
    // Each handle goes into m_oneShots so that the destructor can cancel a delay still running.
    // The action gets the manager through the weak pointer at the moment it fires, so it sees the
    // season of that time and not the one at start.
    auto later = [&](double delay, std::function<void(OverlayManager&)> action) {
        m_oneShots.push_back(MainLoop::main().after(delay, [weak, action] {
            if (auto self = weak.lock()) action(*self);
        }));
    };
    if (defaults.boolValue("debug.openCenterpiece"))
        later(1, [](OverlayManager& self) { self.m_centerpiece->onOpen(); });
    if (defaults.boolValue("debug.figureNow"))
        later(3, [](OverlayManager& self) { self.m_figures->spawnNow(); });
    if (auto delay = oneShotDelay(defaults.storedValue("debug.flyerNow")))
        later(*delay, [](OverlayManager& self) { self.m_flyer->flyNow(self.now()); });
    if (defaults.boolValue("debug.fireworksNow"))
        later(5, [](OverlayManager& self) { self.m_skyShow->showNow(); });
    if (defaults.boolValue("debug.openCalendar"))
        later(1, [](OverlayManager& self) {
            const EventProgram* advent = self.m_season->advent();
            if (!advent) {
                Log::info("Tevra: debug.openCalendar: the season has no Advent calendar");
                return;
            }
            EventsWindowController& events = EventsWindowController::shared();
            events.configure(*advent);
            events.showAdvent();
        });
    if (defaults.boolValue("debug.cursorBench"))
        m_cursorBenchTimer = MainLoop::main().every(1.0 / 120, 0, heldVoid(weak, [](OverlayManager& self) {
            self.cursorBench();
        }));
    if (auto delay = oneShotDelay(defaults.storedValue("debug.sweeperNow")))
        later(*delay, [](OverlayManager& self) { self.m_sweeper->runNow(self.now()); });
}

// MARK: - Screens, desktops and full screen

std::vector<ScreenInfo> OverlayManager::overlayScreens() const {
    // Taken from the overlays, not from the system, so the full-screen rules judge just the
    // displays that have an overlay, with the frames those overlays were last given.
    std::vector<ScreenInfo> out;
    out.reserve(m_overlays.size());
    for (const auto& [number, overlay] : m_overlays) out.push_back(overlay->screenInfo());
    return out;
}

void OverlayManager::syncScreens() {
    // Brings the overlays in line with the attached screens, then rebuilds what was placed by
    // screen coordinates. It runs at start, when the screens change and after a season change.
    // Without screens or panels no overlay can be made, so it does nothing.
    if (!m_desktop.screens || !m_desktop.panels) return;
    const std::vector<ScreenInfo> screens = ScreenInfo::all(*m_desktop.screens);
    DisplaySet present;
    for (const ScreenInfo& screen : screens) {
        present.insert(screen.id);
        if (auto it = m_overlays.find(screen.id); it != m_overlays.end()) {
            if (it->second->screenInfo() != screen) {
                it->second->setScreen(screen);
                untracked([&] { placeDebugFrame(*it->second); });
            }
        } else {
            auto overlay = std::make_shared<OverlayWindow>(*m_desktop.panels, screen, m_season->particles(),
                                                           m_state.defaults());
            m_overlays[screen.id] = overlay;
            auto frame = makeDebugFrame();
            overlay->interactive()->addSublayer(frame);
            // Stored before refresh() runs, because refresh() looks the frame up by display number
            // to place it.
            m_debugFrames[screen.id] = std::move(frame);
            untracked([&] { refresh(*overlay, true); });
        }
    }
    for (auto it = m_overlays.begin(); it != m_overlays.end();) {
        if (present.count(it->first)) {
            ++it;
        } else {
            it->second->teardown();
            // The frame goes first: it->first cannot be read once the map entry is erased.
            m_debugFrames.erase(it->first);
            it = m_overlays.erase(it);
        }
    }
    // The piles need the new screens and the Dock on them before their surfaces are rebuilt. The
    // window list is sent again after that, so that full screen is judged on the new frames and
    // the controllers see the new overlays.
    m_settling->screens = screens;
    untracked([&] { m_settling->dock = dockInfo(screens); });
    m_settling->rebuildSurfaces();
    m_settling->render();
    windowsChanged(m_tracker->windows());
    untracked([&] {
        applyDockDrape();
        applyMenuBarDrape();
    });
    m_figures->rebuild();
    m_keepsakes->removeAll();
    m_keepsakes->syncWithStore();
    m_companion->stop();
    m_companion->updateWindows(m_companion->windows());
    forgetCenterpiece();
    m_centerpiece->rebuild();
    if (const auto& panel = m_countdown->panel(); panel && panel->isVisible()) m_countdown->keepOnScreen(*panel);
    Log::info("Tevra: " + std::to_string(m_overlays.size()) + " overlay panel(s)");
}

void OverlayManager::forgetCenterpiece() {
    // Leaves the router too; with nothing left there, its poll stops on its own.
    m_centerpiece->stop();
}

void OverlayManager::activeSpaceChanged() {
    m_settling->activeSpaceChanged(now());
    refreshDock();
    checkFrontmost();
}

// Predicts the outcome of a Space switch from the frontmost application's windows, ahead of the
// tracker's next list. With displays {1, 2} shown and a front application that covers display 1,
// it anticipates {1}. Displays are just taken out here; a new full-screen display is left to the
// tracker or to appActivated().
void OverlayManager::checkFrontmost() {
    m_tracker->keepActive(kFastPollTime);
    const auto front = m_desktop.workspace ? m_desktop.workspace->frontmostApplication() : std::nullopt;
    const DisplaySet& shown = blockedScreens();
    if (m_log.isOn()) {
        std::optional<std::string> name;
        if (front && !front->name.empty()) name = front->name;
        log(FullScreenLog::spaceChangedLine(name, shown));
    }
    // With nothing shown there is nothing to take out, and without a front application or a window
    // server there is nothing to judge by; the tracker, already asked to poll fast, then decides.
    if (shown.empty() || !front || !m_desktop.windowServer) return;
    const auto screens = overlayScreens();
    const auto covered = coveredScreens(appWindowRects(m_desktop.windowServer->windowsOf(front->pid), front->pid),
                                        screens);
    if (auto narrowed = narrowedBySpaceSwitch(covered, shown)) anticipate(*narrowed);
}

// The counterpart for an application becoming active: it can add displays but not remove them.
// With {1} shown and an application that covers display 2, {1, 2} is anticipated. Without a window
// server the rectangles stay empty, nothing is covered and no prediction follows.
void OverlayManager::appActivated(int32_t pid) {
    const auto screens = overlayScreens();
    std::vector<Rect> rects;
    if (m_desktop.windowServer) rects = appWindowRects(m_desktop.windowServer->windowsOf(pid), pid);
    const DisplaySet covered = coveredScreens(rects, screens);
    if (m_log.isOn()) {
        std::optional<std::string> name;
        if (m_desktop.applications)
            if (auto app = m_desktop.applications->application(pid); app && !app->name.empty()) name = app->name;
        log(FullScreenLog::activatedLine(name, rects, covered, screens));
    }
    // A prediction is made even when the covered displays are shown already; it then repeats the
    // shown set and starts a new waiting time.
    if (auto widened = widenedByActivation(covered, blockedScreens())) anticipate(*widened);
}

void OverlayManager::anticipate(DisplaySet displays) {
    m_anticipated = std::move(displays);
    // Numbers the prediction. The timer below acts if its number is still the latest one, so an
    // older timer cannot cut a newer prediction short: after calls 4 and 5, timer 4 finds 5 and
    // does nothing.
    const uint64_t generation = ++m_anticipation;
    m_tracker->keepActive(kFastPollTime);
    refreshAll(false);
    MainLoop::main().after(anticipationTime, [weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (!self || self->m_anticipation != generation || !self->m_anticipated) return;
        // The prediction has run out, so the overlays are refreshed without it, from what the
        // tracker measured.
        self->m_anticipated.reset();
        self->refreshAll(false);
    });
}

void OverlayManager::refreshAll(bool fadeIn) {
    untracked([&] {
        for (auto& [number, overlay] : m_overlays) refresh(*overlay, fadeIn);
    });
}

// Judges full screen anew from the tracker's list and refreshes the overlays if the result
// changed. The two flags tell windowsChanged() whether the Dock has to be read again.
void OverlayManager::updateFullScreen(const std::vector<TrackedWindow>& windows, bool& dockChanged,
                                      bool& shapedSame) {
    const auto screens = overlayScreens();
    const bool dockBarShown = m_tracker->dockBarShown();
    dockChanged = dockBarShown != m_lastDockBarShown;
    m_lastDockBarShown = dockBarShown;
    // While the Dock's bar is up, a display enters with one matching window; with the bar hidden,
    // a stack of full-width windows is enough to enter as well.
    const DisplaySet full = fullScreenScreens(windows, screens, dockBarShown);
    DisplaySet shaped = fullScreenScreens(windows, screens, false);
    shapedSame = shaped == m_fullScreenShaped;
    m_fullScreenShaped = std::move(shaped);
    const DisplaySet shown = shownFullScreen(full, m_fullScreenShaped, m_fullScreenApps);
    if (m_log.isOn() && (dockChanged || !shapedSame || shown != m_fullScreen))
        log(FullScreenLog::trackerLine(dockBarShown, shown, m_fullScreenShaped, windows.size()));
    // An unchanged result returns before the prediction is looked at, so one that is still waiting
    // is left to its timer.
    if (shown == m_fullScreen && shown == m_fullScreenApps && shapedSame) return;
    m_fullScreen = shown;
    m_fullScreenApps = shown;
    // A confirmed prediction is dropped at once, since the measured set now says the same; a
    // different one stands until its timer ends.
    if (m_anticipated && *m_anticipated == shown) m_anticipated.reset();
    refreshAll(false);
}

// MARK: - Window fan-out, tick, pointer

const std::vector<TrackedWindow>& OverlayManager::visibleWindows(const std::vector<TrackedWindow>& windows) {
    const bool showOver = m_state.showOverFullScreen();
    // Nothing to filter: the caller's own list comes back, without a copy. Otherwise the result is
    // built with m_visibleScratch, which the next call uses again, so the returned list must not
    // be kept across calls.
    if (!showOver || m_fullScreenApps.empty()) return windows;
    return tevra::visibleWindows(windows, showOver, m_fullScreenApps, overlayScreens(), m_visibleScratch);
}

// Passes one window list on to the controllers that use it. Full screen is judged first, as the
// Dock, the visible list and the pointer monitor below depend on it. Untracked, because a call
// from within a tracking scope would otherwise tie that scope to the settings read here.
void OverlayManager::windowsChanged(const std::vector<TrackedWindow>& windows) {
    untracked([&] {
        bool dockChanged = false, shapedSame = true;
        updateFullScreen(windows, dockChanged, shapedSame);

        const auto& shelved = m_settling->shelvedDock();
        if (shelved && m_fullScreenShaped.count(shelved->screenID)) {
            if (!m_settling->keepsDockDrawn) {
                // Set before refreshDock(), whose applyDockDrape() can draw the shelved Dock's
                // garland when this flag is on.
                m_settling->keepsDockDrawn = true;
                m_settling->dirty = true;
                m_settling->render();
            }
            if (dockChanged || !shapedSame) refreshDock();
        } else {
            // The other way round here: the Dock is read first, so the current one is in place
            // before the shelved one is let go. Then the flag is cleared and the garland chosen
            // again without it.
            if (dockChanged || !shapedSame) refreshDock();
            if (m_settling->keepsDockDrawn) {
                m_settling->keepsDockDrawn = false;
                m_settling->dirty = true;
                m_settling->render();
                applyDockDrape();
            }
        }
        // The edge monitor shortens the wait for the next poll, which is of no use without a
        // running tracker.
        setEdgeMonitor(m_tracker->isRunning() && !m_fullScreenShaped.empty());

        // Taken after the refreshDock() calls above, since those call visibleWindows() too and can
        // rewrite the same scratch list.
        const std::vector<TrackedWindow>& visible = visibleWindows(windows);
        const auto& widgets = m_tracker->widgets();
        // Returns the visible list itself when there are no widgets to add. Otherwise it fills
        // m_listScratch, so a result holds until the next call; that is why each one is used up
        // before the next is made.
        auto withWidgets = [&](bool add) -> const std::vector<TrackedWindow>& {
            if (!add || widgets.empty()) return visible;
            m_listScratch.assign(visible.begin(), visible.end());
            m_listScratch.insert(m_listScratch.end(), widgets.begin(), widgets.end());
            return m_listScratch;
        };
        const auto& settlingList = withWidgets(m_state.settleOnWidgets());
        m_settling->updateWindows(settlingList, now());
        m_caps->update(visible);
        m_flyer->updateWindows(visible);
        const auto& companionList = withWidgets(true);
        m_companion->updateWindows(companionList);
        // Keepsakes pick their spots on the first real list, not on the empty one before it.
        if (m_tracker->hasList()) {
            m_keepsakes->updateWindows(visible);
        }
        // The unfiltered list goes to the centerpiece here and to the debug outlines below; the
        // other controllers work from the visible one.
        m_centerpiece->windows = windows;
        m_eaves->update(visible);
        for (auto& [number, overlay] : m_overlays)
            overlay->menuBarDrape().avoid(visible, overlay->screenInfo().overlayFrame.origin, panelBar());
        // Saved snowmen fall back onto the windows of the first real list, not onto the empty one.
        if (m_tracker->hasList()) {
            const auto& figureList = withWidgets(true);
            m_figures->updateWindows(figureList, m_tracker->ownWindows());
        }
        if (m_state.debugOutlines()) {
            for (auto& [number, overlay] : m_overlays) overlay->debugOutlines().update(windows, overlay->screenInfo());
        }
    });
}

// One step of the animation, called by the ambient timer. ambientTickPlan() turns the tick count
// and the time passed into a step and into flags for the jobs not done on each tick, so the piles
// advance by plan.step instead of the raw dt.
void OverlayManager::tick() {
    untracked([&] {
        const double t = now();
        const double dt = t - m_lastTick;
        m_lastTick = t;
        ++m_ticks;
        const AmbientTickPlan plan = ambientTickPlan(m_ticks, dt);
        m_tickStep = plan.step;
        const bool reduceMotion = m_power && m_power->reduceMotion();
        // Reduced motion keeps the set wind steady; otherwise the gust for this moment replaces
        // it. The same value goes to flakes, debris and piles so that they drift together.
        const double wind = reduceMotion ? m_state.wind() : windGust(t, m_state.wind());
        for (auto& [number, overlay] : m_overlays) {
            overlay->particles().setWind(wind);
            if (DebrisRenderer* debris = overlay->debris()) debris->setWind(wind);
        }
        m_settling->wind = wind;
        m_settling->tick(plan.step);
        m_sweeper->tick(t);
        m_flyer->tick(t);
        if (plan.keepsakes) {
            m_keepsakes->tick();
        }
        if (plan.eaves) {
            // Four steps at once, which fits a flag raised on one tick in four; changing how often
            // the plan sets it means changing this factor too.
            m_eaves->tick(4 * plan.step);
        }
        if (plan.skyShow && m_state.skyShow()) {
            m_skyShow->tick(EventClock::live().now());
        }
        m_dockAX->poll();
        // Trust is always granted on X11.
        if (plan.trust && m_state.dockExact() && !m_state.dockAccessGranted()) m_state.setDockAccessGranted(true);
        if (!plan.fullDockRefresh) {
            // Reading the whole Dock is skipped while its insets and its signature equal those
            // refreshDock() recorded last. The return leaves the lambda, so work added after this
            // point would not run on such ticks.
            const auto insets = DockInfo::bottomInsets();
            if (insets == m_dockInsets && DockInfo::signature() == m_dockTiles) return;
        }
        refreshDock();
    });
}

// With the Option key held and building on, the move goes to the figures and the sweep is skipped;
// with building off, the key makes no difference to sweeping. The shake is tracked beside either.
void OverlayManager::cursorMoved(const PointerEvent& event) {
    const Point p = event.location;
    if (m_cursorRoutes.shake) trackShake(p.x, (event.modifiers & ModifierFlags::option) != 0);
    if (m_cursorRoutes.build && (event.modifiers & ModifierFlags::option)) {
        m_figures->build(p, now());
    } else if (m_cursorRoutes.sweep) {
        m_settling->sweepCursor(p, now());
    }
}

void OverlayManager::cursorBench() {
    const double t = now();
    if (!m_cursorBenchStart) m_cursorBenchStart = t;
    const double elapsed = t - *m_cursorBenchStart;
    if (!(elapsed > 5) || !isRunning()) return;
    // The Dock's pile, else the ground of the lowest display number.
    const SettlingSurface* chosen = nullptr;
    for (const auto& [id, surface] : m_settling->surfaces()) {
        if (id.kind == SurfaceID::Kind::dock) {
            chosen = &surface;
            break;
        }
        if (id.kind == SurfaceID::Kind::ground && (!chosen || id.payload < chosen->id.payload)) chosen = &surface;
    }
    if (!chosen) return;
    // Copied out before the fill, since chosen points into the piles' own surface map.
    const double originX = chosen->originX, width = chosen->width, baseline = chosen->baseline;
    if (t - m_cursorBenchFilled > 2) {
        m_cursorBenchFilled = t;
        m_settling->fillForBenchmark();
    }
    // Back and forth over the pile at 800 pt/s, 12 pt above its base.
    const double span = std::max(1.0, width - 80);
    // A triangle wave. On an 880 pt pile the span is 800 and the period 1600: after 7.5 s, 6000
    // mod 1600 is 1200, past the span, so the offset is 400 on the way back. The lower bound of 1
    // keeps the divisor from being zero on a pile 80 pt wide.
    const double p = std::fmod(elapsed * 800, 2 * span);
    const double offset = p < span ? p : 2 * span - p;
    m_settling->sweepCursor({originX + 40 + offset - 3, baseline + 5 + 7}, t);
}

void OverlayManager::trackShake(double x, bool altHeld) {
    if (!m_shake.track(x, now(), altHeld)) return;
    m_settling->shakeAll();
    m_eaves->knockAll();
}

void OverlayManager::setEdgeMonitor(bool on) {
    if (on && !m_edgeMonitor && m_desktop.pointer) {
        m_edgeMonitor = m_desktop.pointer->addGlobalMonitor(
            PointerEventMask::mouseMoved | PointerEventMask::leftMouseDragged,
            heldVoid(weak_from_this(), [](OverlayManager& self, const PointerEvent& e) { self.edgeMoved(e.location); }));
    } else if (!on && m_edgeMonitor) {
        m_edgeMonitor = {};
    }
}

void OverlayManager::edgeMoved(Point p) {
    if (!edgeWantsFastPoll(p, overlayScreens(), m_fullScreenShaped, m_lastDockBarShown, m_settling->dock)) return;
    m_tracker->keepActive(kFastPollTime);
}

// MARK: - Rules

bool OverlayManager::isRunning() const {
    const bool paused = m_power && m_power->isPaused();
    const bool sharing = m_power && m_power->isScreenSharing();
    return tevra::isRunning(m_state.isEnabled(), paused, m_state.hideWhileSharing(), sharing);
}

bool OverlayManager::isQuietHours() const {
    const int64_t minute = m_power ? m_power->minuteOfDay() : 0;
    return tevra::isQuietHours(m_state.quietHours(), minute, m_state.quietFrom(), m_state.quietTo());
}

bool OverlayManager::isCallQuiet() const { return m_state.quietDuringCalls() && m_power && m_power->inCall(); }

bool OverlayManager::isCalm() const { return isCallQuiet() || isQuietHours(); }

double OverlayManager::throttle() const {
    return snowThrottle(m_power && m_power->lowPower(), m_power && m_power->reduceMotion(), isCalm());
}

std::optional<Rect> OverlayManager::dockBarRect() const {
    // Where the Dock's bar lies for the piles, the figures and the companion. When a full-screen
    // display has taken the pile from the live Dock, the shelved Dock stands in as long as
    // keepsDockDrawn is set; otherwise there is no bar.
    if (m_settling->dock && m_settling->dock->holdsPile) return m_settling->dock->bar;
    if (m_settling->keepsDockDrawn && m_settling->shelvedDock()) return m_settling->shelvedDock()->bar;
    return std::nullopt;
}

// MARK: - Apply

void OverlayManager::apply() {
    // A change of season comes first, because the configurations below take their rules and specs
    // from m_season. Reading the current season here, inside the scope, is what makes a later
    // change run apply() again.
    const Season& current = m_seasons.currentSeason();
    if (current.id() != m_season->id()) untracked([&] { seasonChanged(current); });
    const Season& season = *m_season;

    // Every setting is read here, outside untracked, so that a change re-runs apply.
    const bool running = isRunning();
    const bool calm = isCalm();
    const bool reduceMotion = m_power && m_power->reduceMotion();
    const bool screenSharing = m_power && m_power->isScreenSharing();
    // What refresh reads for the overlays.
    (void)m_state.intensity();
    (void)m_state.wind();
    (void)m_state.debugTint();
    (void)m_state.particleSize();
    (void)m_state.particleOpacity();
    // The block at the end runs untracked, so a setting used there, or in refresh(), has to be
    // read up here as well; otherwise changing it would have no effect until something else runs
    // apply() again.
    const SettlingController::Config piles{.settleOnWindows = m_state.settleOnWindows(),
                                           .groundDrift = m_state.groundDrift(),
                                           .dockPile = m_state.dockPile(),
                                           .densityFactor = densityFactor(m_state.intensity(), throttle()),
                                           .showBursts = !reduceMotion,
                                           .melts = m_state.pilesMelt(),
                                           .depthScale = m_state.pileDepth()};
    const WindowCapController::Config caps{.cap = season.windowCap(),
                                           .calm = reduceMotion,
                                           .enabled = running && m_state.windowCaps()};
    // Calm or reduced motion switches the sweeper off, while the flyer below stays on and is told
    // to be calm.
    const GroundSweeperController::Config sweeper{
        .sweeper = season.groundSweeper(),
        .rule = season.settling(),
        .depthScale = piles.depthScale,
        .enabled = running && piles.groundDrift && m_state.groundSweeper() && !(reduceMotion || calm)};
    const SkyFlyerController::Config flyer{.flyer = season.skyFlyer(),
                                           .rule = season.settling(),
                                           .calm = reduceMotion || calm,
                                           .enabled = running && m_state.skyFlyer()};
    // Quiet hours do not calm the sky show, calls do. The skyShow setting is tested in tick() and
    // is not part of enabled here, which leaves a show asked for by request independent of that
    // setting.
    const SkyShowController::Config skyShow{.show = season.skyShow(),
                                            .calm = reduceMotion || isCallQuiet(),
                                            .enabled = running};
    const EaveController::Config eaves{.hangers = season.eaveHangers(),
                                       .calm = reduceMotion,
                                       .enabled = running && piles.settleOnWindows && m_state.eaveHangers()};
    KeepsakeController::Config keepsakes{.calm = reduceMotion};
    CenterpieceController::Config tree{.season = season.id().rawValue,
                                       .calm = reduceMotion,
                                       .spec = season.centerpiece(),
                                       .enabled = running && m_state.centerpiece()};
    if (const EventProgram* program = season.advent()) {
        for (const Collectible& c : program->collectibles) {
            // A collectible can land in both catalogues, as the two tests are independent; of two
            // with the same id the first one stays.
            if (c.placeWidth) keepsakes.catalog.emplace(c.id, c);
            if (std::holds_alternative<Collectible::Decoration>(c.kind)) tree.catalog.emplace(c.id, c);
        }
    }
    keepsakes.enabled = running && m_state.keepsakes() && !keepsakes.catalog.empty();
    const Countdown* countdown = season.countdown();
    CountdownCardController::Config card{.spec = countdown ? std::optional<Countdown>(*countdown) : std::nullopt,
                                         .capturable = m_state.showInScreenshots(),
                                         .enabled = running && m_state.countdownCard() && countdown};
    const bool quietDuringCalls = m_state.quietDuringCalls();
    // Uses the weather switch, not running, so a pause or screen sharing does not flip the
    // figures' switch and make them rebuild.
    const bool figuresOn = m_state.isEnabled() && piles.groundDrift && m_state.pileFigures();
    const bool companion = m_state.companion();
    const bool soundOn = m_state.soundEffects() && !screenSharing && !calm;
    const CursorRoutes routes =
        running ? CursorRoutes{m_state.cursorSweeps(), figuresOn, !reduceMotion} : CursorRoutes{};
    const bool dockExact = m_state.dockExact();
    const bool dockDrape = m_state.dockDrape(), wraps = m_state.dockDrapeWraps(), tails = m_state.dockDrapeTails();
    const std::vector<bool> menuBarDrape{m_state.menuBarDrape(), m_state.menuBarDrapeSides(), m_state.notchBow()};
    const Requests requests{m_state.shakeRequest(), m_state.clearRequest(), m_state.sweeperRequest(),
                            m_state.skyFlyerRequest(), m_state.skyShowRequest()};
    const bool showOver = m_state.showOverFullScreen(), settleOnWidgets = m_state.settleOnWidgets();
    // Reasons to track windows although no controller wants them: among others, the outlines draw
    // the list, and hiding over full-screen applications depends on detecting them.
    const bool trackerOnItsOwn = m_state.debugOutlines() || !showOver || m_state.fallBehindWindows();

    untracked([&] {
        if (m_power) m_power->setWatchCalls(quietDuringCalls);
        // True on the change from stopped to running alone, so that refresh() is asked to prewarm
        // the snowfall then and not on each later change of a setting.
        const bool fadeIn = running && !m_wasRunning;
        m_wasRunning = running;
        for (auto& [number, overlay] : m_overlays) refresh(*overlay, fadeIn);
        m_settling->configure(piles);
        m_dockAX->setOn(running && dockExact);
        applyGarlands(dockDrape, wraps, tails, menuBarDrape);
        applyClearAndShake(requests, running);
        // Snowmen.
        PileFigureController& figures = *m_figures;
        figures.seasonID = season.id().rawValue;
        figures.rule = season.settling();
        figures.calm = reduceMotion;
        // The plain values are set first, as figureDidSet() and rebuild() run straight after and
        // have to find them. The previous figure is passed on because the exchange has already
        // overwritten it in the controller.
        const PileFigure* previousFigure = std::exchange(figures.figure, season.pileFigure());
        figures.figureDidSet(previousFigure);
        if (std::exchange(figures.enabled, figuresOn) != figuresOn) figures.rebuild();
        SoundPlayer::shared().isEnabled = soundOn;
        applyPointer(routes, running);
        m_caps->configure(caps);
        m_sweeper->configure(sweeper);
        m_flyer->configure(flyer);
        m_skyShow->configure(skyShow);
        m_eaves->configure(eaves);
        m_keepsakes->configure(std::move(keepsakes));
        m_centerpiece->configure(std::move(tree));
        applyToyRequests(requests);
        // Elf.
        CompanionController& elf = *m_companion;
        elf.rule = season.settling();
        const Companion* previousCompanion = std::exchange(elf.companion, season.companion());
        elf.companionDidSet(previousCompanion);
        if (running && companion && season.companion() && !reduceMotion) {
            // The companion is enabled while it is wanted and the time is not calm. Acting on a
            // change alone avoids restarting it on each run of apply(): calm setting in turns the
            // switch from true to false and stops it, calm ending turns it back and hands it its
            // last windows.
            if (std::exchange(elf.enabled, !calm) != !calm) {
                if (calm) elf.stop();
                else elf.updateWindows(elf.windows());
            }
        } else if (std::exchange(elf.enabled, false)) {
            elf.stop();
        }
        m_countdown->configure(std::move(card));
        // After every controller's switch above.
        const bool wantTracker = trackerOnItsOwn || piles.settleOnWindows || caps.enabled || figures.enabled ||
                                 flyer.enabled || m_keepsakes->config().enabled || m_centerpiece->config().enabled ||
                                 elf.enabled;
        // The keepsakes and the tree were asked through config(), because their local
        // configurations were moved away above and can no longer be read.
        applyWindowTracking(running && wantTracker, showOver, settleOnWidgets);
        applyAmbientTimer(running);
    });
}

void OverlayManager::applyGarlands(bool dockDrape, bool wraps, bool tails, const std::vector<bool>& menuBarDrape) {
    if (m_lastDockDrape != dockDrape || m_lastDockDrapeWraps != wraps || m_lastDockDrapeTails != tails) {
        m_lastDockDrape = dockDrape;
        m_lastDockDrapeWraps = wraps;
        m_lastDockDrapeTails = tails;
        // A full refresh and not just a redraw: dockInfo() works the garland into the shelf height
        // and the lift that the piles are given.
        refreshDock();
    }
    if (m_lastMenuBarDrape != menuBarDrape) {
        m_lastMenuBarDrape = menuBarDrape;
        applyMenuBarDrape();
    }
}

// A request made while off is consumed, never replayed.
void OverlayManager::applyClearAndShake(const Requests& requests, bool running) {
    if (requests.shake != m_lastShakeRequest) {
        m_lastShakeRequest = requests.shake;
        if (running) {
            // Also recorded in the detector that trackShake() asks, so it knows of this shake too.
            m_shake.setLastShake(now());
            m_settling->shakeAll();
            m_eaves->knockAll();
        }
    }
    if (requests.clear != m_lastClearRequest) {
        // Unlike a shake, a clear is carried out even while the overlays are not running.
        m_lastClearRequest = requests.clear;
        m_settling->clear();
        m_figures->clearAll();
        m_eaves->knockAll();
    }
}

// After the toys are configured, so that a request finds them switched on or off.
void OverlayManager::applyToyRequests(const Requests& requests) {
    if (requests.sweeper != m_lastSweeperRequest) {
        m_lastSweeperRequest = requests.sweeper;
        m_sweeper->runNow(now());
    }
    if (requests.skyShow != m_lastShowRequest) {
        m_lastShowRequest = requests.skyShow;
        m_skyShow->showNow();
    }
    if (requests.flyer != m_lastFlyerRequest) {
        m_lastFlyerRequest = requests.flyer;
        m_flyer->flyNow(now());
    }
}

// The pointer routes with the global pointer monitor they need, and the hotspot router.
void OverlayManager::applyPointer(const CursorRoutes& routes, bool running) {
    m_cursorRoutes = routes;
    // One monitor serves the three routes; cursorMoved() looks at m_cursorRoutes to see which are
    // on, so switching one route needs no new monitor.
    const bool anyRoute = routes.sweep || routes.build || routes.shake;
    if (anyRoute && !m_cursorMonitor && m_desktop.pointer) {
        m_cursorMonitor = m_desktop.pointer->addGlobalMonitor(
            PointerEventMask::mouseMoved,
            heldVoid(weak_from_this(), [](OverlayManager& self, const PointerEvent& e) { self.cursorMoved(e); }));
    } else if (!anyRoute && m_cursorMonitor) {
        m_cursorMonitor = {};
    }
    if (m_hotspots) {
        // Set before start(), which does nothing without hotspots: a hotspot registered later
        // starts the poll by itself if this is on.
        m_hotspots->isOn = running;
        if (running) m_hotspots->start();
        else m_hotspots->stop();
    }
}

// Starts or stops the window tracker, and re-sends the windows to the piles when the full-screen
// filter or the widgets setting changed.
void OverlayManager::applyWindowTracking(bool track, bool showOver, bool settleOnWidgets) {
    if (track) m_tracker->start();
    else if (m_tracker->isRunning()) m_tracker->stop();
    // The tracker may have no news after a change of these settings, so the piles are sent the
    // known windows again.
    if (m_lastShowOverFullScreen == showOver && m_lastSettleOnWidgets == settleOnWidgets) return;
    m_lastShowOverFullScreen = showOver;
    m_lastSettleOnWidgets = settleOnWidgets;
    const auto& visible = visibleWindows(m_tracker->windows());
    m_listScratch.assign(visible.begin(), visible.end());
    if (settleOnWidgets)
        m_listScratch.insert(m_listScratch.end(), m_tracker->widgets().begin(), m_tracker->widgets().end());
    m_settling->updateWindows(m_listScratch, now());
}

void OverlayManager::applyAmbientTimer(bool running) {
    if (!running) {
        m_ambientTimer.cancel();
        m_ambientTimer = {};
    } else if (!m_ambientTimer.isActive()) {
        // Without this reset the first dt would span the whole time the timer was stopped. An
        // active timer is left alone, as apply() comes by here on each change of a setting.
        m_lastTick = now();
        m_ambientTimer = MainLoop::main().every(tickInterval, tickTolerance, weakly(shared_from_this(), [](OverlayManager& self) {
            self.tick();
        }));
    }
}

void OverlayManager::seasonChanged(const Season& season) {
    // Has to come first: syncScreens() below builds the new overlays with the particles of
    // m_season. The controllers are cleared before the overlays go, and the overlays are rebuilt,
    // not reused, as an overlay is given its particles when it is made.
    m_season = &season;
    m_settling->setRule(season.settling());
    m_settling->clear();
    m_caps->clear();
    m_sweeper->endAllRuns();
    m_flyer->clear();
    m_companion->stop();
    m_keepsakes->removeAll();
    forgetCenterpiece();
    m_eaves->clear();
    m_skyShow->stop();
    for (auto& [number, overlay] : m_overlays) overlay->teardown();
    m_overlays.clear();
    m_debugFrames.clear();
    syncScreens();
}

// MARK: - Refresh, Dock, garlands

void OverlayManager::placeDebugFrame(OverlayWindow& overlay) {
    if (auto it = m_debugFrames.find(overlay.screenInfo().id); it != m_debugFrames.end()) {
        // A 6 pt stroke lies half on each side of its path, so a path 3 pt inside the bounds
        // paints the outermost 6 pt and loses nothing at the edge.
        it->second->setPath(Path::rect(overlay.interactive()->bounds().insetBy(3, 3)));
        it->second->setHidden(!m_state.debugTint());
    }
}

// The renderer reads its screen's landing field every frame and hands its landings to the piles.
template <typename Renderer>
void OverlayManager::connectLandings(Renderer& renderer, uint32_t display) {
    const std::weak_ptr<OverlayManager> weak = weak_from_this();
    renderer.landingField = held(weak, static_cast<const LandingField*>(nullptr),
                                 [display](OverlayManager& self) { return self.m_settling->landingField(display); });
    renderer.deliver = heldVoid(weak, [display](OverlayManager& self, std::span<const Landing> landings) {
        // Looked up by number on each delivery: the display may be gone by then, and its landings
        // are dropped.
        auto it = self.m_overlays.find(display);
        if (it != self.m_overlays.end()) self.m_settling->absorbLandings(landings, it->second->screenInfo());
    });
}

void OverlayManager::connectRenderer(FlakeRenderer& flakes, OverlayWindow& overlay) {
    const std::weak_ptr<OverlayManager> weak = weak_from_this();
    const uint32_t display = overlay.screenInfo().id;
    // Marks the renderer so that refresh() wires it once and not on each call.
    flakes.isConnected = true;
    connectLandings(flakes, display);
    flakes.cursor = held(weak, std::optional<Point>(), [display](OverlayManager& self) -> std::optional<Point> {
        auto it = self.m_overlays.find(display);
        if (it == self.m_overlays.end() || !self.m_desktop.pointer) return std::nullopt;
        const ScreenInfo& screen = it->second->screenInfo();
        const Point p = self.m_desktop.pointer->location();
        // A pointer on another display gives none. Otherwise it is moved into the overlay's own
        // coordinates: with an overlay at (1440, 0), a pointer at (1500, 300) becomes (60, 300).
        if (!screen.frame.contains(p)) return std::nullopt;
        return Point{p.x - screen.overlayFrame.minX(), p.y - screen.overlayFrame.minY()};
    });
}

// Brings one overlay in line with the settings and the full-screen state: wires its renderers,
// sets the snowfall's values, asks overlayLook() what to show and applies the answer. setActive()
// comes last, when the overlay's layers are already in the state they are to appear in.
void OverlayManager::refresh(OverlayWindow& overlay, bool fadeIn) {
    if (auto* flakes = dynamic_cast<FlakeRenderer*>(&overlay.particles()); flakes && !flakes->isConnected)
        connectRenderer(*flakes, overlay);
    // Falling debris lands on the same piles as the snowfall.
    if (DebrisRenderer* debris = overlay.debris()) connectLandings(*debris, overlay.screenInfo().id);
    // Piles grow by random drops only while no overlay's snowfall lands real flakes.
    m_settling->particlesLand = dynamic_cast<const FlakeRenderer*>(&overlay.particles()) != nullptr ||
                                std::any_of(m_overlays.begin(), m_overlays.end(), [](const auto& entry) {
        return dynamic_cast<const FlakeRenderer*>(&entry.second->particles()) != nullptr;
    });
    FallingParticles& particles = overlay.particles();
    particles.setIntensity(m_state.intensity(), throttle());
    particles.setWind(m_state.wind());
    particles.setSizeScale(m_state.particleSize());
    particles.setOpacity(m_state.particleOpacity());
    const uint32_t display = overlay.screenInfo().id;
    const bool fullScreenApp = m_fullScreenApps.count(display) > 0;
    const bool full = blockedScreens().count(display) > 0;
    const OverlayLook look =
        overlayLook(isRunning(), m_state.showOverFullScreen(), m_state.fallBehindWindows(), full, fullScreenApp);
    overlay.setParticlesBehindWindows(look.particlesBehindWindows);
    overlay.setDebugTint(m_state.debugTint());
    placeDebugFrame(overlay);
    overlay.setSharing(m_state.showInScreenshots());
    overlay.debugOutlines().layer()->setHidden(!m_state.debugOutlines());
    const bool visible = overlay.panel().isVisible();
    // Prewarming belongs before setActive() below, while the overlay is not yet on view. An
    // overlay already visible is prewarmed on a fade-in alone, so moving a slider does not set it
    // off again.
    if (look.shown && (fadeIn || !visible)) particles.prewarm();
    if (m_log.isOn() && FullScreenLog::refreshChangesSomething(visible, look.shown, full, overlay.dockShown()))
        log(FullScreenLog::refreshLine(display, look.shown, full, m_anticipated, m_fullScreen));
    MenuBarDrapeLayer& drape = overlay.menuBarDrape();
    if (std::exchange(drape.suppressed, look.menuBarDrapeSuppressed) != look.menuBarDrapeSuppressed)
        drape.updateVisibility();
    overlay.setActive(look.shown ? Active::Yes : Active::No, look.dockShown ? DockShown::Yes : DockShown::No);
}

std::optional<DockInfo> OverlayManager::dockInfo(const std::vector<ScreenInfo>& screens) const {
    std::optional<Rect> reading;
    if (const auto& r = m_dockAX->reading()) reading = r->bar;  // already global, y up
    auto dock = DockInfo::current(screens, m_tracker->dockBarShown(), reading);
    if (!dock) return std::nullopt;
    // A full-screen display holds no Dock pile. The shaped set decides, so an application made of
    // stacked full-width windows counts as well.
    dock->holdsPile = !m_fullScreenShaped.count(dock->screenID);
    dock->shelf.reset();
    dock->drapeLift = 0;
    if (m_state.dockDrape())
        if (const DockDrape* spec = m_season->dockDrape()) {
            // The garland is lifted when a panel shows its own content, and the shelf grows by the
            // same amount so that the snow lies on the lifted garland: a shelf of 10 pt with a
            // lift of 4 becomes 14.
            if (dock->showsContent) dock->drapeLift = drapeLift(*spec, dock->bar, dock->tile, dock->corner);
            dock->shelf = dockShelf(dock->bar, dock->tile, dock->corner, *spec, strandAspect(*spec));
            if (dock->shelf) dock->shelf->height += dock->drapeLift;
        }
    return dock;
}

void OverlayManager::refreshDock() {
    untracked([&] {
        // Recorded here for tick(), which compares them to decide whether the Dock has to be read
        // again.
        m_dockInsets = DockInfo::bottomInsets();
        m_dockTiles = DockInfo::signature();
        const auto screens = m_desktop.screens ? ScreenInfo::all(*m_desktop.screens) : std::vector<ScreenInfo>{};
        // The piles get the new Dock first, because applyDockDrape() and panelBar() both read it
        // back from m_settling.
        m_settling->updateDock(dockInfo(screens));
        applyDockDrape();
        if (m_tracker)
            for (auto& [number, overlay] : m_overlays)
                overlay->menuBarDrape().avoid(visibleWindows(m_tracker->windows()),
                                              overlay->screenInfo().overlayFrame.origin, panelBar());
    });
}

void OverlayManager::applyDockDrape() {
    const DockDrape* spec = m_state.dockDrape() ? m_season->dockDrape() : nullptr;
    std::optional<DockInfo> dock;
    if (m_settling->dock && m_settling->dock->holdsPile) dock = m_settling->dock;
    else if (m_settling->keepsDockDrawn && m_settling->shelvedDock()) dock = m_settling->shelvedDock();
    const bool wraps = m_state.dockDrapeWraps(), tails = m_state.dockDrapeTails();
    for (auto& [number, overlay] : m_overlays) {
        DockDrapeLayer& drape = overlay->dockDrape();
        if (!spec || !dock || dock->screenID != number) {
            drape.layer()->setHidden(true);  // the key stays: the same Dock back shows at once
            continue;
        }
        // The bar goes from global points to the overlay's own, plus the lift: with an overlay at
        // (1440, 0), a bar at (1800, 8) and a lift of 6 it starts at (360, 14).
        const ScreenInfo& screen = overlay->screenInfo();
        // Over a panel's own content the garland only runs along its top, raised clear of it.
        const Rect bar = dock->bar.offsetBy(-screen.overlayFrame.minX(), dock->drapeLift - screen.overlayFrame.minY());
        drape.update(*spec, wraps && !dock->showsContent, tails && !dock->showsContent, bar, dock->tile, dock->corner,
                     screen.scale);
    }
}

std::optional<Rect> OverlayManager::panelBar() const {
    // Asks for a panel with content and not for holdsPile, so unlike dockBarRect() the answer does
    // not depend on whether the Dock carries a pile.
    if (m_settling->dock && m_settling->dock->showsContent) return m_settling->dock->bar;
    return std::nullopt;
}

void OverlayManager::applyMenuBarDrape() {
    // A null spec stands for both cases, the setting off and a season without such a garland, and
    // hides the layer on each overlay.
    const DockDrape* spec = m_state.menuBarDrape() ? m_season->menuBarDrape() : nullptr;
    const bool sides = m_state.menuBarDrapeSides(), notchBow = m_state.notchBow();
    for (auto& [number, overlay] : m_overlays) {
        MenuBarDrapeLayer& drape = overlay->menuBarDrape();
        if (spec) {
            drape.update(*spec, overlay->screenInfo(), sides, notchBow);
            if (m_tracker)
                drape.avoid(visibleWindows(m_tracker->windows()), overlay->screenInfo().overlayFrame.origin, panelBar());
        } else {
            drape.shown = false;
            drape.layer()->setHidden(true);
        }
    }
}

}  // namespace tevra
