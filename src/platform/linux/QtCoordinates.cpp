#include "platform/linux/QtCoordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/randr.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/linux/X11Geometry.h"

namespace tevra::qt {

namespace {

// The top-left corner of the monitor the X11 backend measures global points from (RandR's primary
// monitor, else the one at the root's origin). Qt takes the first monitor when none is flagged
// primary, which may be another one.
std::optional<QPoint> backendPrimaryOrigin() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return std::nullopt;
    static const bool randr15 = [c] {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
        if (!ext || !ext->present) return false;
        xcb_generic_error_t* error = nullptr;
        auto* v = xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), &error);
        std::free(error);
        const bool ok = v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5));
        std::free(v);
        return ok;
    }();
    if (!randr15) return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_generic_error_t* error = nullptr;
    auto* r = xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), &error);
    std::free(error);
    if (!r) return std::nullopt;
    std::vector<X11Monitor> monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r); it.rem; xcb_randr_monitor_info_next(&it)) {
        if (it.data->width == 0 || it.data->height == 0) continue;
        X11Monitor m;
        m.number = it.data->name;
        m.rect = {it.data->x, it.data->y, it.data->width, it.data->height};
        m.primary = it.data->primary;
        monitors.push_back(m);
    }
    std::free(r);
    if (monitors.empty()) return std::nullopt;
    const PixelRect p = orderMonitors(std::move(monitors)).front().rect;
    return QPoint(int(p.x), int(p.y));
}

QRect primaryGeometry() {
    const QScreen* s = QGuiApplication::primaryScreen();
    if (const auto origin = backendPrimaryOrigin()) {
        for (const QScreen* candidate : QGuiApplication::screens())
            if (candidate->geometry().topLeft() == *origin) {
                s = candidate;
                break;
            }
    }
    return s ? s->geometry() : QRect();
}

}  // namespace

QRect toQt(const Rect& global) {
    const QRect p = primaryGeometry();
    const double bottom = p.y() + p.height();
    const int x = int(std::lround(p.x() + global.minX()));
    const int y = int(std::lround(bottom - global.maxY()));
    return {x, y, int(std::lround(global.width())), int(std::lround(global.height()))};
}

Rect fromQt(const QRectF& desktop) {
    const QRect p = primaryGeometry();
    const double bottom = p.y() + p.height();
    return {desktop.x() - p.x(), bottom - (desktop.y() + desktop.height()), desktop.width(),
            desktop.height()};
}

QImage wrap(const Image& image) {
    if (image.isNull()) return {};
    const auto format = image.format() == Image::Format::Alpha8 ? QImage::Format_Alpha8
                                                                : QImage::Format_ARGB32_Premultiplied;
    QImage q(image.bytes(), image.pixelWidth(), image.pixelHeight(), image.bytesPerRow(), format);
    q.setDevicePixelRatio(image.scale());
    return q;
}

}  // namespace tevra::qt
