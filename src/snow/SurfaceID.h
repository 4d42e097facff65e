#pragma once
// Names one surface that snow can lie on: a window's top edge (by window number), or the Dock bar
// or the bottom of a display (by display number). Keys the piles, their layers and landing sources.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>

namespace tevra {

struct SurfaceID {
    enum class Kind : uint8_t { window, dock, ground };

    Kind kind = Kind::window;
    uint32_t payload = 0;  // window number, or display number for dock and ground

    static constexpr SurfaceID window(uint32_t windowNumber) { return {Kind::window, windowNumber}; }
    static constexpr SurfaceID dock(uint32_t display) { return {Kind::dock, display}; }
    static constexpr SurfaceID ground(uint32_t display) { return {Kind::ground, display}; }

    friend constexpr bool operator==(const SurfaceID&, const SurfaceID&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const SurfaceID& id) {
    static constexpr const char* names[] = {"window", "dock", "ground"};
    return os << names[size_t(id.kind)] << '(' << id.payload << ')';
}

}  // namespace tevra

template <>
struct std::hash<tevra::SurfaceID> {
    size_t operator()(const tevra::SurfaceID& id) const noexcept {
        // The case index first, then the payload.
        size_t h = std::hash<uint8_t>{}(uint8_t(id.kind));
        h ^= std::hash<uint32_t>{}(id.payload) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return h;
    }
};
