/*
 * Binds Qt controls to settings through plain functions and lays them out as rows in cards on a
 * scrolling page. A user's change goes from the control's signal to the write function, the
 * setting changes, and followChanges runs the refresh that read it, which puts the value back on
 * the control with its signals blocked. That block keeps the loop from feeding itself. The first
 * refresh runs inside the constructor, so the read functions must work by then. A page adds its
 * sections from the top down and calls finish() last.
 */
#include "extras/views/SettingsControls.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "events/views/PaperStyle.h"
#include "extras/SettingsRules.h"
#include "platform/Observation.h"
#include "state/AppState.h"

namespace tevra {

namespace {

// The grey is the palette's placeholder role rather than a fixed colour, and the text wraps, so a
// long description makes its row taller instead of wider.
QLabel* secondaryLabel(const std::string& text, bool small) {
    auto* label = new QLabel(QString::fromStdString(text));
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    // Dimmed with its row like the row's title.
    QPalette palette = label->palette();
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, palette.color(QPalette::Disabled, QPalette::WindowText));
    label->setPalette(palette);
    if (small) {
        QFont f = label->font();
        // Relative to the label's default size: 10 pt becomes 8.8 pt.
        f.setPointSizeF(f.pointSizeF() * 0.88);
        label->setFont(f);
    }
    return label;
}

// One place for the margins, so that the contents of different kinds of row begin 12 pixels in
// from the card's edge, as does the line between rows.
QHBoxLayout* rowLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    return layout;
}

}  // namespace

// The QPointer turns null once the owner is destroyed, so a later change of the setting finds
// nothing to do instead of reaching a deleted widget through the refresh. Whatever else the
// refresh captures must live at least as long as the owner.
void followChanges(QObject* owner, std::function<void()> refresh) {
    trackChanges([owner = QPointer<QObject>(owner), refresh = std::move(refresh)] {
        if (owner) refresh();
    });
}

// The base class does the switching: a checkable QAbstractButton flips on a click or the space bar
// and emits toggled(), which leaves only the painting to this class. The fixed policy holds the
// switch at its size hint.
ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the hinted 38 by 22 the track is 36 by 20 with corners of radius 10. The knob is then 16
    // wide and starts at x = 3 when off and at 37 - 2 - 16 = 19 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double r = track.height() / 2;
    // An on switch is a fixed green of our own; off is the palette's mid grey.
    QColor fill = isChecked() ? QColor(46, 170, 82) : palette().color(QPalette::Mid);
    if (!isEnabled()) fill.setAlphaF(0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, r, r);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(QColor(255, 255, 255, isEnabled() ? 255 : 170));
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    // The focus ring runs half a pixel outside the track, in the margin left free around it.
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), r, r);
    }
}

FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!header.isEmpty()) {
        auto* title = new QLabel(header);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        title->setContentsMargins(4, 0, 0, 0);
        layout->addWidget(title);
    }
    m_card = new QFrame;
    m_card->setObjectName("formCard");
    m_card->setAutoFillBackground(true);
    m_card->setBackgroundRole(QPalette::Base);
    m_card->setFrameShape(QFrame::StyledPanel);
    m_rows = new QVBoxLayout(m_card);
    m_rows->setContentsMargins(0, 2, 0, 2);
    // Rows bring their own margins, so without spacing the dividing lines touch the rows on both
    // sides.
    m_rows->setSpacing(0);
    layout->addWidget(m_card);
}

// The first row has no line above it. For a later one the line is remembered with its row, and the
// row's events are filtered so that both show and hide together. Add a row before hiding it for
// the first time, since the filter hears nothing of what came earlier.
void FormSection::addRow(QWidget* row) {
    if (m_rows->count() > 0) {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setForegroundRole(QPalette::Midlight);
        line->setContentsMargins(12, 0, 0, 0);
        m_rows->addWidget(line);
        m_lines.emplace_back(row, line);
        row->installEventFilter(this);
    }
    m_rows->addWidget(row);
}

// These two events come when the row itself is shown or hidden, not when the page around it is, so
// switching pages leaves the lines alone. The event is passed on in either case.
bool FormSection::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        for (auto& [row, line] : m_lines)
            if (row == watched) line->setVisible(event->type() == QEvent::ShowToParent);
    }
    return QWidget::eventFilter(watched, event);
}

SettingsForm::SettingsForm(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    m_layout = new QVBoxLayout(content);
    m_layout->setContentsMargins(24, 20, 24, 20);
    m_layout->setSpacing(18);
    // Comes after the layout is in place, as QScrollArea requires. The scroll area owns the
    // content from here on, and widget() hands it to pages that need it as a parent.
    setWidget(content);
}

FormSection* SettingsForm::addSection(const QString& header) {
    auto* section = new FormSection(header);
    m_layout->addWidget(section);
    return section;
}

void SettingsForm::addWidget(QWidget* widget) { m_layout->addWidget(widget); }

// The stretch takes the spare height and so keeps the sections at the top. Anything added
// afterwards would land below it.
void SettingsForm::finish() { m_layout->addStretch(1); }

