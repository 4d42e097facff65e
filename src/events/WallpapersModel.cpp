/*
 * Joins the wallpaper files found on disk with the event program's list, the Store's saved state
 * and the attached screens, and turns the user's choice into jobs for the manager. apply() and
 * restore() raise the busy flag before handing over; their callbacks write the message, clear the
 * flag and then call `done`. Thumbnails pass one at a time through a separate queue, each result
 * returning to the main thread before the next is started. Callbacks hold the model weakly, so
 * once it is gone they end without calling `done`.
 */
#include "events/WallpapersModel.h"

#include <algorithm>
#include <set>

#include "platform/MainLoop.h"
#include "platform/SerialQueue.h"
#include "platform/desktop/Screens.h"
#include "state/Store.h"

namespace tevra {

std::shared_ptr<WallpapersModel> WallpapersModel::make(EventProgram program, Store& store, Screens* screens,
                                                       DesktopPictures* pictures, std::filesystem::path resources) {
    // The constructor is private, so std::make_shared could not reach it.
    auto model = std::shared_ptr<WallpapersModel>(
        new WallpapersModel(std::move(program), store, screens, pictures, std::move(resources)));
    model->refreshScreens();
    return model;
}

WallpapersModel::WallpapersModel(EventProgram program, Store& store, Screens* screens, DesktopPictures* pictures,
                                 std::filesystem::path resources)
    : m_program(std::move(program)), m_store(store), m_screenSource(screens), m_resources(resources),
      m_manager(store, store.directory() / "Wallpapers", pictures, resources),
      m_thumbnailQueue(SerialQueue::make("app.tevra.wallpaper-thumbnails")) {}

// Defined here because the header only forward-declares SerialQueue, and destroying the unique_ptr
// needs the complete type.
WallpapersModel::~WallpapersModel() = default;

void WallpapersModel::refreshScreens() {
    std::vector<ScreenChoice> choices{{"all", "All Screens"}};
    if (m_screenSource)
        for (const Screen& screen : m_screenSource->screens())
            choices.push_back({WallpaperManager::screenKey(screen), screen.name});
    m_screens.set(std::move(choices));
    const auto& now = m_screens.peek();
    // A target whose screen has gone falls back to "all", which is in every list built above. With
    // target "display-7" and only "display-3" attached, the target becomes "all".
    if (std::none_of(now.begin(), now.end(), [&](const ScreenChoice& c) { return c.id == m_target.peek(); }))
        m_target.set("all");
}

// With program order b, x, a and files a, b, c, the result is b, a, c: x has no file, and c is
// added from the folder.
std::vector<WallpaperInfo> WallpapersModel::wallpapers() const {
    const std::vector<WallpaperID> ids = WallpaperManager::resourceIDs(m_resources);
    const std::set<WallpaperID> present(ids.begin(), ids.end());
    std::vector<WallpaperInfo> list;
    std::set<WallpaperID> named;
    for (const WallpaperInfo& info : m_program.wallpapers) {
        named.insert(info.id);
        if (present.contains(info.id)) list.push_back(info);
    }
    for (const WallpaperID& id : ids)
        if (!named.contains(id)) list.push_back({id, id.rawValue, std::nullopt});
    return list;
}

std::optional<std::string> WallpapersModel::emptyReason() const {
    if (!wallpapers().empty()) return std::nullopt;
    // The parent is named because pictures are looked for beside "Wallpapers/" as well as in it.
    const std::filesystem::path folder = WallpaperManager::wallpaperFolder(m_resources).parent_path();
    if (folder.empty()) return "No wallpapers are installed: Tevra has no resource folder.";
    return "No wallpapers are installed: none were found in " + folder.string() + ".";
}

bool WallpapersModel::isUnlocked(const WallpaperInfo& info) const {
    return !info.unlockedBy || m_store.owns(*info.unlockedBy);
}

// setSelection() takes any id, so the selection is checked against the current list; one that is
// not listed cannot be applied.
bool WallpapersModel::canApply() const {
    if (isBusy() || !selection()) return false;
    for (const WallpaperInfo& info : wallpapers())
        if (info.id == *selection()) return isUnlocked(info);
    return false;
}

// Empty without a screen source, or when the target's key matches no attached screen.
std::vector<Screen> WallpapersModel::targetScreens() const {
    std::vector<Screen> out;
    if (!m_screenSource) return out;
    for (const Screen& screen : m_screenSource->screens())
        if (target() == "all" || WallpaperManager::screenKey(screen) == target()) out.push_back(screen);
    return out;
}

// The first event with this reward decides: an advent event for day 5 gives "Unlocks with door 5",
// another kind on month 12, day 6 gives "Unlocks on 12/6".
std::string WallpapersModel::lockCaption(const std::optional<CollectibleID>& unlockedBy) const {
    if (!unlockedBy) return "Locked";
    for (const CalendarEvent& event : m_program.events) {
        if (event.reward != *unlockedBy) continue;
        if (const auto* advent = std::get_if<CalendarEvent::Advent>(&event.kind))
            return "Unlocks with door " + std::to_string(advent->day);
        return "Unlocks on " + std::to_string(event.month) + "/" + std::to_string(event.day);
    }
    return "Locked";
}

// Answers from the saved state without asking the desktop. The id is the mapped value, not the
// key, hence the search through the entries.
bool WallpapersModel::isApplied(const WallpaperID& id) const {
    const auto& applied = m_store.state().appliedWallpapers;
    return std::any_of(applied.begin(), applied.end(), [&](const auto& entry) { return entry.second == id; });
}

// When nothing is missing, `done` runs before this returns.
void WallpapersModel::loadThumbnails(std::function<void()> done) {
    auto pending = std::make_shared<std::vector<WallpaperID>>();
    for (const WallpaperInfo& info : wallpapers())
        if (!m_thumbnails.peek().contains(info.id)) pending->push_back(info.id);
    std::reverse(pending->begin(), pending->end());  // taken from the back, in list order
    loadNext(std::move(pending), std::move(done));
}

void WallpapersModel::loadNext(std::shared_ptr<std::vector<WallpaperID>> pending, std::function<void()> done) {
    if (pending->empty()) {
        if (done) done();
        return;
    }
    // Copied, because pop_back() ends the life of the element.
    const WallpaperID id = pending->back();
    pending->pop_back();
    // A strong pointer held by the job could make the queue's thread the one that destroys the
    // model.
    const std::weak_ptr<WallpapersModel> weak = weak_from_this();
    m_thumbnailQueue->dispatch([weak, id, resources = m_resources, pending, done = std::move(done)]() mutable {
        auto picture = WallpaperManager::thumbnail(id, thumbnailPixelSize, resources);
        MainLoop::postToMain([weak, id, pending, done = std::move(done), picture = std::move(picture)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            // A thumbnail not made gets no entry, so a later call tries again.
            if (picture && !self->m_thumbnails.peek().contains(id))
                self->m_thumbnails.mutate([&](auto& map) { map[id] = picture->withScale(2); });
            // Goes on after a failed picture too, so one failure does not hold up the rest.
            self->loadNext(std::move(pending), std::move(done));
        });
    });
}

// When canApply() refuses, the message stays as it was and `done` is not called.
void WallpapersModel::apply(std::function<void()> done) {
    if (!canApply() || !selection()) return;
    const std::vector<Screen> screens = targetScreens();
    // A chosen screen that was unplugged is not success on no screen at all.
    if (target() != "all" && screens.empty()) {
        m_message.set("Couldn't set the wallpaper: the screen is not connected.");
        if (done) done();
        return;
    }
    // Set before the hand-over, so canApply() and restore() refuse a second request until the
    // callback clears it.
    m_isBusy.set(true);
    m_message.set("Applying\u2026");
    const std::weak_ptr<WallpapersModel> weak = weak_from_this();
    m_manager.apply(*selection(), screens, [weak, done = std::move(done)](std::optional<WallpaperError> error) {
        auto self = weak.lock();
        if (!self) return;
        self->m_message.set(error ? "Couldn't set the wallpaper: " + error->description : std::string("Wallpaper set."));
        // Cleared after the message is set, so whoever sees the model idle finds the outcome
        // already there.
        self->m_isBusy.set(false);
        if (done) done();
    });
}

// Needs no selection, only that no other job is running.
void WallpapersModel::restore(std::function<void()> done) {
    if (isBusy()) return;
    m_isBusy.set(true);
    m_message.set("Restoring\u2026");
    const std::weak_ptr<WallpapersModel> weak = weak_from_this();
    m_manager.restore(targetScreens(), [weak, done = std::move(done)](WallpaperResult<int> result) {
        auto self = weak.lock();
        if (!self) return;
        // A failure on one screen is reported as a failure even if others were put back; a count
        // of 0 means nothing was remembered for the target.
        if (!result.ok()) self->m_message.set("Couldn't restore: " + result.error.description);
        else self->m_message.set(*result.value > 0 ? "Previous wallpaper restored." : "Nothing to restore on this screen.");
        self->m_isBusy.set(false);
        if (done) done();
    });
}

}  // namespace tevra
