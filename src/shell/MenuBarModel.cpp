/*
 * Gathers into one plain struct what the tray menu shows, and turns the intensity and wind numbers
 * into words. read() takes the switches and values from the settings and the labels from the
 * current season.
 */
#include "shell/MenuBarModel.h"

#include "state/AppState.h"
#include "state/Season.h"
#include "state/SeasonEngine.h"
#include "state/SeasonStrings.h"

namespace tevra {

std::string MenuBarModel::levelWord(double i) {
    if (i < 0.25) return "Light";
    if (i < 0.55) return "Normal";
    if (i < 0.85) return "Heavy";
    return "Blizzard";
}

std::string MenuBarModel::windWord(double w) {
    if (w < -0.6) return "Strong ←";
    if (w < -0.1) return "Breeze ←";
    if (w <= 0.1) return "Calm";
    if (w <= 0.6) return "Breeze →";
    return "Strong →";
}

MenuBarModel MenuBarModel::read(const AppState& state, const SeasonEngine& seasons) {
    const Season& season = seasons.currentSeason();
    const SeasonStrings& strings = season.strings();
    MenuBarModel model;
    model.weatherOn = state.isEnabled();
    model.intensity = state.intensity();
    model.wind = state.wind();
    model.settleOnWindows = state.settleOnWindows();
    model.companion = state.companion();
    model.settleOnWindowsLabel = strings.settleOnWindows;
    // Left empty otherwise, and hasCompanion() takes the empty label as the sign to leave the row
    // out.
    if (season.companion()) model.companionLabel = strings.companion;
    model.clearLabel = strings.clearPiles;
    return model;
}

}  // namespace tevra
