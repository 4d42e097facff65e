#include "platform/linux/QtTray.h"

#include <QAction>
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
