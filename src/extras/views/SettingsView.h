#pragma once
// The settings window's content: a sidebar of the pages the current season has, each with its
// coloured symbol tile, beside the chosen page. The page last chosen is kept in the settings
// under "settings.page"; a kept page the season does not show opens General and stays kept until
// the user chooses another. The sidebar follows the season engine; choosing a page builds it anew.
// Main thread.

#include <QWidget>
#include <optional>

#include "extras/SettingsRules.h"
#include "state/Identifiers.h"

class QLabel;
class QListWidget;
class QVBoxLayout;

namespace tevra {

class AppState;
class Defaults;
class SeasonEngine;

class SettingsView final : public QWidget {
public:
    static constexpr int sidebarMinWidth = 170, sidebarIdealWidth = 180, sidebarMaxWidth = 220;
    static constexpr QSize minimumContent{640, 440};
    static constexpr QSize idealContent{880, 640};

    // `stored` is the settings store that keeps the page; all three outlive the view.
    SettingsView(AppState& state, SeasonEngine& seasons, Defaults& stored, QWidget* parent = nullptr);

    // The page shown: the kept one while the season shows it, else General.
    SettingsPage selection() const;
    // Keeps `page` and shows it; none (the list deselected) changes nothing.
    void setSelection(std::optional<SettingsPage> page);

    QListWidget* sidebar() const { return m_sidebar; }
    QWidget* page() const { return m_page; }
    SettingsPage shownPage() const { return m_shown; }

    // The page's view for `season`.
    static QWidget* pageContent(SettingsPage page, AppState& state, const Season& season);
    // The 20 × 20 pt tile of a page: its symbol in white on a rounded gradient of its tint.
    static QPixmap pageIcon(SettingsPage page, double dpr);

private:
    void follow();
    void rebuildSidebar(const Season& season);
    void showDetail(const Season& season);

    AppState& m_state;
    SeasonEngine& m_seasons;
    Defaults& m_stored;
    QListWidget* m_sidebar = nullptr;
    QLabel* m_title = nullptr;
    QVBoxLayout* m_detail = nullptr;
    QWidget* m_page = nullptr;
    SettingsPage m_shown = SettingsPage::general;
    SeasonID m_shownSeason;
    std::vector<std::pair<SettingsPage, std::string>> m_rows;  // page and title, as listed
};

}  // namespace tevra
