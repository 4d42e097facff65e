/*
 * Builds the tray popup's widgets once and keeps them in step with the shared state. User input
 * goes from a widget's signal straight into AppState or the login toggle; refresh() carries values
 * the other way, through a MenuBarModel read from the state and the season engine. Signals are
 * blocked on that way back, so the two directions do not feed each other. The show and hide events
 * bring the popup up to date before it appears and note when it closed.
 */
#include "shell/views/MenuBarView.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "platform/Observation.h"
#include "shell/LaunchAtLoginToggle.h"
#include "shell/MenuBarModel.h"
#include "state/AppState.h"
#include "state/SeasonEngine.h"

namespace tevra {

namespace {
// Slider steps per unit of the setting.
constexpr int kSteps = 1000;

// Takes its colour from a palette role rather than a fixed value, so the dimmed text follows the
// palette.
QLabel* secondaryLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A row "title ... word".
QHBoxLayout* titledRow(const QString& title, QLabel* word) {
    // The row and its title label are made without a parent; Qt hands them to the section's widget
    // once the surrounding layout is installed there.
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(title));
    row->addStretch(1);
    row->addWidget(word);
    return row;
}

// Zero margins keep the sections flush with each other, as the root layout already provides the
// outer 14.
QVBoxLayout* stack(int spacing) {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}
}  // namespace

MenuBarView::MenuBarView(AppState& state, SeasonEngine& seasons, LaunchAtLoginToggle& login, Actions actions)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint),
      m_state(state), m_seasons(seasons), m_login(login), m_actions(std::move(actions)) {
    setWindowTitle("Tevra menu");
    setFixedWidth(popupWidth);
    // Has to come before the tracking below: refresh() uses the widget pointers, which are null
    // until build() has set them.
    build();
    // Rebuilt whenever a value it shows changes; the body does nothing once the view is gone.
    trackChanges([view = QPointer<MenuBarView>(this)] {
        if (view) view->refresh();
    });
}

void MenuBarView::build() {
    auto* root = new QVBoxLayout(this);
    root->setSpacing(12);
    root->setContentsMargins(14, 14, 14, 14);

    // Header: "Tevra" and the weather switch.
    auto* header = new QHBoxLayout;
    auto* title = new QLabel("Tevra");
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    m_weather = new QCheckBox;
    m_weather->setAccessibleName("Weather");
    m_weather->setObjectName("weather");
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_weather);
    root->addLayout(header);
    connect(m_weather, &QCheckBox::toggled, this, [this](bool on) { m_state.setIsEnabled(on); });

    // Intensity.
    m_intensitySection = new QWidget;
    auto* intensity = stack(4);
    m_levelWord = secondaryLabel(m_intensitySection);
    m_levelWord->setObjectName("levelWord");
    intensity->addLayout(titledRow("Intensity", m_levelWord));
    m_intensity = new QSlider(Qt::Horizontal);
    // QSlider holds whole numbers only, so a setting of 0 to 1 is spread over kSteps positions:
    // 437 stands for 0.437.
    m_intensity->setRange(0, kSteps);
    m_intensity->setObjectName("intensity");
    intensity->addWidget(m_intensity);
    m_intensitySection->setLayout(intensity);
    root->addWidget(m_intensitySection);
    connect(m_intensity, &QSlider::valueChanged, this,
            [this](int v) { m_state.setIntensity(double(v) / kSteps); });

    // Wind.
    m_windSection = new QWidget;
    auto* wind = stack(4);
    m_windWord = secondaryLabel(m_windSection);
    m_windWord->setObjectName("windWord");
    wind->addLayout(titledRow("Wind", m_windWord));
    auto* windRow = new QHBoxLayout;
    m_wind = new QSlider(Qt::Horizontal);
    // Runs to both sides of zero: position -250 becomes a wind of -0.25.
    m_wind->setRange(-kSteps, kSteps);
    m_wind->setObjectName("wind");
    m_wind->setAccessibleName("Wind");
    windRow->addWidget(new QLabel("←"));
    windRow->addWidget(m_wind, 1);
    windRow->addWidget(new QLabel("→"));
    wind->addLayout(windRow);
    m_calm = new QPushButton("Calm");
    m_calm->setFlat(true);
    m_calm->setObjectName("calm");
    QFont caption = m_calm->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_calm->setFont(caption);
    m_calm->setCursor(Qt::PointingHandCursor);
    wind->addWidget(m_calm, 0, Qt::AlignLeft);
    m_windSection->setLayout(wind);
    root->addWidget(m_windSection);
    connect(m_wind, &QSlider::valueChanged, this, [this](int v) { m_state.setWind(double(v) / kSteps); });
    // Only the state is set here; the slider and its word move to the middle when refresh() next
    // reads the wind.
    connect(m_calm, &QPushButton::clicked, this, [this] { m_state.setWind(0); });

    // Toggles.
    auto* toggles = stack(6);
    m_settle = new QCheckBox;
    m_companion = new QCheckBox;
    m_openAtLogin = new QCheckBox("Open at login");
    m_openAtLogin->setObjectName("openAtLogin");
    m_settle->setObjectName("settle");
    m_companion->setObjectName("companion");
    toggles->addWidget(m_settle);
    toggles->addWidget(m_companion);
    toggles->addWidget(m_openAtLogin);
    root->addLayout(toggles);
    connect(m_settle, &QCheckBox::toggled, this, [this](bool on) { m_state.setSettleOnWindows(on); });
    connect(m_companion, &QCheckBox::toggled, this, [this](bool on) { m_state.setCompanion(on); });
    connect(m_openAtLogin, &QCheckBox::toggled, this, [this](bool on) {
        m_login.setEnabled(on);
        // Reads the toggle back after the request, so the box shows what isOn() reports rather
        // than what was clicked.
        refresh();
    });

    // Buttons.
    auto* buttons = new QHBoxLayout;
    auto* settings = new QPushButton("Settings…");
    m_clear = new QPushButton;
    m_clear->setObjectName("clear");
    settings->setObjectName("settings");
    buttons->addWidget(settings);
    buttons->addStretch(1);
    buttons->addWidget(m_clear);
    root->addLayout(buttons);
    connect(settings, &QPushButton::clicked, this, [this] {
        // An empty std::function throws when called, so an action the owner left unset is skipped.
        if (m_actions.openSettings) m_actions.openSettings();
    });
    // A counter rather than a flag: each press gives a new value, so a second press is a change
    // too and nobody has to reset it.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_state.setClearRequest(m_state.clearRequest() + 1); });

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    root->addWidget(divider);

    auto* quit = new QPushButton("Quit Tevra");
    quit->setFlat(true);
    quit->setObjectName("quit");
    root->addWidget(quit, 0, Qt::AlignLeft);
    connect(quit, &QPushButton::clicked, this, [this] {
        if (m_actions.quit) m_actions.quit();
    });

    // Ctrl stands for Command; the popup holds the keyboard while it is open.
    auto* settingsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    // The shortcuts click the buttons instead of calling the actions, so key and mouse share one
    // path.
    connect(settingsKey, &QShortcut::activated, settings, &QPushButton::click);
    auto* quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quitKey, &QShortcut::activated, quit, &QPushButton::click);
}

