/*
 * The choice of page lives in the settings store alone: a click in the sidebar writes it there,
 * and the sidebar and the detail pane both read it back through selection(). A change of season
 * goes through the same two steps, rebuildSidebar and then showDetail, without writing anything.
 * Both compare what is wanted with what they last built (the rows, the page and the season's id),
 * so a repeated call leaves existing widgets in place. Pages come from one static factory and
 * belong to the detail pane once they are in its layout.
 */
#include "extras/views/SettingsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include "events/AdventCalendarModel.h"
#include "events/EventsWindowController.h"
#include "events/WallpapersModel.h"
#include "events/views/AdventCalendarView.h"
#include "events/views/PaperStyle.h"
#include "events/views/WallpapersView.h"
#include "extras/SystemCursorRegistry.h"
#include "extras/views/SettingsControls.h"
#include "extras/views/SettingsPages.h"
#include "platform/Defaults.h"
#include "platform/Observation.h"
#include "state/AppState.h"
#include "state/EventClock.h"
#include "state/SeasonEngine.h"
#include "state/Store.h"

namespace tevra {

namespace {

// The Advent calendar, embedded; a new model each time the page is built.
QWidget* adventPage(const EventProgram& program) {
    auto* page = new EventPage(program);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 20, 16);
    AdventContent content;
    content.model = AdventCalendarModel::make(program, Store::shared(), EventClock::live(), Calendar::current());
    // Both callbacks do nothing here; the collection and the wallpapers have their own entries in
    // the sidebar.
    content.onShowCollection = [] {};
    content.onShowWallpapers = [] {};
    content.embedded = true;
    layout->addWidget(new AdventCalendarView(std::move(content)), 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addStretch(1);
    return page;
}

QWidget* wallpaperPage(const EventProgram& program) {
    auto* form = new SettingsForm;
    EventsWindowController& events = EventsWindowController::shared();
    auto model = WallpapersModel::make(program, Store::shared(), events.screens(), events.pictures());
    form->addWidget(new WallpaperSettingsSection(std::move(model)));
    form->finish();
    return form;
}

}  // namespace

SettingsView::SettingsView(AppState& state, SeasonEngine& seasons, Defaults& stored, QWidget* parent)
    : QWidget(parent), m_state(state), m_seasons(seasons), m_stored(stored) {
    setMinimumSize(minimumContent);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal);
    // A splitter may otherwise let a pane be dragged shut to zero width, whatever its minimum
    // width.
    split->setChildrenCollapsible(false);
    layout->addWidget(split);

    m_sidebar = new QListWidget;
    m_sidebar->setObjectName("sidebar");
    m_sidebar->setMinimumWidth(sidebarMinWidth);
    m_sidebar->setMaximumWidth(sidebarMaxWidth);
    m_sidebar->setIconSize(QSize(20, 20));
    m_sidebar->setSpacing(2);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    split->addWidget(m_sidebar);

    auto* detail = new QWidget;
    m_detail = new QVBoxLayout(detail);
    m_detail->setContentsMargins(0, 0, 0, 0);
    m_detail->setSpacing(0);
    m_title = new QLabel;
    m_title->setObjectName("pageTitle");
    QFont big = m_title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_title->setFont(big);
    m_title->setContentsMargins(24, 14, 24, 6);
    m_detail->addWidget(m_title);
    split->addWidget(detail);
    // Extra width goes to the detail pane when the window grows; at the ideal width of 880 the
    // split starts at 180 and 700.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({sidebarIdealWidth, idealContent.width() - sidebarIdealWidth});

    // The list reports row -1 when nothing is current, which becomes "no page". The negative test
    // has to come before the cast to size_t.
    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || size_t(row) >= m_rows.size()) setSelection(std::nullopt);
        else setSelection(m_rows[size_t(row)].first);
    });
    // Comes last because the callback it registers uses the sidebar, the title and the detail
    // layout made above.
    follow();
}

void SettingsView::follow() {
    // Redrawn when the season changes (its override); the pages follow the settings themselves.
    followChanges(this, [this] {
        const Season& season = m_seasons.currentSeason();
        rebuildSidebar(season);
        showDetail(season);
    });
}

SettingsPage SettingsView::selection() const {
    return selectedPage(m_stored.stringValue(kSettingsPageKey), m_seasons.currentSeason());
}

// The store is written first, since both calls below learn the page from selection() and not from
// the argument. Choosing a page the season does not show therefore keeps that page but displays
// General.
void SettingsView::setSelection(std::optional<SettingsPage> page) {
    const Season& season = m_seasons.currentSeason();
    if (page) m_stored.setString(kSettingsPageKey, std::string(rawValue(*page)));
    // A deselected list keeps the page: mark it again.
    rebuildSidebar(season);
    showDetail(season);
}

