/*
 * Finds, draws and sets the desktop wallpapers, and puts the earlier pictures back. One part turns
 * an id into a picture: a file among the resources, or else a placeholder drawn from the id's hash
 * and kept on disk. The other part, apply and restore, alternates between the main thread, where
 * the Store is read and changed, and a queue, where files and the desktop are handled. apply saves
 * what a screen showed before changing it, and restore uses up those saved entries. Changes to the
 * desktop are made under one mutex shared by all managers.
 */
#include "events/WallpaperManager.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <set>
#include <system_error>

#include "platform/BitmapContext.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Path.h"
#include "platform/SerialQueue.h"
#include "platform/SplitMix64.h"
#include "state/AssetName.h"
#include "state/Store.h"

namespace tevra {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- placeholder pictures

uint64_t WallpaperManager::fnv1a64(uint64_t hash, std::string_view text) {
    // Each byte is mixed in before the multiplication, the FNV-1a order; swapping the steps would
    // change the hashes and with them the placeholder drawn for an id. An empty text returns the
    // hash passed in.
    for (const unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

Color WallpaperManager::hsvColor(double h, double s, double v) {
    // For h of zero or more, hp lies in 0 ..< 6 and its whole part picks one of six sectors of the
    // colour circle. Example: h 0.5, s 0.5, v 0.8 gives hp 3, c 0.4, x 0.4 and m 0.4, so case 3
    // yields red 0.4, green 0.8, blue 0.8.
    const double hp = std::fmod(h, 1.0) * 6;
    const double c = s * v;
    const double x = c * (1 - std::abs(std::fmod(hp, 2.0) - 1));
    const double m = v - c;
    double r = 0, g = 0, b = 0;
    switch (int(hp)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    return Color::rgba(r + m, g + m, b + m, 1);
}

namespace {

// base and amplitude are fractions of the picture's height, saturation and value go into the fill
// colour with the picture's common hue.
struct Hill {
    double base, amplitude, saturation, value;
};
// Painted in this order, so each lower and brighter hill covers the foot of the one before it.
constexpr Hill kHills[3] = {{0.44, 0.07, 0.28, 0.48}, {0.31, 0.06, 0.16, 0.70}, {0.17, 0.05, 0.06, 0.94}};

// f counts the cycles across the picture's width, p is the phase in radians and a the weight of
// this wave in the ridge.
struct Wave {
    double f, p, a;
};

// Counts the draws so that tests can pin the order of the stream.
struct Stream {
    SplitMix64 rng;
    int draws = 0;
    double u() {
        ++draws;
        return rng.nextUnit();
    }
};

}  // namespace

// The id alone seeds the stream, so an id gets the same draws at every size. Their order is part
// of the picture: adding, removing or moving one call of u() shifts all later values. A finished
// picture takes 1 draw for the hue, 420 * 4 for the dots, 2 for the disc, 3 * 9 for the waves and
// 14 * 2 for the trees, 1738 in all. When nothing can be drawn, draws is left untouched.
std::optional<Image> WallpaperManager::placeholderImage(const WallpaperID& id, int w, int h, int* draws) {
    if (w <= 0 || h <= 0) return std::nullopt;
    BitmapContext ctx(w, h, 1);
    if (!ctx.isValid()) return std::nullopt;
    const double W = w, H = h;
    // Lengths are given for a picture 3840 wide and shrink with the width: the disc's radius is 90
    // there and 9 in a picture 384 wide.
    const double scale = W / 3840;
    Stream s{SplitMix64(fnv1a64(fnvOffsetBasis, id.rawValue))};

    // Draws from 0 to 1 put the hue between 0.48 and 0.86. The largest offset added below, 0.1,
    // still stays under 1, where hsvColor would wrap round.
    const double hue = s.u() * 0.38 + 0.48;
    ctx.drawLinearGradient({{hsvColor(hue, 0.65, 0.10), hsvColor(hue + 0.04, 0.50, 0.30), hsvColor(hue + 0.08, 0.35, 0.50)},
                            {0, 0.6, 1}},
                           {0, H}, {0, 0.25 * H}, GradientExtend::AfterEnd);

    for (int i = 0; i < 420; ++i) {
        const double r = (s.u() * 1.8 + 0.8) * scale;
        const double x = s.u() * W;
        const double y = (s.u() * 0.65 + 0.35) * H;
        const double alpha = s.u() * 0.7 + 0.25;
        ctx.setFillColor(Color::white(1, alpha));
        ctx.fillEllipse({x - r, y - r, 2 * r, 2 * r});
    }

    const double mx = (s.u() * 0.7 + 0.15) * W;
    // The centre lies between 0.68 and 0.85 of the height. At 3840 x 2160 the disc reaches down to
    // 1468.8 - 90 = 1378.8 at the lowest, clear of the tallest possible ridge at 0.545 * 2160 =
    // 1177.2.
    const double my = (s.u() * (0.85 - 0.68) + 0.68) * H;
    const double R = 90 * scale;
    ctx.drawRadialGradient({{Color::rgba(1, 0.97, 0.85, 0.35), Color::rgba(1, 0.97, 0.85, 0)}, {0, 1}}, {mx, my}, R,
                           {mx, my}, 5 * R);
    ctx.setFillColor(Color::rgba(1, 0.98, 0.9, 1));
    ctx.fillEllipse({mx - R, my - R, 2 * R, 2 * R});

    // Samples are 8 scaled units apart but at least 2 pixels: a width of 256 would give 0.53, so 2
    // is used.
    const double step = std::max(8 * scale, 2.0);
    constexpr double twoPi = 2 * std::numbers::pi;
    for (int layer = 0; layer < 3; ++layer) {
        const Hill& hill = kHills[layer];
        Wave waves[3];
        for (Wave& wave : waves) {
            wave.f = s.u() * 2.6 + 0.6;
            wave.p = s.u() * twoPi;
            wave.a = s.u() * 0.7 + 0.3;
        }
        // Each weight is at most 1, so the sum stays within -3 to 3 and the ridge within 1.5
        // amplitudes of its base: for the first hill, 0.44 plus or minus 0.105 of the height.
        auto ridge = [&](double x) {
            double sum = 0;
            for (const Wave& wave : waves) sum += wave.a * std::sin(wave.f * (x / W) * twoPi + wave.p);
            return (hill.base + hill.amplitude * 0.5 * sum) * H;
        };
        Path path;
        path.moveTo({0, 0});
        for (const double x : ridgeSampleXs(W, step)) path.lineTo({x, ridge(x)});
        path.lineTo({W, 0});
        path.close();
        ctx.setFillColor(hsvColor(hue, hill.saturation, hill.value));
        ctx.fillPath(path, FillRule::NonZero);

        // The trees stand on the second hill and are painted before the third, which can cover
        // their feet. Their draws come between the waves of those two hills.
        if (layer == 1) {
            Path trees;
            for (int i = 0; i < 14; ++i) {
                const double x = s.u() * W;
                const double th = (s.u() * 90 + 60) * scale;
                // The foot sinks 6 scaled units below the ridge at the tree's middle, because the
                // ridge can slope away under a foot 0.6 th wide.
                const double y0 = ridge(x) - 6 * scale;
                trees.moveTo({x - 0.3 * th, y0});
                trees.lineTo({x, y0 + th});
                trees.lineTo({x + 0.3 * th, y0});
                trees.close();
            }
            ctx.setFillColor(hsvColor(hue + 0.1, 0.45, 0.22));
            ctx.fillPath(trees, FillRule::NonZero);
        }
    }
    if (draws) *draws = s.draws;
    return ctx.makeImage();
}

std::vector<double> WallpaperManager::ridgeSampleXs(double width, double step) {
    std::vector<double> xs;
    // Written this way round so that NaN is turned away along with zero and negative steps; a step
    // of zero would loop without end.
    if (!(step > 0)) return xs;
    for (int k = 0;; ++k) {
        // Multiplying, rather than adding step each time, keeps rounding errors from piling up.
        // Width 10 with step 4 gives 0, 4, 8; width 8 gives 0, 4, 8 too, its end included once.
        const double x = k * step;
        if (x > width) break;
        xs.push_back(x);
        if (x == width) break;
    }
    return xs;
}

bool WallpaperManager::writeImage(const Image& image, const fs::path& target, ImageType) {
    if (image.isNull()) return false;
    std::error_code ec;
    // A missing folder is a caller's mistake, not something to create behind its back.
    if (!fs::is_directory(target.parent_path().empty() ? fs::path(".") : target.parent_path(), ec)) return false;
    const auto bytes = image.encodePNG();
    if (!bytes) return false;
    const FileResult written =
        atomicWrite(target, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // The caller gets just a bool, so the reason for a failed write goes to the log.
    if (!written) Log::write(LogLevel::Error, "Wallpapers", "cannot write " + target.string() + ": " + written.error);
    return bool(written);
}

// ---------------------------------------------------------------- files

namespace {

bool isFile(const fs::path& p) {
    // With an error_code a missing or unreadable path counts as no file instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// A rendered wallpaper among the resource folder's pictures: "<season>_wallpaper_<n>", not a thumbnail.
bool isWallpaperArt(const std::string& name) {
    // The 11 is the length of "_wallpaper_"; text is needed on both sides of it.
    // "advent_wallpaper_3" passes, while "_wallpaper_3", "advent_wallpaper_" and
    // "advent_wallpaper_3_thumb" do not. What follows is not checked to be a number.
    const auto at = name.find("_wallpaper_");
    if (at == std::string::npos || at == 0 || at + 11 >= name.size()) return false;
    return !(name.size() >= 6 && name.compare(name.size() - 6, 6, "_thumb") == 0);
}

// Ids become parts of file names, so this check has to come before a path is built from one. A
// refused id is logged once, however often it is asked for.
bool safeID(const WallpaperID& id) {
    if (AssetName(id.rawValue).isSafeFileName()) return true;
    logOnce("wallpaper-id:" + id.rawValue, LogLevel::Error, "Wallpapers", "wallpaper id is not a plain file name: " + id.rawValue);
    return false;
}

}  // namespace

// An empty argument stands for the program's own resource folder. If that is unknown too, the
// result is empty rather than a relative "Wallpapers", and callers test for it.
fs::path WallpaperManager::wallpaperFolder(const fs::path& resources) {
    const fs::path base = resources.empty() ? DataFolders::resources() : resources;
    return base.empty() ? fs::path() : base / "Wallpapers";
}

std::optional<fs::path> WallpaperManager::resourceURL(const WallpaperID& id, const fs::path& resources) {
    if (!safeID(id)) return std::nullopt;
    const fs::path folder = wallpaperFolder(resources);
    if (folder.empty()) return std::nullopt;
    fs::path file = folder / (id.rawValue + ".png");
    if (isFile(file)) return file;
    // The art the build renders lies beside the other pictures, named as they are.
    if (isWallpaperArt(id.rawValue)) {
        file = folder.parent_path() / (id.rawValue + "@2x.png");
        if (isFile(file)) return file;
    }
    return std::nullopt;
}

// Looks in the same two places as resourceURL, so a change of naming must be made in both. The set
// sorts the names and merges one that occurs in both places.
std::vector<WallpaperID> WallpaperManager::resourceIDs(const fs::path& resources) {
    std::set<std::string> names;
    const fs::path folder = wallpaperFolder(resources);
    std::error_code ec;
    if (!folder.empty()) {
        // A folder that is missing or fails part-way ends its loop without an exception, and the
        // names found so far are kept.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() != ".png" || !isFile(it->path())) continue;
            const std::string name = it->path().stem().string();
            if (name.size() >= 3 && name.compare(name.size() - 3, 3, "_5k") == 0) continue;
            if (!AssetName(name).isSafeFileName()) continue;
            names.insert(name);
        }
        for (fs::directory_iterator it(folder.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string file = it->path().filename().string();
            if (file.size() <= 7 || file.compare(file.size() - 7, 7, "@2x.png") != 0 || !isFile(it->path())) continue;
            // Cuts off the seven characters of "@2x.png"; stem() would leave the "@2x" in the
            // name. The size test above makes sure something remains.
            const std::string name = file.substr(0, file.size() - 7);
            if (isWallpaperArt(name) && AssetName(name).isSafeFileName()) names.insert(name);
        }
    }
    std::vector<WallpaperID> ids;
    for (const std::string& name : names) ids.emplace_back(name);
    return ids;
}

fs::path WallpaperManager::placeholderFile(const WallpaperID& id, const fs::path& folder) {
    // The version is part of the name, so raising placeholderVersion makes ensureFile draw anew
    // instead of taking up a picture drawn by older rules.
    return folder / (id.rawValue + "-placeholder-v" + std::to_string(placeholderVersion) + ".png");
}

// Takes a resource picture first, then a placeholder drawn earlier, and draws one of 3840 x 2160
// when neither exists. That last case is slow, which is why apply calls this on its queue.
WallpaperResult<fs::path> WallpaperManager::ensureFile(const WallpaperID& id, const fs::path& resources,
                                                       const fs::path& placeholderFolder) {
    static const std::string unknown = "The file couldn't be saved because an unknown error occurred.";
    if (auto file = resourceURL(id, resources)) return {*file, {}};
    // resourceURL also returns nothing for a refused id; testing again here gives that case its
    // own message and stops before a placeholder path is built.
    if (!safeID(id)) return WallpaperResult<fs::path>::failure("The wallpaper's name is not a valid file name.");
    const fs::path placeholder = placeholderFile(id, placeholderFolder);
    if (isFile(placeholder)) return {placeholder, {}};
    std::error_code ec;
    fs::create_directories(placeholderFolder, ec);
    if (ec) return WallpaperResult<fs::path>::failure(ec.message());
    const auto image = placeholderImage(id, 3840, 2160);
    if (!image) return WallpaperResult<fs::path>::failure(unknown);
    if (!writeImage(*image, placeholder, ImageType::PNG)) return WallpaperResult<fs::path>::failure(unknown);
    return {placeholder, {}};
}

// Goes from cheap to costly: a ready "_thumb" picture, whatever its size, then the full picture
// scaled down, then a drawing. A refused id goes straight to the drawing, where it serves merely
// as a seed. The drawing is 16:9, so 320 gives 320 x 180; a maxPixelSize of 1 gives height 0 and
// so no picture.
std::optional<Image> WallpaperManager::thumbnail(const WallpaperID& id, int maxPixelSize, const fs::path& resources) {
    if (maxPixelSize <= 0) return std::nullopt;
    if (safeID(id)) {
        const fs::path base = resources.empty() ? DataFolders::resources() : resources;
        if (!base.empty()) {
            if (auto ready = AssetName::bundleImage(AssetName(id.rawValue + "_thumb"), base)) return ready->withScale(1);
        }
        if (auto file = resourceURL(id, resources)) {
            if (auto image = Image::loadScaledToFit(file->string(), maxPixelSize)) return image;
        }
    }
    return placeholderImage(id, maxPixelSize, maxPixelSize * 9 / 16);
}

namespace {

// The path with "." and ".." resolved and no trailing '/'.
std::string normalPath(const fs::path& p) {
    // Works on the text alone: symbolic links are not followed and the path need not exist.
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool isInside(const std::string& path, const fs::path& folder) {
    // An empty folder must answer no here, since its empty text would be a prefix of every path.
    if (folder.empty()) return false;
    const std::string base = normalPath(folder);
    if (path.compare(0, base.size(), base) != 0) return false;
    // A shared prefix is not enough: "/a/bc" begins with "/a/b" but lies outside it, so the next
    // character has to be '/'. The root already ends in '/' and is tested by itself.
    return path.size() == base.size() || path[base.size()] == '/' || base == "/";
}

}  // namespace

// Tells apply that a screen already shows one of our pictures, which must not be saved as the one
// to go back to. A URL that is no file URL is not ours.
bool WallpaperManager::isOurs(const std::string& url, const fs::path& resources, const fs::path& placeholderFolder) {
    const auto path = pathOfFileURL(url);
    if (!path) return false;
    const std::string p = normalPath(*path);
    const fs::path base = resources.empty() ? DataFolders::resources() : resources;
    return isInside(p, placeholderFolder) || isInside(p, base);
}

// ---------------------------------------------------------------- screen keys

std::string WallpaperManager::displayKey(uint32_t number) {
    std::string uuid = displayUuid(number);
    if (!uuid.empty()) return uuid;
    return "display-" + std::to_string(number);
}

// The Store files both the saved and the applied picture under this key, so apply and restore must
// arrive at the same one for a screen. The screen's own uuid comes first, then the one found by
// display number, then the number itself; number 0 falls back to the name.
std::string WallpaperManager::screenKey(const Screen& screen) {
    if (!screen.uuid.empty()) return screen.uuid;
    if (screen.number == 0) return "screen-" + screen.name;
    return displayKey(screen.number);
}

// ---------------------------------------------------------------- an instance

WallpaperManager::WallpaperManager(Store& store, fs::path placeholderDirectory, DesktopPictures* pictures,
                                   fs::path resources)
    : m_store(store), m_placeholderDirectory(std::move(placeholderDirectory)), m_pictures(pictures),
      m_resources(std::move(resources)), m_queue(SerialQueue::make("app.tevra.wallpapers")) {}

WallpaperManager::~WallpaperManager() = default;

namespace {

// Each view has a manager of its own; their queues take turns at the desktop's pictures, so two
// changes never interleave on one root.
std::mutex& picturesTurn() {
    static std::mutex turn;
    return turn;
}

// What a screen showed before our first picture there, as the Store keeps it.
std::optional<SavedWallpaper> savedFrom(const DesktopPictures::Current& now) {
    // The final true marks a screen without a picture, which restore clears instead of setting a
    // URL.
    if (!now.picture) return SavedWallpaper{"", std::nullopt, std::nullopt, true};
    return SavedWallpaper{now.picture->url, now.picture->options.scaling, now.picture->options.allowClipping, false};
}

}  // namespace

// First of two rounds on the queue: this one gets the file and reads what the screens show, and
// rememberThenSet then saves that and changes the pictures. done runs at most once, and not at all
// if the manager is gone by then.
void WallpaperManager::apply(const WallpaperID& id, std::vector<Screen> screens,
                             std::function<void(std::optional<WallpaperError>)> done) {
    const WeakRef<WallpaperManager> self = m_lifetime.ref(this);  // read on the main thread only
    std::vector<Job> jobs;
    for (Screen& screen : screens) {
        std::string key = screenKey(screen);
        // A screen with a saved entry keeps it. Otherwise a second apply could replace the user's
        // own picture with the wallpaper set by the first.
        const bool remembered = m_store.state().savedWallpapers.contains(key);
        jobs.push_back({std::move(screen), std::move(key), !remembered, {}});
    }
    // Only plain values cross to the queue; each result comes back through the main loop. The
    // desktop's own calls (a new X connection, reading a monitor back, D-Bus, GSettings) all run
    // there, so the frames never wait on them.
    m_queue->dispatch([this, self, id, jobs = std::move(jobs), resources = m_resources, folder = m_placeholderDirectory,
                       pictures = m_pictures, done = std::move(done)]() mutable {
        // Moves done away, so it can serve just once per job; each use returns at once.
        auto fail = [&](std::string why) {
            MainLoop::postToMain([self, done = std::move(done), why = std::move(why)] {
                if (self && done) done(WallpaperError{why});
            });
        };
        auto file = ensureFile(id, resources, folder);
        if (!file.ok()) return fail(file.error.description);
        // Taken after ensureFile, so that drawing a placeholder does not hold up another manager.
        // It is released when this job ends, before the second round begins.
        const std::lock_guard turn(picturesTurn());
        if (!pictures) return fail("This desktop has no desktop picture that Tevra can change.");
        for (Job& job : jobs) {
            if (!job.remember) continue;
            const DesktopPictures::Current now = pictures->current(job.screen, job.key);
            // Without a copy of what was there, changing the picture would lose it for good.
            if (!now.error.empty()) return fail(now.error);
            // Our picture is shown but nothing was saved for this screen. before stays empty, so
            // no entry is made, and restore later reports the screen as lost.
            if (now.picture && isOurs(now.picture->url, resources, folder)) continue;
            job.before = savedFrom(now);
        }
        MainLoop::postToMain([this, self, id, file = *file.value, jobs = std::move(jobs), done = std::move(done)]() mutable {
            // The manager may have been destroyed while the job ran; members may be touched only
            // after this test.
            if (!self) return;
            rememberThenSet(id, file, std::move(jobs), std::move(done));
        });
    });
}

void WallpaperManager::rememberThenSet(const WallpaperID& id, const std::filesystem::path& file, std::vector<Job> jobs,
                                       std::function<void(std::optional<WallpaperError>)> done) {
    // All entries are saved before the first picture changes, so a failure here leaves the desktop
    // as it was.
    for (const Job& job : jobs) {
        // The Store is asked again because an entry may have been added since apply looked; the
        // earlier one stands.
        if (!job.before || m_store.state().savedWallpapers.contains(job.key)) continue;
        m_store.update([&](PersistedState& s) { s.savedWallpapers[job.key] = *job.before; });
        const auto& error = m_store.lastError();
        // An entry in memory is not enough. rfind from position 0 matches just at the start, so an
        // error text beginning with "save" also stops the change.
        if (m_store.state().savedWallpapers.count(job.key) == 0 || (error && error->rfind("save", 0) == 0)) {
            if (done)
                done(WallpaperError{"The previous desktop picture could not be remembered: " +
                                    m_store.lastError().value_or("the saved state is not writable")});
            return;
        }
    }
    const WeakRef<WallpaperManager> self = m_lifetime.ref(this);  // read on the main thread only
    m_queue->dispatch([this, self, id, url = fileURL(file.string()), jobs = std::move(jobs), pictures = m_pictures,
                       done = std::move(done)]() mutable {
        std::vector<std::string> setKeys;
        std::optional<WallpaperError> outcome;
        const std::lock_guard turn(picturesTurn());
        for (const Job& job : jobs) {
            const DesktopPictureResult set = pictures->set(job.screen, job.key, url, DesktopPictureOptions{3, true});
            if (!set.ok()) {
                // The first failure ends the loop. Screens changed before it stay changed, and
                // their keys are still recorded as applied below.
                outcome = WallpaperError{set.error};
                break;
            }
            setKeys.push_back(job.key);
        }
        MainLoop::postToMain([this, self, id, setKeys = std::move(setKeys), outcome = std::move(outcome),
                              done = std::move(done)]() mutable {
            if (!self) return;
            m_store.update([&](PersistedState& s) {
                for (const std::string& key : setKeys) s.appliedWallpapers[key] = id;
            });
            if (done) done(std::move(outcome));
        });
    });
}

// Sorts the screens on the main thread, puts their pictures back on the queue, then drops the
// finished entries from the Store. A screen with neither a saved nor an applied entry is passed
// over; if that holds for all of them, the result is 0.
void WallpaperManager::restore(const std::vector<Screen>& screens, std::function<void(WallpaperResult<int>)> done) {
    struct Back {
        Screen screen;
        std::string key;
        SavedWallpaper saved;
    };
    std::vector<Back> backs;
    int lost = 0;
    for (const Screen& screen : screens) {
        const std::string key = screenKey(screen);
        const auto& state = m_store.state();
        const auto it = state.savedWallpapers.find(key);
        if (it == state.savedWallpapers.end()) {
            // Ours is shown but what was there before is not known: that is no success.
            if (state.appliedWallpapers.contains(key)) ++lost;
            continue;
        }
        // The saved URL is outside input: only a file to read, never anything else.
        if (!it->second.noPicture && !pathOfFileURL(it->second.url)) {
            // Ends the whole call before any screen has been changed, even if others could be put
            // back.
            if (done) done(WallpaperResult<int>::failure("The previous desktop picture is not a file on this computer."));
            return;
        }
        backs.push_back({screen, key, it->second});
    }
    // With nothing to put back a null m_pictures is no error, as the queue job then makes no call
    // on it.
    if (!backs.empty() && !m_pictures) {
        if (done) done(WallpaperResult<int>::failure("This desktop has no desktop picture that Tevra can change."));
        return;
    }
    const WeakRef<WallpaperManager> self = m_lifetime.ref(this);  // read on the main thread only
    m_queue->dispatch([this, self, backs = std::move(backs), lost, pictures = m_pictures, done = std::move(done)]() mutable {
        std::vector<std::string> restored;
        std::string error;
        const std::lock_guard turn(picturesTurn());
        // The screens that showed no picture go back together, after the others: one at a time,
        // each would show the rest half restored until the last.
        std::vector<DesktopPictures::Target> bare;
        for (const Back& back : backs) {
            if (back.saved.noPicture) {
                bare.push_back({back.screen, back.key});
                continue;
            }
            const DesktopPictureResult put = pictures->set(back.screen, back.key, back.saved.url,
                                                           {back.saved.scaling, back.saved.allowClipping});
            if (!put.ok()) {
                error = put.error;
                break;
            }
            restored.push_back(back.key);
        }
        // Screens without a picture are cleared only if all the others succeeded. One result
        // covers the whole group, so a failure counts none of them as restored.
        if (error.empty() && !bare.empty()) {
            if (const DesktopPictureResult put = pictures->clearEach(bare); put.ok())
                for (const auto& t : bare) restored.push_back(t.key);
            else
                error = put.error;
        }
        MainLoop::postToMain([this, self, restored = std::move(restored), error = std::move(error), lost,
                              done = std::move(done)]() mutable {
            if (!self) return;
            m_store.update([&](PersistedState& s) {
                // Screens that were not put back keep their entries, so a later restore can try
                // them again.
                for (const std::string& key : restored) {
                    s.savedWallpapers.erase(key);
                    s.appliedWallpapers.erase(key);
                }
            });
            WallpaperResult<int> result{int(restored.size()), {}};
            // A desktop error comes before lost screens, and either replaces the count: with two
            // screens restored and one lost the caller gets a failure, although the two are back
            // and their entries gone.
            if (!error.empty()) result = WallpaperResult<int>::failure(error);
            else if (lost > 0)
                result = WallpaperResult<int>::failure(lost == 1 ? "The picture shown there before was not kept, so it cannot be put back."
                                                                 : "The pictures shown there before were not kept, so they cannot be put back.");
            if (done) done(std::move(result));
        });
    });
}

}  // namespace tevra
