#pragma once
// Dates in the system locale through QLocale. Qt has no "these fields only" pattern, so the
// locale's long date format is taken without its year: "dddd, MMMM d, yyyy" becomes
// "dddd, MMMM d", "dddd, d. MMMM yyyy" becomes "dddd, d. MMMM".

#include <QString>

#include "platform/DateFormatter.h"

namespace tevra {

class QtDateFormatter final : public DateFormatter {
public:
    QtDateFormatter();
    std::string weekdayDayMonth(double date) const override;

    // The long format without its year field and the separators that tied it in.
    static QString withoutYear(const QString& longFormat);

private:
    QString m_format;
};

}  // namespace tevra
