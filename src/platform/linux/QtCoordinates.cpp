#include "platform/linux/QtCoordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace tevra::qt {

namespace {
QRect primaryGeometry() {
    const QScreen* s = QGuiApplication::primaryScreen();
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
