/*
 * Checks how a SeasonEngine picks the current season from its list, a stored override and the
 * clock, and how a changed override reaches observers and the store. The fixture builds engines
 * over an in-memory store and a settable clock, so a test sets both before it makes the engine. A
 * summer defined here gives the date rule a second candidate beside winter. The last two tests use
 * the shared engine, which takes its store from the shared AppState, and clear both shared objects
 * again.
 */
#include "state/SeasonEngine.h"

#include <gtest/gtest.h>

#include "CalendarZone.h"
#include "platform/Defaults.h"
#include "state/AppState.h"
#include "state/WinterContent.h"
#include "state/WinterSeason.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

using test::local;

// A second season with no features of its own, in force from June to August.
class SummerSeason final : public Season {
public:
    const SeasonID& id() const override { return m_id; }
    const std::string& displayName() const override { return m_name; }
    const SeasonStrings& strings() const override { return m_strings; }
    // The month is read in the current calendar's zone, and a date that yields no components
    // counts as out of season.
    bool isActive(Date date) const override {
        const auto c = Calendar::current().components(date);
        return c && c->month >= 6 && c->month <= 8;
    }
    // Null stands for a feature the season lacks. Particles and settling are returned by reference
    // and need a real object, so they borrow winter's.
    const Countdown* countdown() const override { return nullptr; }
    const Companion* companion() const override { return nullptr; }
    const CursorSet* cursors() const override { return nullptr; }
    const Centerpiece* centerpiece() const override { return nullptr; }
    const WindowCap* windowCap() const override { return nullptr; }
    const EaveHangers* eaveHangers() const override { return nullptr; }
    const SkyShow* skyShow() const override { return nullptr; }
    const GroundSweeper* groundSweeper() const override { return nullptr; }
    const SkyFlyer* skyFlyer() const override { return nullptr; }
    const PileFigure* pileFigure() const override { return nullptr; }
    const DockDrape* dockDrape() const override { return nullptr; }
    const DockDrape* menuBarDrape() const override { return nullptr; }
    const EventProgram* advent() const override { return nullptr; }
    const ParticleStyle& particles() const override { return winterParticles(); }
    const SettlingRule& settling() const override { return winterSettling(); }

private:
    SeasonID m_id = "summer";
    std::string m_name = "Summer";
    SeasonStrings m_strings;
};

class SeasonEngineTest : public ::testing::Test {
protected:
    // Winter goes in first, which makes it the fallback when no season is in force. The clock
    // reads m_now at each call through this, so the engine must not outlive the fixture.
    std::unique_ptr<SeasonEngine> make(bool withSummer) {
        std::vector<std::shared_ptr<const Season>> seasons{std::make_shared<WinterSeason>()};
        if (withSummer) seasons.push_back(std::make_shared<SummerSeason>());
        auto engine = std::make_unique<SeasonEngine>(std::move(seasons), m_defaults);
        engine->setNow([this] { return m_now; });
        return engine;
    }

    // Members initialise in declaration order: the zone has to be set before m_now below is worked
    // out as a local time.
    test::ScopedZone m_zone{test::kBerlin};
    test::VirtualMainLoop m_loop;
    std::shared_ptr<MemoryDefaults> m_defaults = std::make_shared<MemoryDefaults>();
    Date m_now = local(2026, 7, 15, 12, 0);
};

// Each row is one step of the precedence. With "autumn" stored in July no listed id matches, so
// the date decides and gives summer; with "summer" stored but only winter listed, nothing matches
// and nothing is in force, so the first season wins.
TEST_F(SeasonEngineTest, ChoosesOverrideThenActiveThenFirst) {
    struct Case {
        bool withSummer;
        const char* override;  // nullptr: automatic
        Date now;
        const char* expected;
    };
    const Case cases[] = {
        {false, nullptr, local(2026, 7, 15, 12, 0), "winter"},  // nothing in force: the first
        {false, nullptr, local(2026, 12, 15, 12, 0), "winter"},
        {true, nullptr, local(2026, 7, 15, 12, 0), "summer"},
        {true, nullptr, local(2026, 12, 15, 12, 0), "winter"},
        {true, nullptr, local(2026, 4, 15, 12, 0), "winter"},   // neither in force
        {true, "summer", local(2026, 12, 15, 12, 0), "summer"},
        {true, "winter", local(2026, 7, 15, 12, 0), "winter"},
        {true, "autumn", local(2026, 7, 15, 12, 0), "summer"},  // unknown id: automatic
        {false, "summer", local(2026, 7, 15, 12, 0), "winter"},
    };
    for (const Case& c : cases) {
        // The store outlives each row's engine, so an automatic row would otherwise inherit an
        // override from a row before it.
        m_defaults->remove(SeasonEngine::kOverrideKey);
        if (c.override) m_defaults->setString(SeasonEngine::kOverrideKey, c.override);
        m_now = c.now;
        const auto engine = make(c.withSummer);
        EXPECT_EQ(engine->currentSeason().id().rawValue, c.expected)
            << (c.override ? c.override : "automatic") << " with summer " << c.withSummer << " at " << c.now;
    }
}

