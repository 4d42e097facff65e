#pragma once
// The settings window: an ordinary window over the shared settings. Its pages come with the
// settings window itself; until then it is an empty window with the program's name. Main thread.

class QWidget;

namespace tevra {

class AppState;
class SeasonEngine;

struct SettingsWindowController {
    // A new window (not shown); the caller keeps it and brings it to the front.
    static QWidget* makeWindow(AppState& state, SeasonEngine& seasons);
};

}  // namespace tevra
