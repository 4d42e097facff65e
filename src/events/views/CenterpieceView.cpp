/*
 * Paints a decorated tree on the left, keeps a shelf of draggable decorations on the right, and
 * turns drags between them into calls on the view model. A drag starts in a ShelfTile or on a hung
 * ornament; both report it through setDrag(), PreviewLayer draws it, and the release hands the
 * drop to the model in view coordinates. Changes of the model come back through the tracked
 * rebuildShelf(), which remakes the tiles and repaints the tree. resizeEvent() must keep the
 * model's treeFrame equal to treeBox(), or drops and drawing would disagree.
 */
#include "events/views/CenterpieceView.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "events/CenterpieceArt.h"
#include "events/views/PaperStyle.h"
#include "platform/Observation.h"
#include "state/Store.h"

namespace tevra {

namespace {

// Split evenly, 60 on either side of the tree.
constexpr double kPaneExtra = 120;   // the tree pane is the tree plus this wide
// The shelf takes the rest of the width, at least two tiles and the buttons under each other.
constexpr double kShelfMinWidth = 260;
// Used for the shelf's layout and again when rebuildShelf() works out the width left for tiles;
// both must agree.
constexpr int kShelfMargin = 18;
// 78 for the tile's fixed width plus 10 for the spacing set on the grid. Change it along with
// either of them.
constexpr int kTileStride = 88;  // a tile and the grid's spacing
// The gap between the foot of the tree and the bottom of the view, partly covered by the snow
// bank.
constexpr double kBottomPad = 16;
constexpr double kDragStart = 2;     // points before a press becomes a drag
// Seconds from 1970 to 1 January 2001, the lights' epoch.
constexpr double kEpoch2001 = 978307200;

// The largest rectangle with the picture's proportions that fits in the box, centred. A 200 by 100
// picture in a 40 by 40 box is scaled by 0.2 to 40 by 20. Small pictures are enlarged too. An
// empty picture gives back the box, which avoids a division by zero.
QRectF fitted(const QImage& image, const QRectF& box) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return box;
    const double s = std::min(box.width() / image.width(), box.height() / image.height());
    const QSizeF size(image.width() * s, image.height() * s);
    return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// The drag preview, above every other child, letting the mouse through.
class PreviewLayer final : public QWidget {
public:
    // The view keeps this layer at its own full size, so the two share coordinates and a drag's
    // location can be painted as it is.
    explicit PreviewLayer(CenterpieceView* view) : QWidget(view), m_view(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& drag = m_view->drag();
        if (!drag) return;
        // An id the model does not know draws nothing.
        const Collectible* c = m_view->model().collectible(drag->id);
        if (!c) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const Size size = m_view->model().ornamentSize(*c);
        // The dragged picture is 12% larger than a hung one and is centred on the pointer, whereas
        // a hung ornament is placed by its top.
        const QSizeF s(size.width * 1.12, size.height * 1.12);
        const QRectF box(drag->location - QPointF(s.width() / 2, s.height() / 2), s);
        // The model is asked on each repaint whether a drop at this point would find a hook; the
        // preview is faded where it would not.
        const bool hangs = m_view->model().hookPoint(*c, {drag->location.x(), drag->location.y()}).has_value();
        p.setOpacity(hangs ? 1 : 0.6);
        // A soft shadow: the picture's shape in black, 3 pt lower.
        QImage picture = toQImage(CenterpieceArt::ornamentPicture(*c));
        // The format needs an alpha channel, because the next step takes the shadow's shape from
        // it.
        QImage shadow = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter sp(&shadow);
        // Keeps the fill where the picture has pixels, in proportion to their opacity. An alpha of
        // 89 out of 255 makes the shadow about 35% black.
        sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        sp.fillRect(shadow.rect(), QColor(0, 0, 0, 89));
        // Painting on the image has to end before the image itself is drawn.
        sp.end();
        p.drawImage(fitted(shadow, box.translated(0, 3)), shadow);
        p.drawImage(fitted(picture, box), picture);
    }

private:
    CenterpieceView* m_view;
};

// One decoration on the shelf: its picture on a rounded field, the copies left, its title. A drag
// from it goes to the view.
class ShelfTile final : public QWidget {
public:
    // Built without a parent; the grid layout gives it one when rebuildShelf() adds it. The view
    // pointer is not owned, and the view outlives its tiles.
    ShelfTile(CenterpieceView* view, Collectible c) : QWidget(nullptr), m_view(view), m_item(std::move(c)) {
        setFixedSize(78, 86);
        setToolTip(QString::fromStdString(view->model().helpText(m_item)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Read at each paint and not stored in the tile.
        const int64_t left = m_view->model().left(m_item.id);
        double shake = 0;
        // The sine runs through two full periods as the amount goes from 0 to 1: at 0.125 the
        // field is 5 to the right, at 0.375 it is 5 to the left, and at 1 it is back in place. The
        // field starts at 7 and is 64 wide, so even at full swing it spans 2 to 66 or 12 to 76 and
        // stays inside the 78 wide tile.
        if (m_view->refused == m_item.id) shake = 5 * std::sin(4 * M_PI * m_shakeAmount);
        const QRectF field(7 + shake, 0, 64, 64);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(128, 128, 128, 40));
        p.drawRoundedRect(field, 10, 10);
        p.setOpacity(left > 0 ? 1 : 0.3);
        QImage art = toQImage(CenterpieceArt::ornamentPicture(m_item));
        p.drawImage(fitted(art, QRectF(field.center() - QPointF(20, 20), QSizeF(40, 40))), art);
        p.setOpacity(1);
        // Where a decoration can be had once at most, the count says no more than the fading does,
        // so the badge is left out. It is placed from the field and shakes along with it.
        if (m_view->model().spec().maxEach >= 2) {
            const QRectF badge(field.right() - 22, field.top() + 4, 18, 18);
            p.setBrush(left < 1 ? QColor(140, 140, 140) : palette().color(QPalette::Highlight));
            p.drawEllipse(badge);
            QFont f = font();
            f.setBold(true);
            // Never below 6 points. This also covers a font set in pixels, for which Qt reports a
            // point size of -1.
            f.setPointSizeF(std::max(6.0, f.pointSizeF() * 0.75));
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(badge, Qt::AlignCenter, QString::number(left));
        }
        p.setPen(palette().color(QPalette::WindowText));
        QFont f = font();
        f.setPointSizeF(std::max(6.0, f.pointSizeF() * 0.8));
        p.setFont(f);
        const QString title = QFontMetrics(f).elidedText(QString::fromStdString(m_item.title), Qt::ElideRight, 78);
        p.drawText(QRectF(0, 68, 78, 18), Qt::AlignCenter, title);
    }
    // The press alone shows nothing; it is the point from which the drag distance is measured.
    void mousePressEvent(QMouseEvent* e) override { m_press = e->position(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!m_press) return;
        if (!m_dragging && QLineF(*m_press, e->position()).length() < kDragStart) return;
        // Once set, the distance no longer matters, so moving back to the starting point does not
        // interrupt the drag. Moves keep coming to this tile while the button is held, also
        // outside it, hence the mapping into the view's coordinates below.
        m_dragging = true;
        // A decoration with no copies left shows no preview.
        if (m_view->model().left(m_item.id) >= 1)
            m_view->setDrag(CenterpieceView::Drag{m_item.id, std::nullopt, mapTo(m_view, e->position())});
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Remembered before the state is cleared, so that a plain click ends here without a drop.
        const bool dragged = m_dragging;
        m_press.reset();
        m_dragging = false;
        if (!dragged) return;
        const QPointF at = mapTo(m_view, e->position());
        // Asked even when no copies are left and no preview was shown; the model's answer decides
        // whether the tile shakes.
        const auto result = m_view->model().dropFromShelf(m_item.id, {at.x(), at.y()});
        m_view->setDrag(std::nullopt);
        if (result == CenterpieceViewModel::ShelfDrop::Refused) refuse();
    }

private:
    void refuse() {
        // Shared by the tiles through the view: a newer refusal takes the mark over and the
        // earlier tile stops being displaced.
        m_view->refused = m_item.id;
        m_shakeAmount = 0;
        // Two side-to-side swings over the 0.4 s, then still again.
        auto* timer = new QTimer(this);
        QPointer<ShelfTile> self(this);
        timer->start(16);
        // Held by the callback, so the start time lives as long as the connection does.
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        connect(timer, &QTimer::timeout, this, [self, timer, started] {
            if (!self) return;
            // Progress comes from the time passed and not from the number of ticks, so late ticks
            // do not lengthen the shake. After 100 ms the amount is 0.25, half of the first of the
            // two swings.
            self->m_shakeAmount = std::min(1.0, started->elapsed() / 400.0);
            if (self->m_shakeAmount >= 1) {
                timer->deleteLater();
                // Cleared only if the mark is still this decoration's, so that another tile's
                // shake is not cut short.
                if (self->m_view->refused == self->m_item.id) self->m_view->refused.reset();
            }
            // Runs on the last tick too, which paints the field back at rest.
            self->update();
        });
    }

    CenterpieceView* m_view;
    Collectible m_item;
    std::optional<QPointF> m_press;
    bool m_dragging = false;
    double m_shakeAmount = 0;
};

}  // namespace

// --- size slider ---

CenterpieceSizeSlider::CenterpieceSizeSlider(std::shared_ptr<CenterpieceViewModel> model, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new QLabel("Size"));
    m_slider = new QSlider(Qt::Horizontal);
    // The slider counts whole steps from the lower bound, because QSlider holds integers. A range
    // of 0.5 to 1.5 would give 20 steps; rounding keeps a quotient such as 19.9999 from losing the
    // last one.
    const auto& range = m_model->spec().sizeRange;
    // Steps of 0.05 over the range.
    m_slider->setRange(0, int(std::lround((range.upper - range.lower) / 0.05)));
    row->addWidget(m_slider, 1);
    m_label = new QLabel;
    // A fixed width keeps the slider from changing length as the text changes.
    m_label->setFixedWidth(52);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_label);
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
        const double value = m_model->spec().sizeRange.lower + step * 0.05;
        // Half a step is the most that rounding to the slider can shift a scale. A stored 1.02
        // shown at the 1.00 step is thus left as it is and not replaced by the rounded value.
        if (std::abs(value - m_model->scale()) < 0.025) return;  // the slider following the store
        m_model->setScale(value);
    });
    refresh();
}

