#pragma once
// What the tray menu shows, without its widgets: the words for the intensity and the wind, and
// which rows are usable and present for the settings and the season. Plain values; main thread.

#include <string>

namespace tevra {

class AppState;
class SeasonEngine;

struct MenuBarModel {
    // "Light", "Normal", "Heavy", "Blizzard" at 0.25, 0.55, 0.85.
    static std::string levelWord(double intensity);
    // "Strong ←" < -0.6 ≤ "Breeze ←" < -0.1 ≤ "Calm" ≤ 0.1 < "Breeze →" ≤ 0.6 < "Strong →".
    static std::string windWord(double wind);

    // Everything a rebuild of the menu reads (a tracking scope records these reads).
    static MenuBarModel read(const AppState& state, const SeasonEngine& seasons);

    bool weatherOn = true;
    double intensity = 0;
    double wind = 0;
    bool settleOnWindows = false;
    bool companion = false;
    std::string settleOnWindowsLabel;
    std::string companionLabel;  // empty: the season has no companion, the row is absent
    std::string clearLabel;

    // The intensity and wind sections, the season toggles and the clear button follow the weather;
    // the weather switch, "Open at login", "Settings…" and "Quit Tevra" are always usable.
    bool intensityEnabled() const { return weatherOn; }
    bool windEnabled() const { return weatherOn; }
    bool calmEnabled() const { return weatherOn && wind != 0; }
    bool seasonTogglesEnabled() const { return weatherOn; }
    bool clearEnabled() const { return weatherOn; }
    bool hasCompanion() const { return !companionLabel.empty(); }
};

}  // namespace tevra
