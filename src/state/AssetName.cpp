/*
 * Resolves names to pictures, with bundleImage as the one place that checks a name and reads its
 * file. image adds a locked cache and a drawn fallback, artImage a separate cache that has no
 * fallback, and frameImage an optional reduction in size with no cache. The screen scale is shared
 * through an atomic, so frames can load while it is being set.
 */
#include "state/AssetName.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "platform/Files.h"
#include "platform/Log.h"
#include "state/FallbackArt.h"

namespace tevra {

namespace {

// Process-wide and never trimmed: the season's art is a bounded set.
struct ImageCache {
    std::mutex mutex;
    std::unordered_map<AssetName, Image> images;
};

ImageCache& cache() {
    static ImageCache* c = new ImageCache;  // outlives every static that might still ask
    return *c;
}

std::atomic<double> g_largestScreenScale{2};

}  // namespace

bool AssetName::isSafeFileName() const {
    if (rawValue.empty() || rawValue.size() > 200 || rawValue.front() == '.') return false;
    for (const char c : rawValue) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::optional<Image> AssetName::bundleImage(const AssetName& name, const std::filesystem::path& folder) {
    if (!name.isSafeFileName()) {
        // An empty name counts as no picture and is not logged.
        if (!name.rawValue.empty())
            logOnce("image-name:" + name.rawValue, LogLevel::Error, "assets",
                    "picture name is not a plain file name; drawing its placeholder");
        return std::nullopt;
    }
    const std::filesystem::path base = folder.empty() ? DataFolders::resources() : folder;
    if (base.empty()) return std::nullopt;
    const std::filesystem::path file = base / (name.rawValue + "@2x.png");
    // With the error code, a failed file query does not throw and counts as a missing file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    auto image = Image::load(file.string(), 2);
    if (!image || image->isNull()) {
        logOnce("image-file:" + file.string(), LogLevel::Error, "assets", "cannot decode " + file.string());
        return std::nullopt;
    }
    return image;
}

std::optional<Image> AssetName::frameImage(const AssetName& name) {
    std::optional<Image> image = bundleImage(name);
    // Pictures already at scale 1 or below are passed through, as there is nothing to reduce.
    if (!image || g_largestScreenScale.load(std::memory_order_relaxed) > 1 || image->scale() <= 1) return image;
    // A picture 301 pixels wide at scale 2 becomes lround(150.5) = 151 pixels wide.
    const int w = int(std::lround(image->pixelWidth() / image->scale()));
    const int h = int(std::lround(image->pixelHeight() / image->scale()));
    if (w <= 0 || h <= 0) return image;
    return image->scaledTo(w, h).withScale(1);
}

void AssetName::setLargestScreenScale(double scale) {
    // NaN, infinite, zero and negative scales are ignored and the previous value stays.
    if (std::isfinite(scale) && scale > 0) g_largestScreenScale.store(scale, std::memory_order_relaxed);
}

Image AssetName::image(const AssetName& name) {
    ImageCache& c = cache();
    {
        // The lock is released before loading, so a slow decode does not block lookups of other
        // names.
        std::lock_guard lock(c.mutex);
        if (auto it = c.images.find(name); it != c.images.end()) return it->second;
    }
    std::optional<Image> found = bundleImage(name);
    Image result = found ? *found : fallbackImage(name);
    std::lock_guard lock(c.mutex);
    // Should two threads race, the first stored picture wins so every caller sees one image.
    return c.images.emplace(name, std::move(result)).first->second;
}

std::optional<Image> AssetName::artImage(const AssetName& name) {
    // An empty optional is stored for a miss, so the file is not looked for again. No lock guards
    // this map, hence the main thread rule.
    static std::unordered_map<AssetName, std::optional<Image>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    return cache.emplace(name, bundleImage(name)).first->second;
}

}  // namespace tevra
