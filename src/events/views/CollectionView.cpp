/*
 * Builds a scrolling page of tiles from the program and the Store, and throws the whole page away
 * for a new one on each rebuild. The view keeps no copy of what is found or placed: buttons pass
 * their change to CollectionModel, which gets the Store, and the next rebuild reads the result
 * back. A rebuild comes either through change tracking or from a resize that alters the number of
 * columns. A tile holds its own copy of its model data, lays out title and button as widgets, and
 * paints the picture itself.
 */
#include "events/views/CollectionView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "events/views/PaperStyle.h"
#include "platform/Observation.h"
#include "state/AssetName.h"
#include "state/Store.h"

namespace tevra {

namespace {
constexpr int kTileWidth = int(CollectionModel::tileWidth);
constexpr int kGap = 12;
constexpr int kPadding = 20;
constexpr double kPicture = 80, kArt = 44;
const Color kAccent = Color::rgba(0, 0.478, 1);

// The label starts without a parent; the layout it is added to hands it to a widget, which then
// owns it.
QLabel* label(const QString& text, double pointSize, QFont::Weight weight, bool secondary = false) {
    auto* l = new QLabel(text);
    l->setFont(systemFont(pointSize, weight));
    if (secondary) l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}
}  // namespace

// The button takes precedence over the hint, and an owned item without a button title shows
// neither. `togglePlaced` is moved into the click handler, so it must not be used after that
// point.
CollectibleTile::CollectibleTile(const CollectionModel::Tile& tile, std::function<void()> togglePlaced, QWidget* parent)
    : QWidget(parent), m_tile(tile) {
    setObjectName(QString::fromStdString(tile.item.id.rawValue));
    setFixedWidth(kTileWidth);
    setToolTip(QString::fromStdString(tile.tooltip()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Keeps the top 80 points free of widgets, because paintEvent draws the field and picture
    // there. Both use kPicture, so they stay in step.
    layout->addSpacing(int(kPicture));
    auto* title = label(QString::fromStdString(tile.title()), 10, QFont::Normal);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    title->setWordWrap(true);
    // Caps a wrapped title at two lines, which keeps long titles from stretching their row of the
    // grid.
    title->setMaximumHeight(2 * title->fontMetrics().lineSpacing());
    layout->addWidget(title);
    if (const auto button = tile.buttonTitle()) {
        auto* b = new QPushButton(QString::fromStdString(*button));
        b->setObjectName("place");
        b->setFont(systemFont(10, QFont::Normal));
        connect(b, &QPushButton::clicked, this, [toggle = std::move(togglePlaced)] { toggle(); });
        layout->addWidget(b, 0, Qt::AlignHCenter);
    } else if (!tile.owned) {
        auto* hint = label(QString::fromStdString(tile.hint), 9, QFont::Normal, true);
        hint->setAlignment(Qt::AlignHCenter);
        layout->addWidget(hint);
    }
    layout->addStretch(1);
}

void CollectibleTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The field is centred across the tile and sits at its top, in the space the constructor left
    // free.
    const QRectF field((width() - kPicture) / 2, 0, kPicture, kPicture);
    QColor fill = palette().color(QPalette::Mid);
    fill.setAlphaF(m_tile.owned ? 0.6f : 0.3f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(field, 12, 12);
    // The art, or the symbol: in the accent tint when found, grey and faint when not.
    const QRectF art(field.center().x() - kArt / 2, field.center().y() - kArt / 2, kArt, kArt);
    const auto bitmap = AssetName::artImage(m_tile.item.id.rawValue);
    QImage picture = bitmap ? toQImage(*bitmap)
                            : symbolQImage(m_tile.item.symbol, m_tile.owned ? kAccent : Color::white(0.45),
                                           kArt, devicePixelRatioF());
    if (!m_tile.owned) {
        picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        p.setOpacity(0.35);
        if (bitmap) picture = picture.convertToFormat(QImage::Format_Grayscale8);
    }
    p.drawImage(art, picture);
    // Full opacity returns before the question mark is drawn, otherwise the mark would be as faint
    // as the picture beneath it.
    p.setOpacity(1);
    if (!m_tile.owned) {
        const QImage mark = symbolQImage("questionmark", Color::white(0.35), 22, devicePixelRatioF());
        p.drawImage(QRectF(field.center().x() - 11, field.center().y() - 11, 22, 22), mark);
    }
}

CollectionView::CollectionView(EventProgram program, Store& store, bool showsTitle, QWidget* parent)
    : QScrollArea(parent), m_program(std::move(program)), m_store(store), m_showsTitle(showsTitle) {
    setWidgetResizable(true);
    setMinimumSize(520, 420);
    setFrameShape(QFrame::NoFrame);
    // The callback can outlast the view, so it holds a QPointer, which turns null when the view is
    // destroyed, and not a bare `this`.
    trackChanges([view = QPointer<CollectionView>(this)] {
        if (view) view->rebuild();
    });
}

// n tiles need n widths but n - 1 gaps, so one gap is added to the space before dividing by width
// plus gap. If tiles were 100 wide, a viewport of 520 would leave 480, and 492 / 112 gives 4
// columns. The lower bound of 1 covers very narrow viewports and keeps rebuild from dividing by
// zero.
int CollectionView::columns() const {
    const int available = viewport()->width() - 2 * kPadding;
    return std::max(1, (available + kGap) / (kTileWidth + kGap));
}

void CollectionView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Tiles have a fixed width, so a resize that leaves the column count alone needs no new
    // widgets. This rebuild follows the width and not the Store, hence untracked.
    if (columns() != m_builtColumns) untracked([this] { rebuild(); });
}

void CollectionView::rebuild() {
    // Set before anything is built, since the grid positions below divide by it and resizeEvent
    // compares against it.
    m_builtColumns = columns();
    auto* content = new QWidget;
    auto* root = new QVBoxLayout(content);
    root->setSpacing(20);
    root->setContentsMargins(kPadding, kPadding, kPadding, kPadding);

    auto* titleRow = new QHBoxLayout;
    if (m_showsTitle) titleRow->addWidget(label("Collection", 17, QFont::Bold));
    // The stretch is added with or without a title, so the count stays at the right edge.
    titleRow->addStretch(1);
    auto* count = label(QString::fromStdString(CollectionModel::countText(m_program, m_store)), 12, QFont::Normal, true);
    count->setObjectName("count");
    titleRow->addWidget(count);
    root->addLayout(titleRow);

    if (CollectionModel::showsKeepsakeRow(m_program)) {
        auto* row = new QHBoxLayout;
        auto* text = label("Place a find and it drops onto the window in front. Drag it to move or throw it.", 12,
                           QFont::Normal, true);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        if (CollectionModel::showsTakeAllDown(m_program, m_store)) {
            auto* all = new QPushButton("Take All Down");
            all->setObjectName("takeAllDown");
            connect(all, &QPushButton::clicked, this, [this] { CollectionModel::takeAllDown(m_program, m_store); });
            row->addWidget(all, 0, Qt::AlignTop);
        }
        root->addLayout(row);
    }

    for (const CollectionModel::Section& section : CollectionModel::sections(m_program)) {
        auto* box = new QVBoxLayout;
        box->setSpacing(10);
        box->addWidget(label(QString::fromStdString(section.title), 13, QFont::DemiBold));
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(kGap);
        grid->setVerticalSpacing(kGap);
        for (size_t i = 0; i < section.items.size(); ++i) {
            const Collectible& item = section.items[i];
            // The id is copied into the callback, so a later click does not depend on the section
            // list that `item` refers into.
            auto* tile = new CollectibleTile(CollectionModel::tile(m_program, m_store, item),
                                             [this, id = item.id] { CollectionModel::togglePlaced(m_store, id); });
            // Fills the grid row by row: with 4 columns, item 5 lands in row 1, column 1, both
            // counted from 0.
            grid->addWidget(tile, int(i) / m_builtColumns, int(i) % m_builtColumns, Qt::AlignHCenter | Qt::AlignTop);
        }
        box->addLayout(grid);
        root->addLayout(box);
    }
    root->addStretch(1);
    // Read before setWidget replaces the content. setValue later limits it to the scroll bar's
    // range, so a page that became shorter cannot be scrolled past its end.
    const int scrolled = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    setWidget(content);  // the old content is deleted
    if (verticalScrollBar()) verticalScrollBar()->setValue(scrolled);
}

}  // namespace tevra
