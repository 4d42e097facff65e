/*
 * Reads and writes Xfce's desktop picture settings through blocking D-Bus calls to xfconf.
 * current(), set() and clear() have workspaceBase() find the property path for the screen, then
 * use image-style and last-image below it. Two static functions translate between style numbers
 * and picture options.
 */
#include "platform/linux/XfconfPictures.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariantMap>

#include <filesystem>

namespace tevra {

namespace {
constexpr const char* kChannel = "xfce4-desktop";

QDBusMessage call(const QDBusConnection& bus, const char* method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", method);
    m.setArguments(args);
    // The wait ends after 3000 ms. A timeout comes back as an error message, so callers check the
    // reply's type.
    return bus.call(m, QDBus::Block, 3000);
}

std::optional<QVariant> property(const QDBusConnection& bus, const std::string& name) {
    const QDBusMessage reply = call(bus, "GetProperty", {QString(kChannel), QString::fromStdString(name)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    QVariant v = reply.arguments().first();
    // The value arrives wrapped in a D-Bus variant and is unwrapped so that callers can convert it
    // directly.
    if (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    return v;
}

// An empty string means success; otherwise the result is the D-Bus error text.
std::string setProperty(const QDBusConnection& bus, const std::string& name, const QVariant& value) {
    const QDBusMessage reply =
        call(bus, "SetProperty", {QString(kChannel), QString::fromStdString(name), QVariant::fromValue(QDBusVariant(value))});
    if (reply.type() == QDBusMessage::ReplyMessage) return {};
    return reply.errorMessage().toStdString();
}
}  // namespace

bool XfconfPictures::answers(const QDBusConnection& bus) {
    if (!bus.isConnected()) return false;
    const QDBusMessage reply = call(bus, "PropertyExists", {QString(kChannel), QString("/backdrop")});
    // A reply of false counts too: what matters is that the service answers, not that the property
    // exists.
    return reply.type() == QDBusMessage::ReplyMessage;
}

std::optional<DesktopPictureOptions> XfconfPictures::optionsOf(int style) {
    switch (style) {
    case 5: case 6: return DesktopPictureOptions{3, true};
    case 4: return DesktopPictureOptions{3, false};
    case 3: return DesktopPictureOptions{1, std::nullopt};
    case 1: case 2: return DesktopPictureOptions{2, std::nullopt};
    default: return std::nullopt;  // 0: no picture
    }
}

// Not an exact inverse of optionsOf(): style 6 comes back as 5, and style 2 as 1. Without a
// scaling there is no style, and set() leaves the stored one alone.
std::optional<int> XfconfPictures::imageStyleOf(const DesktopPictureOptions& options) {
    if (!options.scaling) return std::nullopt;
    switch (*options.scaling) {
    case 1: return 3;
    case 2: return 1;
    case 3: return options.allowClipping.value_or(true) ? 5 : 4;
    default: return 4;
    }
}

// The workspace xfdesktop shows: the one of single-workspace mode (its default), else the first.
std::string XfconfPictures::workspaceBase(const Screen& screen) {
    int workspace = 0;
    const auto single = property(m_bus, "/backdrop/single-workspace-mode");
    if (!single || single->toBool()) {
        if (auto number = property(m_bus, "/backdrop/single-workspace-number")) workspace = number->toInt();
    }
    // With single-workspace mode on, number 2 and a screen named HDMI-1, this gives
    // /backdrop/screen0/monitorHDMI-1/workspace2.
    return "/backdrop/screen0/monitor" + screen.name + "/workspace" + std::to_string(workspace);
}

DesktopPictures::Current XfconfPictures::current(const Screen& screen, const std::string&) {
    const std::string base = workspaceBase(screen);
    const auto image = property(m_bus, base + "/last-image");
    const auto style = property(m_bus, base + "/image-style");
    if (!image) return {};
    const std::string path = image->toString().toStdString();
    // A missing style is read as 5. Style 0 yields no options, so the result is empty even if an
    // image path is stored.
    const auto options = optionsOf(style ? style->toInt() : 5);
    if (path.empty() || path.front() != '/' || !options) return {};
    return {DesktopPicture{fileURL(path), *options}, {}};
}

DesktopPictureResult XfconfPictures::set(const Screen& screen, const std::string&, const std::string& url,
                                         const DesktopPictureOptions& options) {
    const auto path = pathOfFileURL(url);
    std::error_code ec;
    if (!path) return {"The picture is not a file on this computer."};
    if (!std::filesystem::is_regular_file(*path, ec)) return {"The picture file is missing."};
    // The name becomes one part of the property path, so a slash in it would add a level and point
    // to another property.
    if (screen.name.empty() || screen.name.find('/') != std::string::npos) return {"The screen has no usable name."};
    const std::string base = workspaceBase(screen);
    std::string error;
    // The style goes first, and if that fails the picture is not changed.
    if (auto style = imageStyleOf(options)) error = setProperty(m_bus, base + "/image-style", *style);
    if (error.empty()) error = setProperty(m_bus, base + "/last-image", QString::fromStdString(*path));
    if (!error.empty()) return {"The desktop's background settings cannot be changed: " + error};
    return {};
}

DesktopPictureResult XfconfPictures::clear(const Screen& screen, const std::string&) {
    if (screen.name.empty() || screen.name.find('/') != std::string::npos) return {"The screen has no usable name."};
    // Image style 0 shows the backdrop's colour alone.
    const std::string error = setProperty(m_bus, workspaceBase(screen) + "/image-style", 0);
    if (!error.empty()) return {"The desktop's background settings cannot be changed: " + error};
    return {};
}

}  // namespace tevra