// Brings the slider and label up to the model's scale. It does no tracking of its own;
// rebuildShelf() calls it after a change.
void CenterpieceSizeSlider::refresh() {
    const auto& range = m_model->spec().sizeRange;
    // Without this, a scale outside the range would be clamped by the slider and the clamped value
    // written back to the model.
    QSignalBlocker block(m_slider);
    m_slider->setValue(int(std::lround((m_model->scale() - range.lower) / 0.05)));
    m_label->setText(QString::fromStdString(m_model->sizeLabel()));
}

// --- the view ---

CenterpieceView::CenterpieceView(std::shared_ptr<CenterpieceViewModel> model, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)) {
    const double treeW = m_model->treeWidth();
    // Of the 60 above the tree's height, 16 lie under it and at least 44 over it.
    setMinimumSize(int(std::ceil(treeW + kPaneExtra + kShelfMinWidth)), int(std::ceil(m_model->treeHeight() + 60)));
    setMouseTracking(false);

    // Not in a layout: resizeEvent() places the shelf beside the tree pane, which the view paints
    // itself.
    m_shelf = new QWidget(this);
    auto* shelf = new QVBoxLayout(m_shelf);
    shelf->setContentsMargins(kShelfMargin, kShelfMargin, kShelfMargin, kShelfMargin);
    shelf->setSpacing(12);
    if (m_model->showsTitle()) {
        auto* title = new QLabel(QString::fromStdString(m_model->title()));
        QFont f = title->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.4);
        title->setFont(f);
        shelf->addWidget(title);
    }
    m_instructions = new QLabel(QString::fromStdString(m_model->instructions()));
    m_instructions->setWordWrap(true);
    shelf->addWidget(m_instructions);
    // This label and the scroll area below have the same stretch and take turns in the same place;
    // rebuildShelf() shows one of them.
    m_empty = new QLabel("Open Advent doors to find decorations.");
    m_empty->setAlignment(Qt::AlignCenter);
    shelf->addWidget(m_empty, 1);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Always on, so the width it takes is constant and can be subtracted when the columns are
    // counted.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The tiles wrap to the shelf's width: it never scrolls sideways.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* tiles = new QWidget;
    m_tiles = new QGridLayout(tiles);
    m_tiles->setSpacing(10);
    m_tiles->setContentsMargins(0, 4, 0, 4);
    m_tiles->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_scroll->setWidget(tiles);
    shelf->addWidget(m_scroll, 1);
    m_slider = new CenterpieceSizeSlider(m_model);
    shelf->addWidget(m_slider);
    m_hung = new QLabel;
    shelf->addWidget(m_hung);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    m_random = new QPushButton("Random");
    m_random->setToolTip("Take everything down and hang your decorations at random, none overlapping");
    m_takeAll = new QPushButton("Take All Down");
    footer->addWidget(m_random);
    footer->addWidget(m_takeAll);
    shelf->addLayout(footer);
    // The buttons change the model and nothing else; the shelf and the tree follow through the
    // tracked rebuild.
    connect(m_random, &QPushButton::clicked, this, [this] { m_model->randomize(); });
    connect(m_takeAll, &QPushButton::clicked, this, [this] { m_model->takeAllDown(); });

    auto* preview = new PreviewLayer(this);
    // The layer's type is local to this file, so resizeEvent() and setDrag() find it by this name.
    preview->setObjectName("preview");

    // The lights at most 15 times a second, only while shown.
    m_lights.setInterval(1000 / 15);
    // Repaints the tree's box and leaves the shelf alone. The rectangle is rounded outwards, so a
    // fractional edge is included.
    connect(&m_lights, &QTimer::timeout, this, [this] { update(treeBox().toAlignedRect()); });

    trackChanges([view = QPointer<CenterpieceView>(this)] {
        if (view) view->rebuildShelf();
    });
}

