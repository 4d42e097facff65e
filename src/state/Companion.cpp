/*
 * Converts actions to names by table index and back by an exact, case-sensitive search, so
 * actionNames must keep the order of the enum's cases.
 */
#include "state/Companion.h"

namespace tevra {

namespace {
constexpr std::array<std::string_view, 13> actionNames{
    "idle", "run", "jump", "rise", "fall", "land", "climb", "turn", "wave", "sit", "toss", "rope", "swing"};
}

std::string_view rawValue(CompanionAction action) { return actionNames[size_t(action)]; }

std::optional<CompanionAction> companionAction(std::string_view raw) {
    for (CompanionAction a : allCompanionActions) {
        if (rawValue(a) == raw) return a;
    }
    return std::nullopt;
}

}  // namespace tevra
