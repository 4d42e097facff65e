/*
 * Shows wallpapers as a grid of tiles with a row of controls below, in two sizes: a window and a
 * settings section. Clicks go to the shared model, and tiles and controls read the model inside
 * tracked callbacks, so a change there repaints or refreshes them; the widgets do not call one
 * another. Heights follow widths: the grid picks its columns from its width, asks a tile for its
 * height and places the tiles by the same sums. Both views build their widgets first and ask for
 * the thumbnails last.
 */
#include "events/views/WallpapersView.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "events/views/PaperStyle.h"
#include "platform/Observation.h"
#include "platform/desktop/Screens.h"
#include "state/Store.h"

namespace tevra {

namespace {

constexpr double kAspect = 16.0 / 9.0;
constexpr double kCorner = 8;
constexpr int kTitleGap = 6;

// The locked look: blurred (down and up again) and pale (saturation 0.3).
QImage fadedCopy(const QImage& source) {
    // At least one pixel each way, since scaling to zero would give a null image; 360 x 203
    // shrinks to 30 x 16.
    const int w = std::max(1, source.width() / 12), h = std::max(1, source.height() / 12);
    // Shrinking averages neighbouring pixels and smooth enlarging spreads them out, which gives
    // the blur. ARGB32 is not premultiplied and holds one QRgb per pixel, so the loop can work on
    // plain colours in place.
    QImage out = source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = row[x];
            const double grey = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
            // Keeps 0.3 of the distance from grey. Pure red has grey 76.2, so its red falls from
            // 255 to 129 and its green and blue rise from 0 to 53.
            auto mix = [&](int c) { return int(grey + 0.3 * (c - grey)); };
            row[x] = qRgba(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p)), qAlpha(p));
        }
    }
    return out;
}

void drawShadowedText(QPainter& p, const QRectF& rect, const QString& text) {
    p.setPen(QColor(0, 0, 0, 84));
    // Four faint dark copies, one point off to each side, outline the text; the white one comes
    // last so that it lies on top.
    for (const QPointF d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
        p.drawText(rect.translated(d), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    p.setPen(Qt::white);
    p.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

}  // namespace

// ------------------------------------------------------------------------- tile

WallpaperTile::WallpaperTile(std::shared_ptr<WallpapersModel> model, WallpaperInfo info, QFont font, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)), m_info(std::move(info)), m_font(std::move(font)) {
    setObjectName(QString::fromStdString("tile-" + m_info.id.rawValue));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without this flag a layout would not ask for heightForWidth, and the tile would lose its
    // 16:9 box.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_spin = new QTimer(this);
    m_spin->setInterval(100);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 100 ms make one turn in 1.2 seconds.
        m_spinStep = (m_spinStep + 1) % 12;
        update();
    });
    // The callback may be run after the tile is gone, hence the guarded pointer. Its first run
    // also starts the spinner if the thumbnail is not there yet.
    trackChanges([tile = QPointer<WallpaperTile>(this)] {
        if (!tile) return;
        // Read what the picture shows, so that any change of it repaints the tile.
        const bool loaded = tile->m_model->thumbnails().contains(tile->m_info.id);
        // Stopping the timer keeps a finished tile from repainting ten times a second. A running
        // timer is left alone because start() would begin its interval anew.
        if (loaded) tile->m_spin->stop();
        else if (!tile->m_spin->isActive()) tile->m_spin->start();
        (void)tile->m_model->selection();
        (void)tile->m_model->store().state();
        tile->update();
    });
}

int WallpaperTile::heightForWidth(int width) const {
    // A width of 180 gives a box of 101, then the gap and one line of text. paintEvent rounds the
    // box the same way; if the two differed, the title would be cut or float.
    return int(std::lround(width / kAspect)) + kTitleGap + QFontMetrics(m_font).height();
}

void WallpaperTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, width(), std::round(width() / kAspect));
    QPainterPath shape;
    shape.addRoundedRect(box, kCorner, kCorner);
    const bool locked = !unlocked();

    p.save();
    // The clip holds until restore(), so the picture, lock and check are all cut to the rounded
    // corners, while the ring and the title are drawn free of it.
    p.setClipPath(shape);
    p.fillPath(shape, QColor(128, 128, 128, 46));
    const auto& thumbnails = m_model->thumbnails();
    if (auto it = thumbnails.find(m_info.id); it != thumbnails.end()) {
        QImage picture = toQImage(it->second);
        if (locked) {
            // The blurred copy is costly, so it is remade only when the thumbnail's identity
            // differs from the one it came from; other repaints reuse it.
            if (m_fadedFrom != it->second.identity()) {
                m_faded = fadedCopy(picture);
                m_fadedFrom = it->second.identity();
            }
            picture = m_faded;
        }
        // Fill the box, aspect kept, the overflow clipped.
        const QSizeF size = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // The larger of the two scale factors wins: a 400 x 300 picture in a 180 x 101 box becomes
        // 180 x 135, centred, with 17 points cut off above and below.
        p.drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                           size.height()),
                    picture);
    } else {
        // Still loading: a small spinner's arc on the faint placeholder.
        p.setPen(QPen(palette().color(QPalette::Mid), 2));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Lowering the
        // start by 30 degrees a step turns the arc clockwise, and the 270-degree span leaves a
        // quarter open.
        p.drawArc(QRectF(box.center().x() - 8, box.center().y() - 8, 16, 16), (90 - 30 * m_spinStep) * 16, 270 * 16);
    }
    if (locked) {
        QFont title2 = font();
        title2.setPointSizeF(font().pointSizeF() * 1.6);
        const QImage lock = symbolQImage("lock.fill", Color::white(1), 20, devicePixelRatioF());
        const QString caption = QString::fromStdString(m_model->lockCaption(m_info.unlockedBy));
        QFont small = font();
        // The floor of 7 keeps the caption readable, and also covers a font sized in pixels, whose
        // point size is reported as -1.
        small.setPointSizeF(std::max(7.0, font().pointSizeF() * 0.85));
        const double textHeight = QFontMetricsF(small).height();
        // Centres the lock (20), a gap (4) and one caption line together: with a box of 101 and
        // text of 14, the top is 50.5 - 19 = 31.5.
        const double top = box.center().y() - (20 + 4 + textHeight) / 2;
        if (!lock.isNull()) p.drawImage(QRectF(box.center().x() - 10, top, 20, 20), lock);
        p.setFont(small);
        // The rectangle has room for two lines, so a wrapped caption grows downwards and the lock
        // stays put.
        drawShadowedText(p, QRectF(box.left() + 4, top + 24, box.width() - 8, textHeight * 2), caption);
    }
    if (m_model->isApplied(m_info.id)) {
        const QRectF disc(box.right() - 6 - 18, box.top() + 6, 18, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(52, 199, 89));
        p.drawEllipse(disc);
        QPainterPath check;
        check.moveTo(disc.left() + 4.5, disc.center().y());
        check.lineTo(disc.left() + 8, disc.bottom() - 5);
        check.lineTo(disc.right() - 4, disc.top() + 5);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
    }
    p.restore();

    const bool selected = m_model->selection() && *m_model->selection() == m_info.id;
    if (selected) {
        // Inside the edge: a 3-pt line on a path inset by half its width.
        QPainterPath ring;
        // The corner radius shrinks by the same 1.5 as the path, which keeps the ring's outer edge
        // on the box's own curve.
        ring.addRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), kCorner - 1.5, kCorner - 1.5);
        p.setPen(QPen(palette().color(QPalette::Highlight), 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ring);
    }

    p.setFont(m_font);
    p.setPen(palette().color(locked ? QPalette::PlaceholderText : QPalette::WindowText));
    const QRectF titleRect(0, box.bottom() + kTitleGap, width(), QFontMetricsF(m_font).height());
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(m_font).elidedText(QString::fromStdString(m_info.title), Qt::ElideRight, width()));
}

void WallpaperTile::mousePressEvent(QMouseEvent* event) {
    // A press on a locked tile changes nothing, so the earlier selection stays.
    if (event->button() != Qt::LeftButton || !unlocked()) return;
    m_model->setSelection(m_info.id);
}

void WallpaperTile::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !unlocked()) return;
    // apply() takes no wallpaper, so the selection has to be set before it is called.
    m_model->setSelection(m_info.id);
    m_model->apply();
}

// ------------------------------------------------------------------------- grid

WallpaperGrid::WallpaperGrid(std::shared_ptr<WallpapersModel> model, int minWidth, int spacing, QFont font,
                             QWidget* parent)
    : QWidget(parent), m_minWidth(minWidth), m_spacing(spacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The tiles are made once, in the model's order, and that order is their place in the grid.
    // They are children of the grid, which deletes them.
    for (WallpaperInfo& info : model->wallpapers()) m_tiles.push_back(new WallpaperTile(model, std::move(info), font, this));
}