void MenuBarView::refresh() {
    const MenuBarModel model = MenuBarModel::read(m_state, m_seasons);
    // Without the blockers, setting a widget would write back into the state. An intensity of
    // 0.12345 becomes position 123, and the slider's signal would then store 0.123; the login box
    // would call setEnabled() and enter refresh() again. The blockers last until the end of the
    // method.
    const QSignalBlocker b1(m_weather), b2(m_intensity), b3(m_wind), b4(m_settle), b5(m_companion),
        b6(m_openAtLogin);

    m_weather->setChecked(model.weatherOn);
    // Disabling the section widget disables the title, word and slider inside it together.
    m_intensitySection->setEnabled(model.intensityEnabled());
    m_levelWord->setText(QString::fromStdString(MenuBarModel::levelWord(model.intensity)));
    m_intensity->setValue(int(std::lround(model.intensity * kSteps)));
    m_windSection->setEnabled(model.windEnabled());
    m_windWord->setText(QString::fromStdString(MenuBarModel::windWord(model.wind)));
    m_wind->setValue(int(std::lround(model.wind * kSteps)));
    // The button sits inside the wind section, so it stays disabled while that section is,
    // whatever is set here.
    m_calm->setEnabled(model.calmEnabled());

    m_settle->setText(QString::fromStdString(model.settleOnWindowsLabel));
    m_settle->setChecked(model.settleOnWindows);
    m_settle->setEnabled(model.seasonTogglesEnabled());
    // The box is hidden when the model has no companion, but its text and check mark are still
    // kept current.
    m_companion->setVisible(model.hasCompanion());
    m_companion->setText(QString::fromStdString(model.companionLabel));
    m_companion->setChecked(model.companion);
    m_companion->setEnabled(model.seasonTogglesEnabled());

    m_openAtLogin->setChecked(m_login.isOn());
    m_openAtLogin->setToolTip(QString::fromStdString(m_login.help().value_or("")));

    m_clear->setText(QString::fromStdString(model.clearLabel));
    m_clear->setEnabled(model.clearEnabled());
}

void MenuBarView::hideEvent(QHideEvent* event) {
    // Stamped on every hide, whatever caused it, for justClosed() to compare with.
    m_closedAt = QDateTime::currentMSecsSinceEpoch();
    QWidget::hideEvent(event);
}

// A popup hidden 200 ms ago counts as just closed, one hidden 300 ms ago no longer does. Before
// the first hide m_closedAt is 0, so the difference is huge and the answer is false.
bool MenuBarView::justClosed() const { return QDateTime::currentMSecsSinceEpoch() - m_closedAt < 300; }

void MenuBarView::showEvent(QShowEvent* event) {
    // The login toggle is brought up to date first, because refresh() reads its state and help
    // text.
    m_login.refresh();
    refresh();
    QWidget::showEvent(event);
}

}  // namespace tevra
