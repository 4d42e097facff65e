/*
 * Runs the sky show controller on a virtual main loop, with fake panels, settings in memory and a
 * queue of scripted random draws, and checks when shows start and stop and what they leave behind.
 * The fixture hands the controller its calendar, sounds, random source and configuration before a
 * test body runs. Tests then start a show through tick() or showNow(), or call burst() and
 * rocket() directly, and move time with loop.advance(). Two clocks matter: the schedule goes by
 * the dates given to tick(), while show lengths and effects run on loop time.
 */
#include "toys/SkyShowController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>

#include "platform/Defaults.h"
#include "platform/render/Animation.h"
#include "platform/render/EmitterLayer.h"
#include "platform/render/Layer.h"
#include "stage/OverlayWindow.h"
#include "state/SkyShow.h"
#include "state/SoundPlayer.h"
#include "state/WinterSeason.h"
#include "support/DesktopValues.h"
#include "support/FakeSceneServices.h"
#include "support/FakePanel.h"
#include "support/RecordingAudioOut.h"
#include "support/TempDir.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

constexpr uint64_t kTop = uint64_t(1) << 53;  // a uniform draw at the upper end

// Gives null for a layer of another kind. The pointer does not own the layer, so use it only while
// the layer is still alive.
EmitterLayer* emitter(const std::shared_ptr<Layer>& layer) { return dynamic_cast<EmitterLayer*>(layer.get()); }

// Two 1000 × 800 screens, the winter fireworks in UTC, settings in memory, scripted random numbers
// (0 unless queued) and a recording sound output.
class Fireworks : public testing::Test {
protected:
    Fireworks() : sounds(&audio, dir.path()) {
        for (uint32_t id : {1u, 2u}) addScreen(id, {(id - 1) * 1000.0, 0, 1000, 800});
        // The written return type makes the lambda return a reference; without it, it would return
        // a copy of the map. Screens or blocks that a test changes later therefore show up on the
        // next call.
        services.overlaysFn = [this]() -> const OverlayMap& { return overlays; };
        services.blockedFn = [this]() -> const DisplaySet& { return blocked; };
        sky.calendar = Calendar::utc();
        sky.sounds = &sounds;
        sky.random = [this] {
            if (randoms.empty()) return uint64_t(0);
            const uint64_t r = randoms.front();
            randoms.pop_front();
            return r;
        };
        // A copy, so a test can change the date of its show. The controller is given a pointer to
        // it and sees such changes without another configure().
        spec = *winter.skyShow();
        sky.configure({.show = &spec, .enabled = true});
    }
    void addScreen(uint32_t id, Rect frame) {
        overlays[id] = std::make_shared<OverlayWindow>(panels, test::screenInfo(id, frame), winter.particles(), *defaults);
        overlays[id]->setActive(Active::Yes, DockShown::No);
    }
    // The result is dereferenced unchecked, so the arguments must name a real date and time.
    Date utc(int64_t y, int m, int d, int h = 0, int min = 0, int s = 0) {
        return *Calendar::utc().date(y, m, d, h, min, s);
    }
    size_t liveOn(uint32_t id) { return overlays.at(id)->interactive()->sublayers().size(); }

    // Member order matters: the loop comes first and the controller last, so the controller is
    // destroyed while the loop, panels, settings and spec it uses still exist.
    test::VirtualMainLoop loop;
    test::TempDir dir;
    test::RecordingAudioOut audio;
    SoundPlayer sounds;
    test::FakePanelFactory panels;
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    WinterSeason winter;
    OverlayMap overlays;
    DisplaySet blocked;
    std::deque<uint64_t> randoms;
    SkyShow spec;
    test::FakeSceneServices services;
    SkyShowController sky{services, defaults};
};

// MARK: - Schedule

TEST_F(Fireworks, TheYearlyShowStartsOnceWithinItsLateWindow) {
    struct Case {
        const char* name;
        Date date;
        bool starts;
    };
    const Date start = utc(2027, 1, 1);
    // The late window is 600 seconds with its end left out: 599 seconds late still starts the
    // show, 600 does not.
    for (const Case& c : {Case{"a second early", start - 1, false}, Case{"at midnight", start, true},
                          Case{"late but inside", start + 599, true}, Case{"too late", start + 600, false}}) {
        SCOPED_TRACE(c.name);
        // Each case needs a clean start. A show still running from the case before would pass for
        // a new one, and a stored 2027 would hold the next one back.
        sky.stop();
        defaults->setInt(SkyShowController::lastYearKey, 2026);
        sky.tick(c.date);
        EXPECT_EQ(sky.isRunning(), c.starts);
        EXPECT_EQ(defaults->intValue(SkyShowController::lastYearKey), c.starts ? 2027 : 2026);
        if (c.starts) {
            EXPECT_DOUBLE_EQ(sky.endsAt(), loop.time() + spec.duration);
        }
    }
    // A second tick a second later, after the show was cut short, starts nothing.
    sky.stop();
    defaults->setInt(SkyShowController::lastYearKey, 2026);
    sky.tick(start);
    ASSERT_TRUE(sky.isRunning());
    sky.stop();
    // One second past midnight is well inside the late window, so the stored year is what prevents
    // a second start.
    sky.tick(start + 1);
    EXPECT_FALSE(sky.isRunning());
}

