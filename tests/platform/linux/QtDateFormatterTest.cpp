#include <gtest/gtest.h>

#include <QLocale>

#include "platform/linux/QtDateFormatter.h"

using namespace tevra;

namespace {

// The long date formats of a few locales lose their year and the separators that tied it in.
TEST(QtDateFormatter, LongFormatsLoseTheirYear) {
    const std::pair<const char*, const char*> cases[] = {
        {"dddd, MMMM d, yyyy", "dddd, MMMM d"},             // en_US
        {"dddd, d MMMM yyyy", "dddd, d MMMM"},              // en_GB
        {"dddd, d. MMMM yyyy", "dddd, d. MMMM"},            // de_DE
        {"dddd d MMMM yyyy", "dddd d MMMM"},                // fr_FR
        {"dddd, d 'de' MMMM 'de' yyyy", "dddd, d 'de' MMMM"},  // es_ES
        {"yyyy年M月d日dddd", "M月d日dddd"},                  // ja_JP
        {"yyyy. MMMM d., dddd", "MMMM d., dddd"},           // hu_HU
        {"MMMM d", "MMMM d"},                               // no year at all
        {"yyyy", "dddd, MMMM d"},                           // nothing left: the English order
    };
    for (const auto& [format, expected] : cases)
        EXPECT_EQ(QtDateFormatter::withoutYear(QString::fromUtf8(format)).toStdString(), expected) << format;
}

TEST(QtDateFormatter, WritesWeekdayDayAndMonthInTheSystemLocale) {
    const QtDateFormatter formatter;
    // Noon UTC on 25 December 2025 is that day in every time zone within 12 hours.
    const std::string text = formatter.weekdayDayMonth(1766664000);
    EXPECT_NE(text.find("25"), std::string::npos) << text;
    EXPECT_EQ(text.find("2025"), std::string::npos) << text;
}

}  // namespace

namespace {

// The door labels: an abbreviated month and the day, in the locale's own order.
TEST(QtDateFormatter, WritesAbbreviatedMonthAndDayInTheLocale) {
    const struct {
        QLocale locale;
        int month, day;
        const char* expected;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), 12, 5, "Dec 5"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 2, 29, "Feb 29"},
        {QLocale(QLocale::German, QLocale::Germany), 12, 5, "5. Dez."},
        {QLocale::c(), 1, 24, "24 Jan"},  // the C locale writes the day first
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtDateFormatter(c.locale).abbreviatedMonthDay(c.month, c.day), c.expected)
            << c.locale.name().toStdString();
}

}  // namespace