SwitchRow::SwitchRow(const std::string& title, const std::string& description, std::function<bool()> read,
                     std::function<void(bool)> write, QWidget* parent)
    : QWidget(parent) {
    auto* layout = rowLayout(this);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    auto* titleLabel = new QLabel(QString::fromStdString(title));
    titleLabel->setWordWrap(true);
    labels->addWidget(titleLabel);
    m_description = secondaryLabel(description, true);
    m_description->setVisible(!description.empty());
    labels->addWidget(m_description);
    layout->addLayout(labels, 1);
    m_switch = new ToggleSwitch;
    m_switch->setAccessibleName(QString::fromStdString(title));
    layout->addWidget(m_switch, 0, Qt::AlignVCenter);
    // toggled() also fires for changes made by code, which is why the refresh below blocks
    // signals. Otherwise putting the initial value on the switch could already write it back to
    // the setting.
    connect(m_switch, &QAbstractButton::toggled, this, [write](bool on) { write(on); });
    followChanges(this, [this, read = std::move(read)] {
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(read());
    });
}

// An empty text hides the label too, so the row closes up around its title.
void SwitchRow::setDescription(const std::string& text) {
    m_description->setText(QString::fromStdString(text));
    m_description->setVisible(!text.empty());
}

ChoiceRow::ChoiceRow(const std::string& title, const std::vector<std::string>& options, std::function<int()> read,
                     std::function<void(int)> write, QWidget* parent)
    : QWidget(parent) {
    auto* layout = rowLayout(this);
    layout->addWidget(new QLabel(QString::fromStdString(title)), 1);
    m_picker = new QComboBox;
    m_picker->setAccessibleName(QString::fromStdString(title));
    for (const std::string& option : options) m_picker->addItem(QString::fromStdString(option));
    layout->addWidget(m_picker);
    // activated() comes from a choice by the user, even a second pick of the current entry. The
    // index counts from 0 in the order of the options, and the read function must use the same
    // numbering.
    connect(m_picker, &QComboBox::activated, this, [write](int index) { write(index); });
    followChanges(this, [this, read = std::move(read)] {
        const QSignalBlocker block(m_picker);
        m_picker->setCurrentIndex(read());
    });
}

ActionRow::ActionRow(const std::string& title, std::function<void()> action, QWidget* parent) : QWidget(parent) {
    auto* layout = rowLayout(this);
    layout->addStretch(1);
    m_button = new QPushButton(QString::fromStdString(title));
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
}

PercentSlider::PercentSlider(const std::string& title, std::function<double()> read, std::function<void(double)> write,
                             double lower, double upper, QWidget* parent)
    : QWidget(parent) {
    auto* layout = rowLayout(this);
    layout->addWidget(new QLabel(QString::fromStdString(title)));
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(0, steps);
    m_slider->setAccessibleName(QString::fromStdString(title));
    layout->addWidget(m_slider, 1);
    m_readout = new QLabel;
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Fixed-width digits do not shift while the slider moves. The system's fixed font has a size
    // of its own, so it is matched to an ordinary label.
    digits.setPointSizeF(m_readout->font().pointSizeF());
    m_readout->setFont(digits);
    m_readout->setForegroundRole(QPalette::PlaceholderText);
    m_readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_readout->setFixedWidth(44);
    layout->addWidget(m_readout);
    // With a range of 0.6 to 1.6, step 400 writes 0.6 + 0.4 = 1.0. The readout is not touched
    // here: it changes when the write alters the setting and the refresh runs.
    connect(m_slider, &QSlider::valueChanged, this, [write, lower, upper](int v) {
        write(lower + (upper - lower) * v / steps);
    });
    followChanges(this, [this, read = std::move(read), lower, upper] {
        const double value = read();
        const QSignalBlocker block(m_slider);
        // The inverse of the mapping above, so the two bounds must differ. In a range of 0.5 to
        // 2.0 a stored 1.0 comes to 333.3 and rests on step 333, which by itself stands for
        // 0.9995. With signals blocked that rounded value does not replace the stored 1.0. A value
        // outside the range stops at the slider's end, while the readout still shows the value
        // itself.
        m_slider->setValue(int(std::lround((value - lower) / (upper - lower) * steps)));
        m_readout->setText(QString::fromStdString(percentText(value)));
    });
}

QWidget* noteLabel(const std::string& symbol, const std::string& text) {
    auto* note = new QWidget;
    auto* layout = new QHBoxLayout(note);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel;
    // The glyph is a finished picture, so it needs the grey as a colour value, where the text
    // beside it can use the palette role.
    const QColor grey = note->palette().color(QPalette::PlaceholderText);
    const QImage glyph =
        symbolQImage(symbol, Color::rgba(grey.redF(), grey.greenF(), grey.blueF()), 16, note->devicePixelRatioF());
    icon->setPixmap(QPixmap::fromImage(glyph));
    layout->addWidget(icon);
    auto* label = secondaryLabel(text, false);
    layout->addWidget(label, 1);
    return note;
}

// The button only turns the weather on. The banner goes away because its refresh read the flag, so
// it also goes when the weather is turned on elsewhere. The state is held by reference and must
// outlive the banner.
WeatherOffBanner::WeatherOffBanner(AppState& state, QWidget* parent) : QWidget(parent) {
    setObjectName("weatherOffBanner");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* section = new FormSection;
    auto* row = new QWidget;
    auto* layout = rowLayout(row);
    layout->addWidget(noteLabel("pause.circle", "The weather is off, so these settings have no effect."), 1);
    m_turnOn = new QPushButton("Turn On");
    layout->addWidget(m_turnOn);
    section->addRow(row);
    outer->addWidget(section);
    connect(m_turnOn, &QPushButton::clicked, this, [&state] { state.setIsEnabled(true); });
    // Never shown on its own: a widget without a parent would become a window.
    followChanges(this, [this, &state] {
        // Read before the parent is looked at, so the flag is followed even by a run that cannot
        // show anything.
        const bool off = !state.isEnabled();
        if (parentWidget()) setVisible(off);
    });
}

}  // namespace tevra
