#pragma once
// A season's pointer set: the system pointers it replaces and the pictures that replace them.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"
#include "state/AssetName.h"

namespace tevra {

enum class PointerRole {
    arrow,
    pointingHand,
    openHand,
    closedHand,
    iBeam,
    crosshair,
    notAllowed,
    resizeLeftRight,
    resizeUpDown,
};

inline constexpr std::array<PointerRole, 9> allPointerRoles{
    PointerRole::arrow,     PointerRole::pointingHand, PointerRole::openHand,
    PointerRole::closedHand, PointerRole::iBeam,       PointerRole::crosshair,
    PointerRole::notAllowed, PointerRole::resizeLeftRight, PointerRole::resizeUpDown};

// The raw value is the case name ("arrow", "pointingHand", ...).
std::string_view rawValue(PointerRole role);
// None for a string that names no role.
std::optional<PointerRole> pointerRole(std::string_view raw);

struct SeasonPointer {
    PointerRole role = PointerRole::arrow;
    AssetName image;
    double height = 0;  // pt at pointer size 1
    Point hotspot;      // fractions of the image, y up from its bottom edge

    friend bool operator==(const SeasonPointer&, const SeasonPointer&) = default;
};

struct CursorSet {
    std::vector<SeasonPointer> pointers;  // in display order

    friend bool operator==(const CursorSet&, const CursorSet&) = default;
};

}  // namespace tevra
