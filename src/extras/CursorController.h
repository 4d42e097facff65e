#pragma once
// The seasonal pointers: while the weather and the seasonal pointer setting are on, the season's
// pictures replace the system's named pointers (SystemCursorRegistry), drawn at the user's pointer
// size. Before a name is first replaced its original goes into a backup file beside the state
// file, so that a restore, also one by a later run after a crash, puts every original back.
// Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extras/SystemCursorRegistry.h"
#include "platform/Files.h"
#include "state/CursorSet.h"
#include "state/Identifiers.h"

namespace tevra {

class AppState;
class SeasonEngine;

class CursorController : public std::enable_shared_from_this<CursorController> {
public:
    struct Applied {
        SeasonID season;
        double size = 1;
        friend bool operator==(const Applied&, const Applied&) = default;
    };

    // What the backup file holds.
    struct Backup {
        std::vector<std::string> replaced;  // names replaced and not restored, first touched first
        std::map<std::string, SystemCursorRegistry::Images> originals;  // kept after a name leaves `replaced`

        // Compact JSON: {"replaced": [...], "originals": {name: Images, ...}}.
        std::string encode() const;
        // None unless both keys are there with the right types and every Images decodes.
        static std::optional<Backup> decode(std::string_view text);
        friend bool operator==(const Backup&, const Backup&) = default;
    };

    // The program's controller over defaultBackupURL(); created on first use unless a test
    // installed its own with setShared (nullptr: the next use creates it again).
    static CursorController& shared();
    static void setShared(std::shared_ptr<CursorController> controller);
    // The backup file of the program: "pointers-backup.json" in the state file's folder.
    static fs::path defaultBackupURL();
    explicit CursorController(fs::path backupURL);

    // Follows the settings from now on. Once.
    void start(AppState& state, SeasonEngine& seasons);
    // Puts every replaced name back from the backup file and deletes it. Also what a termination
    // signal ends in: SIGTERM and SIGINT end the main loop, and the delegate restores from there.
    void restore();

    void sync(AppState& state, SeasonEngine& seasons);
    void apply(const CursorSet& pointers, const SeasonID& season, double size);
    bool writeBackup(const Backup& backup);
    static SystemCursorRegistry::Images makeImages(const SeasonPointer& pointer, double size);
    // Whether every picture of the set is in the resource folder and decodes. Without all of them
    // the system's pointers stay: a drawn stand-in has no tip at its hot spot.
    static bool picturesShipped(const CursorSet& pointers);

    const std::optional<Applied>& applied() const { return m_applied; }
    const fs::path& backupURL() const { return m_backupURL; }
    bool isStarted() const { return m_started; }

private:
    // The backup on disk, or none when it is missing or cannot be used (`damaged` says which).
    std::optional<Backup> loadBackup(bool* damaged = nullptr) const;
    void putBack(const std::string& name, const Backup& backup);

    std::optional<Applied> m_applied;
    fs::path m_backupURL;
    bool m_started = false;
};

}  // namespace tevra
