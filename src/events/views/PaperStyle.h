#pragma once
// The calendar's printed-paper look in Qt: the speckled page (PaperBackground), the light
// palette the printed card forces on its content (PrintedCard), the capsule buttons outlined in
// ink (PaperButtonStyle), colours and symbol pictures for QPainter. Main thread.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPushButton>
#include <string>

#include "platform/Color.h"

class QPainter;

namespace tevra {

class Image;

QColor toQColor(Color color);
QColor toQColor(Color color, double opacity);
// A copy of an image's pixels at its scale (the art and symbol pictures).
QImage toQImage(const Image& image);
// The symbol `name` in `color`, fitted into a square of `side` points for `dpr` device pixels per
// point; null when there is no such symbol.
QImage symbolQImage(const std::string& name, Color color, double side, double dpr);

// The "serif design" of the system font.
QFont serifFont(double pointSize, QFont::Weight weight);
QFont systemFont(double pointSize, QFont::Weight weight, double tracking = 0);

// Cream with its specks over `rect` (points).
void paintPaperBackground(QPainter& painter, const QRectF& rect);

struct PrintedCard {
    // When enabled, the widget and its children take the light palette whatever the desktop's
    // theme; otherwise they keep the system's.
    static void apply(QWidget& content, bool enabled);
};

// A capsule button in ink: 12 pt medium label, padded 12 x 6, filled ink at 0.04 (0.12 while
// pressed), outlined ink at 0.35. The capsule is its hit shape.
class PaperButtonStyle final : public QPushButton {
public:
    PaperButtonStyle(const QString& title, const std::string& symbol, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    std::string m_symbol;
};

}  // namespace tevra
