/*
 * Converts the app's colours and pictures into Qt's types and uses them to paint the cream page
 * and the ink-outlined capsule buttons. Both font builders go through one conversion that undoes
 * Qt's scaling by screen density, so text keeps its proportion to paddings given in points. A
 * button measures itself with the same symbol side and gap that its painting uses, so the two must
 * change together. Nothing is cached: symbols are rendered again at each paint.
 */
#include "events/views/PaperStyle.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>
#include <cmath>

#include "events/CalendarPalette.h"
#include "events/PaperBackground.h"
#include "platform/Image.h"
#include "state/SymbolImages.h"

namespace tevra {

namespace {
constexpr double kSymbolSide = 13;  // points, beside a paper button's label
constexpr double kGap = 5;
}  // namespace

QColor toQColor(Color c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)); }
QColor toQColor(Color c, double opacity) { return toQColor(c.withAlpha(c.a * opacity)); }

QImage toQImage(const Image& image) {
    if (image.isNull()) return {};
    // Whatever is not Alpha8 is read as premultiplied 32-bit pixels, so another image format would
    // need its own case here.
    const auto format = image.format() == Image::Format::Alpha8 ? QImage::Format_Alpha8
                                                                : QImage::Format_ARGB32_Premultiplied;
    // A QImage built over outside memory does not own it; copy() detaches the result, so it may
    // outlive `image`.
    QImage copy = QImage(image.bytes(), image.pixelWidth(), image.pixelHeight(), image.bytesPerRow(), format).copy();
    // With the ratio set, 26 pixels at scale 2 measure 13 points when drawn.
    copy.setDevicePixelRatio(image.scale());
    return copy;
}

QImage symbolQImage(const std::string& name, Color color, double side, double dpr) {
    return toQImage(symbolGlyph(name, color, side, dpr));
}

namespace {
// The sizes are points of the drawing, one per device-independent pixel; Qt's font points follow
// the screen's logical dots per inch instead.
double fontPoints(double points) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96;
    // Qt turns font points into pixels by dpi / 72, so this factor cancels it: at 96 dpi, 12
    // becomes 9, which Qt draws 12 pixels high. A missing screen or a dpi of zero counts as 96.
    return points * 72 / (dpi > 0 ? dpi : 96);
}
}  // namespace

QFont serifFont(double pointSize, QFont::Weight weight) {
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(fontPoints(pointSize));
    font.setWeight(weight);
    return font;
}

QFont systemFont(double pointSize, QFont::Weight weight, double tracking) {
    QFont font;
    font.setPointSizeF(fontPoints(pointSize));
    font.setWeight(weight);
    // Absolute spacing is in pixels already, so the tracking skips the conversion the size needs.
    if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

void paintPaperBackground(QPainter& painter, const QRectF& rect) {
    painter.fillRect(rect, toQColor(CalendarPalette::cream));
    const QColor inkSpeck = toQColor(CalendarPalette::ink, 0.06), whiteSpeck(255, 255, 255, int(0.35 * 255 + 0.5));
    PaperBackground::forEachSpeckle(rect.width(), rect.height(), [&](const PaperBackground::Speckle& s) {
        // Positions stretch with the rectangle but a speck stays one point square, so a larger
        // page spreads its specks out.
        painter.fillRect(QRectF(rect.x() + s.fx * rect.width(), rect.y() + s.fy * rect.height(), 1, 1),
                         s.ink ? inkSpeck : whiteSpeck);
    });
}

void PrintedCard::apply(QWidget& content, bool enabled) {
    if (!enabled) {
        // A default palette sets no role of its own, so the widget inherits its colours again.
        content.setPalette(QPalette());
        return;
    }
    QPalette light;
    const QColor ink = toQColor(CalendarPalette::ink), cream = toQColor(CalendarPalette::cream);
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) light.setColor(role, cream);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) light.setColor(role, ink);
    content.setPalette(light);
}

PaperButtonStyle::PaperButtonStyle(const QString& title, const std::string& symbol, QWidget* parent)
    : QPushButton(title, parent), m_symbol(symbol) {
    setFont(systemFont(12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
}

QSize PaperButtonStyle::sizeHint() const {
    const QFontMetricsF metrics(font());
    // With a symbol, a label 40.2 wide asks for 40.2 + 18 + 24 = 82.2, rounded up to 83 so that
    // nothing is cut.
    const double label = metrics.horizontalAdvance(text()) + (m_symbol.empty() ? 0 : kSymbolSide + kGap);
    return QSize(int(std::ceil(label + 24)), int(std::ceil(metrics.height() + 12)));
}

bool PaperButtonStyle::hitButton(const QPoint& pos) const {
    const QRectF r = QRectF(rect());
    QPainterPath capsule;
    // The rounded ends leave the corners out: on a 100 x 28 button the point (1, 1) does not press
    // it.
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return capsule.contains(QPointF(pos));
}

void PaperButtonStyle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a point inwards, the one-point outline falls wholly inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(toQColor(CalendarPalette::ink, isDown() ? 0.12 : 0.04));
    p.drawRoundedRect(r, radius, radius);
    p.setPen(QPen(toQColor(CalendarPalette::ink, 0.35), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, radius, radius);

    const QFontMetricsF metrics(font());
    const double textWidth = metrics.horizontalAdvance(text());
    // Centres symbol, gap and label as one group: in a width of 100 with text 40 wide, the symbol
    // starts at 21 and the text at 39.
    double x = (width() - textWidth - (m_symbol.empty() ? 0 : kSymbolSide + kGap)) / 2;
    if (!m_symbol.empty()) {
        const QImage glyph = symbolQImage(m_symbol, CalendarPalette::ink, kSymbolSide, devicePixelRatioF());
        p.drawImage(QRectF(x, (height() - kSymbolSide) / 2, kSymbolSide, kSymbolSide), glyph);
        x += kSymbolSide + kGap;
    }
    p.setFont(font());
    p.setPen(toQColor(CalendarPalette::ink));
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace tevra
