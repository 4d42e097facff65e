#pragma once
// One door of the calendar, painted: the closed card with its number (or the program's door
// art), the flip when it opens, the opened inside with its reward popping up among sparks, the
// shake of an early tap and the "TODAY" badge. It keeps only its animation state; the grid
// gives it its DoorModel and the time (seconds of the view's own clock). Main thread.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <limits>

#include "events/DoorModel.h"

class QPainter;

namespace tevra {

class DoorView {
public:
    static constexpr double side = 92;  // points

    enum class Tap { Shake, Open, ShowDetail };

    // A door first given already opened shows its back up; one that opens while shown flips on
    // the opening spring and pops its reward.
    void setModel(const DoorModel& model, double now);
    const DoorModel& model() const { return m_model; }

    // What a click does: a locked door shakes (here), an openable one asks the grid to open it,
    // an opened one shows its detail.
    Tap tap(double now);

    double flipProgress(double now) const;
    bool isMoving(double now) const;
    // Paints the door with its card's top left at `origin`; the lift, shadow and badge reach a
    // little outside the card.
    void paint(QPainter& painter, QPointF origin, double now, double dpr) const;

private:
    void paintFront(QPainter& painter, const QRectF& card) const;
    void paintBack(QPainter& painter, const QRectF& card, double now, double dpr) const;
    void paintReward(QPainter& painter, const QRectF& area, double now, double dpr) const;

    static constexpr double never = -std::numeric_limits<double>::infinity();

    DoorModel m_model;
    bool m_hasModel = false;
    double m_openedAt = never;  // the flip's and the reveal's start
    double m_shakes = 0;        // counts early taps
    double m_shakeFrom = 0;
    double m_shakeStart = never;
    // The reward's picture and its shadow, drawn once (frames of the pop only scale them).
    mutable QImage m_rewardPicture, m_rewardShadow;
    mutable double m_rewardDpr = 0;
};

}  // namespace tevra
