/*
 * Gives winter its fixed identity and decides by month whether it applies.
 */
#include "state/WinterSeason.h"

#include "state/EventProgram.h"

namespace tevra {

WinterSeason::WinterSeason() : m_id("winter"), m_displayName("Winter"), m_strings(SeasonStrings::winter()) {}

bool WinterSeason::isActive(Date date) const {
    const auto c = Calendar::current().components(date);
    // A date without components counts as out of season.
    if (!c) return false;
    // The months span the year's end.
    return c->month == 11 || c->month == 12 || c->month == 1 || c->month == 2;
}

const EventProgram* WinterSeason::advent() const { return &EventProgram::winterAdvent(); }

}  // namespace tevra
