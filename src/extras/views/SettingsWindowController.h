#pragma once
// The settings window: an ordinary top-level window "Tevra Settings" holding the SettingsView,
// made the first time "Settings…" is chosen and kept for the whole run (closing it only hides
// it). It opens 880 × 640 pt centred, never smaller than 640 × 440, and keeps its frame in the
// settings under "Tevra.SettingsWindow" ("x y width height", desktop points, the window's
// inside). Main thread.

#include <QPointer>
#include <QWidget>

namespace tevra {

class AppState;
class Defaults;
class SeasonEngine;
class SettingsView;

class SettingsWindow final : public QWidget {
public:
    static constexpr const char* frameKey = "Tevra.SettingsWindow";
    // All three outlive the window.
    SettingsWindow(AppState& state, SeasonEngine& seasons, Defaults& defaults);
    SettingsView* view() const { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void saveFrame();

    Defaults& m_defaults;
    SettingsView* m_view;
    bool m_shown = false;
};

class SettingsWindowController {
public:
    static SettingsWindowController& shared();

    // The menu's "Settings…": makes the window over the shared settings and season engine on first
    // use, then shows it, raises it and makes it the active window.
    void show();
    QWidget* window() const { return m_window; }
    // Deletes the window (at quit, while the toolkit is still there).
    void releaseWindow();

    // A new window (not shown).
    static SettingsWindow* makeWindow(AppState& state, SeasonEngine& seasons, Defaults& defaults);

private:
    QPointer<SettingsWindow> m_window;
};

}  // namespace tevra