void SettingsView::rebuildSidebar(const Season& season) {
    std::vector<std::pair<SettingsPage, std::string>> rows;
    for (SettingsPage page : visiblePages(season)) rows.emplace_back(page, title(page, season));
    // Must cover the whole rest of the function: clear() and setCurrentRow() would otherwise
    // re-enter setSelection through currentRowChanged. With a kept page that this season lacks,
    // marking the General row would then store General over the user's choice.
    const QSignalBlocker block(m_sidebar);
    // Titles count as well as pages, so a season with the same pages under other words also
    // refills the list.
    if (rows != m_rows) {
        m_rows = rows;
        m_sidebar->clear();
        const double dpr = devicePixelRatioF();
        for (const auto& [page, text] : m_rows) {
            auto* item = new QListWidgetItem(QIcon(pageIcon(page, dpr)), QString::fromStdString(text));
            item->setData(Qt::UserRole, QString::fromUtf8(rawValue(page).data(), int(rawValue(page).size())));
            item->setSizeHint(QSize(0, 30));
            m_sidebar->addItem(item);
        }
    }
    // Runs even when the rows are unchanged, which is how a list that lost its mark gets it back.
    const SettingsPage selected = selection();
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].first == selected) m_sidebar->setCurrentRow(int(i));
}

void SettingsView::showDetail(const Season& season) {
    const SettingsPage page = selection();
    // The same page in the same season stays as built, with its scroll position and other widget
    // state. A new season rebuilds even the same page, because pages are built from the season
    // passed to them.
    if (m_page && page == m_shown && season.id() == m_shownSeason) return;
    if (m_page) {
        m_detail->removeWidget(m_page);
        // Leaving the layout neither hides the page nor changes its parent, so it would stay
        // visible over the new one until the deferred deletion runs. Deletion waits for the event
        // loop because this call may have started inside one of the page's own handlers.
        m_page->hide();
        m_page->deleteLater();
    }
    m_shown = page;
    m_shownSeason = season.id();
    m_title->setText(QString::fromStdString(title(page, season)));
    // Built outside any tracking scope: the page follows what it shows by itself.
    untracked([&] { m_page = pageContent(page, m_state, season); });
    // The page was built without a parent; adding it here makes the detail pane its owner. Stretch
    // 1 gives it the height left below the title.
    m_detail->addWidget(m_page, 1);
    m_page->show();
}

// Returns a new widget without a parent, so the caller must place or delete it. Season parts are
// tested before they are dereferenced, and a failed test leaves the switch for the empty page: a
// season with an advent program but no centerpiece gets an empty decorate page, never a null
// pointer.
QWidget* SettingsView::pageContent(SettingsPage page, AppState& state, const Season& season) {
    switch (page) {
    case SettingsPage::general: return new GeneralSettingsPage(state);
    case SettingsPage::weather: return new WeatherSettingsPage(state, season);
    case SettingsPage::sky: return new SkySettingsPage(state, season);
    case SettingsPage::edges: return new EdgesSettingsPage(state, season);
    case SettingsPage::pointer: return new PointerSettingsPage(state, season, SystemCursorRegistry::api() != nullptr);
    case SettingsPage::advent:
        if (season.advent()) return adventPage(*season.advent());
        break;
    case SettingsPage::collection:
        if (season.advent()) return new CollectionSettingsPage(state, season);
        break;
    case SettingsPage::decorate:
        if (season.advent() && season.centerpiece()) return new DecorateSettingsPage(state, season);
        break;
    case SettingsPage::wallpaper:
        if (season.advent()) return wallpaperPage(*season.advent());
        break;
    case SettingsPage::about: return new AboutSettingsPage;
    }
    return new QWidget;  // a season without the page's content: an empty page
}

QPixmap SettingsView::pageIcon(SettingsPage page, double dpr) {
    // Rounded up to whole device pixels so that the tile is not cut off: a ratio of 1.5 gives 30
    // pixels, 1.33 gives 27.
    QPixmap pixmap(int(std::ceil(20 * dpr)), int(std::ceil(20 * dpr)));
    // Set before the painter opens, so everything below is drawn in points from 0 to 20 at any
    // ratio.
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap holds undefined pixels, and the rounded tile does not cover the corners.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const Color c = tint(page);
    QLinearGradient gradient(0, 0, 0, 20);
    gradient.setColorAt(0, toQColor(c).lighter(125));
    gradient.setColorAt(1, toQColor(c));
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, 20, 20), 5, 5);
    p.fillPath(tile, gradient);
    const QImage glyph = symbolQImage(std::string(symbol(page)), Color::white(1), 13, dpr);
    // The 13 pt glyph is centred by an inset of (20 - 13) / 2 = 3.5. Without a glyph the coloured
    // tile stands alone.
    if (!glyph.isNull()) p.drawImage(QRectF(3.5, 3.5, 13, 13), glyph);
    return pixmap;
}

}  // namespace tevra