// n columns need n widths but n - 1 gaps, so one gap is added before dividing. With 180 and 14, a
// width of 568 gives 582 / 194 = 3 columns and 567 gives 2. The minimum of one also protects the
// divisions by the column count.
int WallpaperGrid::columns(int width) const { return std::max(1, (width + m_spacing) / (m_minWidth + m_spacing)); }

int WallpaperGrid::heightForWidth(int width) const {
    if (m_tiles.empty()) return 0;
    const int cols = columns(width);
    // Whole pixels only: a remainder smaller than the column count stays free at the right.
    const int tileWidth = (width - (cols - 1) * m_spacing) / cols;
    // Rounds up, so 7 tiles in 3 columns take 3 rows. The first tile's height can stand for all
    // because they share one font and one width.
    const int rows = (int(m_tiles.size()) + cols - 1) / cols;
    return rows * m_tiles.front()->heightForWidth(tileWidth) + (rows - 1) * m_spacing;
}

QSize WallpaperGrid::sizeHint() const {
    // Prefers three columns at their minimum width: 3 * 180 + 2 * 14 = 568 in the window.
    const int width = 3 * m_minWidth + 2 * m_spacing;
    return {width, heightForWidth(width)};
}

void WallpaperGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout(event->size().width());
}

void WallpaperGrid::relayout(int width) {
    const int cols = columns(width);
    const int tileWidth = (width - (cols - 1) * m_spacing) / cols;
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        // Fills row by row: of three columns, tile 4 goes to column 1 of row 1, both counted from
        // zero.
        const int col = int(i) % cols, row = int(i) / cols;
        const int h = m_tiles[i]->heightForWidth(tileWidth);
        m_tiles[i]->setGeometry(col * (tileWidth + m_spacing), row * (h + m_spacing), tileWidth, h);
    }
    // Asks the parent layout again only when the height does not suit the width; asking every time
    // would set off needless layout passes.
    if (height() != heightForWidth(width)) updateGeometry();
}

// ------------------------------------------------------------------------- controls

WallpaperControls::WallpaperControls(std::shared_ptr<WallpapersModel> model, QWidget* owner, const QString& applyTitle)
    : QObject(owner), m_model(std::move(model)) {
    // The widgets are children of `owner`, as is this object, so they go away with it; the views
    // merely put them into their layouts.
    picker = new QComboBox(owner);
    picker->setObjectName("target");
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    message = new QLabel(owner);
    message->setObjectName("message");
    message->setWordWrap(true);
    QFont caption = message->font();
    caption.setPointSizeF(std::max(7.0, caption.pointSizeF() * 0.85));
    message->setFont(caption);
    // Room for two lines and a little spare, so a long message cannot push the row taller.
    message->setMaximumHeight(2 * QFontMetrics(caption).lineSpacing() + 2);
    message->setForegroundRole(QPalette::PlaceholderText);
    restore = new QPushButton("Restore Previous", owner);
    restore->setObjectName("restore");
    apply = new QPushButton(applyTitle, owner);
    apply->setObjectName("apply");

    // activated comes from the user's choice alone. refresh() also moves the index, and with
    // currentIndexChanged that would be sent back to the model as a new target.
    connect(picker, &QComboBox::activated, this, [this](int index) {
        const QVariant id = picker->itemData(index);
        if (id.isValid()) m_model->setTarget(id.toString().toStdString());
    });
    connect(restore, &QPushButton::clicked, this, [this] { m_model->restore(); });
    connect(apply, &QPushButton::clicked, this, [this] { m_model->apply(); });
    if (Screens* screens = m_model->screenSource()) {
        // A weak reference, so the display subscription does not itself keep the model alive.
        const std::weak_ptr<WallpapersModel> weak = m_model;
        m_screensChanged = screens->onChange([weak] {
            if (auto model = weak.lock()) model->refreshScreens();
        });
    }
    // Nothing else calls refresh(): this tracked callback both fills the controls at first and
    // follows later changes.
    trackChanges([self = QPointer<WallpaperControls>(this)] {
        if (self) self->refresh();
    });
}

