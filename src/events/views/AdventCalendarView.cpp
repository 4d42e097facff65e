/*
 * Shows a calendar as a grid of doors painted by one widget, with a counter above it, and turns
 * clicks into openings or reward popovers. Data flows one way: a click changes the model, the
 * change-tracked callback in follow() then rewrites the counter and calls DoorGrid::refresh(), and
 * that gives each DoorView a fresh DoorModel. Doors animate on the grid's own clock, with a frame
 * timer that runs while a door is moving. The refresh task lives from show to hide, so build() and
 * follow() work without it.
 */
#include "events/views/AdventCalendarView.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <vector>

#include "events/AdventCalendarModel.h"
#include "events/AdventCalendarRefresh.h"
#include "events/CalendarPalette.h"
#include "events/views/DoorView.h"
#include "events/views/PaperStyle.h"
#include "platform/Observation.h"
#include "state/AssetName.h"

namespace tevra {

namespace {
// The grid's size, cardRect() and thereby hit testing and doorCenter() all derive from this column
// count.
constexpr int kColumns = 6;
constexpr double kSpacing = 12;
// Room around the grid for the lifted card, its shadow and the badge.
constexpr double kOverhang = 14;
// Applies to the window form; the embedded form has no header box.
constexpr int kHeaderHeight = 56;

// Both numbers are filled in by position, so 3 opened of 24 reads "3 OF 24 OPENED" with capitals
// and "3 of 24 opened" without.
QString counterText(int opened, size_t total, bool capitals) {
    return QString(capitals ? "%1 OF %2 OPENED" : "%1 of %2 opened").arg(opened).arg(total);
}
}  // namespace

// The doors, painted by one widget so that a lifted card may reach over its neighbours' gaps.
class DoorGrid final : public QWidget {
public:
    DoorGrid(std::shared_ptr<AdventCalendarModel> model, bool embedded, QWidget* parent)
        : QWidget(parent), m_model(std::move(model)), m_embedded(embedded) {
        // The clock starts before any door is given a model, because refresh(), tap() and painting
        // all measure time from it.
        m_clock.start();
        // Rounds up to whole rows: 24 events give (24 + 5) / 6 = 4 rows, 25 give 5. With no events
        // there are 0 rows, and the max() below keeps the height at the two overhangs instead of
        // subtracting a gap.
        const int rows = int((m_model->program().events.size() + kColumns - 1) / kColumns);
        setFixedSize(int(kColumns * DoorView::side + (kColumns - 1) * kSpacing + 2 * kOverhang),
                     int(rows * DoorView::side + std::max(0, rows - 1) * kSpacing + 2 * kOverhang));
        // The doors are counted once, here. refresh() indexes the program's events by door, so the
        // program must keep at least this many events for the life of the grid.
        m_doors.resize(m_model->program().events.size());
        // About 60 frames a second while something moves.
        m_frames.setInterval(16);
        // The repaint is requested before the check, so the tick that finds the doors at rest
        // still paints their final position before the timer stops.
        connect(&m_frames, &QTimer::timeout, this, [this] {
            update();
            if (!anyMoving()) m_frames.stop();
        });
        setMouseTracking(false);
    }

    // Reads the model (tracked by the caller) and starts the flips of doors opened since.
    void refresh() {
        const AdventCalendarModel& model = *m_model;
        const EventProgram& program = model.program();
        // One time is taken for the whole pass, so doors whose status changed together start their
        // flips together.
        const double now = seconds();
        for (size_t i = 0; i < m_doors.size(); ++i) {
            const CalendarEvent& event = program.events[i];
            DoorModel door;
            door.event = event;
            door.index = int(i);
            door.status = model.status(event);
            door.isToday = event.isToday(model.now(), model.calendar());
            // The collectible is copied into the door model. An event whose reward is not in the
            // program leaves the field empty, and showDetail() then omits the picture, title and
            // kind.
            if (const Collectible* reward = program.collectible(event.reward)) door.reward = *reward;
            door.artPrefix = program.artPrefix;
            door.dateLabel = model.dateLabel(event);
            door.embedded = m_embedded;
            m_doors[i].setModel(door, now);
        }
        // Repaints even when no door flips, since a label or today's mark may have changed.
        animate();
    }

