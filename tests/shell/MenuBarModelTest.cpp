/*
 * Checks the words and enabled states shown in the menu, derived from the application state and
 * the current season. The word functions are pure and are tried on both sides of each threshold.
 * The row test changes the state and reads a model again after each change.
 */
#include <gtest/gtest.h>

#include "platform/Defaults.h"
#include "shell/MenuBarModel.h"
#include "state/AppState.h"
#include "state/SeasonEngine.h"
#include "state/WinterSeason.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

TEST(MenuBarWords, LevelAndWindWordsChangeExactlyAtTheirBoundaries) {
    // A threshold belongs to the stronger word: 0.25 is already "Normal" and 0.85 already
    // "Blizzard".
    const struct {
        double intensity;
        const char* word;
    } levels[] = {{0, "Light"},      {0.2499, "Light"},  {0.25, "Normal"},  {0.5499, "Normal"},
                  {0.55, "Heavy"},   {0.8499, "Heavy"},  {0.85, "Blizzard"}, {1, "Blizzard"}};
    for (const auto& c : levels) EXPECT_EQ(MenuBarModel::levelWord(c.intensity), c.word) << c.intensity;

    // Here a threshold belongs to the milder word, in both directions: 0.1 is still "Calm" and 0.6
    // still a breeze. The sign picks the arrow.
    const struct {
        double wind;
        const char* word;
    } winds[] = {{-1, "Strong ←"},  {-0.6001, "Strong ←"}, {-0.6, "Breeze ←"}, {-0.1001, "Breeze ←"},
                 {-0.1, "Calm"},    {0, "Calm"},           {0.1, "Calm"},      {0.1001, "Breeze →"},
                 {0.6, "Breeze →"}, {0.6001, "Strong →"},  {1, "Strong →"}};
    for (const auto& c : winds) EXPECT_EQ(MenuBarModel::windWord(c.wind), c.word) << c.wind;
}

TEST(MenuBarRows, TheWeatherSwitchDisablesTheWeatherRowsOnly) {
    test::VirtualMainLoop loop;
    auto settings = std::make_shared<MemoryDefaults>();
    AppState state(settings);
    SeasonEngine seasons({std::make_shared<WinterSeason>()}, settings);
    // Needed for the first check below, since the calm row is enabled only when there is some
    // wind.
    state.setWind(0.3);

    const MenuBarModel on = MenuBarModel::read(state, seasons);
    EXPECT_TRUE(on.intensityEnabled() && on.windEnabled() && on.calmEnabled() && on.seasonTogglesEnabled() &&
                on.clearEnabled());
    EXPECT_EQ(on.settleOnWindowsLabel, "Snow settles on windows");
    EXPECT_EQ(on.companionLabel, "Christmas elf");
    EXPECT_EQ(on.clearLabel, "Clear all snow");

    state.setIsEnabled(false);
    const MenuBarModel off = MenuBarModel::read(state, seasons);
    // Joined with "or", so a single row left enabled fails the check.
    EXPECT_FALSE(off.intensityEnabled() || off.windEnabled() || off.calmEnabled() || off.seasonTogglesEnabled() ||
                 off.clearEnabled());
    EXPECT_TRUE(off.hasCompanion());  // present, only disabled

    // "Calm" is disabled at exactly no wind, enabled for any other.
    state.setIsEnabled(true);
    // The enabled state does not follow the wind word: -0.05 reads as "Calm" yet the row stays
    // enabled, as it does for 1e-9.
    for (double w : {0.0, 1e-9, -0.05}) {
        state.setWind(w);
        EXPECT_EQ(MenuBarModel::read(state, seasons).calmEnabled(), w != 0) << w;
    }
}
