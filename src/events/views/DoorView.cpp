/*
 * Turns a DoorModel and a clock time into one painted door. setModel and tap record when a flip or
 * a shake began; flipProgress, isMoving and paint derive the current state from those start times,
 * so no timer runs here and the caller must pass times from one clock. paint places and turns the
 * card, then hands over to the front or the back, and the back draws the reward. Painting leaves
 * the animation state alone and changes just the cached reward pictures.
 */
#include "events/views/DoorView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cmath>

#include "events/CalendarPalette.h"
#include "events/DoorAnimation.h"
#include "events/views/PaperStyle.h"

namespace tevra {

namespace {

constexpr double kRadius = 8;
const QColor kYellow = QColor::fromRgbF(1.0f, 0.8f, 0.0f);

QPainterPath card(const QRectF& r, double radius = kRadius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// A soft shadow of a rounded card: a few widening layers of the colour.
void paintShadow(QPainter& p, const QRectF& r, QColor color, double radius, double offset) {
    // Each layer gets a quarter of the alpha, and where all four overlap they add up to nearly the
    // whole: 0.22 becomes 0.055 per layer and about 0.20 together. With a radius of 8 the layers
    // grow by 1, 2, 3 and 4 points, so the edge fades outwards in steps.
    constexpr int layers = 4;
    color.setAlphaF(color.alphaF() / layers);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (int i = 0; i < layers; ++i) {
        const double grow = radius * (i + 1) / layers / 2;
        p.drawPath(card(r.translated(0, offset).adjusted(-grow, -grow, grow, grow), kRadius + grow));
    }
}

// The image fitted into `box` with its own aspect ratio.
QRectF fitted(const QImage& image, const QRectF& box) {
    // Measures in device independent points, so a picture drawn at a higher pixel ratio is not
    // taken for a larger one. A 100 by 50 picture in a 48 by 48 box becomes 48 by 24, centred.
    const QSizeF size = image.deviceIndependentSize().scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                  size.height());
}

QPainterPath sparklePath(QPointF c, double side) {
    // The four tips lie at distance r, and the control points only 0.28 r from the centre on both
    // axes, which bends the sides inwards into a star. A side of 10 gives r = 5 and w = 1.4.
    const double r = side / 2, w = r * 0.28;
    QPainterPath path;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c.x() + w, c.y() - w, c.x() + r, c.y());
    path.quadTo(c.x() + w, c.y() + w, c.x(), c.y() + r);
    path.quadTo(c.x() - w, c.y() + w, c.x() - r, c.y());
    path.quadTo(c.x() - w, c.y() - w, c.x(), c.y() - r);
    return path;
}

}  // namespace

// The old status is read before the model is overwritten, because only a change to Opened on a
// door that already had a model starts the flip. A first model that is already opened leaves
// m_openedAt at `never`, and so does any closed one. Setting an opened model again keeps the
// running animation's start.
void DoorView::setModel(const DoorModel& model, double now) {
    const bool wasOpened = m_hasModel && m_model.status == DoorModel::Status::Opened;
    const bool opened = model.status == DoorModel::Status::Opened;
    if (m_hasModel && opened && !wasOpened) m_openedAt = now;
    if (!opened) m_openedAt = never;
    // Zero marks the cached pictures as stale, so the next paintReward draws them afresh.
    // `embedded` counts too, as it decides the tint and whether there is a shadow.
    if (!m_hasModel || model.reward != m_model.reward || model.embedded != m_model.embedded) m_rewardDpr = 0;
    m_model = model;
    m_hasModel = true;
}

DoorView::Tap DoorView::tap(double now) {
    switch (m_model.status) {
    case DoorModel::Status::Locked:
        // Each early tap adds a swing cycle, linearly over 0.4 s from where the shake stands.
        m_shakeFrom = m_shakeStart == never ? m_shakes
                                            : m_shakeFrom + (m_shakes - m_shakeFrom) *
                                                                std::min(1.0, (now - m_shakeStart) / Shake::duration);
        // The new start above must be worked out first, as it uses the old target and the old
        // start time. A first tap runs from 0 to 1; a second one 0.2 s later, half-way through,
        // runs from 0.5 to 2, so the card does not jump.
        m_shakes += 1;
        m_shakeStart = now;
        return Tap::Shake;
    case DoorModel::Status::Openable: return Tap::Open;
    case DoorModel::Status::Opened: return Tap::ShowDetail;
    }
    // Reached only if the status holds none of the listed values; it gives every path a return
    // value.
    return Tap::Shake;
}

