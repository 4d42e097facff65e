/*
 * Converts pointer roles to names by table index and back by searching allPointerRoles, so a new
 * role needs an entry in both arrays, in enum order.
 */
#include "state/CursorSet.h"

namespace tevra {

namespace {
constexpr std::array<std::string_view, 9> roleNames{
    "arrow",      "pointingHand", "openHand",        "closedHand",  "iBeam",
    "crosshair",  "notAllowed",   "resizeLeftRight", "resizeUpDown"};
}

std::string_view rawValue(PointerRole role) { return roleNames[size_t(role)]; }

std::optional<PointerRole> pointerRole(std::string_view raw) {
    for (PointerRole r : allPointerRoles) {
        if (rawValue(r) == raw) return r;
    }
    return std::nullopt;
}

}  // namespace tevra
