#pragma once
// The real status item: a QSystemTrayIcon (StatusNotifierItem over D-Bus, or an XEmbed icon in a
// tray such as tint2's). A primary click calls the click handler; a secondary click opens the menu.
// The icon gets a dark outline, so that its light glyph shows on light panels (icewm, fluxbox) as
// well as dark ones. Main thread only.

#include <QMenu>
#include <QSystemTrayIcon>
#include <functional>

#include "platform/desktop/Tray.h"

namespace tevra {

class QtTray final : public Tray {
public:
    QtTray();
    ~QtTray() override;

    bool isAvailable() const override;
    void setImage(const Image& image) override;
    void setToolTip(const std::string& text) override;
    std::string toolTip() const override { return m_toolTip; }
    void setClickHandler(std::function<void()> handler) override { m_click = std::move(handler); }
    void setMenu(std::vector<TrayMenuItem> items) override;
    std::optional<Rect> iconFrame() const override;

    // The picture with a dark rim `radius` pixels wide around everything it draws, the picture
    // itself over it unchanged.
    static Image outlined(const Image& image, int radius);

private:
    QSystemTrayIcon m_icon;
    QMenu m_menu;
    std::vector<TrayMenuItem> m_items;
    std::function<void()> m_click;
    std::string m_toolTip;
};

}  // namespace tevra
