#pragma once
// Desktop pictures of Xfce: xfdesktop keeps each monitor's picture in the xfconf channel
// "xfce4-desktop" under /backdrop/screen0/monitor<output>/workspace<n>/ (last-image, a path, and
// image-style, 5 = zoomed), reached over D-Bus. Main thread.

#include <QDBusConnection>

#include <optional>
#include <string>

#include "platform/desktop/DesktopPictures.h"

namespace tevra {

class XfconfPictures final : public DesktopPictures {
public:
    explicit XfconfPictures(QDBusConnection bus) : m_bus(std::move(bus)) {}
    // Whether xfconf answers on `bus` (starting it when the bus can).
    static bool answers(const QDBusConnection& bus);

    Current current(const Screen& screen, const std::string& key) override;
    DesktopPictureResult set(const Screen& screen, const std::string& key, const std::string& url,
                             const DesktopPictureOptions& options) override;
    DesktopPictureResult clear(const Screen& screen, const std::string& key) override;

    static std::optional<DesktopPictureOptions> optionsOf(int imageStyle);
    static std::optional<int> imageStyleOf(const DesktopPictureOptions& options);

private:
    std::string workspaceBase(const Screen& screen);

    QDBusConnection m_bus;
};

}  // namespace tevra
