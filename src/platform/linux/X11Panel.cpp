#include "platform/linux/X11Panel.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QExposeEvent>
#include <QSurfaceFormat>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unistd.h>
#include <span>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/desktop/FrameClock.h"
#include "platform/linux/QtCoordinates.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11EventTime.h"
#include "platform/linux/X11ShmImage.h"

namespace tevra {

class X11Panel::Window final : public QWindow {
public:
    explicit Window(X11Panel& owner) : m_owner(owner) {}
    PanelMouseHandlers handlers;

protected:
    // The server keeps no pixels of an uncovered part of a window (nor, under a compositing
    // manager, of a part the shape has just let in): send the picture there again.
    void exposeEvent(QExposeEvent* e) override {
        if (!isExposed()) return;
        // Qt 6 marks the region deprecated for widgets, which repaint instead; a window that
        // keeps its own picture needs it, or it sends the whole picture for a sliver.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        const QRegion& region = e->region();
#pragma GCC diagnostic pop
        const double scale = devicePixelRatio();
        m_exposed.clear();
        for (const QRect& r : region) {
            const int x0 = int(std::floor(r.x() * scale)), y0 = int(std::floor(r.y() * scale));
            const int x1 = int(std::ceil((r.x() + r.width()) * scale)), y1 = int(std::ceil((r.y() + r.height()) * scale));
            m_exposed.push_back({x0, y0, x1 - x0, y1 - y0});
        }
        m_owner.exposed(m_exposed);
    }
    void mousePressEvent(QMouseEvent* e) override { forward(handlers.down, e); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) forward(handlers.dragged, e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override { forward(handlers.up, e); }

private:
    // Panel-local points, y up; the event's own time on the media clock.
    void forward(const std::function<void(Point, double)>& handler, QMouseEvent* e) {
        if (e->button() != Qt::LeftButton && e->type() != QEvent::MouseMove) return;
        const auto stamp = uint32_t(e->timestamp());  // the server's milliseconds
        const double now = Clock::current().media();
        const double time = e->type() == QEvent::MouseButtonPress ? m_times.press(stamp, now)
                                                                   : m_times.later(stamp, now);
        if (handler) handler(Point{e->position().x(), height() - e->position().y()}, time);
    }
    X11Panel& m_owner;
    X11EventTime m_times;
    std::vector<DamageRect> m_exposed;  // reused
};

namespace {

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

X11Panel::X11Panel(PanelLevel level, const Rect& frame, const std::string& name,
                   std::shared_ptr<X11Connection> atoms, std::function<void(X11Panel&)> place,
                   std::shared_ptr<FrameClock> clock)
    : m_level(level),
      m_frame(frame),
      m_window(std::make_unique<Window>(*this)),
      m_xcb(qtConnection()),
      m_atoms(std::move(atoms)),
      m_place(std::move(place)),
      m_clock(std::move(clock)) {
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                            Qt::NoDropShadowWindowHint | Qt::X11BypassWindowManagerHint;
    flags |= level == PanelLevel::AboveWindows ? Qt::WindowStaysOnTopHint : Qt::WindowStaysOnBottomHint;
    m_window->setFlags(flags);
    QSurfaceFormat format = m_window->format();
    format.setAlphaBufferSize(8);
    m_window->setFormat(format);
    m_window->setTitle(QString::fromStdString(name));
    m_window->setGeometry(qt::toQt(frame));
    m_window->create();
    applyInputShape();
    if (m_xcb) m_picture = std::make_unique<X11ShmImage>(m_xcb, uint32_t(m_window->winId()));
    m_canvas = std::make_unique<PanelCanvas>(
        frame.size, backingScale(),
        [clock = m_clock](DisplayLink::Callback callback) {
            return clock->makeLink(std::move(callback), FrameClock::Stage::Draw);
        },
        [this](const Image&, const Damage& damage) {
            if (!m_picture) return;
            // The snow's flakes are scattered: copied box by box, the server and the compositing
            // manager repaint only around them, not the screen between.
            std::array<DamageRect, Damage::capacity> boxes;
            m_picture->upload(std::span(boxes).first(size_t(damage.uploadBoxes(boxes))));
            if (m_composited) {
                if (!m_mostlyClear) return;
                m_picture->inkTo(damage.rects());
                followInk();
                return;
            }
            if (m_reshapeEveryFrame) {
                m_picture->shapeTo(damage.rects());
                followShape();
                return;
            }
            followCutout();
        });
    if (m_picture)
        m_canvas->setTarget([this](int w, int h, double scale) { return m_picture ? m_picture->bitmap(w, h, scale) : nullptr; },
                            [this] { return !m_picture || m_picture->ready(); });
}

void X11Panel::setComposited(bool composited) {
    if (composited == m_composited || !m_picture) return;
    m_composited = composited;
    if (!composited && m_reshapeEveryFrame) {
        m_picture->shapeAll();
    } else if (!composited) {
        showOpaque();
    } else {
        m_cutoutTimer.cancel();
        m_picture->setShowMode(ShowMode::Translucent);
        if (m_mostlyClear) startInk();
        else m_picture->unshape();
        m_picture->uploadAll();
    }
    followShape();
}

void X11Panel::showOpaque() {
    // The backdrop lies under every window: whole and opaque it costs the server nothing to clip,
    // and the falling snow it carries never reshapes a window. What stands over the windows keeps
    // to its ink.
    if (m_level == PanelLevel::BelowWindows) {
        m_picture->setShowMode(ShowMode::OverBackground);
        readRootPicture();
        m_picture->unshape();
        m_picture->uploadAll();
        return;
    }
    m_picture->setShowMode(ShowMode::Cutout);
    m_picture->uploadAll();
    followCutout();
}

void X11Panel::rootPictureChanged() {
    if (!m_picture || m_composited || m_level != PanelLevel::BelowWindows) return;
    readRootPicture();
    m_picture->uploadAll();
}

void X11Panel::readRootPicture() {
    if (!m_atoms || !m_picture) return;
    // The picture as feh, hsetroot and xwallpaper name it; where none is set the root shows its
    // plain colour, as read at start.
    X11Connection& c = *m_atoms;
    uint32_t pixmap = 0;
    for (X11Atom name : {X11Atom::RootPmapId, X11Atom::EsetrootPmapId}) {
        pixmap = c.cardinal(c.requestProperty(c.root(), c.atom(name), XCB_ATOM_PIXMAP, 1)).value_or(0);
        if (pixmap) break;
    }
    if (!pixmap)
        logOnce("x11.background.none", LogLevel::Info, "panel",
                "no root picture (_XROOTPMAP_ID): without a compositing manager the snow behind the windows falls on the root's plain colour");
    const double scale = backingScale();
    const QRect at = qt::toQt(m_frame);
    m_picture->setBackground(pixmap, int(std::lround(at.x() * scale)), int(std::lround(at.y() * scale)), m_rootColour);
}

void X11Panel::followCutout() {
    if (!m_picture || m_composited || m_picture->showMode() != ShowMode::Cutout) return;
    const double wait = m_picture->shapeCutout(Clock::current().media());
    followShape();
    if (wait <= 0 || m_cutoutTimer.isActive()) return;
    // The last change of outline is shown even when no frame follows it.
    m_cutoutTimer = MainLoop::main().after(wait, m_lifetime.guard([this] { followCutout(); }));
}

uint64_t X11Panel::shapeRequests() const { return m_picture ? m_picture->shapeRequests() : 0; }

void X11Panel::setMostlyClear(bool mostlyClear) {
    if (mostlyClear == m_mostlyClear) return;
    m_mostlyClear = mostlyClear;
    if (!m_picture || !m_composited) return;
    if (mostlyClear) startInk();
    else m_picture->unshape();
}

void X11Panel::startInk() {
    m_clearSince.reset();
    m_growths.clear();
    m_unshapedUntil.reset();
    m_picture->inkAll();
    followInk();
}

void X11Panel::followInk() {
    // A new shape makes the compositing manager repaint the whole window: it is worth it only
    // when rare. New ink is shown at once, with room around it to grow into; clear tiles go after
    // a while; and ink that keeps moving out of the shape (a burst of falling snow) leaves the
    // window unshaped for a while.
    constexpr int kRoom = 2;               // tiles
    constexpr double kClearFor = 10;       // seconds
    constexpr int kBurst = 3;              // new shapes within kBurstWithin seconds...
    constexpr double kBurstWithin = 3;
    constexpr double kUnshapedFor = 10;    // ...leave the window unshaped this long
    const double now = Clock::current().media();
    if (m_unshapedUntil) {
        if (now < *m_unshapedUntil) return;
        m_unshapedUntil.reset();
        m_growths.clear();
        m_clearSince.reset();
        m_picture->shapeToInk(true, 0, mouseBox());
        return;
    }
    const bool grows = m_picture->shapeMissesInk();
    if (grows) {
        std::erase_if(m_growths, [&](double t) { return now - t > kBurstWithin; });
        if (int(m_growths.size()) + 1 >= kBurst) {
            m_picture->unshape();
            m_unshapedUntil = now + kUnshapedFor;
            return;
        }
    }
    if (!m_picture->shapeShowsClear()) m_clearSince.reset();
    else if (!m_clearSince) m_clearSince = now;
    const bool shrink = m_clearSince && now - *m_clearSince >= kClearFor;
    if (!m_picture->shapeToInk(shrink, kRoom, mouseBox())) return;
    if (grows) m_growths.push_back(now);
    if (!m_picture->shapeShowsClear()) m_clearSince.reset();
}

void X11Panel::followShape() {
    if (!m_xcb || !m_window || !m_picture) return;
    const bool shaped = m_reshapeEveryFrame || m_picture->showMode() == ShowMode::Cutout;
    const bool empty = !m_composited && shaped && m_window->isVisible() && m_picture->shapeIsEmpty();
    if (empty == m_unmappedEmpty) return;
    m_unmappedEmpty = empty;
    const auto id = uint32_t(m_window->winId());
    if (empty) {
        xcb_unmap_window(m_xcb, id);
    } else {
        xcb_map_window(m_xcb, id);
        if (m_place) m_place(*this);  // back at its level; the expose brings the picture
    }
    xcb_flush(m_xcb);
}

void X11Panel::exposed(std::span<const DamageRect> boxes) {
    if (!m_picture) return;
    if (boxes.empty()) m_picture->uploadAll();
    else m_picture->upload(boxes);
}

double X11Panel::backingScale() const { return m_window ? m_window->devicePixelRatio() : 1; }

X11Panel::~X11Panel() { close(); }

uint32_t X11Panel::windowNumber() const { return m_window ? uint32_t(m_window->winId()) : 0; }

void X11Panel::setFrame(const Rect& frame) {
    if (frame == m_frame || !m_window) return;
    const bool resized = frame.size != m_frame.size;
    m_frame = frame;
    m_window->setGeometry(qt::toQt(frame));
    m_canvas->setSize(frame.size, backingScale());
    rootPictureChanged();  // another part of it lies beneath now
    // The input rectangle is kept from the top left: a new height moves it.
    if (resized && m_mouseRegion) applyInputShape();
}

void X11Panel::orderFront() {
    if (!m_window) return;
    if (!m_window->isVisible()) {
        // For pagers and window lists that read every window; Qt keeps what it finds.
        applyWindowManagerHints();
        m_window->setGeometry(qt::toQt(m_frame));
        m_window->show();
        m_canvas->setSize(m_frame.size, backingScale());
        m_canvas->setShowing(true);
        followShape();
    }
    if (m_place) m_place(*this);
}

void X11Panel::stackOnTop() {
    if (!m_window || !m_window->isVisible() || !m_xcb) return;
    const uint32_t mode = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_xcb, uint32_t(m_window->winId()), XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    xcb_flush(m_xcb);
}

void X11Panel::stackAbove(uint32_t sibling) {
    if (!m_window || !m_window->isVisible() || !m_xcb) return;
    const auto id = uint32_t(m_window->winId());
    if (sibling) {
        const uint32_t values[] = {sibling, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(m_xcb, id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    } else {
        const uint32_t mode = XCB_STACK_MODE_BELOW;
        xcb_configure_window(m_xcb, id, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    }
    xcb_flush(m_xcb);
}

void X11Panel::stackBelow(uint32_t sibling) {
    if (!m_window || !m_window->isVisible() || !m_xcb) return;
    const uint32_t values[] = {sibling, XCB_STACK_MODE_BELOW};
    xcb_configure_window(m_xcb, uint32_t(m_window->winId()), XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
    xcb_flush(m_xcb);
}

void X11Panel::orderOut() {
    if (!m_window || !m_window->isVisible()) return;
    m_window->hide();
    m_unmappedEmpty = false;  // Qt's unmap now
    m_canvas->setShowing(false);
}

bool X11Panel::isVisible() const { return m_window && m_window->isVisible(); }

void X11Panel::close() {
    if (!m_window) return;
    m_canvas->setShowing(false);
    m_picture.reset();
    m_window->hide();
    m_window->destroy();
    m_window.reset();
}

void X11Panel::setIgnoresMouse(bool ignores) {
    if (ignores == m_ignoresMouse || !m_window) return;
    m_ignoresMouse = ignores;
    applyInputShape();
    if (m_picture && m_composited && m_mostlyClear) followInk();
}

void X11Panel::applyInputShape() {
    if (!m_xcb || !m_window) return;
    const auto id = uint32_t(m_window->winId());
    if (m_ignoresMouse) {
        // No input rectangles at all: presses go to whatever lies below.
        xcb_shape_rectangles(m_xcb, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             id, 0, 0, 0, nullptr);
    } else if (m_mouseRegion) {
        const DamageRect b = *mouseBox();
        const xcb_rectangle_t box{int16_t(b.x), int16_t(b.y), uint16_t(b.width), uint16_t(b.height)};
        xcb_shape_rectangles(m_xcb, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 1,
                             &box);
    } else {
        // Back to the default input shape: the whole window.
        xcb_shape_mask(m_xcb, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_NONE);
    }
    xcb_flush(m_xcb);
}

std::optional<DamageRect> X11Panel::mouseBox() const {
    if (m_ignoresMouse) return std::nullopt;
    // Window pixels, y down.
    const double scale = backingScale();
    if (!m_mouseRegion)
        return DamageRect{0, 0, int(std::lround(m_frame.width() * scale)), int(std::lround(m_frame.height() * scale))};
    const Rect& r = *m_mouseRegion;
    return DamageRect{int(std::lround(r.minX() * scale)), int(std::lround((m_frame.height() - r.maxY()) * scale)),
                      int(std::max(0L, std::lround(r.width() * scale))),
                      int(std::max(0L, std::lround(r.height() * scale)))};
}

void X11Panel::setMouseRegion(std::optional<Rect> region) {
    if (region == m_mouseRegion) return;
    m_mouseRegion = region;
    applyInputShape();
    if (m_picture && m_composited && m_mostlyClear) followInk();
}

bool X11Panel::isOccluded() const {
    if (!isVisible()) return true;
    return m_covered && m_covered(*this);
}

X11PanelHints panelHints(PanelLevel level) {
    X11PanelHints h;
    h.states = {X11Atom::StateSkipTaskbar, X11Atom::StateSkipPager, X11Atom::StateSticky};
    if (level != PanelLevel::AboveWindows) h.states.push_back(X11Atom::StateBelow);
    if (level == PanelLevel::DesktopWidget) {
        // What desktop widgets are, so that window lists (our own tracker's too) can tell them apart.
        h.type = X11Atom::TypeDesktop;
        h.namesProcess = true;
    }
    return h;
}

void X11Panel::applyWindowManagerHints() {
    if (!m_xcb || !m_window || !m_atoms) return;
    // Atoms are the server's: those interned once on the desktop's connection serve Qt's too.
    const X11Connection& c = *m_atoms;
    const auto id = uint32_t(m_window->winId());
    const X11PanelHints hints = panelHints(m_level);
    std::vector<xcb_atom_t> states;
    for (X11Atom a : hints.states) states.push_back(c.atom(a));
    xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, id, c.atom(X11Atom::NetWmState), XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
    if (hints.type) {
        const xcb_atom_t type = c.atom(*hints.type);
        xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, id, c.atom(X11Atom::NetWmWindowType), XCB_ATOM_ATOM, 32, 1,
                            &type);
    }
    if (hints.namesProcess) {
        const uint32_t pid = uint32_t(::getpid());
        xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, id, c.atom(X11Atom::NetWmPid), XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
    }
    const uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, id, c.atom(X11Atom::NetWmDesktop), XCB_ATOM_CARDINAL, 32, 1,
                        &everyDesktop);
}

void X11Panel::setMouseHandlers(PanelMouseHandlers handlers) {
    if (m_window) m_window->handlers = std::move(handlers);
}

std::unique_ptr<DisplayLink> X11Panel::makeDisplayLink(DisplayLink::Callback callback) {
    return m_clock->makeLink(std::move(callback), FrameClock::Stage::Step);
}

}  // namespace tevra
