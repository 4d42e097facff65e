#pragma once
// Dates in the system locale through QLocale. Qt has no "these fields only" pattern, so the
// locale's long date format is taken without its year: "dddd, MMMM d, yyyy" becomes
// "dddd, MMMM d", "dddd, d. MMMM yyyy" becomes "dddd, d. MMMM".

#include <QLocale>
#include <QString>

#include "platform/DateFormatter.h"

namespace tevra {

class QtDateFormatter final : public DateFormatter {
public:
    QtDateFormatter();
    // Another locale than the system's (tests).
    explicit QtDateFormatter(const QLocale& locale);
    std::string weekdayDayMonth(double date) const override;
    std::string abbreviatedMonthDay(int month, int day) const override;

    // The long format without its year field and the separators that tied it in.
    static QString withoutYear(const QString& longFormat);

private:
    QLocale m_locale;
    QString m_format;
    QString m_monthDay;
};

}  // namespace tevra
