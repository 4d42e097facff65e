#pragma once
// The event windows on the desktop: ordinary top-level Qt windows, one per kind, kept for the
// run and hidden (not destroyed) when closed. A window's frame is kept in the settings under
// "Tevra.Events." + its kind as "x y width height" (desktop points, the window's inside); a kept
// frame that lies on no screen is dropped and the window centred. The window manager's title
// bar stays: X11 has no transparent one, so the calendar's paper starts below it. Main thread.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "events/EventWindow.h"

namespace tevra {

class Defaults;

class EventWindowFrame final : public QWidget {
public:
    // `defaults` outlives the window.
    EventWindowFrame(EventWindowKind kind, const std::string& title, Size contentSize, Defaults& defaults);

    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Keeps the frame in the settings once the window has been on screen.
    void saveFrame();

    // "x y w h" with positive sizes; none otherwise.
    static std::optional<QRect> parseFrame(const std::string& text);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(Size contentSize);

    std::string m_key;
    Defaults& m_defaults;
    QPointer<QWidget> m_content;
    bool m_shown = false;
};

// The content widget for a window's content.
QWidget* makeEventContent(EventWindowContent content);

class QtEventWindowMaker final : public EventWindowMaker {
public:
    explicit QtEventWindowMaker(Defaults& defaults) : m_defaults(defaults) {}
    std::unique_ptr<EventWindow> make(EventWindowKind kind, const std::string& title, Size contentSize,
                                      EventWindowContent content) override;

private:
    Defaults& m_defaults;
};

}  // namespace tevra
