/*
 * Converts rectangles between global and Qt coordinates through an X11Space built afresh for each
 * call, so a new screen layout counts from the next conversion on. It also views an image's pixels
 * as a QImage.
 */
#include "platform/linux/QtCoordinates.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace tevra::qt {

namespace {

std::function<X11Space()>& source() {
    static std::function<X11Space()> s;
    return s;
}

// In Qt's device-independent pixels: X pixels over the backing scale.
X11Space currentSpace() {
    if (source()) {
        X11Space s = source()();
        // The division is done here, so the scale left is 1: at scale 2 a bottom edge at pixel
        // 2160 becomes 1080.
        return {s.originX / s.scale, s.bottomY / s.scale, 1};
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect p = primary ? primary->geometry() : QRect();
    return {double(p.x()), double(p.y() + p.height()), 1};
}

}  // namespace

void setSpaceSource(std::function<X11Space()> s) { source() = std::move(s); }

QRect toQt(const Rect& global) {
    const PixelRect r = currentSpace().toPixels(global);
    return {int(r.x), int(r.y), int(r.width), int(r.height)};
}

Rect fromQt(const QRectF& desktop) {
    const X11Space space = currentSpace();
    const Point topLeft = space.toGlobal(desktop.x(), desktop.y());
    // The mapped corner is the top edge with y up, so the height comes off to reach the
    // bottom-left origin.
    return {topLeft.x, topLeft.y - desktop.height(), desktop.width(), desktop.height()};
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