TEST_F(Fireworks, ShowNowNeedsTheWeatherAndNoCalmAndOnlyExtends) {
    sky.configure({.show = &spec, .calm = true, .enabled = true});
    sky.showNow();
    EXPECT_FALSE(sky.isRunning());
    sky.configure({.show = &spec});
    sky.showNow();
    EXPECT_FALSE(sky.isRunning());
    sky.configure({.show = &spec, .enabled = true});
    sky.showNow();
    loop.advance(5);
    sky.showNow();
    // The second call comes at loop time 5 and counts the short duration from there; it does not
    // add a second full length to the first.
    EXPECT_DOUBLE_EQ(sky.endsAt(), 5 + spec.shortDuration);
    // A show started by hand leaves the stored year alone, so the yearly one is still due.
    EXPECT_EQ(defaults->intValue(SkyShowController::lastYearKey), 0);
}

TEST_F(Fireworks, BlockedScreensGetNoRocketsButTheLoopRunsToTheEnd) {
    blocked = {1, 2};
    sky.showNow();
    loop.advance(spec.shortDuration - 1);
    EXPECT_TRUE(sky.isRunning());
    EXPECT_EQ(liveOn(1) + liveOn(2), 0u);
    loop.advance(3);
    EXPECT_FALSE(sky.isRunning());
    // Between shows nothing waits on the loop.
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(Fireworks, AShowFillsTheSkyAndLeavesNothingBehind) {
    sky.showNow();
    loop.advance(3);
    EXPECT_GT(sky.live().size(), 1u);
    // This ends 7 seconds after the show's end, which leaves the last rockets time to climb, burst
    // and fade.
    loop.advance(spec.shortDuration + 4);
    EXPECT_FALSE(sky.isRunning());
    EXPECT_TRUE(sky.live().empty());
    EXPECT_EQ(liveOn(1) + liveOn(2), 0u);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(Fireworks, CalmRemovesEveryRocketAndBurstAtOnce) {
    sky.showNow();
    loop.advance(4);
    ASSERT_FALSE(sky.live().empty());
    // The same configuration again leaves the show running.
    sky.configure({.show = &spec, .enabled = true});
    EXPECT_TRUE(sky.isRunning());
    sky.configure({.show = &spec, .calm = true, .enabled = true});
    // The loop is not advanced after configure(), so the layers must be gone by the time it
    // returns, not on a later timer.
    EXPECT_FALSE(sky.isRunning());
    EXPECT_TRUE(sky.live().empty());
    EXPECT_EQ(liveOn(1) + liveOn(2), 0u);
}

// Whatever takes the show away stops it at once: the season's record, the weather, calm.
TEST_F(Fireworks, ConfiguringTheShowAwayStopsIt) {
    const SkyShowController::Config offs[] = {{.show = nullptr, .enabled = true},
                                              {.show = &spec, .enabled = false},
                                              {.show = &spec, .calm = true, .enabled = true}};
    for (const auto& off : offs) {
        sky.configure({.show = &spec, .enabled = true});
        sky.showNow();
        loop.advance(3);
        ASSERT_TRUE(sky.isRunning());
        sky.configure(off);
        EXPECT_FALSE(sky.isRunning());
        EXPECT_TRUE(sky.live().empty());
    }
}

TEST_F(Fireworks, AShowMonthsAheadFiresAtMidnightWithNoLongTimer) {
    loop.setWallTime(utc(2026, 9, 15, 12));
    defaults->setInt(SkyShowController::lastYearKey, 2026);
    // The manager's once-a-second tick with the live clock.
    auto ticker = loop.every(1, 0, [this] { sky.tick(Clock::current().now()); });
    loop.advance(10);
    EXPECT_FALSE(sky.isRunning());
    EXPECT_EQ(loop.pendingCount(), 1u);  // the ticker alone
    // Months go by (the wall clock jumps; the loop's timers never see them).
    loop.setWallTime(utc(2026, 12, 31, 23, 59, 58));
    // The ticker fires on whole loop seconds. The wall clock was set at loop time 10, so the tick
    // at 11 sees 23:59:59 and the one at 12 sees midnight exactly; this step stops at 11.5,
    // between them.
    loop.advance(1.5);
    EXPECT_FALSE(sky.isRunning());
    loop.advance(1);
    EXPECT_TRUE(sky.isRunning());
    EXPECT_EQ(defaults->intValue(SkyShowController::lastYearKey), 2027);
    ticker.cancel();
}

TEST_F(Fireworks, AnHourThatTheClockSkipsStartsNothing) {
    const char* old = std::getenv("TZ");
    // Copied because setenv() may invalidate the pointer that getenv() returned.
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    sky.calendar = Calendar::current();
    spec.month = 3, spec.day = 28, spec.hour = 2;  // 2027: clocks go from 2:00 to 3:00
    // 2:00 does not exist on this day. Were it moved forward to 3:00, this tick would be 30
    // seconds late, inside the window, and would start a show.
    sky.tick(*Calendar::current().date(2027, 3, 28, 3, 0, 30));
    EXPECT_FALSE(sky.isRunning());
    spec.hour = 3;
    // The same moment with an hour that exists does start, so the refusal above came from the
    // skipped hour.
    sky.tick(*Calendar::current().date(2027, 3, 28, 3, 0, 30));
    EXPECT_TRUE(sky.isRunning());
    // The time zone belongs to the whole process and would leak into later tests. The checks above
    // are EXPECT, not ASSERT, so a failed one still gets here.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// MARK: - Rockets and bursts

TEST_F(Fireworks, BurstsFlashTheirStarsAndCrackleLate) {
    const auto& panel = overlays.at(1);
    sky.burst({Color::rgba(1, 0, 0, 1)}, panel, 500, 500, 1);
    sky.burst({Color::rgba(1, 0, 0, 1), Color::rgba(0, 1, 0, 1)}, panel, 500, 500, 1);
    ASSERT_EQ(sky.live().size(), 2u);
    EmitterLayer* one = emitter(sky.live()[0]);
    EmitterLayer* two = emitter(sky.live()[1]);
    EXPECT_EQ(one->renderMode(), EmitterRenderMode::Additive);
    // The colours share one flash: a single colour gets the full rate of 1600, two get 800 each.
    EXPECT_EQ(one->value("emitterCells.star0.birthRate"), 1600);
    EXPECT_EQ(two->value("emitterCells.star0.birthRate"), 800);
    EXPECT_EQ(two->value("emitterCells.star1.birthRate"), 800);
    EXPECT_EQ(two->cells().back().name, "crackle");
    // The times add up from the burst: at 0.06 s the stars have stopped and the crackle has not
    // begun, at 0.96 s it is on, at 1.56 s off again, and by 2.66 s both layers are gone.
    loop.advance(0.06);
    EXPECT_EQ(two->value("emitterCells.star1.birthRate"), 0);
    EXPECT_EQ(two->value("emitterCells.crackle.birthRate"), 0);
    loop.advance(0.9);
    EXPECT_EQ(two->value("emitterCells.crackle.birthRate"), 500);
    loop.advance(0.6);
    EXPECT_EQ(two->value("emitterCells.crackle.birthRate"), 0);
    loop.advance(1.1);
    EXPECT_TRUE(sky.live().empty());
    EXPECT_EQ(liveOn(1), 0u);
}

TEST_F(Fireworks, RocketsPanBySideAndClimbOnTheirCurve) {
    struct Case {
        uint64_t launch;  // the draw of the launch x
        float pan;
    };
    for (const Case& c : {Case{0, -0.56f}, Case{kTop, 0.56f}}) {
        // Cleared so that the last player belongs to this rocket. The queued number is its first
        // draw, the launch x; later draws are 0.
        audio.players.clear();
        randoms = {c.launch};
        sky.rocket(spec, overlays.at(1));
        ASSERT_FALSE(audio.players.empty());
        EXPECT_NEAR(audio.players.back()->pan(), c.pan, 1e-6);
    }
    const auto* climb = dynamic_cast<const BasicAnimation*>(sky.live().back()->animation("climb"));
    ASSERT_NE(climb, nullptr);
    EXPECT_EQ(climb->timingFunction, (TimingFunction{0.2, 0.6, 0.4, 1.0}));
    EXPECT_EQ(emitter(sky.live().back())->cells().front().name, "trail");
}

TEST_F(Fireworks, StoppingDuringTheClimbLeavesNoBurstOrBang) {
    sky.rocket(spec, overlays.at(1));
    // Counted after the launch, so a launch sound is included and any increase would be the bang.
    const size_t played = audio.players.size();
    loop.advance(0.5);
    sky.stop();
    EXPECT_EQ(liveOn(1), 0u);
    loop.advance(5);
    EXPECT_EQ(liveOn(1), 0u);
    EXPECT_TRUE(sky.live().empty());
    EXPECT_EQ(audio.players.size(), played);
}

TEST_F(Fireworks, SmallOverlaysGetNoRockets) {
    // One overlay is just 100 wide, the other just 200 high, so either side being too small has to
    // be enough to refuse a rocket.
    addScreen(3, {0, 2000, 100, 800});
    addScreen(4, {0, 3000, 800, 200});
    sky.rocket(spec, overlays.at(3));
    sky.rocket(spec, overlays.at(4));
    EXPECT_TRUE(sky.live().empty());
}

}  // namespace
}  // namespace tevra