    // The place of a card in the grid's coordinates, filled row by row. Index 7 is column 1, row
    // 1, so its corner lies at 14 + side + 12 both across and down. Painting, clicks, tooltips and
    // the popover share this one formula and so stay aligned.
    QRectF cardRect(size_t index) const {
        const int col = int(index % kColumns), row = int(index / kColumns);
        return QRectF(kOverhang + col * (DoorView::side + kSpacing), kOverhang + row * (DoorView::side + kSpacing),
                      DoorView::side, DoorView::side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Every door is painted for the same instant, in index order, so a later door lies over an
        // earlier one where their drawing overlaps.
        const double now = seconds();
        for (size_t i = 0; i < m_doors.size(); ++i)
            m_doors[i].paint(p, cardRect(i).topLeft(), now, devicePixelRatioF());
    }

    // The door under the release point counts, not the one under the press. DoorView::tap()
    // decides what the click means; this method carries it out.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const auto index = doorAt(event->position());
        if (!index) return;
        DoorView& door = m_doors[*index];
        switch (door.tap(seconds())) {
        // The shake has no model change behind it, so nothing else would start the frame timer.
        case DoorView::Tap::Shake: animate(); break;
        case DoorView::Tap::Open: {
            // Still openable at the moment of the tap: the flip follows through change tracking.
            const CalendarEvent& event = m_model->program().events[*index];
            // The door's own status dates from the last refresh(), which is why the model is asked
            // again. No animation is started here: that is left to refresh() once the model has
            // changed.
            if (m_model->status(event) == AdventCalendarModel::DoorStatus::Openable) m_model->open(event);
            break;
        }
        case DoorView::Tap::ShowDetail: showDetail(*index); break;
        }
    }

    bool event(QEvent* event) override {
        // Tooltips are handled by hand because the doors are not widgets and cannot carry their
        // own. The card's rectangle is passed along so that the text goes away when the mouse
        // leaves that card.
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            if (const auto index = doorAt(help->pos()))
                QToolTip::showText(help->globalPos(), QString::fromStdString(m_doors[*index].model().helpText()), this,
                                   cardRect(*index).toRect());
            else QToolTip::hideText();
            // Reported as handled also over a gap, so QWidget's own tooltip handling does not run.
            return true;
        }
        return QWidget::event(event);
    }

private:
    // Seconds since the grid was built, from an elapsed timer and not from the calendar's time, so
    // the animations do not depend on the model's `now`.
    double seconds() const { return double(m_clock.nsecsElapsed()) / 1e9; }

    // Gives nothing for the gaps between cards and for the overhang. Cards are 12 apart, so a
    // point can lie in one card at most.
    std::optional<size_t> doorAt(QPointF at) const {
        for (size_t i = 0; i < m_doors.size(); ++i)
            if (cardRect(i).contains(at)) return i;
        return std::nullopt;
    }

    bool anyMoving() const {
        const double now = seconds();
        for (const DoorView& door : m_doors)
            if (door.isMoving(now)) return true;
        return false;
    }

    // Call after anything that may set a door moving. The timer is left alone when already
    // running, since starting it again would reset its interval.
    void animate() {
        update();
        if (anyMoving() && !m_frames.isActive()) m_frames.start();
    }

