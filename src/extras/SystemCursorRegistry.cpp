/*
 * Translates between pointer pictures kept as PNG bytes and the decoded pictures a CursorRegistry
 * works with, and between the same pictures and the JSON of the backup file. Registering decodes
 * and copying encodes, so what copy returns can be stored through toJSON, read with imagesFromJSON
 * and registered again. The operations that touch the desktop fetch the shared registry through
 * api() and give up quietly when it answers null. The JSON functions and the names table work
 * without a registry.
 */
#include "extras/SystemCursorRegistry.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "platform/Base64.h"

namespace tevra {

namespace {

// Borrowed, not owned: install only swaps the pointer and deletes nothing.
CursorRegistry* g_registry = nullptr;

using Names = std::vector<std::string>;
// The hash names are older themes' names for the same pictures (still linked by Adwaita and DMZ).
const std::array<Names, allPointerRoles.size()> kNames{{
    {"left_ptr", "default", "top_left_arrow"},
    {"hand2", "pointer", "hand1", "pointing_hand", "e29285e634086352946a0e7090d73106",
     "9d800788f1b08800ae810202380a0822"},
    {"grab", "openhand", "5aca4d189052212118709018842178c0"},
    {"grabbing", "closedhand", "208530c400c041818281048008011002"},
    {"xterm", "text", "ibeam"},
    {"crosshair", "cross"},
    {"not-allowed", "crossed_circle", "forbidden", "03b6e0fcb3499374a867c041f52298f0"},
    {"sb_h_double_arrow", "ew-resize", "col-resize", "size_hor", "split_h", "h_double_arrow",
     "028006030e0e7ebffc7f7070c0600140", "14fef782d02440884392942c11205230"},
    {"sb_v_double_arrow", "ns-resize", "row-resize", "size_ver", "split_v", "v_double_arrow",
     "00008160000006810000408080010102", "2870a09082c103050810ffdffffe0204"},
}};

}  // namespace

void SystemCursorRegistry::install(CursorRegistry* registry) { g_registry = registry; }

// Availability is asked anew on each call, so callers should not keep the answer for later.
CursorRegistry* SystemCursorRegistry::api() { return g_registry && g_registry->available() ? g_registry : nullptr; }

bool SystemCursorRegistry::registerImages(const std::string& name, const Images& images) {
    return registerImages(std::vector<std::string>{name}, images) == 1;
}

// Decoding happens once, before the loop over the names. A PNG that does not decode is skipped, so
// three PNGs with one broken still register as two pictures; only when none is left does the call
// stop before touching any name. Names are tried independently, and one refusal does not undo the
// others: three names with one refused return 2.
int SystemCursorRegistry::registerImages(const std::vector<std::string>& names, const Images& images) {
    CursorRegistry* registry = api();
    if (!registry) return 0;
    // A frame count of zero or less, which imagesFromJSON lets through, is raised to 1 here.
    CursorPictures pictures{images.width, images.height, images.hotspotX, images.hotspotY,
                            std::max(images.frames, 1), images.frameDuration, {}};
    for (const auto& png : images.pngs) {
        if (auto image = Image::decode(png)) pictures.images.push_back(std::move(*image));
    }
    if (pictures.images.empty()) return 0;
    int registered = 0;
    for (const std::string& name : names) registered += registry->registerCursor(name, pictures);
    return registered;
}

// Stricter than registering: one picture that fails to encode discards the whole copy, since this
// is what an original is later restored from. A name without pictures also counts as none.
std::optional<SystemCursorRegistry::Images> SystemCursorRegistry::copy(const std::string& name) {
    CursorRegistry* registry = api();
    if (!registry) return std::nullopt;
    const auto pictures = registry->copy(name);
    if (!pictures || pictures->images.empty()) return std::nullopt;
    Images images{pictures->width,  pictures->height, pictures->hotspotX, pictures->hotspotY,
                  pictures->frames, pictures->frameDuration, {}};
    for (const Image& image : pictures->images) {
        auto png = image.encodePNG();
        // A half-read original is never kept.
        if (!png) return std::nullopt;
        images.pngs.push_back(std::move(*png));
    }
    return images;
}

void SystemCursorRegistry::remove(const std::string& name) {
    if (CursorRegistry* registry = api()) registry->remove(name);
}

// Indexed by the role's enum value, so the table's rows must follow the order of PointerRole.
const std::vector<std::string>& SystemCursorRegistry::systemNames(PointerRole role) { return kNames[size_t(role)]; }

nlohmann::ordered_json SystemCursorRegistry::toJSON(const Images& images) {
    // Made an array explicitly: a default JSON value is null, and an empty picture list would then
    // be written as null, which imagesFromJSON refuses.
    nlohmann::ordered_json pngs = nlohmann::ordered_json::array();
    for (const auto& png : images.pngs) pngs.push_back(base64Encode(png));
    return nlohmann::ordered_json{{"width", images.width},   {"height", images.height},
                          {"hotspotX", images.hotspotX}, {"hotspotY", images.hotspotY},
                          {"frames", images.frames}, {"frameDuration", images.frameDuration},
                          {"pngs", std::move(pngs)}};
}

std::optional<SystemCursorRegistry::Images> SystemCursorRegistry::imagesFromJSON(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    Images images;
    // Whole numbers pass too, so a width written as 32 reads as 32.0. The output is left alone on
    // failure.
    const auto number = [&](const char* key, double& out) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_number()) return false;
        out = it->get<double>();
        return true;
    };
    if (!number("width", images.width) || !number("height", images.height) || !number("hotspotX", images.hotspotX) ||
        !number("hotspotY", images.hotspotY) || !number("frameDuration", images.frameDuration)) {
        return std::nullopt;
    }
    const auto frames = json.find("frames");
    // Unlike the measures, the frame count must be written as an integer: 2.0 is refused.
    if (frames == json.end() || !frames->is_number_integer()) return std::nullopt;
    const auto frameCount = frames->get<int64_t>();
    // Checked while still 64 bits wide, because narrowing first would hide the overflow:
    // 5000000000 is refused here instead of turning into some other int.
    if (frameCount < INT32_MIN || frameCount > INT32_MAX) return std::nullopt;
    images.frames = int(frameCount);
    const auto pngs = json.find("pngs");
    if (pngs == json.end() || !pngs->is_array()) return std::nullopt;
    for (const auto& text : *pngs) {
        if (!text.is_string()) return std::nullopt;
        auto bytes = base64Decode(text.get_ref<const std::string&>());
        if (!bytes) return std::nullopt;
        images.pngs.push_back(std::move(*bytes));
    }
    return images;
}

}  // namespace tevra
