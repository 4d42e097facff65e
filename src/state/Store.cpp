/*
 * Keeps the program's saved progress in memory and in one JSON file that several running instances
 * may share. Changes go through update, which edits a copy, checks that it can be encoded, stores
 * it and hands a write to the saver. Each write merges with what is on disk, using m_base, the
 * last disk state taken in, as the common starting point; takeIn brings the result, or another
 * instance's save, back into memory. Once m_keptFile is set, changes live only in memory and the
 * file is left alone.
 */
#include "state/Store.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>

#include "platform/BackgroundSaves.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "state/EventProgram.h"

namespace tevra {

namespace {

constexpr const char* kCategory = "Store";

// A static inside the function is created at first use, so it does not depend on the order in
// which other statics are initialized.
std::shared_ptr<Store>& sharedSlot() {
    static std::shared_ptr<Store> s_shared;
    return s_shared;
}

void logError(const std::string& message) { Log::write(LogLevel::Error, kCategory, message); }

// The season's tree, created untouched when it has none yet.
SavedCenterpiece& centerpiece(PersistedState& s, const SeasonID& season) { return s.centerpieces[season.rawValue]; }

// Unlike centerpiece, this never adds an entry, so removing or moving something in a season
// without a tree leaves the state equal and nothing is saved.
SavedCenterpiece* existingCenterpiece(PersistedState& s, const SeasonID& season) {
    auto it = s.centerpieces.find(season.rawValue);
    return it == s.centerpieces.end() ? nullptr : &it->second;
}

}  // namespace

Store::Store(fs::path directory) : m_directory(std::move(directory)) {
    m_state.setSilently(load());
    // What was just loaded is the starting point for later merges: differences from it count as
    // this instance's own changes.
    m_base = m_state.peek();
    // Taken after load, which may have moved the file away.
    m_stamp = FileStamp::of(file());
    // load sets m_keptFile when the file must stay as it is; without a saver or a watch this
    // instance then neither writes nor follows it.
    if (m_keptFile) return;
    m_saver = std::make_unique<FileSaver>(file(), "state", FileMode::Shared,
                                          [this](const FileSaver::Outcome& outcome) { saved(outcome); });
    // Another instance (another display, same home) saves to the same file.
    if (MainLoop::hasMain() && savesInBackground())
        m_watch = MainLoop::main().every(2.0, 0.5, m_lifetime.guard([this] { checkDisk(); }));
}

Store::~Store() {
    m_watch.cancel();
    // Runs in the destructor body, while the members that saved() uses still exist.
    flush();
}

Store& Store::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<Store>(defaultDirectory());
    // The reference is good only while the slot or another owner keeps this Store; setShared can
    // replace it.
    return *slot;
}

// Passing null empties the slot, and the next shared() opens a new Store on the default directory.
void Store::setShared(std::shared_ptr<Store> store) { sharedSlot() = std::move(store); }

// ---- the file

