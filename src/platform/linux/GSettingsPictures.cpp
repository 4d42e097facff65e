/*
 * Reads and writes the desktop background through GSettings. make() yields an object only when the
 * background schema is installed, and optionsOf() and pictureOptionsOf() translate between the
 * schema's words and a scaling number with a clipping flag. The settings hold one picture for the
 * whole desktop, so current(), set() and clear() ignore their screen argument.
 */
#include "platform/linux/GSettingsPictures.h"

#include <gio/gio.h>

#include <filesystem>

#include "platform/Log.h"

namespace tevra {

namespace {
constexpr const char* kSchema = "org.gnome.desktop.background";

std::string stringKey(GSettings* settings, const char* key) {
    // GLib hands over a newly allocated string, so it is copied and freed here.
    gchar* value = g_settings_get_string(settings, key);
    std::string out = value ? value : "";
    g_free(value);
    return out;
}
}  // namespace

std::unique_ptr<GSettingsPictures> GSettingsPictures::make() {
    // The schema is looked up first because g_settings_new() aborts the program when it is not
    // installed.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
    if (!schema) {
        logOnce("gsettings-background", LogLevel::Notice, "Wallpapers", std::string("no GSettings schema ") + kSchema);
        return nullptr;
    }
    // Writing a key the schema lacks is a fatal error in GLib, so set() relies on this flag before
    // touching the dark picture.
    const bool hasDark = g_settings_schema_has_key(schema, "picture-uri-dark");
    g_settings_schema_unref(schema);
    return std::unique_ptr<GSettingsPictures>(new GSettingsPictures(g_settings_new(kSchema), hasDark));
}

GSettingsPictures::~GSettingsPictures() { g_object_unref(m_settings); }

// Several words share one result, so a round trip can change the word: "spanned" is written back
// as "zoom", and "wallpaper" as "centered".
std::optional<DesktopPictureOptions> GSettingsPictures::optionsOf(const std::string& o) {
    if (o == "zoom" || o == "spanned") return DesktopPictureOptions{3, true};
    if (o == "scaled") return DesktopPictureOptions{3, false};
    if (o == "stretched") return DesktopPictureOptions{1, std::nullopt};
    if (o == "centered" || o == "wallpaper") return DesktopPictureOptions{2, std::nullopt};
    return std::nullopt;  // "none": no picture shown
}

std::optional<std::string> GSettingsPictures::pictureOptionsOf(const DesktopPictureOptions& options) {
    // Without a scaling, set() leaves the present picture-options value as it is.
    if (!options.scaling) return std::nullopt;
    switch (*options.scaling) {
    case 1: return "stretched";
    case 2: return "centered";
    case 3: return options.allowClipping.value_or(true) ? "zoom" : "scaled";
    default: return "scaled";
    }
}

DesktopPictures::Current GSettingsPictures::current(const Screen&, const std::string&) {
    const auto options = optionsOf(stringKey(m_settings, "picture-options"));
    const std::string url = stringKey(m_settings, "picture-uri");
    // Only a local picture file can be given back later.
    if (!options || !pathOfFileURL(url)) return {};
    return {DesktopPicture{url, *options}, {}};
}

DesktopPictureResult GSettingsPictures::set(const Screen&, const std::string&, const std::string& url,
                                            const DesktopPictureOptions& options) {
    const auto path = pathOfFileURL(url);
    std::error_code ec;
    if (!path) return {"The picture is not a file on this computer."};
    // With the error code overload, a path that cannot be examined counts as missing instead of
    // throwing.
    if (!std::filesystem::is_regular_file(*path, ec)) return {"The picture file is missing."};
    bool ok = g_settings_set_string(m_settings, "picture-uri", url.c_str());
    // The write stands before "&& ok" so that it is still tried after an earlier one failed.
    if (m_hasDark) ok = g_settings_set_string(m_settings, "picture-uri-dark", url.c_str()) && ok;
    if (auto o = pictureOptionsOf(options)) ok = g_settings_set_string(m_settings, "picture-options", o->c_str()) && ok;
    // GSettings writes are asynchronous; this waits until the pending ones have been handed to the
    // backend.
    g_settings_sync();
    if (!ok) return {"The desktop's background settings cannot be changed."};
    return {};
}

DesktopPictureResult GSettingsPictures::clear(const Screen&, const std::string&) {
    // "none" shows the schema's colours alone.
    const bool ok = g_settings_set_string(m_settings, "picture-options", "none");
    g_settings_sync();
    if (!ok) return {"The desktop's background settings cannot be changed."};
    return {};
}

}  // namespace tevra
