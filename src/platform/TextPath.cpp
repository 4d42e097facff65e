/*
 * Qt lays out one line of text, and its glyph contours are copied into a Path together with the
 * advance, ascent and descent. Measuring and outlining use the same font at the master size, and
 * one factor then scales both, so the widths match the outlines.
 */
#include "platform/TextPath.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>

#include "platform/Log.h"

namespace tevra {

namespace {
// Outlines are made at this pixel size and scaled, so any fractional size is exact.
constexpr int kMasterSize = 100;
}  // namespace

TextRun textRun(std::string_view text, const Font& font) {
    TextRun run;
    if (!qGuiApp) {
        logOnce("text.nofonts", LogLevel::Info, "text", "no GUI application: texts are not drawn");
        return run;
    }
    QFont q(QString::fromUtf8(font.family));
    q.setPixelSize(kMasterSize);
    q.setWeight(QFont::Weight(font.weight));
    q.setHintingPreference(QFont::PreferNoHinting);
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const QFontMetricsF metrics(q);
    // Size 13 gives k = 0.13, so a master advance of 700 becomes 91 points.
    const double k = font.size / kMasterSize;
    run.width = metrics.horizontalAdvance(s) * k;
    run.ascent = metrics.ascent() * k;
    run.descent = metrics.descent() * k;
    QPainterPath outline;
    outline.addText(0, 0, q, s);
    // Qt's y runs down: flip while scaling.
    for (int i = 0; i < outline.elementCount(); ++i) {
        const QPainterPath::Element e = outline.elementAt(i);
        const Point p{e.x * k, -e.y * k};
        if (e.isMoveTo()) {
            // Qt begins a contour with a move and leaves the one before it open, so that one is
            // closed here; the last is closed after the loop.
            if (i > 0) run.path.close();
            run.path.moveTo(p);
        } else if (e.isLineTo()) {
            run.path.lineTo(p);
        } else if (e.isCurveTo() && i + 2 < outline.elementCount()) {
            // A cubic spans three elements: this one and the next are its control points, the
            // third its end.
            const QPainterPath::Element c2 = outline.elementAt(i + 1), end = outline.elementAt(i + 2);
            run.path.cubicTo(p, {c2.x * k, -c2.y * k}, {end.x * k, -end.y * k});
            i += 2;
        }
    }
    if (outline.elementCount() > 0) run.path.close();
    return run;
}

}  // namespace tevra
