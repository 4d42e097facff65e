#pragma once
// Conversions between global points (origin bottom-left of the primary screen, y up) and Qt's
// desktop coordinates (origin top-left of the X root window, y down, device-independent pixels,
// which are our points). Main thread; needs a QGuiApplication.

#include <QImage>
#include <QRect>

#include "platform/Geometry.h"
#include "platform/Image.h"

namespace tevra::qt {

QRect toQt(const Rect& global);
Rect fromQt(const QRectF& desktop);

// A QImage over the image's pixels, without a copy: valid while `image` lives.
QImage wrap(const Image& image);

}  // namespace tevra::qt
