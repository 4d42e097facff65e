#include "platform/linux/QtTray.h"

#include <QIcon>
#include <QPixmap>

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

void QtTray::setImage(const Image& image) {
    // A copy: the icon outlives the image's pixels.
    m_icon.setIcon(QIcon(QPixmap::fromImage(qt::wrap(image).copy())));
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
    m_menu.clear();
    for (size_t i = 0; i < m_items.size(); ++i) {
        QObject::connect(m_menu.addAction(QString::fromStdString(m_items[i].title)), &QAction::triggered,
                         [this, i] {
                             if (i < m_items.size() && m_items[i].action) m_items[i].action();
                         });
    }
}

std::optional<Rect> QtTray::iconFrame() const {
    const QRect g = m_icon.geometry();
    if (!g.isValid() || g.isEmpty()) return std::nullopt;
    return qt::fromQt(QRectF(g));
}

}  // namespace tevra
