#include "platform/DateFormatter.h"

#include <cmath>
#include <ctime>

namespace tevra {

namespace {

// The C library's names do not follow the user's locale unless the program calls setlocale, which
// it never does: this stays English.
class PlainDateFormatter final : public DateFormatter {
public:
    std::string weekdayDayMonth(double date) const override {
        const auto seconds = std::time_t(std::floor(date));
        std::tm parts{};
        if (!localtime_r(&seconds, &parts)) return {};
        char text[64];
        const size_t n = std::strftime(text, sizeof text, "%A, %B ", &parts);
        return std::string(text, n) + std::to_string(parts.tm_mday);
    }
    std::string abbreviatedMonthDay(int month, int day) const override {
        std::tm parts{};
        parts.tm_mon = (month - 1 + 12) % 12;
        char text[16];
        const size_t n = std::strftime(text, sizeof text, "%b ", &parts);
        return std::string(text, n) + std::to_string(day);
    }
};

const PlainDateFormatter g_plain;
const DateFormatter* g_shared = nullptr;

}  // namespace

const DateFormatter& DateFormatter::shared() { return g_shared ? *g_shared : g_plain; }
void DateFormatter::setShared(const DateFormatter* formatter) { g_shared = formatter; }

}  // namespace tevra
