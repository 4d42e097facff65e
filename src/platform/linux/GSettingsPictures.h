#pragma once
// Desktop pictures of GNOME and the desktops on its settings schema: GSettings
// "org.gnome.desktop.background" (picture-uri, picture-uri-dark, picture-options). That schema has
// one picture for all monitors, so setting any screen's picture sets every screen's. Main thread.

#include <memory>

#include "platform/desktop/DesktopPictures.h"

typedef struct _GSettings GSettings;

namespace tevra {

class GSettingsPictures final : public DesktopPictures {
public:
    // None when the schema is not installed.
    static std::unique_ptr<GSettingsPictures> make();
    ~GSettingsPictures() override;
    Current current(const Screen& screen, const std::string& key) override;
    DesktopPictureResult set(const Screen& screen, const std::string& key, const std::string& url,
                             const DesktopPictureOptions& options) override;
    DesktopPictureResult clear(const Screen& screen, const std::string& key) override;

    // Our options from the schema's picture-options, and back (none: leave them as they are).
    static std::optional<DesktopPictureOptions> optionsOf(const std::string& pictureOptions);
    static std::optional<std::string> pictureOptionsOf(const DesktopPictureOptions& options);

private:
    GSettingsPictures(GSettings* settings, bool hasDark) : m_settings(settings), m_hasDark(hasDark) {}
    GSettings* m_settings;
    bool m_hasDark;
};

}  // namespace tevra
