#pragma once
// Dates in the internet form of ISO 8601 used by the state file: "2025-12-01T08:30:00Z", UTC,
// whole seconds, no fraction. Plain functions; usable from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "state/Calendar.h"

namespace tevra {

// The date in UTC, truncated to the whole second below it. None for a date that is not finite or
// falls outside the years 0000...9999, which the form cannot hold.
std::optional<std::string> formatInternetDate(Date date);

// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or an offset "+HH:MM" / "-HH:MM". A fraction of a
// second, a missing zone, an impossible day or time, or a moment outside 0000...9999 in UTC (which
// formatInternetDate could not write back) is refused.
std::optional<Date> parseInternetDate(std::string_view text);

}  // namespace tevra
