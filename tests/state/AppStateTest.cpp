/*
 * Checks the application's settings object against its store: defaults, reading at creation,
 * writing on assignment, and change notices. Two tables drive most of it, one row for each
 * persisted setting and one for each value that lives in memory alone, with accessors wrapped in
 * functions so that one loop can treat them alike. Setters write to the store at once, while
 * observers run again later, when the main loop gets its turn; hence the runPending() calls
 * between an assignment and a check of the run count. The last tests use a real JSON file in a
 * temporary directory to cover delayed saving, a quit and edits from outside.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/BackgroundSaves.h"
#include "platform/Defaults.h"
#include "platform/Observation.h"
#include "state/AppState.h"
#include "support/InlineQueues.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;
using tevra::test::VirtualMainLoop;

namespace {

// One persisted setting: its key and default as the settings table gives them, a value that
// differs from the default, and the typed accessors.
struct SettingCase {
    const char* key;
    // The value carries its type, and comparing two of them compares the type as well, so a number
    // stored as the wrong kind fails a test.
    DefaultsValue standard;
    DefaultsValue other;
    std::function<DefaultsValue(const AppState&)> get;
    std::function<void(AppState&, const DefaultsValue&)> set;
};

// The other value is simply the negated default. The lambdas capture nothing, so rows can be built
// at namespace scope.
#define BOOL_CASE(getter, setter, key, d)                                                 \
    SettingCase {                                                                         \
        key, DefaultsValue(bool(d)), DefaultsValue(!bool(d)),                             \
            [](const AppState& s) { return DefaultsValue(s.getter()); },                  \
            [](AppState& s, const DefaultsValue& v) { s.setter(std::get<bool>(v)); }      \
    }
// The casts fix the stored type: the wind row passes a plain 0, which must become a double and not
// an integer. std::get throws if a value of another type reaches the setter.
#define DOUBLE_CASE(getter, setter, key, d, o)                                            \
    SettingCase {                                                                         \
        key, DefaultsValue(double(d)), DefaultsValue(double(o)),                          \
            [](const AppState& s) { return DefaultsValue(s.getter()); },                  \
            [](AppState& s, const DefaultsValue& v) { s.setter(std::get<double>(v)); }    \
    }
#define INT_CASE(getter, setter, key, d, o)                                               \
    SettingCase {                                                                         \
        key, DefaultsValue(int64_t(d)), DefaultsValue(int64_t(o)),                        \
            [](const AppState& s) { return DefaultsValue(s.getter()); },                  \
            [](AppState& s, const DefaultsValue& v) { s.setter(std::get<int64_t>(v)); }   \
    }

// A new persisted setting needs a row here, and the expected count in the first test has to rise
// with it.
const SettingCase kSettings[] = {
    BOOL_CASE(isEnabled, setIsEnabled, "weather.enabled", true),
    DOUBLE_CASE(intensity, setIntensity, "weather.intensity", 0.35, 0.8),
    DOUBLE_CASE(wind, setWind, "weather.wind", 0, -0.4),
    BOOL_CASE(settleOnWindows, setSettleOnWindows, "weather.settleOnWindows", true),
    BOOL_CASE(groundDrift, setGroundDrift, "weather.groundDrift", true),
    BOOL_CASE(showOverFullScreen, setShowOverFullScreen, "overlay.showOverFullScreen", false),
    BOOL_CASE(fallBehindWindows, setFallBehindWindows, "overlay.fallBehindWindows", true),
    DOUBLE_CASE(particleSize, setParticleSize, "weather.particleSize", 1.0, 1.2),
    DOUBLE_CASE(particleOpacity, setParticleOpacity, "weather.opacity", 1.0, 0.5),
    DOUBLE_CASE(pileDepth, setPileDepth, "weather.pileDepth", 1.0, 1.5),
    BOOL_CASE(pilesMelt, setPilesMelt, "weather.melt", true),
    BOOL_CASE(cursorSweeps, setCursorSweeps, "weather.cursorSweeps", true),
    BOOL_CASE(dockDrape, setDockDrape, "dock.drape", true),
    BOOL_CASE(dockDrapeWraps, setDockDrapeWraps, "dock.drapeWraps", false),
    BOOL_CASE(dockDrapeTails, setDockDrapeTails, "dock.drapeTails", true),
    BOOL_CASE(dockPile, setDockPile, "dock.pile", true),
    BOOL_CASE(dockExact, setDockExact, "dock.exact", false),
    BOOL_CASE(menuBarDrape, setMenuBarDrape, "menuBar.drape", true),
    BOOL_CASE(menuBarDrapeSides, setMenuBarDrapeSides, "menuBar.drapeSides", true),
    BOOL_CASE(notchBow, setNotchBow, "menuBar.notchBow", true),
    BOOL_CASE(windowCaps, setWindowCaps, "windows.caps", true),
    BOOL_CASE(groundSweeper, setGroundSweeper, "toys.groundSweeper", true),
    BOOL_CASE(pileFigures, setPileFigures, "toys.pileFigures", true),
    BOOL_CASE(skyFlyer, setSkyFlyer, "toys.skyFlyer", true),
    BOOL_CASE(companion, setCompanion, "toys.companion", true),
    BOOL_CASE(countdownCard, setCountdownCard, "desktop.countdownCard", true),
    BOOL_CASE(skyShow, setSkyShow, "toys.skyShow", true),
    BOOL_CASE(quietDuringCalls, setQuietDuringCalls, "quiet.duringCalls", true),
    BOOL_CASE(quietHours, setQuietHours, "quiet.hours", false),
    INT_CASE(quietFrom, setQuietFrom, "quiet.from", 1320, 60),
    INT_CASE(quietTo, setQuietTo, "quiet.to", 420, 480),
    BOOL_CASE(eaveHangers, setEaveHangers, "windows.eaveHangers", true),
    BOOL_CASE(settleOnWidgets, setSettleOnWidgets, "windows.settleOnWidgets", true),
    BOOL_CASE(keepsakes, setKeepsakes, "toys.keepsakes", true),
    BOOL_CASE(centerpiece, setCenterpiece, "toys.centerpiece", true),
    BOOL_CASE(soundEffects, setSoundEffects, "sound.effects", true),
    BOOL_CASE(seasonalPointer, setSeasonalPointer, "pointer.seasonal", false),
    DOUBLE_CASE(pointerSize, setPointerSize, "pointer.size", 1.0, 1.25),
    BOOL_CASE(hideWhileSharing, setHideWhileSharing, "overlay.hideWhileSharing", true),
    BOOL_CASE(showInScreenshots, setShowInScreenshots, "overlay.showInScreenshots", true),
};

// The values that are never persisted, each with a value other than its start value.
struct TransientCase {
    const char* name;
    // Flags and counters share one integer form, so that each row starts at 0 and reads 1 after a
    // single change.
    std::function<int64_t(const AppState&)> get;
    std::function<void(AppState&)> change;
};
const TransientCase kTransients[] = {
    {"dockAccessGranted", [](const AppState& s) { return int64_t(s.dockAccessGranted()); },
     [](AppState& s) { s.setDockAccessGranted(true); }},
    {"doorWaiting", [](const AppState& s) { return int64_t(s.doorWaiting()); },
     [](AppState& s) { s.setDoorWaiting(true); }},
    {"shakeRequest", [](const AppState& s) { return s.shakeRequest(); },
     [](AppState& s) { s.setShakeRequest(s.shakeRequest() + 1); }},
    {"skyShowRequest", [](const AppState& s) { return s.skyShowRequest(); },
     [](AppState& s) { s.setSkyShowRequest(s.skyShowRequest() + 1); }},
    {"sweeperRequest", [](const AppState& s) { return s.sweeperRequest(); },
     [](AppState& s) { s.setSweeperRequest(s.sweeperRequest() + 1); }},
    {"skyFlyerRequest", [](const AppState& s) { return s.skyFlyerRequest(); },
     [](AppState& s) { s.setSkyFlyerRequest(s.skyFlyerRequest() + 1); }},
    {"clearRequest", [](const AppState& s) { return s.clearRequest(); },
     [](AppState& s) { s.setClearRequest(s.clearRequest() + 1); }},
    {"debugTint", [](const AppState& s) { return int64_t(s.debugTint()); },
     [](AppState& s) { s.setDebugTint(true); }},
    {"debugOutlines", [](const AppState& s) { return int64_t(s.debugOutlines()); },
     [](AppState& s) { s.setDebugOutlines(true); }},
};

// Reads `key` with the typed getter of `like`'s type.
DefaultsValue typedRead(const Defaults& d, const char* key, const DefaultsValue& like) {
    // The type of the example value picks the getter; the plain result then converts back into the
    // variant with that same type.
    if (std::holds_alternative<bool>(like)) return d.boolValue(key);
    if (std::holds_alternative<double>(like)) return d.doubleValue(key);
    return d.intValue(key);
}

void typedWrite(Defaults& d, const char* key, const DefaultsValue& v) {
    // get_if gives null when the type doesn't match, so the branches test and unpack in one step.
    // What is left must be an integer, or std::get throws.
    if (auto* b = std::get_if<bool>(&v)) d.setBool(key, *b);
    else if (auto* x = std::get_if<double>(&v)) d.setDouble(key, *x);
    else d.setInt(key, std::get<int64_t>(v));
}

class AppStateTest : public testing::Test {
protected:
    VirtualMainLoop loop;
    test::InlineQueues queues;  // settings are written at once, on this thread
    // Held by the fixture as well as by the state under test, so a test can look at what was
    // really stored.
    std::shared_ptr<MemoryDefaults> store = std::make_shared<MemoryDefaults>();
};

}  // namespace

TEST_F(AppStateTest, FreshUserReadsEveryDefaultAndNothingIsWritten) {
    AppState state(store);
    // The count is pinned, so a row lost from the table is noticed instead of silently shrinking
    // the tests that loop over it.
    ASSERT_EQ(std::size(kSettings), 40u);
    for (const auto& c : kSettings) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.get(state), c.standard);
        // Registered, not stored: the store itself answers the default, with its type.
        EXPECT_EQ(typedRead(*store, c.key, c.standard), c.standard);
    }
    for (const auto& t : kTransients) EXPECT_EQ(t.get(state), 0) << t.name;
    // Registered defaults must not show up as stored values, even after each of them has been
    // read.
    EXPECT_TRUE(store->storedValues().empty());
}

TEST_F(AppStateTest, StoredValuesAreReadBack) {
    // The store is filled before the state exists, because the settings are picked up when it is
    // created.
    for (const auto& c : kSettings) typedWrite(*store, c.key, c.other);
    AppState state(store);
    for (const auto& c : kSettings) EXPECT_EQ(c.get(state), c.other) << c.key;
}

TEST_F(AppStateTest, EveryAssignmentWritesButOnlyARealChangeNotifies) {
    AppState state(store);
    for (const auto& c : kSettings) {
        SCOPED_TRACE(c.key);
        int runs = 0;
        auto alive = std::make_shared<bool>(true);
        // The body runs once right away and again after a change to something it read. Once the
        // token is gone it returns before reading anything, so it tracks nothing and isn't called
        // again. The weak pointer is needed because runs is local to one round of the loop and
        // must not be touched later.
        trackChanges([&, w = std::weak_ptr<bool>(alive)] {
            if (w.expired()) return;
            ++runs;
            (void)c.get(state);
        });
        // Assigns the value the setting already has: the store must receive it, yet the run count
        // stays at 1.
        c.set(state, c.standard);
        EXPECT_EQ(store->storedValue(c.key), c.standard);  // stored with its own type
        loop.runPending();
        EXPECT_EQ(runs, 1);
        c.set(state, c.other);
        EXPECT_EQ(store->storedValue(c.key), c.other);
        EXPECT_EQ(c.get(state), c.other);
        loop.runPending();
        EXPECT_EQ(runs, 2);
        alive.reset();
        c.set(state, c.standard);  // let the scope fire once more so the body retires
        loop.runPending();
    }
}

struct ClampCase {
    const char* key;
    DefaultsValue stored;
    DefaultsValue expected;
};

// The fixture base already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AppStateClamp : public AppStateTest, public testing::WithParamInterface<ClampCase> {};

TEST_P(AppStateClamp, RangeAppliesOnlyToWhatIsReadAtCreation) {
    const auto& c = GetParam();
    typedWrite(*store, c.key, c.stored);
    AppState state(store);
    // Keys are compared as strings, since comparing two char pointers would compare addresses.
    const auto* row = std::find_if(std::begin(kSettings), std::end(kSettings),
                                   [&](const SettingCase& s) { return std::string(s.key) == c.key; });
    // A key missing from the table must stop the test here, before row is dereferenced.
    ASSERT_NE(row, std::end(kSettings));
    // For example, a stored particle size of 3.0 reads as 1.6, and one of 0.1 as 0.6.
    EXPECT_EQ(row->get(state), c.expected);
    EXPECT_EQ(store->storedValue(c.key), c.stored);  // not rewritten until assigned
    // An out-of-range assignment while running is stored and used as given.
    row->set(state, c.stored);
    EXPECT_EQ(row->get(state), c.stored);
    EXPECT_EQ(store->storedValue(c.key), c.stored);
}

// Most ranges are tried from both sides, and values inside them, such as a pointer size of 1.2,
// must come through unchanged. The integer rows spell out int64_t so that the variant holds the
// same type the setting uses.
INSTANTIATE_TEST_SUITE_P(
    Ranges, AppStateClamp,
    testing::Values(ClampCase{"weather.particleSize", 3.0, 1.6}, ClampCase{"weather.particleSize", 0.1, 0.6},
                    ClampCase{"weather.opacity", 0.0, 0.3}, ClampCase{"weather.opacity", 1.5, 1.0},
                    ClampCase{"weather.pileDepth", 0.2, 0.5}, ClampCase{"weather.pileDepth", 9.0, 2.0},
                    ClampCase{"pointer.size", 0.5, 0.75}, ClampCase{"pointer.size", 2.0, 1.5},
                    ClampCase{"pointer.size", 1.2, 1.2},
                    ClampCase{"quiet.from", int64_t(-5), int64_t(0)},
                    ClampCase{"quiet.from", int64_t(2000), int64_t(1439)},
                    ClampCase{"quiet.to", int64_t(1439), int64_t(1439)},
                    ClampCase{"quiet.to", int64_t(0), int64_t(0)},
                    // Never clamped here.
                    ClampCase{"weather.intensity", 5.0, 5.0}, ClampCase{"weather.intensity", -1.0, -1.0},
                    ClampCase{"weather.wind", -7.0, -7.0}, ClampCase{"weather.wind", 3.0, 3.0}));

TEST_F(AppStateTest, TwoChangesInOneJobReRunTheBodyOnceAfterBoth) {
    AppState state(store);
    int runs = 0;
    std::vector<std::pair<double, bool>> seen;
    // Running at once is what tells the tracker which values the body reads, so the count is
    // already 1 before any change.
    trackChanges([&] {
        ++runs;
        seen.emplace_back(state.intensity(), state.isEnabled());
    });
    state.setIntensity(0.9);
    state.setIsEnabled(false);
    EXPECT_EQ(runs, 1);  // never inside the setter
    loop.runPending();
    EXPECT_EQ(runs, 2);
    // The single rerun sees both new values together, not a state halfway between them.
    EXPECT_EQ(seen.back(), std::make_pair(0.9, false));
    // A second turn without changes proves that the other assignment left no extra run waiting.
    loop.runPending();
    EXPECT_EQ(runs, 2);
}

TEST_F(AppStateTest, NaNAlwaysCountsAsAChange) {
    AppState state(store);
    // Set before tracking starts, so the later assignment replaces NaN with NaN. As NaN is unequal
    // to itself, a plain comparison sees a change each time.
    state.setWind(NAN);
    int runs = 0;
    trackChanges([&] {
        ++runs;
        (void)state.wind();
    });
    state.setWind(NAN);
    loop.runPending();
    EXPECT_EQ(runs, 2);
}

TEST_F(AppStateTest, UnpersistedValuesNotifyOnChangeAndAreNeverWritten) {
    AppState state(store);
    for (const auto& t : kTransients) {
        SCOPED_TRACE(t.name);
        int runs = 0;
        auto alive = std::make_shared<bool>(true);
        trackChanges([&, w = std::weak_ptr<bool>(alive)] {
            if (w.expired()) return;
            ++runs;
            (void)t.get(state);
        });
        t.change(state);
        // A flag turned on and a counter raised from 0 to 1 both read as 1 here.
        EXPECT_EQ(t.get(state), 1);
        loop.runPending();
        EXPECT_EQ(runs, 2);
        alive.reset();
    }
    // Equal values change nothing.
    int runs = 0;
    trackChanges([&] {
        ++runs;
        (void)state.doorWaiting();
        (void)state.clearRequest();
    });
    // The loop above left both values at 1, so these two assignments repeat what is there and the
    // body must not run again.
    state.setDoorWaiting(true);
    state.setClearRequest(1);
    loop.runPending();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(store->storedValues().empty());
}

TEST_F(AppStateTest, DebugOutlinesIsReadOnceFromItsDeveloperKey) {
    {
        AppState state(store);
        EXPECT_FALSE(state.debugOutlines());
    }
    // Stored only after the first state is gone; the second one picks it up because the flag is
    // read at creation.
    store->setBool("debug.outlines", true);
    AppState state(store);
    EXPECT_TRUE(state.debugOutlines());
    state.setDebugOutlines(false);  // a developer flag, never written back
    EXPECT_FALSE(state.debugOutlines());
    EXPECT_EQ(store->storedValue("debug.outlines"), DefaultsValue(true));
    // The developer key the test stored itself is still the sole entry, so the setter added
    // nothing.
    EXPECT_EQ(store->storedValues().size(), 1u);
}

TEST_F(AppStateTest, SharedInstanceUsesTheStandardSettingsFileAndWritesOnlyOnAssignment) {
    test::TempDir dir;
    // Has to be set before shared() first creates the instance, because the settings path is
    // derived from it. The directory is declared earlier and so outlives the override.
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
    const auto file = dir.path() / "app.tevra.desktop" / "settings.json";
    {
        // Drops an instance left by earlier code, so the next shared() builds one against the
        // temporary directory.
        AppState::setShared(nullptr);
        AppState& state = AppState::shared();
        EXPECT_EQ(&state, &AppState::shared());
        EXPECT_FALSE(std::filesystem::exists(file));
        state.setParticleSize(3.0);
        EXPECT_FALSE(std::filesystem::exists(file));  // written once the loop's turn ends
        loop.runPending();
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    AppState::setShared(nullptr);  // next launch
    // The new instance clamps 3.0 to 1.6 as it reads the file, while the next line shows that the
    // stored number itself is kept.
    EXPECT_EQ(AppState::shared().particleSize(), 1.6);
    EXPECT_EQ(AppState::shared().defaults().doubleValue("weather.particleSize"), 3.0);

    auto own = std::make_shared<AppState>(store);
    AppState::setShared(own);
    EXPECT_EQ(&AppState::shared(), own.get());
    // Leaves no shared instance behind that would still use this test's store.
    AppState::setShared(nullptr);
}

// A dragged slider assigns many times a turn; the file gets the last value, also when the program
// quits before the turn's write.
TEST_F(AppStateTest, ManyAssignmentsInOneTurnThenAQuitLeaveTheLastValuesOnDisk) {
    test::TempDir dir;
    const auto file = dir.path() / "settings.json";
    {
        auto defaults = std::make_shared<JsonFileDefaults>(file);
        AppState state(defaults);
        for (int i = 0; i <= 120; ++i) {
            // The last round, with i at 120, decides what must be on disk: 120/120 gives 1.0, its
            // negative gives -1.0, and 1 + 120/240 gives 1.5.
            state.setIntensity(i / 120.0);
            state.setWind(-i / 120.0);
            state.setParticleSize(1 + i / 240.0);
        }
        // The loop hasn't run since the first assignment, so nothing is on disk yet and flush()
        // has to do the whole write.
        EXPECT_FALSE(std::filesystem::exists(file));
        defaults->flush();  // what the program does at quit
    }
    // A separate defaults object reads the file afresh, so the values can't come from the first
    // one's memory.
    AppState again(std::make_shared<JsonFileDefaults>(file));
    EXPECT_EQ(again.intensity(), 1.0);
    EXPECT_EQ(again.wind(), -1.0);
    EXPECT_EQ(again.particleSize(), 1.5);
}

// A setting edited in the file while the program runs (by hand, or by the instance on another
// display) is applied at once and notified; a range applies as at a start.
TEST_F(AppStateTest, ASettingChangedOnDiskIsAppliedWhileRunning) {
    setSavesInBackground(true);  // the program's mode: the file is watched
    // Background saving is a process-wide switch. The destructor turns it off even when an ASSERT
    // leaves the test early, so later tests keep the direct mode.
    struct Off {
        ~Off() { setSavesInBackground(false); }
    } off;
    test::TempDir dir;
    const auto file = dir.path() / "settings.json";
    auto defaults = std::make_shared<JsonFileDefaults>(file);
    AppState state(defaults);
    state.setIntensity(0.5);
    // Lets the first save finish, so that it can't land later and overwrite the edit made below.
    loop.runPending();
    std::vector<double> winds;
    trackChanges([&] { winds.push_back(state.wind()); });
    ASSERT_TRUE(atomicWrite(file, R"({"weather.intensity": 0.5, "weather.wind": -0.25, "weather.particleSize": 9})"));
    // The edit is picked up as loop time passes, so virtual time has to advance before the new
    // values can be expected.
    loop.advance(2.1);
    EXPECT_EQ(state.wind(), -0.25);
    EXPECT_EQ(state.particleSize(), 1.6);
    EXPECT_EQ(state.intensity(), 0.5);
    // One entry from the first run and one from the edit: the particle size changed in the same
    // file, but this body doesn't read it and isn't run for it.
    EXPECT_EQ(winds, (std::vector<double>{0.0, -0.25}));
}
