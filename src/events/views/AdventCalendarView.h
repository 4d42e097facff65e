#pragma once
// The Advent calendar: a header with the opened-door counter and a grid of one door per event.
// In the Advent window it is a printed paper page with a large serif title, the counter in
// capitals and the Collection and Wallpapers buttons; embedded (the settings page) it is a plain
// counter line over the grid. While shown it runs the refresh that keeps the model's `now`
// current and opens the missed doors; it follows the model and the Store by change tracking.
// Main thread.

#include <QWidget>
#include <memory>

#include "events/EventWindow.h"
#include "events/Task.h"

class QLabel;

namespace tevra {

class AdventCalendarModel;
class DoorGrid;

class AdventCalendarView final : public QWidget {
public:
    explicit AdventCalendarView(AdventContent content, QWidget* parent = nullptr);
    ~AdventCalendarView() override;

    const std::shared_ptr<AdventCalendarModel>& model() const { return m_content.model; }
    // The middle of door `index` in this view's coordinates, and the widget that takes its clicks.
    QPoint doorCenter(int index) const;
    QWidget* doorGrid() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void follow();

    AdventContent m_content;
    QLabel* m_counter = nullptr;
    DoorGrid* m_grid = nullptr;
    Task m_refresh;
};

}  // namespace tevra
