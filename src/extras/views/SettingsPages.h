#pragma once
// The pages of the settings window. Each edits the shared settings at once (no apply or cancel),
// shows the controls of the features its season has, labelled with the season's words, and dims
// what has no effect; the rules of what shows and what is dimmed are in extras/SettingsRules.
// A page is built anew each time it is chosen. Main thread.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "extras/SettingsRules.h"
#include "extras/views/SettingsControls.h"

class QLabel;
class QTimeEdit;

namespace tevra {

class AppState;
class Season;
struct CursorSet;
struct EventProgram;
class Updater;

class GeneralSettingsPage final : public SettingsForm {
public:
    explicit GeneralSettingsPage(AppState& state, QWidget* parent = nullptr);

private:
    QTimeEdit* timePicker(const char* name, std::function<int64_t()> read, std::function<void(int64_t)> write);
};

class WeatherSettingsPage final : public SettingsForm {
public:
    WeatherSettingsPage(AppState& state, const Season& season, QWidget* parent = nullptr);

private:
    // A switch whose label is a season text over a season hint.
    SwitchRow* titleHintToggle(const std::string& title, const std::string& hint, std::function<bool()> read,
                               std::function<void(bool)> write);
};

class SkySettingsPage final : public SettingsForm {
public:
    SkySettingsPage(AppState& state, const Season& season, QWidget* parent = nullptr);
};

class EdgesSettingsPage final : public SettingsForm {
public:
    // `trust` answers whether the Dock's exact frame may be read (always, on this desktop).
    EdgesSettingsPage(AppState& state, const Season& season, AccessibilityTrust trust = AccessibilityTrust::desktop(),
                      QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppState& m_state;
    AccessibilityTrust m_trust;
};

// Every pointer of a set at the chosen size, side by side, each with its role as its help text.
class PointerPreview final : public QWidget {
public:
    PointerPreview(const CursorSet& set, std::function<double()> size, QWidget* parent = nullptr);

private:
    void refresh(double size);
    const CursorSet& m_set;
    std::vector<QLabel*> m_cells;
};

class PointerSettingsPage final : public SettingsForm {
public:
    // `registryAvailable`: this X server lets named pointers be changed.
    PointerSettingsPage(AppState& state, const Season& season, bool registryAvailable, QWidget* parent = nullptr);
};

// The bar above the collection and the tree: the page's switch, with a notice and "Turn On" while
// the weather is off, when the switch is dimmed.
class PageBar final : public QWidget {
public:
    PageBar(AppState& state, QWidget* content, QWidget* parent = nullptr);
};

// Runs prepareEvents with the season's program every time the page comes into view.
class EventPage : public QWidget {
public:
    EventPage(const EventProgram& program, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    const EventProgram& m_program;
};

class CollectionSettingsPage final : public EventPage {
public:
    CollectionSettingsPage(AppState& state, const Season& season, QWidget* parent = nullptr);
};

class DecorateSettingsPage final : public EventPage {
public:
    DecorateSettingsPage(AppState& state, const Season& season, QWidget* parent = nullptr);
};

class AboutSettingsPage final : public SettingsForm {
public:
    explicit AboutSettingsPage(QWidget* parent = nullptr);
    AboutSettingsPage(Updater& updater, QWidget* parent = nullptr);

private:
    Updater& m_updater;
    bool m_autoUpdates = false;
};

}  // namespace tevra