    // The reward popover below the door: its picture, title and section, then door and date.
    void showDetail(size_t index) {
        const DoorModel& door = m_doors[index].model();
        // A popup window closes on a click outside it, and the attribute below then deletes it
        // together with its labels. The labels take copies of the texts, so a later refresh() does
        // not reach an open popover.
        auto* popup = new QWidget(this, Qt::Popup);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(popup);
        layout->setContentsMargins(14, 14, 14, 14);
        layout->setSpacing(8);
        if (door.reward) {
            auto* picture = new QLabel;
            // The symbol is the fallback picture; the reward's own art replaces it on the next
            // line when there is some.
            QImage art = symbolQImage(door.reward->symbol, Color::rgba(0, 0.478, 1), 56, devicePixelRatioF());
            if (auto bitmap = AssetName::artImage(door.reward->id.rawValue)) art = toQImage(*bitmap);
            picture->setPixmap(QPixmap::fromImage(art));
            picture->setAlignment(Qt::AlignCenter);
            layout->addWidget(picture);
            auto* title = new QLabel(QString::fromStdString(door.reward->title));
            title->setFont(systemFont(13, QFont::DemiBold));
            title->setAlignment(Qt::AlignCenter);
            layout->addWidget(title);
            auto* kind = new QLabel(QString::fromStdString(door.rewardKindText()));
            kind->setFont(systemFont(10, QFont::Normal));
            kind->setAlignment(Qt::AlignCenter);
            layout->addWidget(kind);
        }
        auto* line = new QLabel(QString::fromStdString(door.detailLine()));
        line->setFont(systemFont(9, QFont::Normal));
        line->setAlignment(Qt::AlignCenter);
        layout->addWidget(line);
        // The layout must settle the size first, because centring the popup under the door uses
        // its width.
        popup->adjustSize();
        const QRectF r = cardRect(index);
        popup->move(mapToGlobal(QPoint(int(r.center().x() - popup->width() / 2.0), int(r.bottom() + 4))));
        popup->show();
    }

    std::shared_ptr<AdventCalendarModel> m_model;
    bool m_embedded;
    std::vector<DoorView> m_doors;
    QElapsedTimer m_clock;
    QTimer m_frames;
};

// The order matters: the callback installed by follow() uses the counter and the grid that build()
// creates, and the doors have no model until its refresh() call.
AdventCalendarView::AdventCalendarView(AdventContent content, QWidget* parent)
    : QWidget(parent), m_content(std::move(content)) {
    build();
    PrintedCard::apply(*this, !m_content.embedded);
    follow();
}

// Ends the refresh task when the view is destroyed while shown. By the time the base class hides
// the widget, this class's hideEvent() is no longer reached.
AdventCalendarView::~AdventCalendarView() { m_refresh.cancel(); }

