/*
 * Converts between seconds since 1970-01-01T00:00:00Z and their text form with integer calendar
 * arithmetic. Formatting splits the seconds into whole days and a remainder, then turns the days
 * into a civil date; parsing checks punctuation and field ranges, goes the opposite way and takes
 * off the zone offset. Both hold the moment to kFirst inclusive and kEnd exclusive, so whatever
 * parses can be formatted again.
 */
#include "state/InternetDate.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tevra {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, int m, int d) {
    // Years start on 1 March here, which puts the leap day last: 1970-01-01 counts as day 306 of
    // year 1969.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    // Division truncates toward zero, so negative values are shifted first to round the era down.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

int daysInMonth(int64_t y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// Reads exactly `n` decimal digits at `pos`.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
    if (pos + n > s.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// The range the four-digit form can hold.
constexpr double kFirst = -62167219200.0;  // 0000-01-01T00:00:00Z
constexpr double kEnd = 253402300800.0;    // 10000-01-01T00:00:00Z

}  // namespace

std::optional<std::string> formatInternetDate(Date date) {
    if (!std::isfinite(date)) return std::nullopt;
    const double whole = std::floor(date);
    // Checked before the cast, since converting a double beyond int64_t's range is undefined.
    if (whole < kFirst || whole >= kEnd) return std::nullopt;
    const auto seconds = int64_t(whole);
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Before 1970 the remainder is negative: -1 becomes day -1 and second 86399, giving
    // 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int64_t y = 0;
    int m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", int(y), m, d, int(rest / 3600),
                  int(rest / 60 % 60), int(rest % 60));
    return std::string(buf);
}

std::optional<Date> parseInternetDate(std::string_view s) {
    int y, mo, d, h, mi, se;
    // The size test must precede the fixed indexes; 20 is the 19 characters up to the seconds plus
    // at least one of zone.
    if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d) || s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) ||
        s[16] != ':' || !digits(s, 17, 2, se))
        return std::nullopt;
    // The month is tested before daysInMonth uses it as an index. Digits cannot give a negative,
    // so the time needs upper bounds only.
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || se > 59) return std::nullopt;
    int offset = 0;  // seconds east of UTC
    const std::string_view zone = s.substr(19);
    if (zone != "Z") {
        int oh, om;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !digits(zone, 1, 2, oh) || zone[3] != ':' ||
            !digits(zone, 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offset = (oh * 3600 + om * 60) * (zone[0] == '-' ? -1 : 1);
    }
    // Local time minus offset is UTC: 00:30 at +01:00 is 23:30 the day before.
    const double date = double(daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se - offset);
    // An offset can carry a date past either end of the form; such a date could never be written
    // again, so it is not read either.
    if (date < kFirst || date >= kEnd) return std::nullopt;
    return date;
}

}  // namespace tevra
