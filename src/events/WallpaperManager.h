#pragma once
// Puts the season's wallpapers on the screens as desktop pictures and gives each screen back the
// picture it had before. Wallpapers are "<id>.png" in the resource folder's "Wallpapers/"; an id
// without one gets a drawn winter landscape, written once into the placeholder folder and reused.
// The picture a screen showed before our first wallpaper is remembered in the Store under the
// screen's key until that screen is restored. The static helpers run on any thread; an instance
// lives on the main thread, and everything that waits on the desktop (preparing the file, reading
// and setting pictures) runs on the wallpaper queue, with only the outcome posted back.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Color.h"
#include "platform/Image.h"
#include "platform/Lifetime.h"
#include "platform/desktop/DesktopPictures.h"
#include "platform/desktop/Screens.h"
#include "state/Identifiers.h"
#include "state/PersistedState.h"

namespace tevra {

class SerialQueue;
class Store;

// A failure a user can read.
struct WallpaperError {
    std::string description;
};

template <class T>
struct WallpaperResult {
    std::optional<T> value;
    WallpaperError error;
    bool ok() const { return value.has_value(); }
    static WallpaperResult failure(std::string description) { return {std::nullopt, {std::move(description)}}; }
};

class WallpaperManager {
public:
    // --- placeholder pictures ---
    static constexpr uint64_t fnvOffsetBasis = 0xcbf29ce484222325ull;
    static constexpr int placeholderVersion = 1;
    // 64-bit FNV-1a of the UTF-8 bytes, starting from `hash`.
    static uint64_t fnv1a64(uint64_t hash, std::string_view text);
    // Six-sector HSV, opaque. h wraps (its fractional part, with its sign).
    static Color hsvColor(double h, double s, double v);
    // The winter night landscape of `id` at w × h pixels, the same for one id every time; none when
    // the bitmap cannot be made. `draws` (tests): how many random numbers it took.
    static std::optional<Image> placeholderImage(const WallpaperID& id, int w, int h, int* draws = nullptr);
    // Where a hill's ridge is sampled: k × step while below `width`, and `width` itself only when a
    // step lands on it exactly (otherwise the closing line to (width, 0) ends the shape).
    static std::vector<double> ridgeSampleXs(double width, double step);
    enum class ImageType { PNG };
    // Writes the picture atomically (the target is never absent or half written). False when the
    // folder is missing or the write failed; never throws.
    static bool writeImage(const Image& image, const std::filesystem::path& target, ImageType type);

    // --- files ---
    // The resource folder's "Wallpapers/" (the program's resource folder by default).
    static std::filesystem::path wallpaperFolder(const std::filesystem::path& resources = {});
    static std::optional<std::filesystem::path> resourceURL(const WallpaperID& id,
                                                            const std::filesystem::path& resources = {});
    // Every wallpaper id of the resource folder, sorted: "Wallpapers/<id>.png" ("_5k" variants are
    // not wallpapers) and the rendered art "<season>_wallpaper_<n>@2x.png" beside the other pictures.
    static std::vector<WallpaperID> resourceIDs(const std::filesystem::path& resources = {});
    static std::filesystem::path placeholderFile(const WallpaperID& id, const std::filesystem::path& folder);
    // A picture file for `id`: the resource, else its placeholder (drawn and written when missing).
    static WallpaperResult<std::filesystem::path> ensureFile(const WallpaperID& id,
                                                              const std::filesystem::path& resources,
                                                              const std::filesystem::path& placeholderFolder);
    // A picture for a tile, at most `maxPixelSize` wide or high: the ready-made "<id>_thumb" asset,
    // else the resource decoded at that size, else the placeholder drawn at m × m·9/16.
    static std::optional<Image> thumbnail(const WallpaperID& id, int maxPixelSize,
                                          const std::filesystem::path& resources = {});
    // Whether a desktop picture is one of our own files (in the resource or placeholder folder;
    // whole path components only, so "Wallpapers2/x.png" is not in "Wallpapers").
    static bool isOurs(const std::string& url, const std::filesystem::path& resources,
                       const std::filesystem::path& placeholderFolder);

    // --- screen keys: they name a screen wherever the saved state stores one (wallpapers, the
    // tree, keepsakes, snowmen), so every producer of a key goes through these two functions ---
    // The display's UUID when the desktop knows one for `number`, else "display-" and the number.
    // Any thread.
    static std::string displayKey(uint32_t number);
    // The screen's UUID, else displayKey() of its number; "screen-" and its name for a screen
    // without a number (0: no X monitor is numbered so). Main thread.
    static std::string screenKey(const Screen& screen);

    // --- an instance ---
    // `store` and `pictures` outlive the manager; `resources` empty = the program's folder.
    WallpaperManager(Store& store, std::filesystem::path placeholderDirectory, DesktopPictures* pictures,
                     std::filesystem::path resources = {});
    ~WallpaperManager();

    // Prepares the file off the main thread, then sets it on `screens` in order, remembering each
    // screen's earlier picture once. `done` runs on the main thread with the outcome (not when
    // the manager is gone by then).
    void apply(const WallpaperID& id, std::vector<Screen> screens,
               std::function<void(std::optional<WallpaperError>)> done);
    // Puts back what `screens` showed before ours (a picture, or none and the background colour),
    // off the main thread; `done` on the main thread with the number restored, or a failure when
    // any screen could not be put back (the others stay restored).
    void restore(const std::vector<Screen>& screens, std::function<void(WallpaperResult<int>)> done);

    const std::filesystem::path& placeholderDirectory() const { return m_placeholderDirectory; }
    const std::filesystem::path& resources() const { return m_resources; }

private:
    struct Job {
        Screen screen;
        std::string key;
        bool remember = false;                // nothing is remembered for the screen yet
        std::optional<SavedWallpaper> before;  // what it showed, when that is to be remembered
    };
    void rememberThenSet(const WallpaperID& id, const std::filesystem::path& file, std::vector<Job> jobs,
                         std::function<void(std::optional<WallpaperError>)> done);

    Store& m_store;
    std::filesystem::path m_placeholderDirectory;
    DesktopPictures* m_pictures;
    std::filesystem::path m_resources;
    std::unique_ptr<SerialQueue> m_queue;
    Lifetime m_lifetime;  // the answers coming back from the queue end with this
};

}  // namespace tevra
