#pragma once
// The saved state of the program and its file.
//
// Store holds one PersistedState in memory, loaded from "state.json" in its directory when it is
// made and written back (atomically, whole, by a background writer) after every change. Every
// change goes through update(), which stores and saves only when the state really changed. Each
// save merges under the file's lock with what another instance (another display, same home) saved
// meanwhile, and a change on disk is taken in while running (see PersistedState::merge). A failed
// save is tried again with back-off and at flush(). Reading state() or
// lastError() inside trackChanges records them; both notify only on a real change.
// A file it cannot use (a newer format, unreadable, undecodable) is moved aside under a name that
// never replaces an earlier one, and the program starts empty; when it cannot even be moved
// aside, it is kept untouched and nothing is saved for the rest of the run; so is a "state.json"
// that is not a regular file (a FIFO, a device) or that its permissions keep from us. Only regular files of at most a few MB are read.
// Temporaries of an interrupted save are removed at load. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSaver.h"
#include "platform/Files.h"
#include "platform/Lifetime.h"
#include "platform/MainLoop.h"
#include "platform/Observation.h"
#include "state/Forward.h"
#include "state/PersistedState.h"

namespace tevra {

class Store {
public:
    // Loads the state file of `directory` (which need not exist yet).
    explicit Store(fs::path directory);
    // Flushes.
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The program's store, over defaultDirectory(); created on first use unless a test installed
    // its own with setShared.
    static Store& shared();
    static void setShared(std::shared_ptr<Store> store);  // nullptr: the next use creates it again
    // $XDG_DATA_HOME/app.tevra.desktop, the program's data folder; other saved files share it.
    static fs::path defaultDirectory() { return DataFolders::appData(); }

    const fs::path& directory() const { return m_directory; }
    fs::path file() const { return m_directory / "state.json"; }

    const PersistedState& state() const { return m_state.get(); }
    // Notifies only when the value differs. Does not save.
    void setState(PersistedState state) { m_state.set(std::move(state)); }
    // The last load or save failure ("load: ..." / "save: ..."); absent after a successful save.
    const std::optional<std::string>& lastError() const { return m_lastError.get(); }
    void setLastError(std::optional<std::string> error) { m_lastError.set(std::move(error)); }

    // Applies `change` to a copy of the state; an equal copy changes nothing. Otherwise the copy
    // (schema version 1) is stored and written. A change that would put a number JSON cannot hold
    // into the file is refused whole: state and file stay as they were, lastError says why.
    void update(const std::function<void(PersistedState&)>& change);

    // Reads the state file; never fails (see the top of this file).
    PersistedState load();
    // Writes the state to the file now; a failure goes to lastError and the log.
    void save();
    // Waits for the writer and tries a failed save once more (at quit).
    void flush();
    // Takes in the file if it changed on disk (the periodic look does this by itself).
    void checkDisk();
    // Moves "state.json" to "state.<suffix>.json", or "state.<suffix>-2.json", ... when that
    // exists. Returns false (with the reason in `error`) when it could not be moved.
    bool moveAside(const std::string& suffix, std::string* error = nullptr);

    // Doors, rewards and keepsakes.
    bool isOpened(const std::string& eventID, int64_t seasonYear) const;
    bool owns(const CollectibleID& id) const;
    bool hasKeepsake(const CollectibleID& id) const;
    // True when the door was opened now; false when it was already open that season year.
    bool openDoor(const std::string& eventID, int64_t seasonYear, const std::optional<CollectibleID>& reward,
                  Date date);
    // Grants the rewards of opened doors (any season year) that the user does not own.
    void grantMissingRewards(const EventProgram& program);
    void addKeepsake(const CollectibleID& id);
    void removeKeepsake(const CollectibleID& id);
    void removeKeepsakes(const std::set<CollectibleID>& ids);
    // `x`: points from the left edge of `screen` (a screen key); kept in steps of 0.5.
    void moveKeepsake(const CollectibleID& id, const std::optional<std::string>& screen, double x, bool onWindow);

    // The tree and its ornaments. Ornament positions are fractions of the tree image.
    struct Placement {
        CollectibleID id;
        double x = 0;
        double y = 0;
    };
    int64_t ornamentCount(const CollectibleID& id, const SeasonID& season) const;
    // True when hung: the decoration is owned, fewer than `maxEach` of it hang, and x, y are numbers.
    bool hangOrnament(const CollectibleID& id, const SeasonID& season, double x, double y, int64_t maxEach);
    void removeOrnament(const Uuid& uid, const SeasonID& season);
    void clearOrnaments(const SeasonID& season);
    // Replaces the season's ornaments with the owned placements, at most `maxEach` of a decoration.
    void decorate(const std::vector<Placement>& placements, const SeasonID& season, int64_t maxEach);
    // Drops the ornaments beyond `maxEach` of a decoration (the later ones).
    void trimOrnaments(const SeasonID& season, int64_t maxEach);
    // Clamped to [lower, upper], kept in steps of 0.01; 1 is stored as absent.
    void setCenterpieceScale(const SeasonID& season, double scale, double lower, double upper);

    // Changes for update(), for callers that combine them with their own (an ornament's drop, the
    // end of a tree drag).
    static void moveOrnament(PersistedState& state, const SeasonID& season, const Uuid& uid, double x, double y);
    // `x`: points from the left edge of `screen`; `y`: the foot's height above its bottom (0 on the
    // bottom). Both kept in whole points.
    static void placeCenterpiece(PersistedState& state, const SeasonID& season,
                                 const std::optional<std::string>& screen, double x, double y);

    // The quantising of the operations: halves away from zero.
    static double fraction(double v);   // 0...1 in steps of 0.001
    static double whole(double v);      // whole points
    static double halfPoint(double v);  // steps of 0.5

private:
    void write();
    void fail(const std::string& description);
    void saved(const FileSaver::Outcome& outcome);
    void takeIn(const std::string& bytes);

    fs::path m_directory;
    Observed<PersistedState> m_state;
    Observed<std::optional<std::string>> m_lastError;
    // Set when a file that could not be used could not be moved aside either: it is never
    // overwritten, so nothing is saved.
    std::optional<std::string> m_keptFile;
    PersistedState m_base;  // the file as last read or written
    FileStamp m_stamp;
    TimerHandle m_watch;
    Lifetime m_lifetime;  // ends the disk watch with this
    std::unique_ptr<FileSaver> m_saver;  // last: flushed first at destruction
};

}  // namespace tevra
