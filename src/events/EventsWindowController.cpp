/*
 * Opens and reuses the event windows. Each show method first passes readyToShow, which fails until
 * configure has kept a program, then builds fresh content and hands it to present. There the kind
 * is looked up in the window map: a window found is raised, after taking the content if it was
 * hidden, and otherwise the maker is asked for a new one. Since content is built before that
 * lookup, a call for a window already on screen builds content that present then drops.
 */
#include "events/EventsWindowController.h"

#include "events/CenterpieceArt.h"
#include "events/CenterpieceViewModel.h"

#include "events/AdventCalendarModel.h"
#include "events/WallpapersModel.h"
#include "platform/Log.h"
#include "state/Store.h"

namespace tevra {

const char* eventWindowKindName(EventWindowKind kind) {
    switch (kind) {
    case EventWindowKind::Advent: return "advent";
    case EventWindowKind::Collection: return "collection";
    case EventWindowKind::Wallpapers: return "wallpapers";
    case EventWindowKind::Centerpiece: return "centerpiece";
    }
    return "";
}

std::shared_ptr<EventsWindowController> EventsWindowController::make(EventClock clock, EventWindowMaker* maker) {
    // The constructor is private, so std::make_shared cannot reach it. Ownership by a shared_ptr
    // is what makes weak_from_this in showAdvent work.
    return std::shared_ptr<EventsWindowController>(new EventsWindowController(std::move(clock), maker));
}

EventsWindowController& EventsWindowController::shared() {
    static const std::shared_ptr<EventsWindowController> instance = make(EventClock::live(), nullptr);
    return *instance;
}

void EventsWindowController::configure(const EventProgram& program) { configure(program, Store::shared()); }

void EventsWindowController::configure(const EventProgram& program, Store& store) {
    m_program = program;
    m_store = &store;
    store.grantMissingRewards(program);
}

bool EventsWindowController::readyToShow() {
    if (!m_program) {
        reportNotConfigured();
        return false;
    }
    if (!m_store) m_store = &Store::shared();
    return true;
}

void EventsWindowController::reportNotConfigured() const {
    Log::write(LogLevel::Error, "Events", "EventsWindowController.configure(program:) was not called");
}

void EventsWindowController::showAdvent() {
    if (!readyToShow()) return;
    // A window owned by this controller may hold these callbacks. Capturing a shared_ptr would
    // then form a cycle, so they lock a weak one and do nothing once the controller is gone.
    const std::weak_ptr<EventsWindowController> weak = weak_from_this();
    AdventContent content;
    content.model = AdventCalendarModel::make(*m_program, *m_store, m_clock);
    content.onShowCollection = [weak] {
        if (auto self = weak.lock()) self->showCollection();
    };
    content.onShowWallpapers = [weak] {
        if (auto self = weak.lock()) self->showWallpapers();
    };
    present(EventWindowKind::Advent, m_program->title, std::move(content), adventSize);
}

void EventsWindowController::showCollection() {
    if (!readyToShow()) return;
    present(EventWindowKind::Collection, "Collection", CollectionContent{*m_program, m_store, true}, collectionSize);
}

void EventsWindowController::showWallpapers() {
    if (!readyToShow()) return;
    present(EventWindowKind::Wallpapers, "Wallpapers",
            WallpapersContent{WallpapersModel::make(*m_program, *m_store, m_screens, m_pictures)}, wallpapersSize);
}

Size EventsWindowController::centerpieceSize(const Centerpiece& spec) {
    // An aspect of 0.75 gives 460 * 0.75 + 480 = 825 points. The 460 is the tree height that
    // showCenterpiece passes to its model, so the two must change together.
    return {460 * CenterpieceArt::aspect(spec) + 480, 520};
}

void EventsWindowController::showCenterpiece(const Centerpiece& spec, const std::string& season,
                                             const std::string& title) {
    if (!readyToShow()) return;
    auto model = std::make_shared<CenterpieceViewModel>(spec, season, title, *m_program, *m_store, 460, true);
    present(EventWindowKind::Centerpiece, title, CenterpieceContent{std::move(model)}, centerpieceSize(spec));
}

void EventsWindowController::present(EventWindowKind kind, const std::string& title, EventWindowContent content,
                                     Size size) {
    // Title and size count just when a window is first made; one found here is given neither.
    if (auto it = m_windows.find(kind); it != m_windows.end()) {
        // A closed window opens with fresh content in its old frame; one on screen keeps its own.
        if (!it->second->isVisible()) it->second->replaceContent(std::move(content));
        it->second->bringToFront();
        return;
    }
    if (!m_maker) {
        logOnce("events.no-windows", LogLevel::Error, "Events", "no event windows can be made on this display");
        return;
    }
    auto window = m_maker->make(kind, title, size, std::move(content));
    // A maker that returns null leaves no entry in the map, so the next show call tries again.
    if (!window) return;
    // Taken before the move, which empties window; the object itself stays where it is.
    EventWindow& made = *window;
    m_windows.emplace(kind, std::move(window));
    made.bringToFront();
}

EventWindow* EventsWindowController::window(EventWindowKind kind) const {
    auto it = m_windows.find(kind);
    return it == m_windows.end() ? nullptr : it->second.get();
}

}  // namespace tevra
