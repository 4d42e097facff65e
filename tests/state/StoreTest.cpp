/*
 * Follows state.json through a Store's life: loading it at construction, saving it after each real
 * change, and keeping it whole when it cannot be used. A file that is unreadable or of a newer
 * schema is moved aside under a free name; if that is impossible, the store runs in memory and
 * stops saving. A failed save keeps the change in memory, while a value the file cannot hold is
 * refused altogether. With background saves on, a store also watches the file, and instances
 * sharing a folder merge their changes. Most tests save at once through inline queues and compare
 * the whole folder, so a stray file shows up too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>

#include "platform/BackgroundSaves.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Observation.h"
#include "state/Store.h"
#include "support/AsOrdinaryUser.h"
#include "support/InlineQueues.h"
#include "support/NonBlocking.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using tevra::test::TempDir;
using tevra::test::AsOrdinaryUser;
using tevra::test::VirtualMainLoop;

namespace {

constexpr const char* kCorruptName = "state.corrupt-1800000000.json";  // the virtual wall clock's second

// Creates the folder first, since the tests' state folder does not exist at the start. A failed
// assertion leaves only this helper, not the calling test.
void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(atomicWrite(path, bytes));
}

std::string contents(const fs::path& path) { return readFile(path).value_or("<missing>"); }

// The files of a folder, name → contents.
std::map<std::string, std::string> filesIn(const fs::path& dir) {
    // With the error code a missing folder gives an empty map instead of an exception, which the
    // case without any file relies on.
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) files[entry.path().filename()] = contents(entry.path());
    return files;
}

SavedKeepsake keepsake(const char* id, double x = 0) { return {id, std::nullopt, x, false}; }

class StoreTest : public testing::Test {
protected:
    VirtualMainLoop loop;  // wall clock at 1'800'000'000
    test::InlineQueues queues;  // saves are written at once, on this thread
    TempDir temp;
    // Not created here: whether a store creates it, and when, is part of what the tests check.
    fs::path dir = temp.path() / "app.tevra.desktop";
    LogCapture log;

    // Only errors logged under Store count, so messages from other parts cannot upset the tests
    // that expect an exact number of lines.
    std::vector<std::string> storeLines() const {
        std::vector<std::string> lines;
        for (const auto& r : log.records())
            if (r.category == "Store" && r.level == LogLevel::Error) lines.push_back(r.message);
        return lines;
    }
};

const char* const kValid =
    R"({"schemaVersion":1,"keepsakes":[{"id":"winter_collectible_mitten","x":2.5,"onWindow":true}]})";

// One condition of state.json at launch and what loading has to make of it. Error and log texts
// are given as prefixes, because details such as the parser's message may follow.
struct StartCase {
    const char* name;
    std::optional<std::string> file;  // state.json at launch; none: no file
    std::map<std::string, std::string> filesAfter;  // the folder after loading; "=" stands for the launch file
    bool loadsKeepsake;                            // the valid file's keepsake is in the state
    const char* lastErrorPrefix;                   // nullptr: absent
    const char* logLine;                           // nullptr: nothing logged
};

// StoreTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class StoreStart : public StoreTest, public testing::WithParamInterface<StartCase> {};

TEST_P(StoreStart, LoadsOrMovesTheFileAsideAndWritesAFreshOneAtTheFirstChange) {
    const auto& c = GetParam();
    // The file has to be there before the store is built, because the constructor loads it.
    if (c.file) put(dir / "state.json", *c.file);

    Store store(dir);
    std::map<std::string, std::string> expected;
    // Puts the launch file's own bytes where the table says "=", which proves that a moved file
    // was not altered.
    for (const auto& [name, bytes] : c.filesAfter) expected[name] = bytes == "=" ? *c.file : bytes;
    EXPECT_EQ(filesIn(dir), expected);
    // Also holds for files with version 0 or none: the state in memory carries the current
    // version.
    EXPECT_EQ(store.state().schemaVersion, 1);
    EXPECT_EQ(store.state().keepsakes.size(), c.loadsKeepsake ? 1u : 0u);
    if (c.lastErrorPrefix) {
        ASSERT_TRUE(store.lastError());
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(store.lastError()->rfind(c.lastErrorPrefix, 0), 0u) << *store.lastError();
    } else {
        EXPECT_EQ(store.lastError(), std::nullopt);
    }
    const auto lines = storeLines();
    if (c.logLine) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(c.logLine, 0), 0u) << lines[0];
    } else {
        EXPECT_TRUE(lines.empty());
    }

    // The first change writes a fresh state.json of version 1 beside whatever was moved aside.
    store.update([](PersistedState& s) { s.keepsakes.push_back(keepsake("winter_collectible_holly")); });
    auto written = PersistedState::decode(contents(dir / "state.json"));
    ASSERT_TRUE(written);
    // Decoding the saved file gives back the state in memory, with nothing lost on the way.
    EXPECT_EQ(*written, store.state());
    EXPECT_NE(contents(dir / "state.json").find("\"schemaVersion\": 1"), std::string::npos);
    // state.json itself has just been rewritten, so only the files moved aside must keep their
    // bytes.
    for (const auto& [name, bytes] : expected)
        if (name != "state.json") {
            EXPECT_EQ(contents(dir / name), bytes) << name;
        }
    // A successful save also clears the error left by loading.
    EXPECT_EQ(store.lastError(), std::nullopt);
}

// A version of 0 or none is read as the current one, and the file keeps its old bytes until the
// first change. A version above 1 goes to state.v<version>.json and is logged but sets no
// lastError. The version is judged before the fields: NewerSchema has a keepsakes value that would
// not decode, yet it is not called corrupt. Everything that fails to decode goes to the corrupt
// name with the clock's second.
INSTANTIATE_TEST_SUITE_P(
    Files, StoreStart,
    testing::Values(
        StartCase{"None", std::nullopt, {}, false, nullptr, nullptr},
        StartCase{"Valid", std::string(kValid), {{"state.json", "="}}, true, nullptr, nullptr},
        StartCase{"VersionZero", std::string(R"({"schemaVersion":0,"keepsakes":[{"id":"k","x":0,"onWindow":false}]})"),
                  {{"state.json", "="}}, true, nullptr, nullptr},
        StartCase{"NoVersion", std::string(R"({"keepsakes":[{"id":"k","x":0,"onWindow":false}]})"),
                  {{"state.json", "="}}, true, nullptr, nullptr},
        StartCase{"NewerSchema", std::string(R"({"schemaVersion":3,"keepsakes":"not ours to read"})"),
                  {{"state.v3.json", "="}}, false, nullptr,
                  "State file has newer schema 3; moved aside, starting fresh."},
        StartCase{"Version2", std::string(R"({"schemaVersion":2})"), {{"state.v2.json", "="}}, false, nullptr,
                  "State file has newer schema 2; moved aside, starting fresh."},
        StartCase{"Garbage", std::string("snow\x01"), {{kCorruptName, "="}}, false, "load: not valid JSON",
                  "State file unreadable (not valid JSON"},
        StartCase{"WrongType", std::string(R"({"keepsakes":[{"id":"k","x":"left","onWindow":false}]})"),
                  {{kCorruptName, "="}}, false, "load: keepsakes[0].x: expected a number",
                  "State file unreadable (keepsakes[0].x: expected a number); moved aside."},
        StartCase{"MissingKey", std::string(R"({"collectibles":[{"id":"a"}]})"), {{kCorruptName, "="}}, false,
                  "load: collectibles[0]: the required key \"obtainedAt\" is missing", "State file unreadable ("},
        // Read, it would refuse every later change: the writer cannot write the date.
        StartCase{"DateBeforeYearZero",
                  std::string(R"({"schemaVersion":1,"openedEvents":[{"eventID":"e","seasonYear":1,"openedAt":"0000-01-01T00:00:00+01:00"}]})"),
                  {{kCorruptName, "="}}, false, "load: openedEvents[0].openedAt: expected a date", "State file unreadable ("}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(StoreTest, AnEqualChangeWritesNothingAndNotifiesNobody) {
    Store store(dir);
    int runs = 0;
    // trackChanges runs the callback once at registration, so the count is 1 before any change.
    trackChanges([&] {
        ++runs;
        (void)store.state();
    });
    store.update([](PersistedState&) {});
    store.update([](PersistedState& s) { s.schemaVersion = 1; });
    store.removeKeepsakes({});
    loop.runPending();
    EXPECT_EQ(runs, 1);
    // Saves that are skipped do not even create the folder.
    EXPECT_FALSE(fs::exists(dir));

    store.update([](PersistedState& s) { s.keepsakes.push_back(keepsake("a")); });
    store.update([](PersistedState& s) { s.keepsakes.push_back(keepsake("b")); });
    loop.runPending();
    EXPECT_EQ(runs, 2);  // one re-run for the burst
    EXPECT_EQ(PersistedState::decode(contents(dir / "state.json"))->keepsakes.size(), 2u);

    // An equal change leaves the file alone even when it was changed behind our back.
    put(dir / "state.json", "{}");
    // The keepsake's x is 0 already. The store compares with its state in memory, not with the
    // file, so it sees no change and writes nothing.
    store.update([](PersistedState& s) { s.keepsakes[0].x = 0; });
    EXPECT_EQ(contents(dir / "state.json"), "{}");
}

TEST_F(StoreTest, AFailedSaveKeepsTheStateAndALaterSaveClearsTheError) {
    // A regular file in the place of the parent folder makes saving fail for root as well, which
    // removing permissions would not do.
    put(temp.path() / "blocker", "a file where the folder should be");
    Store store(temp.path() / "blocker" / "app.tevra.desktop");
    std::vector<std::optional<std::string>> errorsSeen;
    trackChanges([&] { errorsSeen.push_back(store.lastError()); });

    store.update([](PersistedState& s) { s.keepsakes.push_back(keepsake("a")); });
    EXPECT_EQ(store.state().keepsakes.size(), 1u);  // not rolled back
    ASSERT_TRUE(store.lastError());
    EXPECT_EQ(store.lastError()->rfind("save: ", 0), 0u);
    ASSERT_EQ(storeLines().size(), 1u);
    EXPECT_EQ(storeLines()[0].rfind("Saving state failed: ", 0), 0u);
    // Lets the observer see the save error before the next save clears it. It sees three values in
    // all: none at registration, the error, then none again.
    loop.runPending();

    fs::remove(temp.path() / "blocker");
    store.update([](PersistedState& s) { s.keepsakes.push_back(keepsake("b")); });
    EXPECT_EQ(store.lastError(), std::nullopt);
    // Each save writes the whole state, so the keepsake whose own save failed reaches the file
    // now.
    EXPECT_EQ(PersistedState::decode(contents(store.file()))->keepsakes.size(), 2u);
    loop.runPending();
    ASSERT_EQ(errorsSeen.size(), 3u);
    EXPECT_EQ(errorsSeen.back(), std::nullopt);
}

// A file moved aside is someone's saved progress: a later one never takes its name.
TEST_F(StoreTest, MovingAsideNeverReplacesAnEarlierMovedFile) {
    put(dir / kCorruptName, "first");
    put(dir / "state.corrupt-1800000000-2.json", "second");
    put(dir / "state.v3.json", "older newer");
    put(dir / "state.json", "third");
    {
        // The inner scope ends this store before the next state.json is put in place for the
        // second one.
        Store store(dir);
        EXPECT_TRUE(store.lastError());
    }
    put(dir / "state.json", R"({"schemaVersion":3})");
    Store store(dir);
    // The plain name and -2 are taken, so the corrupt file becomes -3; for the newer schema only
    // the plain name is taken, so it becomes -2. The earlier files keep their bytes.
    EXPECT_EQ(filesIn(dir), (std::map<std::string, std::string>{{kCorruptName, "first"},
                                                                 {"state.corrupt-1800000000-2.json", "second"},
                                                                 {"state.corrupt-1800000000-3.json", "third"},
                                                                 {"state.v3.json", "older newer"},
                                                                 {"state.v3-2.json", R"({"schemaVersion":3})"}}));
}

TEST_F(StoreTest, AFileThatCannotBeMovedAsideIsNeverOverwritten) {
    struct Case {
        const char* name;
        const char* file;
        const char* logLine;
    };
    const Case cases[] = {
        {"garbage", "not json", "State file unreadable (not valid JSON"},
        {"newer", R"({"schemaVersion":4})", "State file has newer schema 4; could not move it aside ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const fs::path folder = temp.path() / c.name;
        put(folder / "state.json", c.file);
        // The ordinary user must be able to pass through the temporary folder to reach the one
        // below it.
        chmod(temp.path().c_str(), 0755);
        // Without write permission on the folder the file can be read but not renamed, and nothing
        // can be created beside it.
        chmod(folder.c_str(), 0555);
        chmod((folder / "state.json").c_str(), 0644);
        {
            // Root is not held back by permission bits, so the test acts as an ordinary user
            // within this scope, and is skipped where it cannot.
            AsOrdinaryUser user;
            if (!user.ok()) GTEST_SKIP() << "cannot drop privileges";
            Store store(folder);
            EXPECT_TRUE(store.state().keepsakes.empty());
            ASSERT_TRUE(store.lastError());
            EXPECT_EQ(store.lastError()->rfind("load: ", 0), 0u);
            EXPECT_NE(store.lastError()->find("changes will not be saved"), std::string::npos);
            ASSERT_FALSE(storeLines().empty());
            EXPECT_EQ(storeLines()[0].rfind(c.logLine, 0), 0u) << storeLines()[0];

            // Even once the folder could be written, the kept file is not overwritten.
            user.chmodAsOwner(folder, 0777);
            // The folder is writable by now, so the refusal comes from what the store remembers
            // from loading, not from the file system.
            store.update([](PersistedState& s) { s.keepsakes.push_back(keepsake("a")); });
            EXPECT_EQ(store.state().keepsakes.size(), 1u);  // kept in memory for this run
            ASSERT_TRUE(store.lastError());
            EXPECT_EQ(store.lastError()->rfind("save: ", 0), 0u);
        }
        chmod(folder.c_str(), 0755);
        // Exactly the original file: no fresh state, no moved copy and no leftover temporary.
        EXPECT_EQ(filesIn(folder), (std::map<std::string, std::string>{{"state.json", c.file}}));
    }
}

// JSON has no NaN or infinity. Such a change is refused as a whole and the state stays as it was,
// unlike a failed save, which keeps the change in memory.
TEST_F(StoreTest, AChangeWithANumberTheFileCannotHoldIsRefused) {
    Store store(dir);
    store.update([](PersistedState& s) { s.keepsakes.push_back(keepsake("a", 4)); });
    const std::string before = contents(store.file());
    int runs = 0;
    trackChanges([&] {
        ++runs;
        (void)store.state();
    });

    store.update([](PersistedState& s) { s.keepsakes[0].x = NAN; });
    // Rounding to half points leaves infinity as it is, so the check before saving has to catch
    // it.
    store.moveKeepsake("a", "display-1", INFINITY, true);
    store.update([](PersistedState& s) { s.figures["display-1"].push_back({"winter", 3, {NAN}, {}, {}}); });
    EXPECT_EQ(store.state().keepsakes[0].x, 4);
    EXPECT_TRUE(store.state().figures.empty());
    EXPECT_EQ(contents(store.file()), before);
    ASSERT_TRUE(store.lastError());
    // The error names the path of the offending value and belongs to the latest refused change.
    EXPECT_EQ(store.lastError()->rfind("save: figures.display-1[0].radii[0]", 0), 0u) << *store.lastError();
    loop.runPending();
    // Only the run at registration: refused changes notify nobody.
    EXPECT_EQ(runs, 1);

    // Saving goes on with the next sound change.
    store.moveKeepsake("a", "display-1", 7.3, true);
    EXPECT_EQ(store.lastError(), std::nullopt);
    // 7.3 doubled is 14.6, rounds to 15 and is stored as 7.5.
    EXPECT_EQ(PersistedState::decode(contents(store.file()))->keepsakes[0].x, 7.5);
}

TEST_F(StoreTest, VersionZeroIsWrittenAsVersionOneAtTheNextChange) {
    put(dir / "state.json", R"({"schemaVersion":0})");
    Store store(dir);
    store.setState(PersistedState{});  // version 1, equal: nothing happens
    // The version set to 0 inside the change is brought back to 1; the wallpaper makes it a real
    // change, so the file is written.
    store.update([](PersistedState& s) { s.schemaVersion = 0; s.appliedWallpapers["display-1"] = "w"; });
    EXPECT_EQ(store.state().schemaVersion, 1);
    EXPECT_EQ(nlohmann::json::parse(contents(store.file()))["schemaVersion"], 1);
}

TEST_F(StoreTest, SharedStoreLivesInTheDataFolder) {
    test::ScopedEnv data("XDG_DATA_HOME", temp.path().c_str());
    // Drops a shared store that may already exist, so that shared() builds a new one and picks up
    // the folder set just above.
    Store::setShared(nullptr);
    Store& store = Store::shared();
    EXPECT_EQ(&store, &Store::shared());
    EXPECT_EQ(store.directory(), dir);
    store.update([](PersistedState& s) { s.keepsakes.push_back(keepsake("a")); });
    EXPECT_TRUE(fs::exists(dir / "state.json"));
    // The temporary folder goes away with the test, so the shared store must not stay behind
    // pointing at it.
    Store::setShared(nullptr);
}

// A state.json the Store must not read: a FIFO or a device is left where it is and never
// replaced; a huge regular file is moved aside. Either way the start does not wait on it.
struct UnusableCase {
    // make builds the unusable file at the given path. movedAside tells whether the store may
    // rename it and write a fresh one in its place.
    const char* name;
    std::function<void(const fs::path& file)> make;
    const char* logLine;
    bool movedAside;
};

class StoreUnusableFile : public StoreTest, public testing::WithParamInterface<UnusableCase> {};

TEST_P(StoreUnusableFile, StartsEmptyAndLogsWhy) {
    const auto& c = GetParam();
    fs::create_directories(dir);
    const fs::path file = dir / "state.json";
    c.make(file);
    // symlink_status looks at the link itself, so the link to a device is compared as a link and
    // not as what it points to.
    const auto typeBefore = fs::symlink_status(file).type();
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends. The helper
    // gives back nothing if loading hangs, so the test fails instead of hanging too.
    auto loaded = test::loadWithoutBlocking(file, [&] { return std::make_shared<Store>(dir); });
    ASSERT_TRUE(loaded) << "loading blocked";
    Store& store = **loaded;
    EXPECT_EQ(store.state(), PersistedState{});
    ASSERT_EQ(storeLines().size(), 1u);
    EXPECT_EQ(storeLines()[0].rfind(c.logLine, 0), 0u) << storeLines()[0];
    ASSERT_TRUE(store.lastError());
    EXPECT_EQ(store.lastError()->rfind("load: ", 0), 0u);

    store.update([](PersistedState& s) { s.keepsakes.push_back(keepsake("a")); });
    // The change is kept in memory in every case, whether or not it could be saved.
    EXPECT_EQ(store.state().keepsakes.size(), 1u);
    if (c.movedAside) {
        EXPECT_TRUE(fs::exists(dir / kCorruptName));
        EXPECT_EQ(PersistedState::decode(contents(file))->keepsakes.size(), 1u);
    } else {
        EXPECT_EQ(fs::symlink_status(file).type(), typeBefore);
        // The unusable file is still the only entry, so nothing was written beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, StoreUnusableFile,
    testing::Values(
        UnusableCase{"Fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
                     "State file unreadable (", false},
        UnusableCase{"LinkToDevZero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
                     "State file unreadable (", false},
        UnusableCase{"Oversized",
                     [](const fs::path& f) {
                         // 5 << 20 is 5 MiB of spaces inside otherwise well-formed JSON, so the
                         // size is the reason for refusing it, not the syntax.
                         ASSERT_TRUE(atomicWrite(f, R"({"openedEvents":[],"pad":")" + std::string(5 << 20, ' ') + "\"}"));
                     },
                     "State file unreadable (", true}),
    [](const testing::TestParamInfo<UnusableCase>& info) { return std::string(info.param.name); });

TEST_F(StoreTest, LeftoverTemporariesOfAnInterruptedSaveAreRemovedAtLoad) {
    put(dir / "state.json", kValid);
    const fs::path stale = dir / ".state.json.k1LL3d";
    const fs::path fresh = dir / ".state.json.wr1t1n";  // perhaps a save in progress
    put(stale, "{\"schemaVer");
    put(fresh, "{\"schemaVer");
    // Ages one temporary by 90 seconds while the other keeps the current time. Only age tells an
    // abandoned file from one that another instance may still be writing.
    const timeval old{::time(nullptr) - 90, 0};
    const timeval times[2] = {old, old};
    ASSERT_EQ(::utimes(stale.c_str(), times), 0);
    Store store(dir);
    EXPECT_EQ(store.state().keepsakes.size(), 1u);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
}

// Two instances of the program (two displays, one home) save the same file: neither loses the
// other's progress. Doors only grow; a keepsake or a tree keeps the newer change.
TEST_F(StoreTest, TwoInstancesSharingAFolderKeepBothProgresses) {
    setSavesInBackground(true);  // the program's mode: the file is watched
    // Resets the global mode even when an assertion leaves the test early. It is declared before
    // the stores, so they are destroyed while the mode is still on.
    struct Off {
        ~Off() { setSavesInBackground(false); }
    } off;
    Store a(dir);
    // Both stores load before anything is saved, so neither starts with the other's changes.
    Store b(dir);
    for (int day = 1; day <= 8; ++day) a.openDoor("day-" + std::to_string(day), 2026, CollectibleID("gift-" + std::to_string(day)), 10);
    b.openDoor("day-9", 2026, CollectibleID("gift-9"), 20);
    b.openDoor("day-1", 2026, CollectibleID("gift-1"), 30);  // opened in both: one door
    a.addKeepsake(CollectibleID("gift-1"));
    a.moveKeepsake(CollectibleID("gift-1"), "screen-a", 10, false);
    b.update([](PersistedState& s) { Store::placeCenterpiece(s, SeasonID("winter"), "screen-b", 300, 0); });
    // Lets both stores take in the file, so b's move below builds on the keepsake a added and
    // counts as the later one.
    loop.advance(2.1);  // each looks at the file again
    b.moveKeepsake(CollectibleID("gift-1"), "screen-b", 20, true);  // the newer move

    const auto saved = PersistedState::decode(contents(dir / "state.json"));
    ASSERT_TRUE(saved);
    std::set<std::string> doors;
    for (const auto& e : saved->openedEvents) doors.insert(e.eventID);
    EXPECT_EQ(doors.size(), 9u);
    // The set above counts different names and this counts entries; both being 9 shows that day-1,
    // opened in both, was not stored twice.
    EXPECT_EQ(saved->openedEvents.size(), 9u);
    EXPECT_EQ(saved->collectibles.size(), 9u);
    ASSERT_EQ(saved->keepsakes.size(), 1u);
    EXPECT_EQ(saved->keepsakes[0].screen, "screen-b");
    EXPECT_EQ(saved->keepsakes[0].x, 20);
    ASSERT_EQ(saved->centerpieces.count("winter"), 1u);
    EXPECT_EQ(saved->centerpieces.at("winter").x, 300);
    // Gives a the time to notice b's last save; after that both hold exactly what the file holds.
    loop.advance(2.1);
    EXPECT_EQ(a.state(), *saved) << "a takes in what b saved";
    EXPECT_EQ(b.state(), *saved);
}

// A three-way merge: each side is compared with the base both started from, so a removal can be
// told from an entry the other side never had.
TEST(PersistedStateMerge, ChangesOfBothSidesSinceTheBaseJoin) {
    auto figure = [](double x) { return SavedFigure{"winter", x, {10, 8}, std::nullopt, std::nullopt}; };
    PersistedState base;
    base.openedEvents = {{"d1", 2026, 1}, {"d2", 2026, 2}};
    base.figures["left"] = {figure(1)};
    base.figures["right"] = {figure(2)};
    base.keepsakes = {keepsake("k1", 1), keepsake("k2", 2)};
    PersistedState mine = base, theirs = base;
    mine.openedEvents.push_back({"d3", 2026, 3});
    theirs.openedEvents.push_back({"d4", 2026, 4});
    mine.openedEvents.erase(mine.openedEvents.begin());  // a reset of one door here
    mine.figures["left"] = {figure(5)};
    theirs.figures["right"].clear();
    theirs.figures["new"] = {figure(7)};
    mine.keepsakes[1].x = 9;
    theirs.keepsakes.erase(theirs.keepsakes.begin());
    theirs.keepsakes.push_back(keepsake("k3", 3));

    const auto merged = PersistedState::merge(base, mine, theirs);
    std::vector<std::string> doors;
    for (const auto& e : merged.openedEvents) doors.push_back(e.eventID);
    // Theirs is d1, d2, d4. Mine removed d1 and added d3, so d1 goes and d3 is appended at the
    // end.
    EXPECT_EQ(doors, (std::vector<std::string>{"d2", "d4", "d3"}));
    // Figures are merged per screen, and the side that changed a screen decides it: left comes
    // from mine, right and new from theirs. A cleared list stays as an empty entry.
    EXPECT_EQ(merged.figures.at("left"), std::vector<SavedFigure>{figure(5)});
    EXPECT_TRUE(merged.figures.at("right").empty());
    EXPECT_EQ(merged.figures.at("new"), std::vector<SavedFigure>{figure(7)});
    ASSERT_EQ(merged.keepsakes.size(), 2u);
    // k1 was removed by them, k2 keeps my new x of 9, and k3 was added by them.
    EXPECT_EQ(merged.keepsakes[0], keepsake("k2", 9));
    EXPECT_EQ(merged.keepsakes[1], keepsake("k3", 3));
    // If only one side changed anything, the result is exactly that side.
    EXPECT_EQ(PersistedState::merge(base, base, theirs), theirs);
    EXPECT_EQ(PersistedState::merge(base, mine, base), mine);
}

// A file only its permissions keep from us is the user's progress all the same: not moved aside,
// and never written over this session.
TEST_F(StoreTest, AFileItMayNotReadIsLeftInPlaceAndNotSaved) {
    put(dir / "state.json", kValid);
    chmod((dir / "state.json").c_str(), 0);
    // The folder stays writable, so the store could rename the file; leaving it in place is its
    // decision and not forced by permissions.
    chmod(dir.c_str(), 0777);
    chmod(temp.path().c_str(), 0755);
    {
        AsOrdinaryUser user;
        if (!user.ok()) GTEST_SKIP() << "cannot drop privileges";
        Store store(dir);
        ASSERT_TRUE(store.lastError());
        EXPECT_NE(store.lastError()->find("Permission denied"), std::string::npos) << *store.lastError();
        EXPECT_NE(store.lastError()->find("changes will not be saved"), std::string::npos);
        store.update([](PersistedState& s) { s.keepsakes.push_back(keepsake("a")); });
    }
    // Makes the file readable again so its bytes can be compared. The change made above must not
    // have reached it.
    chmod((dir / "state.json").c_str(), 0644);
    EXPECT_EQ(filesIn(dir), (std::map<std::string, std::string>{{"state.json", kValid}}));
}

}  // namespace

// A newer version of the program sharing the folder saves a file this one cannot read: whether the
// watch sees it first or the next save finds it, it stays whole and nothing more is saved.
TEST_F(StoreTest, AFileOfANewerSchemaSavedMeanwhileIsNeverOverwritten) {
    const std::string newer = R"({"schemaVersion":2,"doors":["kept"]})";
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "seen by the watch" : "found by the next save");
        log.clear();
        // Each pass gets its own folder, so the second does not start with the newer file left by
        // the first.
        const fs::path folder = temp.path() / (watched ? "watched" : "saved");
        setSavesInBackground(watched);
        struct Off {
            ~Off() { setSavesInBackground(false); }
        } off;
        Store store(folder);
        store.update([](PersistedState& s) { s.keepsakes.push_back(keepsake("a")); });
        // The store's own save must be finished before the newer file is put there; a late one
        // could replace it and spoil the setup.
        store.flush();
        put(folder / "state.json", newer);
        // In the watched pass the store notices the newer file before the change; in the other
        // pass it first meets it while saving.
        if (watched) loop.advance(2.1);
        store.update([](PersistedState& s) { s.keepsakes.push_back(keepsake("b")); });
        store.flush();
        loop.advance(0.1);
        EXPECT_EQ(store.state().keepsakes.size(), 2u);  // kept in memory for this run
        ASSERT_TRUE(store.lastError());
        EXPECT_EQ(store.lastError()->rfind("save: not saved because", 0), 0u) << *store.lastError();
        EXPECT_EQ(contents(folder / "state.json"), newer);
        const auto lines = storeLines();
        // Searches all the lines, because other errors may be logged besides this one.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("newer schema 2, saved by another instance") != std::string::npos;
        }));
    }
}