// The tree stands on the bottom and is centred in its pane. For a tree of 300 by 400 in a view 500
// high it starts at x = 60 and y = 500 - 16 - 400 = 84. A taller view adds sky above it.
QRectF CenterpieceView::treeBox() const {
    const double treeW = m_model->treeWidth(), treeH = m_model->treeHeight();
    const double paneW = treeW + kPaneExtra;
    return QRectF((paneW - treeW) / 2, height() - kBottomPad - treeH, treeW, treeH);
}

void CenterpieceView::resizeEvent(QResizeEvent*) {
    const double paneW = m_model->treeWidth() + kPaneExtra;
    // The extra 1 makes up for cutting off the fraction: a pane 420.5 wide puts the shelf at 421,
    // clear of the pane's last partial column.
    m_shelf->setGeometry(int(paneW) + 1, 0, width() - int(paneW) - 1, height());
    if (auto* preview = findChild<QWidget*>("preview")) {
        preview->setGeometry(rect());
        // Raised again so that it stays over the shelf.
        preview->raise();
    }
    const QRectF box = treeBox();
    // The model judges drops given in this view's coordinates, so it needs the box anew whenever
    // the height moves the tree.
    m_model->treeFrame = Rect{box.x(), box.y(), box.width(), box.height()};
    // The shelf's columns follow its width.
    untracked([this] { rebuildShelf(); });
}

