#include "platform/linux/QtDateFormatter.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace tevra {

QtDateFormatter::QtDateFormatter() : m_format(withoutYear(QLocale::system().dateFormat(QLocale::LongFormat))) {}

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
    return QLocale::system().toString(when, m_format).toStdString();
}

}  // namespace tevra
