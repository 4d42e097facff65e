#pragma once
// Conversions between global points (origin bottom-left of the primary screen, y up) and Qt's
// desktop coordinates (origin top-left of the X root window, y down, device-independent pixels,
// which are our points). The y-flip itself is X11Space's: the X11 desktop installs its screens'
// cached space as the source; without one (Qt's offscreen platform in tests) Qt's primary screen
// stands in. Main thread; needs a QGuiApplication.

#include <QImage>
#include <QRect>
#include <functional>

#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/linux/X11Geometry.h"

namespace tevra::qt {

QRect toQt(const Rect& global);
Rect fromQt(const QRectF& desktop);
// Where the current X11Space comes from; null: Qt's primary screen.
void setSpaceSource(std::function<X11Space()> source);

// A QImage over the image's pixels, without a copy: valid while `image` lives.
QImage wrap(const Image& image);

}  // namespace tevra::qt