void CenterpieceView::showEvent(QShowEvent*) { m_lights.start(); }
void CenterpieceView::hideEvent(QHideEvent*) { m_lights.stop(); }

// Runs from the tracked callback and on each resize. The hung list is read here though the shelf
// does not need it: the ornaments are drawn in paintEvent(), outside the tracking, so this read is
// what lets a change of them cause a repaint.
void CenterpieceView::rebuildShelf() {
    // Reads the store: this runs again after each change of it.
    const auto owned = m_model->ownedDecorations();
    (void)m_model->hung();
    // Takes the old tiles out one by one. A layout item does not own its widget, so both are
    // deleted, the widget first while the item can still name it.
    while (QLayoutItem* item = m_tiles->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // From the shelf's own width: the scroll area's viewport is laid out only later, and its width
    // when first shown is not yet the shelf's.
    const int tilesWidth = m_shelf->width() - 2 * kShelfMargin - m_scroll->verticalScrollBar()->sizeHint().width();
    // n tiles take n * 88 - 10, as the last has no gap after it; adding 10 makes the division come
    // out right. A width of 254 holds 3 columns, 253 holds 2. At least one column remains when the
    // shelf has no real width yet, which also keeps the divisions below from dividing by zero.
    const int columns = std::max(1, (tilesWidth + 10) / kTileStride);
    for (size_t i = 0; i < owned.size(); ++i) {
        auto* tile = new ShelfTile(this, owned[i]);
        m_tiles->addWidget(tile, int(i) / columns, int(i) % columns);
        tile->show();  // a new child of a shown widget stays hidden otherwise
    }
    m_empty->setVisible(owned.empty());
    m_scroll->setVisible(!owned.empty());
    m_hung->setText(QString::fromStdString(m_model->hungLabel()));
    m_random->setEnabled(m_model->canRandomize());
    m_takeAll->setEnabled(m_model->canTakeAllDown());
    m_slider->refresh();
    // Repaints the tree with the ornaments as they now are.
    update();
}

// The one place where the drag changes; no value ends it. The view is repainted as well as the
// preview, because a hung ornament is left out of the tree while it is dragged and has to come
// back afterwards.
void CenterpieceView::setDrag(std::optional<Drag> drag) {
    m_drag = std::move(drag);
    update();
    if (auto* preview = findChild<QWidget*>("preview")) preview->update();
}

void CenterpieceView::endDrag(QPointF location) {
    // A drag from the shelf has no `hung` uid, so for it this method would just clear the drag;
    // ShelfTile makes its own drop.
    if (m_drag && m_drag->hung) {
        // Looked up anew by uid, because the list may have changed since the press. If the
        // ornament is gone, nothing is dropped.
        for (const SavedOrnament& o : m_model->hung())
            if (o.uid == *m_drag->hung) {
                // Copied, because the drop may change the list that `o` refers to. For the same
                // reason the loop ends right after it.
                const SavedOrnament ornament = o;
                m_model->dropHung(ornament, {location.x(), location.y()});
                break;
            }
    }
    setDrag(std::nullopt);
}

// The hit test for presses and the context menu, in view coordinates. It tests the ornament's
// whole rectangle, so clear corners of the picture count as well.
std::optional<SavedOrnament> CenterpieceView::ornamentAt(QPointF point) const {
    const QRectF box = treeBox();
    const auto& hung = m_model->hung();
    // From last to first, since paintTree() draws them in list order and the last one lies on top.
    for (auto it = hung.rbegin(); it != hung.rend(); ++it) {
        const Collectible* c = m_model->collectible(it->id);
        if (!c) continue;
        const Size s = m_model->ornamentSize(*c);
        const Point hook = m_model->boxPoint({it->x, it->y});
        // The hook is the middle of the ornament's top edge: a hook at (100, 50) with a size of 20
        // by 30 covers x 90 to 110 and y 50 to 80 within the tree's box. paintTree() uses the same
        // placement, and the two must change together.
        const QRectF r(box.x() + hook.x - s.width / 2, box.y() + hook.y, s.width, s.height);
        if (r.contains(point)) return *it;
    }
    return std::nullopt;
}

void CenterpieceView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // A copy of the ornament, or nothing when the press missed, in which case the later moves are
    // ignored.
    m_pressed = ornamentAt(e->position());
    m_pressAt = e->position();
}

