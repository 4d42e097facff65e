/*
 * Supplies the time that calendar features go by, moved to another day when a debug date is set.
 * The live clock reads the key once, parses it and keeps the distance between two starts of day,
 * which it adds to every later reading. Missing or unusable text gives the plain current time.
 */
#include "state/EventClock.h"

#include <charconv>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "state/AppState.h"

namespace tevra {

namespace {

constexpr const char* kDebugDateKey = "debug.date";

// Decimal digits only; no sign, no spaces, and it must fit.
std::optional<int64_t> decimal(std::string_view piece) {
    if (piece.empty()) return std::nullopt;
    for (char ch : piece)
        if (ch < '0' || ch > '9') return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Date> EventClock::parseDebugDate(std::string_view text, const Calendar& calendar) {
    std::vector<int64_t> numbers;
    size_t start = 0;
    // For "2025-12-05" the pieces start at 0, 5 and 8; then start becomes 11, past the size of 10,
    // and the loop ends. The <= lets text ending in '-' give one last empty piece, which decimal
    // rejects.
    while (start <= text.size()) {
        size_t dash = text.find('-', start);
        if (dash == std::string_view::npos) dash = text.size();
        if (const auto n = decimal(text.substr(start, dash - start))) numbers.push_back(*n);
        start = dash + 1;
    }
    if (numbers.size() != 3) return std::nullopt;
    const int64_t year = numbers[0], month = numbers[1], day = numbers[2];
    // A month or day too large for the calendar cannot name a day.
    if (month > 1'000'000 || day > 1'000'000'000) return std::nullopt;
    return calendar.startOfDay(year, int(month), int(day));
}

EventClock EventClock::live(const Defaults& defaults, const Calendar& calendar) {
    const auto text = defaults.stringValue(kDebugDateKey);
    if (text) {
        const auto chosen = parseDebugDate(*text, calendar);
        const auto today = calendar.startOfDay(Clock::current().now());
        if (chosen && today) {
            // Fixed from here on, so the moved clock passes midnight together with the real one.
            const double offset = *chosen - *today;
            return EventClock([offset] { return Clock::current().now() + offset; });
        }
    }
    return EventClock([] { return Clock::current().now(); });
}

EventClock EventClock::live() { return live(AppState::shared().defaults()); }

}  // namespace tevra
