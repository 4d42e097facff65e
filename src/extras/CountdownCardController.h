#pragma once
// The countdown card: a small panel showing the days left to the season's day. For now only what
// the overlay manager drives: the values apply sets and the operations it calls, doing nothing
// yet (no panel is made). Main thread.

#include <functional>
#include <memory>

#include "state/EventClock.h"

namespace tevra {

struct Countdown;
class Panel;

class CountdownCardController {
public:
    // Set by the manager's start: fast window polling while the card is dragged.
    std::function<void()> onDrag = [] {};
    // The live event clock, which the card reads for the date.
    std::function<EventClock()> clock = [] { return EventClock::live(); };

    bool capturable = true;  // the card shows in screenshots and screen sharing
    bool enabled = false;

    const Countdown* spec() const { return m_spec; }
    // Stores the card record and refreshes only when it changed.
    void setSpec(const Countdown* spec);

    // The card's panel, once one was made.
    const std::shared_ptr<Panel>& panel() const { return m_panel; }

    // Enabled with a card record: shows and updates the card; otherwise stops its timer and hides it.
    void refresh();
    // Moves the card back to its default place when the centre of its frame lies on no screen.
    void keepOnScreen(Panel& panel);

private:
    const Countdown* m_spec = nullptr;
    std::shared_ptr<Panel> m_panel;
};

}  // namespace tevra