void CenterpieceView::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressed || !m_pressAt) return;
    // The distance counts only until the drag has begun; after that each move updates it.
    if (!m_drag && QLineF(*m_pressAt, e->position()).length() < kDragStart) return;
    // Carrying the uid marks this as a drag of a hung ornament and tells paintTree() which one to
    // leave out.
    setDrag(Drag{m_pressed->id, m_pressed->uid, e->position()});
}

void CenterpieceView::mouseReleaseEvent(QMouseEvent* e) {
    // A click without a drag changes nothing in the model. The press is cleared either way, so the
    // next one starts afresh.
    if (m_drag) endDrag(e->position());
    m_pressed.reset();
    m_pressAt.reset();
}

void CenterpieceView::contextMenuEvent(QContextMenuEvent* e) {
    const auto ornament = ornamentAt(e->pos());
    if (!ornament) return;
    QMenu menu(this);
    QAction* takeDown = menu.addAction("Take Down");
    // exec() waits for a choice while events go on being handled. The ornament is a copy, so its
    // uid stays usable even if the list changes meanwhile. Closing the menu without a choice
    // returns null, which does not match the action.
    if (menu.exec(e->globalPos()) == takeDown) m_model->takeDown(ornament->uid);
}

void CenterpieceView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Wall-clock time, so the lights' phase depends on the moment and not on when the view was
    // opened.
    const double seconds = QDateTime::currentMSecsSinceEpoch() / 1000.0 - kEpoch2001;
    paintTree(p, seconds);
}