PersistedState Store::load() {
    const fs::path path = file();
    removeStaleTemporaries(path);
    auto contents = readRegularFile(path, kMaxSavedFileBytes);
    // A first run: no error is reported and m_keptFile stays unset, so the first change creates
    // the file.
    if (contents.failure == ReadFailure::NotFound) return {};
    if (contents.failure == ReadFailure::NotRegular || contents.failure == ReadFailure::Denied) {
        // A FIFO, a device or a file we may not read is never moved or replaced; run on the empty
        // state without saving.
        m_keptFile = contents.error;
        setLastError("load: " + contents.error + "; changes will not be saved");
        logError("State file unreadable (" + contents.error + "); left where it is, changes will not be saved.");
        return {};
    }

    std::string error = contents.error;
    std::optional<PersistedHeader> header;
    const auto& bytes = contents.bytes;
    // Without bytes, after some other read failure, both decodes are skipped and the read error
    // leads to the corrupt-file steps below.
    if (bytes) header = PersistedHeader::decode(*bytes, &error);

    // The version is judged from the header alone, before the full decode, because a newer layout
    // might not decode and would then be filed as corrupt. A header without a version goes on to
    // the full decode.
    if (header && header->schemaVersion && *header->schemaVersion >= 2) {
        const int64_t version = *header->schemaVersion;
        std::string moveError;
        if (moveAside("v" + std::to_string(version), &moveError)) {
            logError("State file has newer schema " + std::to_string(version) + "; moved aside, starting fresh.");
        } else {
            m_keptFile = "state.json (newer schema " + std::to_string(version) + ") could not be moved aside: " +
                         moveError;
            setLastError("load: " + *m_keptFile + "; changes will not be saved");
            logError("State file has newer schema " + std::to_string(version) + "; could not move it aside (" +
                     moveError + "), changes will not be saved.");
        }
        return {};
    }

    if (header) {
        // A failure here fills error and falls through to the steps for an unreadable file.
        if (auto state = PersistedState::decode(*bytes, &error)) {
            state->schemaVersion = 1;
            return std::move(*state);
        }
    }

    // Set even when the move below succeeds, so that the loss of the loaded progress is visible.
    // After a successful move m_keptFile stays unset and saving starts a fresh file.
    setLastError("load: " + error);
    const auto now = static_cast<int64_t>(Clock::current().now());  // whole seconds, toward zero
    std::string moveError;
    if (moveAside("corrupt-" + std::to_string(now), &moveError)) {
        logError("State file unreadable (" + error + "); moved aside.");
    } else {
        m_keptFile = "unreadable state.json could not be moved aside: " + moveError;
        setLastError("load: " + error + "; the file could not be moved aside (" + moveError +
                     "), changes will not be saved");
        logError("State file unreadable (" + error + "); could not move it aside (" + moveError +
                 "), changes will not be saved.");
    }
    return {};
}

bool Store::moveAside(const std::string& suffix, std::string* error) {
    // Never replace an earlier file moved aside: each is someone's saved progress.
    std::error_code ec;
    fs::path target;
    for (int n = 1;; ++n) {
        // For suffix "v2" the names tried are state.v2.json, state.v2-2.json, state.v2-3.json and
        // so on.
        const std::string name = "state." + suffix + (n == 1 ? "" : "-" + std::to_string(n)) + ".json";
        target = m_directory / name;
        // symlink_status does not follow links, so a link whose target is gone still counts as a
        // name in use.
        if (!fs::exists(fs::symlink_status(target, ec))) break;
    }
    fs::rename(file(), target, ec);
    if (ec && error) *error = ec.message();
    return !ec;
}

void Store::save() {
    std::string error;
    // Only a test that the state can be encoded; the bytes are dropped, since write encodes again
    // after merging.
    if (!m_state.peek().encode(&error)) {
        fail(error);
        return;
    }
    write();
    flush();
}

void Store::flush() {
    // There is no saver when the constructor found a file it had to leave alone.
    if (m_saver) m_saver->flush();
}

void Store::write() {
    // This test also protects the m_saver call below, because the constructor skips creating the
    // saver only when m_keptFile is set.
    if (m_keptFile) {
        // Overwriting would lose the file that could not be moved aside.
        const std::string description = "not saved because " + *m_keptFile;
        setLastError("save: " + description);
        logOnce("store-kept-file", LogLevel::Error, kCategory, "Saving state failed: " + description);
        return;
    }
    // base and mine are copied now, so the function does not depend on members that may have
    // changed by the time it runs. It returns the bytes to write, or an empty optional to write
    // nothing.
    m_saver->save([base = m_base, mine = m_state.peek()](const std::optional<std::string>& onDisk) {
        // What another instance saved since we last read the file joins ours.
        std::optional<PersistedState> theirs;
        if (onDisk) {
            auto header = PersistedHeader::decode(*onDisk);
            // A newer version of the program saved meanwhile: its file is left whole.
            if (header && header->schemaVersion.value_or(1) >= 2) return std::optional<std::string>();
            if (header) theirs = PersistedState::decode(*onDisk);
        }
        // Contents that do not decode are not merged and ours is used alone. If the merged state
        // cannot be encoded, ours is tried by itself.
        auto bytes = (theirs ? PersistedState::merge(base, mine, *theirs) : mine).encode();
        return bytes ? bytes : mine.encode();
    });
}