// An opened door without a start time was open when first given, so it counts as fully flipped.
// Otherwise the spring is asked for the time elapsed since the opening.
double DoorView::flipProgress(double now) const {
    if (m_model.status != DoorModel::Status::Opened) return 0;
    return m_openedAt == never ? 1 : OpenSpring::progress(now - m_openedAt);
}

// An opening counts as movement until the spring has settled and the reward's pop has run its
// time, whichever is later. The tests against `never` come first, so no infinite elapsed time
// reaches the spring.
bool DoorView::isMoving(double now) const {
    const bool flipping = m_openedAt != never &&
                          (!OpenSpring::isSettled(now - m_openedAt) || now - m_openedAt < RevealPop::duration);
    const bool shaking = m_shakeStart != never && now - m_shakeStart < Shake::duration;
    return flipping || shaking;
}

void DoorView::paint(QPainter& p, QPointF origin, double now, double dpr) const {
    // Follows the same straight line from m_shakeFrom to m_shakes that tap uses, so a tap in
    // mid-shake carries on from the position on screen. Once the time is up, the amount rests at
    // m_shakes.
    double amount = m_shakes;
    if (m_shakeStart != never && now - m_shakeStart < Shake::duration)
        amount = m_shakeFrom + (m_shakes - m_shakeFrom) * (now - m_shakeStart) / Shake::duration;
    const double progress = flipProgress(now);
    const FlipCard::Pose pose = FlipCard::at(progress);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the origin to the card's centre, so that scaling and turning happen about the middle.
    // The raise is subtracted because y grows downwards.
    p.translate(origin.x() + side / 2 + Shake::offset(amount), origin.y() + side / 2 - pose.raise);
    p.scale(pose.scale, pose.scale);
    const QRectF face(-side / 2, -side / 2, side, side);
    // Drawn before the turn is applied, so the shadow scales with the card but stays flat while
    // the face rotates.
    paintShadow(p, face, QColor::fromRgbF(0, 0, 0, float(pose.shadowOpacity)), pose.shadowRadius,
                pose.shadowOffset - 1.5);

    p.save();
    QTransform turn;
    // One face is painted at a time, at the angle the pose gives for that face.
    turn.rotate(pose.backShows ? pose.backAngle : pose.frontAngle, Qt::YAxis);
    p.setTransform(turn, true);
    if (pose.backShows) paintBack(p, face, now, dpr);
    else paintFront(p, face);
    // The sheen sweeps across the turning face, brightest half-way.
    if (pose.sheenOpacity > 0) {
        p.setClipPath(card(face));
        // The offset is a fraction of the side: 0 puts the band's left edge at -46, the card's
        // left, and 1 puts it at 46, just past the right. The clip cuts off whatever lies outside
        // the card.
        const double x = face.left() + pose.sheenOffset * side, w = FlipCard::sheenWidth * side;
        QLinearGradient band(x, 0, x + w, 0);
        band.setColorAt(0, Qt::transparent);
        band.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, float(0.55 * pose.lift)));
        band.setColorAt(1, Qt::transparent);
        // Adds the white to the colours beneath and so brightens them, where normal blending would
        // wash them out. The restore below ends both this mode and the clip.
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        p.fillRect(QRectF(x, face.top(), w, side), band);
    }
    p.restore();
    p.restore();
}