void WallpaperControls::refresh() {
    const auto& choices = m_model->screens();
    const std::string& target = m_model->target();
    // The list is rebuilt only if an id or a name differs, because refresh() also runs for changes
    // such as a new message, and clearing would disturb a picker in use.
    bool same = picker->count() == int(choices.size());
    for (int i = 0; same && i < picker->count(); ++i)
        same = picker->itemData(i).toString().toStdString() == choices[size_t(i)].id &&
               picker->itemText(i).toStdString() == choices[size_t(i)].name;
    if (!same) {
        picker->clear();
        for (const auto& choice : choices)
            picker->addItem(QString::fromStdString(choice.name), QString::fromStdString(choice.id));
    }
    // The target is set even when the list was kept, since it can change by itself. If no choice
    // has its id, the index is left alone.
    for (int i = 0; i < picker->count(); ++i)
        if (picker->itemData(i).toString().toStdString() == target) picker->setCurrentIndex(i);

    const auto& text = m_model->message();
    message->setVisible(text.has_value());
    message->setText(text ? QString::fromStdString(*text) : QString());
    // Restoring needs at least one saved wallpaper and no work under way.
    restore->setEnabled(!m_model->store().state().savedWallpapers.empty() && !m_model->isBusy());
    // The selection is read here as well, so that picking another tile runs this refresh again and
    // the Apply button is judged anew.
    apply->setEnabled(m_model->canApply());
    (void)m_model->selection();
}

// ------------------------------------------------------------------------- window and section

namespace {

// Said where the tiles would be, so an empty list is never a blank area.
QLabel* emptyNote(const std::string& why, QWidget* parent) {
    auto* note = new QLabel(QString::fromStdString(why), parent);
    note->setObjectName("noWallpapers");
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    note->setMinimumHeight(80);
    note->setForegroundRole(QPalette::PlaceholderText);
    return note;
}

}  // namespace

WallpapersView::WallpapersView(std::shared_ptr<WallpapersModel> model, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)) {
    setObjectName("WallpapersView");
    setMinimumSize(600, 460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QFont callout = font();
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // An always visible bar keeps the viewport's width constant. One that came and went would
    // change the columns, then the height, and so the need for the bar itself.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    auto* padded = new QVBoxLayout(holder);
    padded->setContentsMargins(20, 20, 20, 20);
    // Decided once, when the view is built: it does not later swap the note for a grid.
    if (const auto why = m_model->emptyReason()) padded->addWidget(emptyNote(*why, holder));
    else padded->addWidget(new WallpaperGrid(m_model, 180, 14, callout, holder));
    // Takes up the spare height, so a few tiles stay at the top instead of being spread out.
    padded->addStretch(1);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* controls = new WallpaperControls(m_model, this, "Apply");
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(14, 14, 14, 14);
    bar->setSpacing(12);
    bar->addWidget(new QLabel("Apply to", this));
    bar->addWidget(controls->picker);
    bar->addWidget(controls->message, 1);
    bar->addStretch(0);
    bar->addWidget(controls->restore);
    bar->addWidget(controls->apply);
    column->addLayout(bar);
    controls->apply->setDefault(true);
    // The window is no dialog, so Return is wired to the default button here.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // Going through click() gives the keys the same path as the mouse, by way of the button's
        // clicked signal.
        connect(shortcut, &QShortcut::activated, controls->apply, [button = controls->apply] {
            if (button->isEnabled()) button->click();
        });
    }
    // The tiles already follow the thumbnails, so they repaint as pictures arrive.
    m_model->loadThumbnails();
}

WallpaperSettingsSection::WallpaperSettingsSection(std::shared_ptr<WallpapersModel> model, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)) {
    setObjectName("WallpaperSettingsSection");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox("Wallpaper", this);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    QFont caption = font();
    caption.setPointSizeF(std::max(7.0, caption.pointSizeF() * 0.85));
    column->addSpacing(4);
    // The same grid as the window's, with smaller tiles and gaps: its preferred width is 3 * 110 +
    // 2 * 10 = 350.
    if (const auto why = m_model->emptyReason()) column->addWidget(emptyNote(*why, box));
    else column->addWidget(new WallpaperGrid(m_model, 110, 10, caption, box));
    column->addSpacing(4);
    // Owned by the group box, so the controls and their display subscription end with it.
    auto* controls = new WallpaperControls(m_model, box, "Set Wallpaper");
    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(new QLabel("Apply to", box));
    pickerRow->addWidget(controls->picker, 1);
    column->addLayout(pickerRow);
    auto* row = new QHBoxLayout;
    row->addWidget(controls->message, 1);
    row->addStretch(0);
    row->addWidget(controls->restore);
    row->addWidget(controls->apply);
    column->addLayout(row);
    m_model->loadThumbnails();
}

}  // namespace tevra
