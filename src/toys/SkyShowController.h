#pragma once
// The fireworks: once a year at the season's month, day and hour (local time), and whenever the
// user asks, rockets climb from below the bottom of an active, unblocked screen and burst into
// stars and a late crackle, with a whoosh and a bang panned by where they rose. Rockets and bursts
// are additive emitter layers in the overlays' interactive layers. Nothing runs between shows but
// the once-a-second date check: no timer ever waits longer than one launch interval. Times in media
// seconds. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Color.h"
#include "platform/Image.h"
#include "platform/Lifetime.h"
#include "platform/MainLoop.h"
#include "stage/DesktopLinks.h"
#include "stage/SceneServices.h"
#include "state/Calendar.h"

namespace tevra {

struct SkyShow;
class Defaults;
class EmitterLayer;
class Layer;
class SoundPlayer;

class SkyShowController {
public:
    // The settings key holding the year of the last yearly show.
    static constexpr const char* lastYearKey = "skyShow.lastYear";
    using RandomFn = std::function<uint64_t()>;

    // What the manager decides: the fireworks record (it lives as long as its season), calm (reduce
    // motion or a call) and whether the weather runs.
    struct Config {
        const SkyShow* show = nullptr;
        bool calm = false;
        bool enabled = false;
        bool operator==(const Config&) const = default;
    };

    // `services` belongs to the overlay manager that owns the controller and outlives it;
    // `defaults` keeps the year of the last show (null: every yearly start counts as new).
    SkyShowController(const SceneServices& services, std::shared_ptr<Defaults> defaults);
    ~SkyShowController();
    SkyShowController(const SkyShowController&) = delete;
    SkyShowController& operator=(const SkyShowController&) = delete;

    Calendar calendar = Calendar::current();
    RandomFn random;
    // Null: SoundPlayer::shared().
    SoundPlayer* sounds = nullptr;

    // Applies what differs from the last configuration: a show stops when the season has none,
    // when calm comes or when the weather stops.
    void configure(const Config& config);
    const Config& config() const { return m_config; }

    // The yearly trigger, given the live event clock's date; remembers the year of the last show.
    void tick(Date date);
    // A show of the fireworks record's short duration, at once; extends a running show.
    void showNow();
    // Stops the launch timer and removes every live rocket and burst.
    void stop();
    // Arms the one-shot launch timer.
    void scheduleLaunch(double delay);
    // One launch step: one or two rockets on a random active, unblocked screen, then the next.
    void launch();

    // One rocket climbing on that overlay, bursting at its apex.
    void rocket(const SkyShow& spec, const std::shared_ptr<OverlayWindow>& overlay);
    // A burst at (x, y) in the overlay's interactive layer.
    void burst(const std::vector<Color>& colors, const std::shared_ptr<OverlayWindow>& overlay, double x, double y,
               double scale);
    void removeLive(const Layer* layer);

    bool isRunning() const { return m_timer.has_value(); }
    double endsAt() const { return m_endsAt; }
    const std::vector<std::shared_ptr<Layer>>& live() const { return m_live; }

    // The soft white glow the sleigh's trail and the bursts emit: 48 × 48 pixels, drawn once.
    static const Image& glowImage();

private:
    double closed(double lo, double hi);
    SoundPlayer& soundPlayer() const;
    // Takes the layer down after `delay` s, while the controller lives.
    void removeLater(double delay, std::weak_ptr<EmitterLayer> layer);

    const SceneServices& m_services;
    std::shared_ptr<Defaults> m_defaults;
    Config m_config;
    double m_endsAt = 0;
    std::optional<TimerHandle> m_timer;  // set exactly while a show is scheduled
    std::vector<std::shared_ptr<Layer>> m_live;
    Lifetime m_lifetime;  // ends the timer and the delayed tasks with this
};

}  // namespace tevra