void Store::saved(const FileSaver::Outcome& outcome) {
    if (!outcome.ok) {
        setLastError("save: " + outcome.error);
        // m_lastError is refreshed on every failure, but the log gets a line only for a new
        // reason, so repeated attempts do not fill it.
        if (outcome.newReason) logError("Saving state failed: " + outcome.error + " (trying again)");
        return;
    }
    if (outcome.recovered) Log::write(LogLevel::Info, kCategory, "State saved again.");
    if (m_lastError.peek()) setLastError(std::nullopt);
    // The file may now hold another instance's changes merged in during the write; this brings
    // them into memory.
    if (outcome.onFile) takeIn(*outcome.onFile);
}

void Store::checkDisk() {
    const FileStamp now = FileStamp::of(file());
    // Comparing stamps spares reading and decoding an unchanged file at every two-second check.
    if (now == m_stamp) return;
    // Stored before the read, so a file that cannot be read is not tried again until it changes.
    m_stamp = now;
    auto contents = readRegularFile(file(), kMaxSavedFileBytes);
    if (contents.bytes) takeIn(*contents.bytes);
}

void Store::takeIn(const std::string& bytes) {
    // After our own save this keeps checkDisk from taking the new file for another instance's.
    m_stamp = FileStamp::of(file());
    auto header = PersistedHeader::decode(bytes);
    if (!header) return;
    if (const int64_t version = header->schemaVersion.value_or(1); version >= 2) {
        // A newer Tevra sharing this folder saved its progress: never overwrite it, save no more.
        if (!m_keptFile) {
            m_keptFile = "state.json (newer schema " + std::to_string(version) + ") was saved by another instance";
            setLastError("save: not saved because " + *m_keptFile);
            logError("State file has newer schema " + std::to_string(version) +
                     ", saved by another instance while this one ran; changes will not be saved.");
        }
        return;
    }
    auto theirs = PersistedState::decode(bytes);
    if (!theirs) return;  // half written by hand: the next save merges what reads then
    theirs->schemaVersion = 1;
    PersistedState merged = PersistedState::merge(m_base, m_state.peek(), *theirs);
    // The base moves on only after the merge has used the old one; the other order would compare
    // their state with itself.
    m_base = std::move(*theirs);
    // An equal result is not set again. No write is started here: changes of ours that the file
    // lacks go out with the next one.
    if (!(merged == m_state.peek())) setState(std::move(merged));
}

void Store::fail(const std::string& description) {
    setLastError("save: " + description);
    logError("Saving state failed: " + description);
}

// The change runs at once on a copy, so a refused or empty change leaves the state untouched. It
// must not call update itself: the inner change would be overwritten when the outer copy is
// stored.
void Store::update(const std::function<void(PersistedState&)>& change) {
    PersistedState copy = m_state.peek();
    change(copy);
    if (copy == m_state.peek()) return;
    // Set after the comparison, so that a differing version number alone does not cause a save.
    copy.schemaVersion = 1;
    // Encode before storing: a change the file cannot hold is refused rather than kept in memory,
    // where it would make every later save fail.
    std::string error;
    auto bytes = copy.encode(&error);
    if (!bytes) {
        fail(error + "; the change was not made");
        return;
    }
    // Must come before write, which takes its copy from m_state.
    setState(std::move(copy));
    write();
}

// ---- doors, rewards and keepsakes

bool Store::isOpened(const std::string& eventID, int64_t seasonYear) const {
    // A door is known by event and year together, so the same one can be opened again in another
    // season.
    const auto& events = state().openedEvents;
    return std::any_of(events.begin(), events.end(),
                       [&](const OpenedEvent& e) { return e.eventID == eventID && e.seasonYear == seasonYear; });
}

bool Store::owns(const CollectibleID& id) const {
    const auto& owned = state().collectibles;
    return std::any_of(owned.begin(), owned.end(), [&](const OwnedCollectible& c) { return c.id == id; });
}

bool Store::hasKeepsake(const CollectibleID& id) const {
    const auto& keepsakes = state().keepsakes;
    return std::any_of(keepsakes.begin(), keepsakes.end(), [&](const SavedKeepsake& k) { return k.id == id; });
}

