#pragma once
// The state behind the wallpapers window and the settings' wallpaper section: the wallpapers the
// user can choose and which are unlocked, the selection, the target screen ("all" or a screen
// key), the tiles' thumbnails, applying and restoring through a WallpaperManager, and one status
// line. Each view owns its own model. Main thread; thumbnails are drawn on a queue of their own.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "events/WallpaperManager.h"
#include "platform/Image.h"
#include "platform/Observation.h"
#include "state/EventProgram.h"

namespace tevra {

class Screens;
class SerialQueue;
class Store;

class WallpapersModel : public std::enable_shared_from_this<WallpapersModel> {
public:
    struct ScreenChoice {
        std::string id;    // "all" or a screen key
        std::string name;  // "All Screens" or the screen's name
        friend bool operator==(const ScreenChoice&, const ScreenChoice&) = default;
    };
    static constexpr int thumbnailPixelSize = 480;

    // `store`, `screens` and `pictures` outlive the model; `screens` or `pictures` may be null (no
    // screens, or no desktop picture to change). Placeholders go to the Store's folder's
    // "Wallpapers/"; `resources` empty = the program's resource folder.
    static std::shared_ptr<WallpapersModel> make(EventProgram program, Store& store, Screens* screens,
                                                 DesktopPictures* pictures, std::filesystem::path resources = {});
    ~WallpapersModel();

    const EventProgram& program() const { return m_program; }
    Store& store() const { return m_store; }
    WallpaperManager& manager() { return m_manager; }
    Screens* screenSource() const { return m_screenSource; }

    // Observed; notify only when the value changes.
    const std::optional<WallpaperID>& selection() const { return m_selection.get(); }
    void setSelection(std::optional<WallpaperID> id) { m_selection.set(std::move(id)); }
    const std::string& target() const { return m_target.get(); }
    void setTarget(std::string target) { m_target.set(std::move(target)); }
    const std::vector<ScreenChoice>& screens() const { return m_screens.get(); }
    const std::map<WallpaperID, Image>& thumbnails() const { return m_thumbnails.get(); }
    bool isBusy() const { return m_isBusy.get(); }
    const std::optional<std::string>& message() const { return m_message.get(); }

    void refreshScreens();
    // The program's wallpapers that have a file, in its order, then the other files' ids (titled
    // by the id, always unlocked).
    std::vector<WallpaperInfo> wallpapers() const;
    bool isUnlocked(const WallpaperInfo& info) const;
    // Why the list is empty, for the page to say instead of showing nothing; none when it is not.
    std::optional<std::string> emptyReason() const;
    bool canApply() const;
    std::vector<Screen> targetScreens() const;
    std::string lockCaption(const std::optional<CollectibleID>& unlockedBy) const;
    // Whether some screen shows this wallpaper of ours.
    bool isApplied(const WallpaperID& id) const;

    // Makes the missing thumbnails one after another; `done` after the last (main thread).
    void loadThumbnails(std::function<void()> done = {});
    // Sets the selection on the target; `done` once the outcome is in `message`.
    void apply(std::function<void()> done = {});
    // Puts back what the target showed before; `done` once the outcome is in `message`.
    void restore(std::function<void()> done = {});

private:
    WallpapersModel(EventProgram program, Store& store, Screens* screens, DesktopPictures* pictures,
                    std::filesystem::path resources);
    void loadNext(std::shared_ptr<std::vector<WallpaperID>> pending, std::function<void()> done);

    EventProgram m_program;
    Store& m_store;
    Screens* m_screenSource;
    std::filesystem::path m_resources;
    WallpaperManager m_manager;
    std::unique_ptr<SerialQueue> m_thumbnailQueue;

    Observed<std::optional<WallpaperID>> m_selection;
    Observed<std::string> m_target{"all"};
    Observed<std::vector<ScreenChoice>> m_screens;
    Observed<std::map<WallpaperID, Image>> m_thumbnails;
    Observed<bool> m_isBusy{false};
    Observed<std::optional<std::string>> m_message;
};

}  // namespace tevra