// An id that no listed season has doesn't affect the choice, yet it stays readable and stored. The
// last check shows that making an engine without an override writes nothing.
TEST_F(SeasonEngineTest, OverrideIsReadAtStartAndKeptWhenUnknown) {
    m_defaults->setString(SeasonEngine::kOverrideKey, "autumn");
    const auto engine = make(true);
    EXPECT_EQ(engine->override(), std::optional<SeasonID>("autumn"));
    EXPECT_EQ(engine->currentSeason().id(), SeasonID("summer"));
    EXPECT_EQ(m_defaults->stringValue(SeasonEngine::kOverrideKey), "autumn");

    m_defaults->remove(SeasonEngine::kOverrideKey);
    EXPECT_EQ(make(true)->override(), std::nullopt);
    EXPECT_FALSE(m_defaults->storedValue(SeasonEngine::kOverrideKey));
}

TEST_F(SeasonEngineTest, OverrideSetterNotifiesOnChangeAndAlwaysWrites) {
    const auto engine = make(true);
    int fired = 0;
    auto watch = [&] {
        withObservationTracking([&] { (void)engine->currentSeason(); }, [&] { ++fired; });
    };

    watch();
    engine->setOverride(SeasonID("winter"));
    // The count is right straight after the setter, without running the loop: this kind of
    // observer is told synchronously.
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(m_defaults->stringValue(SeasonEngine::kOverrideKey), "winter");
    EXPECT_EQ(engine->currentSeason().id(), SeasonID("winter"));

    // The same id again: written, nobody told.
    watch();
    // Without this removal the value left by the first call would satisfy the check below, whether
    // or not the second call wrote anything.
    m_defaults->remove(SeasonEngine::kOverrideKey);
    engine->setOverride(SeasonID("winter"));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(m_defaults->stringValue(SeasonEngine::kOverrideKey), "winter");

    // Back to automatic: the key goes.
    engine->setOverride(std::nullopt);
    // The watch armed before the repeated id is still waiting, since that call notified nobody, so
    // this change brings the count from 1 to 2.
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(m_defaults->storedValue(SeasonEngine::kOverrideKey));
    EXPECT_EQ(engine->currentSeason().id(), SeasonID("summer"));
}

TEST_F(SeasonEngineTest, TrackingReRunsAfterAnOverrideChange) {
    const auto engine = make(true);
    std::vector<std::string> seen;
    // The closure runs once right away, which records "summer"; the re-run is queued on the main
    // loop and needs runPending().
    trackChanges([&] { seen.push_back(engine->currentSeason().id().rawValue); });
    EXPECT_EQ(seen, (std::vector<std::string>{"summer"}));
    engine->setOverride(SeasonID("winter"));
    EXPECT_EQ(seen.size(), 1u);  // never inside the setter
    m_loop.runPending();
    EXPECT_EQ(seen, (std::vector<std::string>{"summer", "winter"}));
}

TEST_F(SeasonEngineTest, SharedEngineUsesTheProgramsSettings) {
    auto settings = std::make_shared<MemoryDefaults>();
    settings->setString(SeasonEngine::kOverrideKey, "winter");
    AppState::setShared(std::make_shared<AppState>(settings));
    // Dropping the shared engine makes the next shared() call build one over the AppState set just
    // above, so the order of these two lines matters.
    SeasonEngine::setShared(nullptr);
    EXPECT_EQ(SeasonEngine::shared().override(), std::optional<SeasonID>("winter"));
    ASSERT_EQ(SeasonEngine::shared().all().size(), 1u);
    EXPECT_EQ(SeasonEngine::shared().currentSeason().id(), SeasonID("winter"));
    SeasonEngine::shared().setOverride(std::nullopt);
    EXPECT_FALSE(settings->storedValue(SeasonEngine::kOverrideKey));
    SeasonEngine::setShared(nullptr);
    AppState::setShared(nullptr);
}

TEST_F(SeasonEngineTest, SharedEngineKeepsItsStoreWhenTheSettingsAreReplaced) {
    auto settings = std::make_shared<MemoryDefaults>();
    // A weak pointer watches the store without keeping it alive. The strong one is moved into the
    // AppState below, so once that is cleared only the engine can be holding the store.
    std::weak_ptr<Defaults> store = settings;
    AppState::setShared(std::make_shared<AppState>(std::move(settings)));
    SeasonEngine::setShared(nullptr);
    SeasonEngine& engine = SeasonEngine::shared();
    AppState::setShared(nullptr);
    ASSERT_FALSE(store.expired()) << "the engine still writes to the store it was made over";
    engine.setOverride(SeasonID("winter"));
    EXPECT_EQ(store.lock()->stringValue(SeasonEngine::kOverrideKey), "winter");
    SeasonEngine::setShared(nullptr);
    EXPECT_TRUE(store.expired());
}

}  // namespace
}  // namespace tevra
