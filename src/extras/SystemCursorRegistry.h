#pragma once
// The system's named pointers, for the seasonal pointer: registers pictures under a pointer name,
// reads back the desktop's own pictures of a name, and knows the names that stand for each pointer
// role. Talks to the desktop only through the installed CursorRegistry; without one (or when it is
// unavailable) every operation answers false or none and the names table still answers.
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/desktop/CursorRegistry.h"
#include "state/CursorSet.h"

namespace tevra {

class SystemCursorRegistry {
public:
    // One pointer's pictures as registered and as kept in the pointer backup file.
    struct Images {
        double width = 0;          // points
        double height = 0;         // points
        double hotspotX = 0;       // points from the left edge
        double hotspotY = 0;       // points from the top edge
        int frames = 1;
        double frameDuration = 1;  // seconds per frame
        std::vector<std::vector<uint8_t>> pngs;  // one PNG per representation, in order

        friend bool operator==(const Images&, const Images&) = default;
    };

    // The registry in use; the caller keeps it alive until it installs another (nullptr: none).
    static void install(CursorRegistry* registry);
    // The registry when named pointers can be changed, else nullptr.
    static CursorRegistry* api();

    // False without the registry, when no PNG decodes, or when the server refuses.
    static bool registerImages(const std::string& name, const Images& images);
    // The same images under several names, decoded once; how many names took them.
    static int registerImages(const std::vector<std::string>& names, const Images& images);
    static std::optional<Images> copy(const std::string& name);
    // Takes a replaced name back to the desktop's built-in pointer (see CursorRegistry::remove).
    static void remove(const std::string& name);
    // The names that programs ask the cursor theme for in `role`: the X cursor-font name first
    // where there is one, then the CSS name, then toolkits' and older themes' aliases. No name is
    // in two roles.
    static const std::vector<std::string>& systemNames(PointerRole role);

    // The JSON object of the backup file: the seven keys, PNGs as Base64 text.
    static nlohmann::ordered_json toJSON(const Images& images);
    // None when a key is missing or of the wrong type, or a PNG is not Base64.
    static std::optional<Images> imagesFromJSON(const nlohmann::json& json);
};

}  // namespace tevra
