/*
 * Answers which doors of a season are open at a given moment, and hashes events and collectibles
 * for use as keys. The season year comes first; an event's unlock date is built from it, and the
 * event is open once that date is not later than now. Events the calendar cannot date stay closed.
 */
#include "state/EventProgram.h"

namespace tevra {

namespace {

// Components the calendar cannot give count as year 0, month 1.
DateComponents componentsOr(const Calendar& calendar, Date now) {
    if (auto c = calendar.components(now)) return *c;
    return DateComponents{0, 1, 1, 0, 0, 0};
}

// Depends on the seed so far, so the order of the combine calls is part of the hash.
void combine(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

bool CalendarEvent::isToday(Date now, const Calendar& calendar) const {
    const auto c = calendar.components(now);
    return c && c->month == month && c->day == day;
}

int64_t EventProgram::seasonYear(Date now, const Calendar& calendar) const {
    const DateComponents c = componentsOr(calendar, now);
    return c.month < seasonStartMonth ? c.year - 1 : c.year;
}

std::optional<Date> EventProgram::unlockDate(const CalendarEvent& event, Date now, const Calendar& calendar) const {
    // With a start in October and now in December 2025 the season year is 2025, so a December
    // event falls in 2025 and a January one in 2026. With a start in January no month is smaller
    // and nothing is added.
    const int64_t year = seasonYear(now, calendar) + (event.month < seasonStartMonth ? 1 : 0);
    return calendar.startOfDay(year, event.month, event.day);
}

bool EventProgram::isUnlocked(const CalendarEvent& event, Date now, const Calendar& calendar) const {
    const auto date = unlockDate(event, now, calendar);
    return date && *date <= now;
}

std::vector<CalendarEvent> EventProgram::unlockedEvents(Date now, const Calendar& calendar) const {
    std::vector<CalendarEvent> open;
    for (const CalendarEvent& event : events)
        if (isUnlocked(event, now, calendar)) open.push_back(event);
    return open;
}

const Collectible* EventProgram::collectible(const CollectibleID& id) const {
    for (const Collectible& c : collectibles)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace tevra

size_t std::hash<tevra::CalendarEvent>::operator()(const tevra::CalendarEvent& e) const noexcept {
    size_t seed = std::hash<std::string>{}(e.id);
    // The index keeps the two kinds apart before their own fields are mixed in.
    tevra::combine(seed, e.kind.index());
    if (const auto* advent = std::get_if<tevra::CalendarEvent::Advent>(&e.kind))
        tevra::combine(seed, std::hash<int>{}(advent->day));
    else if (const auto* holiday = std::get_if<tevra::CalendarEvent::Holiday>(&e.kind))
        tevra::combine(seed, std::hash<std::string>{}(holiday->name));
    tevra::combine(seed, std::hash<int>{}(e.month));
    tevra::combine(seed, std::hash<int>{}(e.day));
    tevra::combine(seed, std::hash<tevra::CollectibleID>{}(e.reward));
    return seed;
}

size_t std::hash<tevra::Collectible>::operator()(const tevra::Collectible& c) const noexcept {
    size_t seed = std::hash<tevra::CollectibleID>{}(c.id);
    tevra::combine(seed, std::hash<std::string>{}(c.title));
    tevra::combine(seed, c.kind.index());
    if (const auto* w = std::get_if<tevra::Collectible::Wallpaper>(&c.kind))
        tevra::combine(seed, std::hash<tevra::WallpaperID>{}(w->id));
    tevra::combine(seed, std::hash<std::string>{}(c.symbol));
    // A missing width mixes in a fixed number; should a real width hash to the same, operator==
    // still tells the two apart.
    tevra::combine(seed, c.placeWidth ? std::hash<double>{}(*c.placeWidth) : 0x51ed);
    return seed;
}
