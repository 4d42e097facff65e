/*
 * Replaces the system's named pointers with the current season's pictures and puts the originals
 * back when they are no longer wanted. After start, sync runs under change tracking and picks
 * either apply or restore. The two share a backup file rather than memory: apply writes the
 * originals there before it registers any picture, and restore works from the file alone, so it
 * can also undo what an earlier run replaced. The season and size last applied are remembered, so
 * a repeated sync with the same pair does nothing.
 */
#include "extras/CursorController.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "platform/Observation.h"
#include "state/AppState.h"
#include "state/Season.h"
#include "state/SeasonEngine.h"
#include "state/Store.h"

namespace tevra {

namespace {
constexpr const char* kBackupFileName = "pointers-backup.json";
// The backup is at most a few dozen pointers of three PNGs each.
constexpr size_t kMaxBackupBytes = size_t(64) << 20;
constexpr std::array<int, 3> kRepresentationScales{1, 2, 10};

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

// A name listed under "replaced" but absent from "originals" had no picture to save; putBack
// removes such a name instead of registering one.
std::string CursorController::Backup::encode() const {
    nlohmann::ordered_json json;
    json["replaced"] = replaced;
    nlohmann::ordered_json images = nlohmann::ordered_json::object();
    for (const auto& [name, original] : originals) images[name] = SystemCursorRegistry::toJSON(original);
    json["originals"] = std::move(images);
    return json.dump();
}

// All or nothing: one entry of the wrong type rejects the whole text. Parsing runs without
// exceptions, so malformed text gives a discarded value, which fails the object check like any
// other non-object.
std::optional<CursorController::Backup> CursorController::Backup::decode(std::string_view text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto replaced = json.find("replaced");
    const auto originals = json.find("originals");
    if (replaced == json.end() || !replaced->is_array() || originals == json.end() || !originals->is_object()) {
        return std::nullopt;
    }
    Backup backup;
    for (const auto& name : *replaced) {
        if (!name.is_string()) return std::nullopt;
        backup.replaced.push_back(name.get<std::string>());
    }
    for (const auto& [name, value] : originals->items()) {
        auto images = SystemCursorRegistry::imagesFromJSON(value);
        if (!images) return std::nullopt;
        backup.originals.emplace(name, std::move(*images));
    }
    return backup;
}

namespace {
// Handed out by reference so that shared() can fill the pointer on first use and setShared() can
// replace it.
std::shared_ptr<CursorController>& sharedController() {
    static std::shared_ptr<CursorController> controller;
    return controller;
}
}  // namespace

CursorController& CursorController::shared() {
    auto& controller = sharedController();
    // Must be owned by a shared_ptr, because start() calls weak_from_this().
    if (!controller) controller = std::make_shared<CursorController>(defaultBackupURL());
    return *controller;
}

// A reference taken earlier from shared() does not keep the previous controller alive.
void CursorController::setShared(std::shared_ptr<CursorController> controller) {
    sharedController() = std::move(controller);
}

fs::path CursorController::defaultBackupURL() { return Store::defaultDirectory() / kBackupFileName; }

CursorController::CursorController(fs::path backupURL) : m_backupURL(std::move(backupURL)) {}

void CursorController::start(AppState& state, SeasonEngine& seasons) {
    if (std::exchange(m_started, true)) return;
    // The termination signals already end the main loop, and the delegate restores from there.
    std::weak_ptr<CursorController> weak = weak_from_this();
    // The controller is held weakly, but state and seasons are captured by reference and must
    // outlive the tracking.
    trackChanges([weak, &state, &seasons] {
        if (auto self = weak.lock()) self->sync(state, seasons);
    });
}

void CursorController::sync(AppState& state, SeasonEngine& seasons) {
    // What is read here is what the tracking watches: the pointer setting only while the weather
    // is on, and the registry only while both are.
    const bool wanted = state.isEnabled() && state.seasonalPointer() && SystemCursorRegistry::api();
    const double size = state.pointerSize();
    const Season& season = seasons.currentSeason();
    const CursorSet* pointers = season.cursors();
    // A season without pointers, or without their pictures, shows the desktop's own.
    if (wanted && pointers && !pointers->pointers.empty() && picturesShipped(*pointers)) {
        apply(*pointers, season.id(), size);
    } else {
        restore();
    }
}

// Moves from whatever the backup lists to this set. If the backup lists A and B and the new set
// uses A and C, the first write lists A, B and C; A and C get new pictures, B is put back, and the
// second write lists A and C.
void CursorController::apply(const CursorSet& pointers, const SeasonID& season, double size) {
    const Applied wanted{season, size};
    if (m_applied == wanted) return;
    Backup backup = loadBackup().value_or(Backup{});

    std::vector<std::string> names;
    for (const SeasonPointer& pointer : pointers.pointers) {
        const auto& roleNames = SystemCursorRegistry::systemNames(pointer.role);
        names.insert(names.end(), roleNames.begin(), roleNames.end());
    }
    // A name already replaced keeps its first original, never one of our own pictures.
    for (const std::string& name : names) {
        if (contains(backup.replaced, name)) continue;
        // With no original to copy, an entry left in the map by an earlier set has to go, or
        // putBack would register that old picture.
        if (auto original = SystemCursorRegistry::copy(name)) backup.originals[name] = std::move(*original);
        else backup.originals.erase(name);
        backup.replaced.push_back(name);
    }
    // Nothing is registered until the originals are on disk. On failure m_applied stays unchanged,
    // so the next sync tries again.
    if (!writeBackup(backup)) return;

    for (const SeasonPointer& pointer : pointers.pointers) {
        SystemCursorRegistry::registerImages(SystemCursorRegistry::systemNames(pointer.role), makeImages(pointer, size));
    }
    // Names an earlier set replaced and this one does not.
    std::erase_if(backup.replaced, [&](const std::string& name) {
        if (contains(names, name)) return false;
        // Only the name leaves the list; its saved images stay in originals until a later apply
        // overwrites or erases them.
        putBack(name, backup);
        return true;
    });
    // Until this write the file still lists the dropped names, so a restore after a crash here
    // would just put them back once more.
    writeBackup(backup);
    if (CursorRegistry* registry = SystemCursorRegistry::api()) registry->hold(names);
    m_applied = wanted;
}

void CursorController::restore() {
    // Forgotten first, so that the next apply does its full work even for the same season and
    // size.
    m_applied.reset();
    if (CursorRegistry* registry = SystemCursorRegistry::api()) registry->hold({});
    bool damaged = false;
    const auto backup = loadBackup(&damaged);
    if (!backup) {
        if (damaged) {
            logOnce("pointers.backup", LogLevel::Error, "pointers",
                    "the pointer backup " + m_backupURL.string() + " cannot be read; it is kept as it is");
        }
        return;
    }
    // Without the registry nothing was put back: the originals stay saved for a run that can.
    if (!SystemCursorRegistry::api()) return;
    for (const std::string& name : backup->replaced) putBack(name, *backup);
    std::error_code ec;
    // Deleted only after the loop has gone through every name, so an interrupted restore can be
    // repeated from the same file.
    fs::remove(m_backupURL, ec);
}

void CursorController::putBack(const std::string& name, const Backup& backup) {
    if (const auto original = backup.originals.find(name); original != backup.originals.end()) {
        SystemCursorRegistry::registerImages(name, original->second);
    } else {
        SystemCursorRegistry::remove(name);
    }
}

std::optional<CursorController::Backup> CursorController::loadBackup(bool* damaged) const {
    const FileContents file = readRegularFile(m_backupURL, kMaxBackupBytes);
    if (!file.bytes) {
        // A file that does not exist is the normal state with nothing replaced, and does not count
        // as damaged.
        if (damaged) *damaged = file.failure != ReadFailure::NotFound;
        return std::nullopt;
    }
    auto backup = Backup::decode(*file.bytes);
    if (damaged) *damaged = !backup;
    return backup;
}

bool CursorController::writeBackup(const Backup& backup) {
    const FileResult written = atomicWrite(m_backupURL, backup.encode(), FileMode::Private);
    if (!written) logOnce("pointers.write", LogLevel::Error, "pointers", "cannot save the pointer backup: " + written.error);
    return bool(written);
}

// One missing picture turns down the whole set, so the season's pointers are never mixed with the
// system's.
bool CursorController::picturesShipped(const CursorSet& pointers) {
    for (const SeasonPointer& pointer : pointers.pointers) {
        if (AssetName::bundleImage(pointer.image)) continue;
        logOnce("pointers.missing:" + pointer.image.rawValue, LogLevel::Error, "pointers",
                "the pointer picture " + pointer.image.rawValue + " is missing; the system's pointers stay");
        return false;
    }
    return true;
}

// A 200 x 100 picture with pointer height 24 and size 1.5 becomes 72 x 36 points, rendered at 72 x
// 36, 144 x 72 and 720 x 360 pixels.
SystemCursorRegistry::Images CursorController::makeImages(const SeasonPointer& pointer, double size) {
    const Image picture = AssetName::image(pointer.image);
    const double h = std::round(pointer.height * size);
    const double pictureHeight = std::max(1, picture.pixelHeight());
    const double w = std::max(1.0, std::round(picture.pixelWidth() * h / pictureHeight));
    SystemCursorRegistry::Images images;
    images.width = w;
    images.height = h;
    // The hotspot is a fraction of the picture, held to the last whole point: at width 72, x = 1
    // gives 71.
    images.hotspotX = std::clamp(pointer.hotspot.x * w, 0.0, std::max(0.0, w - 1));
    // The fraction counts from the bottom, the result from the top: 0.75 at height 36 gives 9.
    images.hotspotY = std::clamp((1 - pointer.hotspot.y) * h, 0.0, std::max(0.0, h - 1));
    images.frames = 1;
    images.frameDuration = 1.0;
    for (int m : kRepresentationScales) {
        const Image scaled = picture.scaledTo(int(w) * m, int(h) * m);
        // A scale that cannot be drawn or encoded is left out, so pngs may hold fewer entries than
        // there are scales.
        if (scaled.isNull()) continue;
        // Decoded again at once to register them; never stored.
        if (auto png = scaled.encodePNG(Image::PNGEffort::Fast)) images.pngs.push_back(std::move(*png));
    }
    return images;
}

}  // namespace tevra
