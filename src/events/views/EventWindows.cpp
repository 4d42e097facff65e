/*
 * Creates the windows that hold the event views and remembers where the user put them. The maker
 * builds a frame, fills it with the view that fits the content, and wraps it in a handle that
 * later shows it, swaps its content or deletes it. The frame reads its kept geometry from Defaults
 * when constructed and writes it back on moves and resizes once it has been shown. The Defaults
 * must therefore outlive the frame.
 */
#include "events/views/EventWindows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <sstream>

#include "events/views/AdventCalendarView.h"
#include "events/views/CenterpieceView.h"
#include "events/views/CollectionView.h"
#include "events/views/WallpapersView.h"
#include "platform/Defaults.h"
#include "platform/Log.h"

namespace tevra {

namespace {

// Owns the frame through a QPointer, which turns null if Qt destroys the widget first. That is why
// the methods test it before use.
class QtEventWindow final : public EventWindow {
public:
    explicit QtEventWindow(EventWindowFrame* frame) : m_frame(frame) {}
    ~QtEventWindow() override {
        // Must come before the delete, while the geometry can still be read.
        if (m_frame) m_frame->saveFrame();
        delete m_frame;
    }

    bool isVisible() const override { return m_frame && m_frame->isVisible(); }
    void replaceContent(EventWindowContent content) override {
        if (m_frame) m_frame->setContent(makeEventContent(std::move(content)));
    }
    void bringToFront() override {
        if (!m_frame) return;
        // Shown first, since raising and activating are meant for a window that is already on
        // screen.
        m_frame->show();
        m_frame->raise();
        m_frame->activateWindow();
    }

private:
    QPointer<EventWindowFrame> m_frame;
};

}  // namespace

// Moves the parts out of the variant into a new view without a parent; the caller must put it into
// a layout or delete it. `store` is dereferenced and must not be null. The last branch takes
// whatever the others leave, so a new kind of content needs its own test before it.
QWidget* makeEventContent(EventWindowContent content) {
    return std::visit(
        [](auto&& c) -> QWidget* {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, AdventContent>) return new AdventCalendarView(std::move(c));
            else if constexpr (std::is_same_v<T, CollectionContent>)
                return new CollectionView(std::move(c.program), *c.store, c.showsTitle);
            else if constexpr (std::is_same_v<T, CenterpieceContent>) return new CenterpieceView(std::move(c.model));
            else return new WallpapersView(std::move(c.model));
        },
        std::move(content));
}

EventWindowFrame::EventWindowFrame(EventWindowKind kind, const std::string& title, Size contentSize,
                                   Defaults& defaults)
    : QWidget(nullptr, Qt::Window), m_key(std::string("Tevra.Events.") + eventWindowKindName(kind)),
      m_defaults(defaults) {
    setWindowTitle(QString::fromStdString(title));
    setObjectName(QString::fromStdString(m_key));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    place(contentSize);
}

// The old content is hidden at once but deleted later, so it can finish an event handler that may
// have led to this call. The geometry is taken first and set again at the end, because the new
// layout and minimum size can change it.
void EventWindowFrame::setContent(QWidget* content) {
    const QRect frame = geometry();
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    layout()->addWidget(content);
    setMinimumSize(content->minimumSize());
    // The user's size and place stay.
    setGeometry(frame);
}

void EventWindowFrame::place(Size contentSize) {
    resize(int(contentSize.width), int(contentSize.height));
    QRect frame(QPoint(), size());
    std::optional<QRect> saved;
    if (auto text = m_defaults.stringValue(m_key)) {
        // Text that does not parse and a frame whose centre lies on no screen both fall back to
        // the given size, centred on the primary screen.
        saved = parseFrame(*text);
        if (saved && !QGuiApplication::screenAt(saved->center())) saved.reset();
        if (!saved) Log::write(LogLevel::Notice, "Events", m_key + ": the kept frame lies on no screen; centred");
    }
    if (saved) {
        frame = *saved;
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        frame.moveCenter(screen->availableGeometry().center());
    }
    setGeometry(frame);
}

void EventWindowFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Set before the save, which does nothing without it. Moves and resizes from the initial
    // placement thus do not overwrite the kept frame.
    m_shown = true;
    saveFrame();
}

void EventWindowFrame::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    saveFrame();
}

void EventWindowFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    saveFrame();
}

void EventWindowFrame::saveFrame() {
    if (!m_shown) return;
    const QRect g = geometry();
    std::ostringstream out;
    out << g.x() << ' ' << g.y() << ' ' << g.width() << ' ' << g.height();
    m_defaults.setString(m_key, out.str());
}

// Reads what saveFrame writes: x, y, width and height with spaces between. "-1200 40 640 480" is
// accepted, as a screen may lie left of the primary one; a zero width, a missing number or
// anything after the fourth is refused.
std::optional<QRect> EventWindowFrame::parseFrame(const std::string& text) {
    std::istringstream in(text);
    int v[4];
    for (int& x : v)
        if (!(in >> x)) return std::nullopt;
    std::string rest;
    if (in >> rest || v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return QRect(v[0], v[1], v[2], v[3]);
}

std::unique_ptr<EventWindow> QtEventWindowMaker::make(EventWindowKind kind, const std::string& title, Size contentSize,
                                                      EventWindowContent content) {
    // The returned handle takes over the frame and deletes it. The window stays hidden until
    // bringToFront is called.
    auto* frame = new EventWindowFrame(kind, title, contentSize, m_defaults);
    frame->setContent(makeEventContent(std::move(content)));
    return std::make_unique<QtEventWindow>(frame);
}

}  // namespace tevra
