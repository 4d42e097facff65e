#pragma once
// The tray's popup: the weather switch, intensity and wind with their words, the season's
// toggles, "Open at login", "Settings…" (Ctrl-,), clearing the snow and "Quit Tevra" (Ctrl-Q).
// Every control edits the shared AppState at once and follows it by change tracking. A frameless
// popup window 260 pt wide; it closes on a click elsewhere. Main thread only.

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace tevra {

class AppState;
class LaunchAtLoginToggle;
class SeasonEngine;

class MenuBarView final : public QWidget {
public:
    static constexpr int popupWidth = 260;

    struct Actions {
        std::function<void()> openSettings;
        std::function<void()> quit;
    };
    // The state, the season engine and the toggle outlive the view.
    MenuBarView(AppState& state, SeasonEngine& seasons, LaunchAtLoginToggle& login, Actions actions);

    // Whether the popup closed within the last moment: the press on the tray icon that closes
    // it (as a press outside) must not open it again.
    bool justClosed() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void refresh();

    AppState& m_state;
    SeasonEngine& m_seasons;
    LaunchAtLoginToggle& m_login;
    Actions m_actions;

    QCheckBox* m_weather = nullptr;
    QWidget* m_intensitySection = nullptr;
    QLabel* m_levelWord = nullptr;
    QSlider* m_intensity = nullptr;
    QWidget* m_windSection = nullptr;
    QLabel* m_windWord = nullptr;
    QSlider* m_wind = nullptr;
    QPushButton* m_calm = nullptr;
    QCheckBox* m_settle = nullptr;
    QCheckBox* m_companion = nullptr;
    QCheckBox* m_openAtLogin = nullptr;
    QPushButton* m_clear = nullptr;
    qint64 m_closedAt = 0;  // ms since the epoch
};

}  // namespace tevra