bool Store::openDoor(const std::string& eventID, int64_t seasonYear, const std::optional<CollectibleID>& reward,
                     Date date) {
    if (isOpened(eventID, seasonYear)) return false;
    // Door and reward go into one update, so no save holds one without the other. Opening the same
    // event in two years records two doors but one collectible.
    update([&](PersistedState& s) {
        s.openedEvents.push_back({eventID, seasonYear, date});
        if (!reward) return;
        const bool owned = std::any_of(s.collectibles.begin(), s.collectibles.end(),
                                       [&](const OwnedCollectible& c) { return c.id == *reward; });
        if (!owned) s.collectibles.push_back({*reward, date, eventID});
    });
    return true;
}

void Store::grantMissingRewards(const EventProgram& program) {
    std::set<std::string> opened;
    // The year is ignored: an event opened in any season earns its reward.
    for (const auto& e : state().openedEvents) opened.insert(e.eventID);
    std::vector<const CalendarEvent*> kept;
    for (const auto& event : program.events)
        if (opened.count(event.id) && !owns(event.reward)) kept.push_back(&event);
    if (kept.empty()) return;
    const Date now = Clock::current().now();
    update([&](PersistedState& s) {
        for (const auto* event : kept) {
            // Checked again because two opened events may share a reward; both pass the first
            // test, and the second must not add it twice.
            const bool owned = std::any_of(s.collectibles.begin(), s.collectibles.end(),
                                           [&](const OwnedCollectible& c) { return c.id == event->reward; });
            if (!owned) s.collectibles.push_back({event->reward, now, event->id});
        }
    });
}

void Store::addKeepsake(const CollectibleID& id) {
    if (!owns(id) || hasKeepsake(id)) return;
    // A new keepsake has no screen yet, sits at x = 0 and is not on a window until moveKeepsake
    // places it.
    update([&](PersistedState& s) { s.keepsakes.push_back({id, std::nullopt, 0, false}); });
}

void Store::removeKeepsake(const CollectibleID& id) {
    // If the id is absent the copy stays equal and update saves nothing.
    update([&](PersistedState& s) { std::erase_if(s.keepsakes, [&](const SavedKeepsake& k) { return k.id == id; }); });
}

void Store::removeKeepsakes(const std::set<CollectibleID>& ids) {
    update([&](PersistedState& s) {
        std::erase_if(s.keepsakes, [&](const SavedKeepsake& k) { return ids.count(k.id) > 0; });
    });
}

void Store::moveKeepsake(const CollectibleID& id, const std::optional<std::string>& screen, double x, bool onWindow) {
    update([&](PersistedState& s) {
        auto it = std::find_if(s.keepsakes.begin(), s.keepsakes.end(), [&](const SavedKeepsake& k) { return k.id == id; });
        if (it == s.keepsakes.end()) return;
        it->screen = screen;
        it->x = halfPoint(x);
        it->onWindow = onWindow;
    });
}

// ---- the tree and its ornaments

double Store::fraction(double v) {
    // Limits to 0 through 1 and rounds to thousandths: 0.12345 becomes 0.123 and 1.7 becomes 1.
    // NaN passes through unchanged, which is why hangOrnament tests for it first.
    if (v <= 0) return 0;
    return std::round(std::min(v, 1.0) * 1000) / 1000;
}

double Store::whole(double v) { return std::round(v); }

// 100.3 becomes 100.5 and 100.2 becomes 100, so tiny movements often leave the saved value the
// same.
double Store::halfPoint(double v) { return std::round(v * 2) / 2; }

int64_t Store::ornamentCount(const CollectibleID& id, const SeasonID& season) const {
    const auto& trees = state().centerpieces;
    auto it = trees.find(season.rawValue);
    if (it == trees.end()) return 0;
    return std::count_if(it->second.ornaments.begin(), it->second.ornaments.end(),
                         [&](const SavedOrnament& o) { return o.id == id; });
}

