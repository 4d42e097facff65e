#pragma once
// The countdown card: a widget-sized panel on the desktop, over the desktop's icons and under every
// application window, on every desktop. It counts down to the season's day in days, hours, minutes
// and seconds and shows the greeting on the day itself. The user drags it anywhere; its frame is
// kept in the settings under "Tevra.CountdownCard".
//
// CountdownCardController owns the panel, its model and a once-a-second tick; DesktopCardPanel
// is the panel with its content; CardRootView takes the presses on the card and drags it;
// CountdownCardModel holds what CountdownCardView draws. The overlay manager makes the one
// controller and drives it. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "extras/CountdownCardView.h"
#include "platform/Geometry.h"
#include "platform/Lifetime.h"
#include "platform/MainLoop.h"
#include "platform/Observation.h"
#include "platform/desktop/Screens.h"
#include "state/Countdown.h"
#include "state/EventClock.h"

namespace tevra {

class Defaults;
class Layer;
class Panel;
class PanelFactory;

// What the card view draws. Each property notifies only when it is given a different value.
class CountdownCardModel {
public:
    explicit CountdownCardModel(Countdown spec) : m_spec(std::move(spec)) {}

    const Countdown& spec() const { return m_spec.get(); }
    void setSpec(Countdown spec) { m_spec.set(std::move(spec)); }
    const Countdown::Reading& reading() const { return m_reading.get(); }
    void setReading(Countdown::Reading reading) { m_reading.set(reading); }
    // The target day as the user's locale writes it; empty when there is none.
    const std::string& dateText() const { return m_dateText.get(); }
    void setDateText(std::string text) { m_dateText.set(std::move(text)); }

private:
    Observed<Countdown> m_spec;
    Observed<Countdown::Reading> m_reading{Countdown::Today{}};
    Observed<std::string> m_dateText;
};

// Takes presses on the card rectangle only (the band around it passes them to what lies below) and
// turns each into a drag of the whole panel: the frame follows the pointer until the release.
class CardRootView {
public:
    // `panel` outlives the view (the DesktopCardPanel owns both).
    CardRootView(Panel& panel, Rect card);

    std::function<void()> onDrag;    // a press on the card, before the drag begins
    std::function<void()> onMoved;   // a drag ended with the panel moved
    const Rect& card() const { return m_card; }  // panel-local points

private:
    Panel& m_panel;
    Rect m_card;
    std::optional<Point> m_grab;  // the pressed point, panel-local, while dragging
    bool m_moved = false;
};

// The platform panel at the desktop-widget level with the card's content: a layer showing the
// view's picture, redrawn when (and only when) something the view reads changes.
class DesktopCardPanel {
public:
    static constexpr Size contentSize{360, 180};
    static constexpr double cardInset = 8;

    // Null when there is no panel factory.
    static std::unique_ptr<DesktopCardPanel> make(PanelFactory& factory, std::shared_ptr<CountdownCardModel> model);
    ~DesktopCardPanel();

    Panel& window() const { return *m_window; }
    const std::shared_ptr<Panel>& sharedWindow() const { return m_window; }
    CardRootView& root() { return *m_root; }
    // Pixels per point of the card's picture (the screen's).
    void setScale(double scale);
    uint64_t drawCount() const { return m_draws; }

private:
    DesktopCardPanel(std::shared_ptr<Panel> window, std::shared_ptr<CountdownCardModel> model);
    void redraw();

    std::shared_ptr<Panel> m_window;
    std::shared_ptr<CountdownCardModel> m_model;
    CountdownCardView m_view;
    std::unique_ptr<CardRootView> m_root;
    std::shared_ptr<Layer> m_content;
    double m_scale = 1;
    uint64_t m_draws = 0;
    Lifetime m_lifetime;
};

class CountdownCardController {
public:
    // Where the card is placed and kept. Null fields: the card cannot be shown (logged once).
    struct Environment {
        PanelFactory* panels = nullptr;
        Screens* screens = nullptr;
        Defaults* defaults = nullptr;
    };
    static constexpr const char* frameKey = "Tevra.CountdownCard";

    // What the manager decides: the season's card record (kept as a copy), whether the card shows
    // in screenshots and screen sharing, and whether it shows.
    struct Config {
        std::optional<Countdown> spec{};
        bool capturable = true;
        bool enabled = false;
        bool operator==(const Config&) const = default;
    };

    CountdownCardController();
    explicit CountdownCardController(Environment environment);
    ~CountdownCardController();

    // Set by the manager's start: fast window polling while the card is dragged.
    std::function<void()> onDrag = [] {};
    // The live event clock, which the card reads for the date.
    std::function<EventClock()> clock = [] { return EventClock::live(); };

    // Refreshes only when the configuration differs (the card record field by field).
    void configure(Config config);
    const Config& config() const { return m_config; }
    const Countdown* spec() const { return m_config.spec ? &*m_config.spec : nullptr; }

    // The card's panel, once one was made.
    const std::shared_ptr<Panel>& panel() const;
    DesktopCardPanel* cardPanel() const { return m_card.get(); }
    const CountdownCardModel* model() const { return m_model.get(); }
    // Whether the once-a-second tick is scheduled.
    bool isTicking() const { return m_timer.isActive(); }

    // Enabled with a card record: shows and updates the card; otherwise stops its tick and hides it.
    void refresh();
    // Moves the card back to its default place when the centre of its frame lies on no screen.
    void keepOnScreen(Panel& panel);
    // The once-a-second work: a new reading while some of the card can be seen.
    void tick();
    void updateReading();

    // Top right of the first screen's visible frame, 8 pt in; from the zero rectangle without screens.
    static Point defaultOrigin(Size size, const std::vector<Screen>& screens);
    // "x y width height" in global points, as kept under frameKey; none for anything else.
    static std::optional<Rect> parseFrame(const std::string& text);
    static std::string frameText(const Rect& frame);

private:
    void makePanel();
    void scheduleTick();
    void saveFrame();
    std::vector<Screen> screens() const;

    Environment m_env;
    Config m_config;
    std::shared_ptr<CountdownCardModel> m_model;
    std::optional<Date> m_dateTextTarget;  // the day dateText names, so a tick formats only a new one
    std::unique_ptr<DesktopCardPanel> m_card;
    TimerHandle m_timer;
    Lifetime m_lifetime;
};

}  // namespace tevra
