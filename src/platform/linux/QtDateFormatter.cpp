#include "platform/linux/QtDateFormatter.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace tevra {

namespace {
// The year-less long format without its weekday, months abbreviated: "MMMM d" → "MMM d",
// "d. MMMM" → "d. MMM".
QString monthDayFormat(const QString& withoutYear) {
    QString f = withoutYear;
    static const QRegularExpression weekday(QStringLiteral("d{4}[\\s,.]*|[\\s,]*d{4}"));
    f.remove(weekday);
    f.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    f = f.trimmed();
    return f.contains(QStringLiteral("MMM")) ? f : QStringLiteral("MMM d");
}
}  // namespace

QtDateFormatter::QtDateFormatter() : QtDateFormatter(QLocale::system()) {}

QtDateFormatter::QtDateFormatter(const QLocale& locale)
    : m_locale(locale), m_format(withoutYear(locale.dateFormat(QLocale::LongFormat))),
      m_monthDay(monthDayFormat(m_format)) {}

QString QtDateFormatter::withoutYear(const QString& longFormat) {
    QString f = longFormat;
    // The year with what ties it to its neighbour: "yyyy年", ", yyyy", " 'de' yyyy", "yyyy.".
    static const QRegularExpression leading(QStringLiteral("^y+\\s*[年.,/-]?\\s*"));
    static const QRegularExpression inner(QStringLiteral("[\\s,./-]*('[^']*'\\s*)?y+\\s*[年.]?"));
    f.remove(leading);
    f.remove(inner);
    f = f.trimmed();
    return f.isEmpty() ? QStringLiteral("dddd, MMMM d") : f;
}

std::string QtDateFormatter::weekdayDayMonth(double date) const {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(std::floor(date)));
    return m_locale.toString(when, m_format).toStdString();
}

std::string QtDateFormatter::abbreviatedMonthDay(int month, int day) const {
    // A leap year, so 29 February can be written.
    return m_locale.toString(QDate(2000, month, day), m_monthDay).toStdString();
}

}  // namespace tevra