void AdventCalendarView::build() {
    const bool window = !m_content.embedded;
    const EventProgram& program = m_content.model->program();
    auto* root = new QVBoxLayout(this);
    // The grid already brings 14 of the 18 above its cards, so the layout adds 4.
    root->setSpacing(int(18 - kOverhang));
    // The grid carries its overhang inside its own bounds, so the margins around it are smaller.
    const int side = (window ? 32 : 24) - int(kOverhang);
    // With the overhang taken off, the sides are 32 - 14 = 18 in the window and 24 - 14 = 10
    // embedded, and the bottom is 16 or 6. The cards themselves still end up 32 or 24 from the
    // sides at the least.
    root->setContentsMargins(side, window ? 8 : 16, side, int((window ? 30 : 20) - kOverhang));
    setMinimumSize(680, window ? 540 : 480);

    // Created for both forms, because follow() writes to it without asking which form is in use.
    m_counter = new QLabel;
    m_counter->setObjectName("counter");
    if (window) {
        // A header of fixed height, so the doors stand at the same place on every desktop.
        auto* headerBox = new QWidget;
        headerBox->setFixedHeight(kHeaderHeight);
        auto* header = new QHBoxLayout(headerBox);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(4);
        auto* title = new QLabel(QString::fromStdString(program.title));
        title->setObjectName("title");
        title->setFont(serifFont(30, QFont::DemiBold));
        QPalette red = title->palette();
        red.setColor(QPalette::WindowText, toQColor(CalendarPalette::red));
        title->setPalette(red);
        titles->addWidget(title);
        m_counter->setFont(systemFont(10.5, QFont::DemiBold, 1.6));
        QPalette ink = m_counter->palette();
        ink.setColor(QPalette::WindowText, toQColor(CalendarPalette::ink, 0.55));
        m_counter->setPalette(ink);
        titles->addWidget(m_counter);
        header->addLayout(titles);
        header->addStretch(1);
        auto* collection = new PaperButtonStyle("Collection", "square.grid.2x2");
        collection->setObjectName("collection");
        auto* wallpapers = new PaperButtonStyle("Wallpapers", "photo");
        wallpapers->setObjectName("wallpapers");
        // The callback is looked up at the click. A button whose callback is not set does nothing.
        connect(collection, &QPushButton::clicked, this, [this] {
            if (m_content.onShowCollection) m_content.onShowCollection();
        });
        connect(wallpapers, &QPushButton::clicked, this, [this] {
            if (m_content.onShowWallpapers) m_content.onShowWallpapers();
        });
        header->addWidget(collection, 0, Qt::AlignBottom);
        header->addSpacing(8);
        header->addWidget(wallpapers, 0, Qt::AlignBottom);
        // The first card starts one overhang inside the grid, so the header is inset by the same
        // amount.
        header->setContentsMargins(int(kOverhang), 0, int(kOverhang), 0);
        root->addWidget(headerBox);
    } else {
        m_counter->setForegroundRole(QPalette::PlaceholderText);
        m_counter->setContentsMargins(int(kOverhang), 0, int(kOverhang), 0);
        root->addWidget(m_counter);
    }
    m_grid = new DoorGrid(m_content.model, m_content.embedded, this);
    m_grid->setObjectName("doors");
    root->addWidget(m_grid, 0, Qt::AlignHCenter);
    // Spare height goes below the grid and not between it and the header.
    root->addStretch(1);
}

void AdventCalendarView::follow() {
    // Redrawn after every change of `now` or of the saved state; does nothing once the view is gone.
    trackChanges([view = QPointer<AdventCalendarView>(this)] {
        if (!view) return;
        // What is read from here on is what gets followed, including the reads inside
        // DoorGrid::refresh(). A value read outside this callback does not bring about a redraw.
        const AdventCalendarModel& model = *view->m_content.model;
        view->m_counter->setText(
            counterText(model.openedCount(), model.program().events.size(), !view->m_content.embedded));
        view->m_grid->refresh();
    });
}

// The position is calculated from the index alone, so the caller must pass one from 0 to the
// number of doors less one.
QPoint AdventCalendarView::doorCenter(int index) const {
    return m_grid->mapTo(this, m_grid->cardRect(size_t(index)).center().toPoint());
}

QWidget* AdventCalendarView::doorGrid() const { return m_grid; }

void AdventCalendarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Cancelled before starting, so two show events without a hide between them do not leave two
    // refreshes running.
    m_refresh.cancel();
    m_refresh = AdventCalendarRefresh::start(m_content.model);
}

void AdventCalendarView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_refresh.cancel();
}

void AdventCalendarView::paintEvent(QPaintEvent*) {
    // Embedded, the page behind the view shows through.
    if (m_content.embedded) return;
    QPainter p(this);
    // The program's background picture when one ships, else the printed paper.
    const std::string background = m_content.model->program().artPrefix + "_background";
    if (const auto art = AssetName::artImage(background)) {
        const QImage image = toQImage(*art);
        // Scaled to cover the view, keeping its proportions, and centred. A 1000 by 500 picture in
        // a 680 by 540 view becomes 1080 by 540 and starts at x = -200, so the sides are cut off.
        const QSizeF fill = image.deviceIndependentSize().scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(QPointF((width() - fill.width()) / 2, (height() - fill.height()) / 2), fill), image);
    } else {
        paintPaperBackground(p, QRectF(rect()));
    }
}

}  // namespace tevra