// Looks for the door's own art, then the shared closed art, and paints a coloured card if neither
// is there. The number is printed in all three cases. The clip gives square art the card's round
// corners.
void DoorView::paintFront(QPainter& p, const QRectF& r) const {
    paintShadow(p, r, toQColor(CalendarPalette::ink, 0.22), 1.5, 1.5);
    p.save();
    p.setClipPath(card(r));
    std::optional<Image> art = AssetName::artImage(m_model.doorArt());
    if (!art) art = AssetName::artImage(m_model.closedArt());
    if (art) {
        p.drawImage(r, toQImage(*art));
    } else {
        p.fillPath(card(r), toQColor(CalendarPalette::doors[m_model.colorIndex()]));
        p.setPen(QPen(toQColor(CalendarPalette::cream, 0.45), 0.75));
        p.setBrush(Qt::NoBrush);
        // The inset is 5 points plus half the 0.75 pen, so the outer edge of the line lies exactly
        // 5 points inside the card.
        p.drawPath(card(r.adjusted(5.375, 5.375, -5.375, -5.375)));
        QLinearGradient sheen(0, r.top(), 0, r.bottom());
        sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.1f));
        sheen.setColorAt(0.5, Qt::transparent);
        sheen.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.08f));
        p.fillPath(card(r), sheen);
    }
    // The print: "DEC" over the number, with a faint shadow.
    const QFont small = systemFont(8.5, QFont::DemiBold, 1.5), big = serifFont(34, QFont::Medium);
    const QString number = QString::number(m_model.number());
    const QFontMetricsF sm(small), bm(big);
    // The two lines are pulled together by 2 points, and the descent is left out because digits do
    // not reach below the baseline; counting it would make the print sit too high. With line
    // heights 10 and 40 and a descent of 8 the block is 40 high, so it starts 20 above the centre.
    const double height = sm.height() + bm.height() - 2 - bm.descent();
    const double top = r.center().y() - height / 2;
    // The shadow pass runs first, one point lower, so the real print covers it.
    for (const bool shadow : {true, false}) {
        const double dy = shadow ? 1 : 0;
        p.setFont(small);
        p.setPen(shadow ? QColor::fromRgbF(0, 0, 0, 0.18f) : toQColor(CalendarPalette::cream, 0.7));
        p.drawText(QRectF(r.left(), top + dy, r.width(), sm.height()), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("DEC"));
        p.setFont(big);
        p.setPen(shadow ? QColor::fromRgbF(0, 0, 0, 0.18f) : toQColor(CalendarPalette::cream));
        p.drawText(QRectF(r.left(), top + sm.height() - 2 + dy, r.width(), bm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, number);
    }
    p.restore();

    // The badge comes after the restore that ends the clip, because its pill hangs 6 points below
    // the card and would be cut off there.
    if (!m_model.showsTodayBadge()) return;
    p.setPen(QPen(toQColor(CalendarPalette::gold), 2.5));
    p.setBrush(Qt::NoBrush);
    // Half the pen's width is taken off both the rectangle and the radius, so the ring's outer
    // edge follows the card's own outline.
    p.drawPath(card(r.adjusted(1.25, 1.25, -1.25, -1.25), kRadius - 1.25));
    const QFont badge = systemFont(7.5, QFont::Bold, 1.2);
    const QFontMetricsF bm2(badge);
    const QString today = QStringLiteral("TODAY");
    const double w = bm2.horizontalAdvance(today) + 12, h = bm2.height() + 4;
    const QRectF pill(r.center().x() - w / 2, r.bottom() - h + 6, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(toQColor(CalendarPalette::gold));
    p.drawRoundedRect(pill, h / 2, h / 2);
    p.setFont(badge);
    p.setPen(toQColor(CalendarPalette::ink));
    p.drawText(pill, Qt::AlignCenter, today);
}

void DoorView::paintBack(QPainter& p, const QRectF& r, double now, double dpr) const {
    if (m_model.embedded) {
        p.fillPath(card(r, 12), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.6f * 0.18f));
    } else if (const auto art = AssetName::artImage(m_model.openArt())) {
        p.drawImage(r, toQImage(*art));
    } else {
        p.fillPath(card(r), toQColor(CalendarPalette::paper));
        p.save();
        // The line is 3 wide and inset by 1.5, so it fills the outermost 3 points of the card. It
        // fades from the top left to nothing at the bottom right, which reads as an inner shadow.
        p.setClipPath(card(r));
        QLinearGradient shade(r.topLeft(), r.bottomRight());
        shade.setColorAt(0, toQColor(CalendarPalette::ink, 0.28));
        shade.setColorAt(1, Qt::transparent);
        p.setPen(QPen(QBrush(shade), 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(card(r.adjusted(1.5, 1.5, -1.5, -1.5), kRadius - 1.5));
        p.restore();
        p.setPen(QPen(toQColor(CalendarPalette::ink, 0.18), 0.75));
        p.drawPath(card(r.adjusted(0.375, 0.375, -0.375, -0.375)));
    }
    if (m_model.reward) paintReward(p, r.adjusted(6, 6, -6, -6), now, dpr);
}

// Picture (48), gap (4) and title form one block centred in the area, with the title limited to
// two lines. With the area centred on 0 and a title 22 high, the block starts at -37, the
// picture's centre is at -13 and the title starts at 15. A door that did not open while shown uses
// the default RevealPop.
void DoorView::paintReward(QPainter& p, const QRectF& area, double now, double dpr) const {
    const RevealPop pop = m_openedAt == never ? RevealPop{} : RevealPop::at(now - m_openedAt);
    const QFont titleFont = m_model.embedded ? systemFont(10, QFont::Normal) : serifFont(9.5, QFont::Medium);
    const QFontMetricsF tm(titleFont);
    const QString title = QString::fromStdString(m_model.reward->title);
    const QRectF titleBox(area.left(), 0, area.width(), 2 * tm.lineSpacing());
    const QRectF used = tm.boundingRect(titleBox, Qt::AlignHCenter | Qt::TextWordWrap, title);
    const double textHeight = std::min(used.height(), 2 * tm.lineSpacing());
    const double top = area.center().y() - (48 + 4 + textHeight) / 2;
    const QPointF centre(area.center().x(), top + 24);

    // The picture pops and wobbles about its centre.
    p.save();
    p.translate(centre);
    p.rotate(pop.tilt);
    p.scale(pop.scale, pop.scale);
    const QRectF box(-24, -24, 48, 48);
    // The pictures are kept between frames and drawn again when the pixel ratio changes, when
    // setModel cleared the mark, or when there is no picture yet.
    if (m_rewardDpr != dpr || m_rewardPicture.isNull()) {
        // Drawn for the largest size of the pop, so it stays sharp throughout.
        const double sharp = dpr * 1.3;
        const Color tint = m_model.embedded ? Color::rgba(0, 0.478, 1) : CalendarPalette::red;  // the accent embedded
        const std::optional<Image> art = AssetName::artImage(m_model.reward->id.rawValue);
        m_rewardPicture = art ? toQImage(*art) : symbolQImage(m_model.reward->symbol, tint, 48, sharp);
        // Stays null for art and for embedded doors, and the drawing below then skips the shadow.
        m_rewardShadow = art || m_model.embedded
                             ? QImage()
                             : symbolQImage(m_model.reward->symbol, CalendarPalette::ink.withAlpha(0.25), 48, sharp);
        // Stores the plain ratio, not the enlarged `sharp`, since that is what the test above
        // compares with.
        m_rewardDpr = dpr;
    }
    const QImage& picture = m_rewardPicture;
    if (!m_rewardShadow.isNull()) p.drawImage(fitted(m_rewardShadow, box.translated(0, 1.5)), m_rewardShadow);
    p.drawImage(fitted(picture, box), picture);
    // Sparks burst from the picture's centre while they spread.
    if (const double alpha = Sparkles::opacity(pop.burst); alpha > 0) {
        // The origin is still the picture's centre, so sparks are placed by their offsets alone
        // and share the pop's tilt and scale. The restore below resets the opacity before the
        // title is drawn.
        p.setOpacity(alpha);
        p.setPen(Qt::NoPen);
        for (int n = 0; n < Sparkles::count; ++n) {
            const Sparkles::Spark s = Sparkles::spark(n, pop.burst);
            p.setBrush(s.white ? QColor(Qt::white) : kYellow);
            const QPointF at(s.dx, s.dy);
            if (s.sparkle) p.drawPath(sparklePath(at, s.size));
            else p.drawEllipse(at, s.size / 2, s.size / 2);
        }
    }
    p.restore();

    // Drawn outside the popped transform, so the title stands still while the picture wobbles.
    p.setFont(titleFont);
    p.setPen(m_model.embedded ? QColor(Qt::black) : toQColor(CalendarPalette::ink, 0.85));
    p.drawText(QRectF(area.left(), top + 52, area.width(), textHeight), Qt::AlignHCenter | Qt::TextWordWrap, title);
}

}  // namespace tevra
