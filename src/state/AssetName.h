#pragma once
// The name of a picture or sound of the season content ("winter_drift_clump_01"). Its file, when
// one ships, lies in the resource folder; a missing picture is drawn and a missing sound
// synthesized, so every name yields something.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Image.h"

namespace tevra {

struct AssetName {
    std::string rawValue;

    AssetName() = default;
    AssetName(const char* raw) : rawValue(raw) {}  // NOLINT: names are written as literals
    AssetName(std::string raw) : rawValue(std::move(raw)) {}  // NOLINT
    AssetName(std::string_view raw) : rawValue(raw) {}  // NOLINT

    const std::string& description() const { return rawValue; }

    // True when the name can stand for a file in the resource folder: one plain file name part
    // of letters, digits, '_', '-' and '.', not starting with '.'. Names come from the season
    // content and saved state, so no other name is ever turned into a path.
    bool isSafeFileName() const;

    // The picture for a name, never absent: from the cache, else the resource folder, else drawn
    // (fallbackImage). The result is cached for the rest of the run, placeholders included.
    // Resource pictures are "@2x" files and come at scale 2; drawn ones at scale 1. Callers size
    // them by their pixels.
    static Image image(const AssetName& name);
    // The resource picture of a name, or nothing: no drawn placeholder, so each caller chooses
    // what stands in (the calendar draws its doors and paper, the collection a symbol). Looked up
    // once per run, misses included: a picture added while the program runs shows at the next
    // launch. Main thread.
    static std::optional<Image> artImage(const AssetName& name);
    // The picture "<name>@2x.png" from `folder` (empty: the resource folder), or nothing when it
    // is missing, cannot be decoded or the name is not a plain file name. Not cached; any thread.
    static std::optional<Image> bundleImage(const AssetName& name, const std::filesystem::path& folder = {});
    // A frame of a figure's animation (the elf's, the sleigh's: hundreds of pictures kept while
    // they play): bundleImage, halved to scale 1 when no screen shows more than one pixel a point,
    // which keeps a quarter of the pixels and draws them 1:1. Any thread.
    static std::optional<Image> frameImage(const AssetName& name);
    // The largest backing scale of the screens (2 until told: the pictures as shipped). A larger
    // one later applies to frames loaded from then on.
    static void setLargestScreenScale(double scale);

    friend bool operator==(const AssetName&, const AssetName&) = default;
    friend auto operator<=>(const AssetName&, const AssetName&) = default;
};

}  // namespace tevra

template <>
struct std::hash<tevra::AssetName> {
    size_t operator()(const tevra::AssetName& n) const noexcept { return std::hash<std::string>()(n.rawValue); }
};
