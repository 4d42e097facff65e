#pragma once
// String-backed identifiers. Each is its own type, so a season id cannot be passed where a
// collectible id is wanted; all are created from string literals, compared and ordered by their
// string, and hashable. Their JSON form (a bare string) lives with the state file.

#include <compare>
#include <functional>
#include <string>
#include <utility>

namespace tevra {

template <class Derived>
struct StringIdentifier {
    std::string rawValue;

    StringIdentifier() = default;
    StringIdentifier(std::string raw) : rawValue(std::move(raw)) {}
    StringIdentifier(const char* raw) : rawValue(raw) {}

    friend bool operator==(const Derived& a, const Derived& b) { return a.rawValue == b.rawValue; }
    friend std::strong_ordering operator<=>(const Derived& a, const Derived& b) {
        return a.rawValue <=> b.rawValue;
    }
};

struct SeasonID final : StringIdentifier<SeasonID> {
    using StringIdentifier::StringIdentifier;
};

struct CollectibleID final : StringIdentifier<CollectibleID> {
    using StringIdentifier::StringIdentifier;
};

struct WallpaperID final : StringIdentifier<WallpaperID> {
    using StringIdentifier::StringIdentifier;
};

}  // namespace tevra

template <>
struct std::hash<tevra::SeasonID> {
    size_t operator()(const tevra::SeasonID& id) const noexcept { return std::hash<std::string>{}(id.rawValue); }
};

template <>
struct std::hash<tevra::CollectibleID> {
    size_t operator()(const tevra::CollectibleID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};

template <>
struct std::hash<tevra::WallpaperID> {
    size_t operator()(const tevra::WallpaperID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};
