#include "platform/linux/QtTray.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/linux/QtCoordinates.h"

namespace tevra {

QtTray::QtTray() {
    m_icon.setContextMenu(&m_menu);
    QObject::connect(&m_icon, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason r) {
        if ((r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) && m_click) m_click();
    });
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        Log::info("Tevra: no system tray on this desktop; running without the menu");
}

QtTray::~QtTray() { m_icon.hide(); }

bool QtTray::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

Image QtTray::outlined(const Image& image, int radius) {
    if (image.isNull() || radius <= 0) return image;
    const int w = image.pixelWidth(), h = image.pixelHeight();
    // The rim's coverage: the most opaque pixel of the picture within `radius`.
    std::vector<double> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) alpha[size_t(y) * size_t(w) + size_t(x)] = double(image.pixel(x, y) >> 24) / 255;
    constexpr double rimR = 0.07, rimG = 0.09, rimB = 0.13, rimA = 0.85;
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double cover = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h || dx * dx + dy * dy > radius * radius) continue;
                    cover = std::max(cover, alpha[size_t(sy) * size_t(w) + size_t(sx)]);
                }
            // Source over: the picture (premultiplied) over the rim.
            const Color c = image.colorAt(x, y);
            const double under = rimA * cover * (1 - c.a);
            const double a = c.a + under;
            auto channel = [&](double v, double rim) { return uint32_t(std::lround((v * c.a + rim * under) * 255)); };
            out[size_t(y) * size_t(w) + size_t(x)] = uint32_t(std::lround(a * 255)) << 24 | channel(c.r, rimR) << 16 |
                                                   channel(c.g, rimG) << 8 | channel(c.b, rimB);
        }
    return Image::fromPixels(w, h, out.data(), image.scale());
}

void QtTray::setImage(const Image& image) {
    // A copy: the icon outlives the image's pixels. The rim is a point wide.
    const Image shown = outlined(image, int(std::lround(image.scale())));
    m_icon.setIcon(QIcon(QPixmap::fromImage(qt::wrap(shown).copy())));
    // Qt shows the icon by itself once a tray appears.
    if (!image.isNull()) m_icon.show();
}

void QtTray::setToolTip(const std::string& text) {
    if (text == m_toolTip) return;
    m_toolTip = text;
    m_icon.setToolTip(QString::fromStdString(text));
}

void QtTray::setMenu(std::vector<TrayMenuItem> items) {
    m_items = std::move(items);
    // An action may replace the menu while its own entry is being triggered: each entry keeps its
    // own copy of the action, and the old entries are deleted once that delivery is over.
    for (QAction* old : m_menu.actions()) {
        m_menu.removeAction(old);
        old->deleteLater();
    }
    for (const TrayMenuItem& item : m_items) {
        auto* entry = new QAction(QString::fromStdString(item.title), &m_menu);
        QObject::connect(entry, &QAction::triggered, [action = item.action] {
            if (action) action();
        });
        m_menu.addAction(entry);
    }
}

std::optional<Rect> QtTray::iconFrame() const {
    const QRect g = m_icon.geometry();
    if (!g.isValid() || g.isEmpty()) return std::nullopt;
    return qt::fromQt(QRectF(g));
}

}  // namespace tevra