// Every refusal happens before update, so false means nothing changed. With maxEach 3 the fourth
// copy of one ornament in a season is refused.
bool Store::hangOrnament(const CollectibleID& id, const SeasonID& season, double x, double y, int64_t maxEach) {
    if (!owns(id)) return false;
    if (ornamentCount(id, season) >= maxEach) return false;
    // A position that is not a number could not be saved; it is not hung.
    if (std::isnan(x) || std::isnan(y)) return false;
    update([&](PersistedState& s) {
        // The random uid tells apart copies that share an id; moving and removing go by it.
        centerpiece(s, season).ornaments.push_back({Uuid::random(), id, fraction(x), fraction(y)});
    });
    return true;
}

// Changes only the state it is given and saves nothing; for the move to last, that state must be
// the copy update passes to its change. An unknown season or uid is ignored.
void Store::moveOrnament(PersistedState& s, const SeasonID& season, const Uuid& uid, double x, double y) {
    auto* tree = existingCenterpiece(s, season);
    if (!tree) return;
    auto it = std::find_if(tree->ornaments.begin(), tree->ornaments.end(),
                           [&](const SavedOrnament& o) { return o.uid == uid; });
    if (it == tree->ornaments.end()) return;
    it->x = fraction(x);
    it->y = fraction(y);
}

void Store::removeOrnament(const Uuid& uid, const SeasonID& season) {
    update([&](PersistedState& s) {
        if (auto* tree = existingCenterpiece(s, season))
            std::erase_if(tree->ornaments, [&](const SavedOrnament& o) { return o.uid == uid; });
    });
}

void Store::clearOrnaments(const SeasonID& season) {
    update([&](PersistedState& s) {
        // Only the ornaments go; the tree keeps its place and scale.
        if (auto* tree = existingCenterpiece(s, season)) tree->ornaments.clear();
    });
}

// Replaces all ornaments of the season. Placements of unowned items are skipped, and beyond
// maxEach the earlier ones win: with a limit of 2, the third of the same id is left out. Each
// ornament gets a new uid, so uids held from before no longer match.
void Store::decorate(const std::vector<Placement>& placements, const SeasonID& season, int64_t maxEach) {
    std::vector<SavedOrnament> list;
    std::map<CollectibleID, int64_t> counts;
    for (const auto& p : placements) {
        if (!owns(p.id)) continue;
        auto& count = counts[p.id];
        if (count >= maxEach) continue;
        ++count;
        list.push_back({Uuid::random(), p.id, fraction(p.x), fraction(p.y)});
    }
    update([&](PersistedState& s) { centerpiece(s, season).ornaments = list; });
}

void Store::trimOrnaments(const SeasonID& season, int64_t maxEach) {
    std::vector<SavedOrnament> ornaments;
    if (auto it = state().centerpieces.find(season.rawValue); it != state().centerpieces.end())
        ornaments = it->second.ornaments;
    std::vector<SavedOrnament> kept;
    std::map<CollectibleID, int64_t> counts;
    for (const auto& o : ornaments)
        if (++counts[o.id] <= maxEach) kept.push_back(o);
    // Nothing was dropped; returning here also avoids creating a tree for a season that has none.
    if (kept.size() == ornaments.size()) return;
    update([&](PersistedState& s) { centerpiece(s, season).ornaments = kept; });
}

void Store::setCenterpieceScale(const SeasonID& season, double scale, double lower, double upper) {
    // Limits first, then rounds to hundredths. Should lower exceed upper, upper wins because it is
    // applied last.
    double v = std::max(scale, lower);
    v = std::min(v, upper);
    v = std::round(v * 100) / 100;
    update([&](PersistedState& s) {
        auto& tree = centerpiece(s, season);
        // Normal size is stored as no value. The exact comparison works because rounding turns
        // 1.004 into 100 / 100, exactly 1.
        if (v == 1) tree.scale.reset();
        else tree.scale = v;
    });
}

// Like moveOrnament it edits the given state without saving, but it creates the season's tree if
// needed. A y of zero or less clears the stored height, while x is always stored.
void Store::placeCenterpiece(PersistedState& s, const SeasonID& season, const std::optional<std::string>& screen,
                             double x, double y) {
    auto& tree = centerpiece(s, season);
    tree.screen = screen;
    tree.x = whole(x);
    if (y > 0) tree.y = whole(y);
    else tree.y.reset();
}

}  // namespace tevra
