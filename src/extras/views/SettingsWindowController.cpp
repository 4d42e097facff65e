/*
 * The window reads its kept frame once, while it is constructed, and writes it back on showing and
 * on later moves and resizes. The controller makes the window on demand and watches it through a
 * QPointer, so a deleted window reads as null and the next show() makes another.
 */
#include "extras/views/SettingsWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <sstream>

#include "events/views/EventWindows.h"
#include "extras/views/SettingsView.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "state/AppState.h"
#include "state/SeasonEngine.h"

namespace tevra {

SettingsWindow::SettingsWindow(AppState& state, SeasonEngine& seasons, Defaults& defaults)
    : QWidget(nullptr, Qt::Window), m_defaults(defaults) {
    setWindowTitle("Tevra Settings");
    setObjectName(frameKey);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SettingsView(state, seasons, defaults);
    layout->addWidget(m_view);
    setMinimumSize(SettingsView::minimumContent);
    place();
}

void SettingsWindow::place() {
    resize(SettingsView::idealContent);
    QRect frame(QPoint(), size());
    std::optional<QRect> saved;
    if (auto text = m_defaults.stringValue(frameKey)) {
        saved = EventWindowFrame::parseFrame(*text);
        // Only the centre has to lie on a screen, so a window partly over the edge is kept. With a
        // single screen 1920 wide at the origin, "1800 100 880 640" has its centre near x = 2239
        // and is dropped.
        if (saved && !QGuiApplication::screenAt(saved->center())) saved.reset();
        if (!saved) Log::write(LogLevel::Notice, "Settings", std::string(frameKey) + ": the kept frame lies on no screen; centred");
    }
    if (saved) {
        frame = *saved;
        // Each side is raised separately and the top left corner stays: 600 × 700 becomes 640 ×
        // 700.
        frame.setSize(frame.size().expandedTo(SettingsView::minimumContent));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        frame.moveCenter(screen->availableGeometry().center());
    }
    // Sets the inside of the window, the same rectangle that saveFrame() reads with geometry();
    // mixing in frameGeometry() would shift the window by its decorations on each run.
    setGeometry(frame);
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_shown = true;
    saveFrame();
}

void SettingsWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    saveFrame();
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    saveFrame();
}

void SettingsWindow::saveFrame() {
    // Moves and resizes delivered before the first show are not stored. The flag is never cleared,
    // so later ones count even while the window is hidden.
    if (!m_shown) return;
    const QRect g = geometry();
    std::ostringstream out;
    out << g.x() << ' ' << g.y() << ' ' << g.width() << ' ' << g.height();
    m_defaults.setString(frameKey, out.str());
}

SettingsWindowController& SettingsWindowController::shared() {
    static SettingsWindowController instance;
    return instance;
}

SettingsWindow* SettingsWindowController::makeWindow(AppState& state, SeasonEngine& seasons, Defaults& defaults) {
    return new SettingsWindow(state, seasons, defaults);
}

void SettingsWindowController::show() {
    if (!m_window) {
        AppState& state = AppState::shared();
        m_window = makeWindow(state, SeasonEngine::shared(), state.defaults());
        Log::info("Tevra: the settings window is made");
    }
    // Showing a window that is already visible does not bring it forward, hence the two calls
    // after it.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// Deleting null does nothing, so this may be called before any window was made, or twice.
void SettingsWindowController::releaseWindow() { delete m_window.data(); }

}  // namespace tevra