// Paints from back to front: sky, tree, props, their cover, lights, topper, ornaments, snow. The
// order decides what hides what. The clip keeps wide items off the shelf's side and is undone by
// the restore at the end.
void CenterpieceView::paintTree(QPainter& p, double seconds) {
    const Centerpiece& spec = m_model->spec();
    const double treeW = m_model->treeWidth(), treeH = m_model->treeHeight();
    const QRectF pane(0, 0, treeW + kPaneExtra, height());
    p.save();
    p.setClipRect(pane);
    QLinearGradient sky(pane.topLeft(), pane.bottomLeft());
    sky.setColorAt(0, QColor::fromRgbF(0.06f, 0.09f, 0.20f));
    sky.setColorAt(1, QColor::fromRgbF(0.13f, 0.18f, 0.34f));
    p.fillRect(pane, sky);

    const QRectF box = treeBox();
    const QImage tree = toQImage(AssetName::image(spec.image));
    p.drawImage(box, tree);
    for (const CenterpieceProp& prop : spec.props) {
        const Rect r = CenterpieceArt::propRect(spec, prop);
        // Props are placed in fractions of the tree with y counted upwards, while the painter
        // counts downwards, hence 1 - maxY for the top edge. A prop reaching up to 0.3 starts at
        // 0.7 of the tree's height.
        const QRectF to(box.x() + r.minX() * treeW, box.y() + (1 - r.maxY()) * treeH, r.size.width * treeW,
                        r.size.height * treeH);
        QImage picture = toQImage(AssetName::image(prop.image));
        // Mirrored left to right, not upside down.
        if (prop.flipped) picture = picture.mirrored(true, false);
        p.drawImage(to, picture);
    }
    // A strip over the full width at the tree's foot, drawn after the props so that it covers
    // their lower parts. Its height is a fraction of the tree's.
    if (spec.propCover) {
        const double ch = spec.propCover->height * treeH;
        p.drawImage(QRectF(box.x(), box.bottom() - ch, treeW, ch), toQImage(AssetName::image(spec.propCover->image)));
    }

    // The lights.
    const double d = spec.height > 0 ? spec.glowRadius * treeH / spec.height : 0;
    // The glow radius is given in the spec's own height units: a radius of 10 in a height of 500
    // becomes 8 on a tree drawn 400 high. A spec without a height gives a glow of no size instead
    // of a division by zero.
    for (const auto& light : CenterpieceArt::lights(spec)) {
        // Colours repeat when a light's number exceeds the list: number 6 with 4 colours takes
        // index 2. An empty list falls back to one warm colour, which also avoids a remainder by
        // zero.
        const Color c = spec.lightColors.empty() ? Color::rgba(1, 0.85, 0.5, 1)
                                                 : spec.lightColors[size_t(light.color) % spec.lightColors.size()];
        const QPointF at(box.x() + light.point.x * treeW, box.y() + (1 - light.point.y) * treeH);
        // If the spec lists no lights itself, each position returned by lights() gets a painted
        // bulb, 5 across and at full opacity. Otherwise just the glow is added.
        if (spec.lights.empty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(toQColor(Color::rgba(c.r, c.g, c.b, 1)));
            p.drawEllipse(at, 2.5, 2.5);
        }
        // Lights of one group brighten and fade together. The opacity is put back afterwards,
        // because it would otherwise carry over to the next bulb and to what follows.
        p.setOpacity(m_model->glowOpacity(light.group, seconds));
        p.drawImage(QRectF(at.x() - d, at.y() - d, 2 * d, 2 * d), toQImage(CenterpieceArt::glowImage(c)));
        p.setOpacity(1);
    }

    // The topper, still here (no glint).
    if (spec.topper)
        if (const auto r = CenterpieceArt::topperRect(spec)) {
            // The same upward fractions as for the props.
            const QRectF to(box.x() + r->minX() * treeW, box.y() + (1 - r->maxY()) * treeH, r->size.width * treeW,
                            r->size.height * treeH);
            // The radius is a multiple of the topper's drawn height: at 40 high, a factor of 1.5
            // gives a glow 120 across. It is drawn first, so it lies behind the star.
            const double g = to.height() * spec.topper->glowRadius;
            p.setOpacity(0.8);
            p.drawImage(QRectF(to.center() - QPointF(g, g), QSizeF(2 * g, 2 * g)),
                        toQImage(CenterpieceArt::glowImage(spec.topper->glow)));
            p.setOpacity(1);
            const QImage star = toQImage(AssetName::image(spec.topper->image));
            // Keeps the star's proportions within its box, whereas the tree and the props are
            // stretched to theirs.
            p.drawImage(fitted(star, to), star);
        }

    // The hung ornaments, hidden while their own drag stands in for them.
    for (const SavedOrnament& o : m_model->hung()) {
        const Collectible* c = m_model->collectible(o.id);
        // Skips ornaments whose collectible is unknown, as ornamentAt() does. A drag from the
        // shelf has no `hung` value, which equals no uid, so nothing is hidden for it.
        if (!c || (m_drag && m_drag->hung == o.uid)) continue;
        const Size s = m_model->ornamentSize(*c);
        const Point hook = m_model->boxPoint({o.x, o.y});
        const QImage picture = toQImage(CenterpieceArt::ornamentPicture(*c));
        p.drawImage(fitted(picture, QRectF(box.x() + hook.x - s.width / 2, box.y() + hook.y, s.width, s.height)), picture);
    }

    // A snow bank along the bottom.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.93f, 0.95f, 1.0f));
    const double bankW = treeW * 1.6;
    // Half of the ellipse lies below the view, leaving a mound 22 high at its middle. That is 6
    // more than the gap under the tree, so it covers the foot. With a tree 300 wide the bank is
    // 480 wide in a pane of 420, and the clip cuts off 30 on either side.
    p.drawEllipse(QRectF(pane.center().x() - bankW / 2, pane.bottom() - 22, bankW, 44));
    p.restore();
}

}  // namespace tevra
