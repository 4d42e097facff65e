#pragma once
// Test helpers for calendar code: a time zone set for one scope, zone rules that need no
// time-zone database, and UTC dates written as calendar fields.

#include <ctime>
#include <optional>

#include "state/Calendar.h"
#include "support/TempDir.h"

namespace tevra::test {

// Zone rules in POSIX form.
inline constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
inline constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
// Summer time begins at midnight (as São Paulo's did): 00:00 does not exist on that day.
inline constexpr const char* kMidnightGap = "BRT3BRST,M10.3.0/0,M2.3.0/0";

class ScopedZone {
public:
    explicit ScopedZone(const char* tz) : m_env(std::in_place, "TZ", tz) { tzset(); }
    ~ScopedZone() {
        m_env.reset();
        tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::optional<ScopedEnv> m_env;
};

inline Date utc(int64_t y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return *Calendar::utc().date(y, m, d, h, mi, s);
}

// A wall-clock time in the current local zone.
inline Date local(int64_t y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return *Calendar::current().date(y, m, d, h, mi, s);
}

}  // namespace tevra::test
