#pragma once
// The display link of the real desktop: a repeating main-loop timer at the preferred rate, stamped
// with the media clock. On the virtual main loop of the tests it runs on virtual time.

#include <memory>

#include "platform/Lifetime.h"
#include "platform/MainLoop.h"
#include "platform/desktop/DisplayLink.h"

namespace tevra {

class TimerDisplayLink final : public DisplayLink {
public:
    explicit TimerDisplayLink(Callback callback);
    ~TimerDisplayLink() override;

    void setPreferredFrameRateRange(FrameRateRange range) override;
    FrameRateRange preferredFrameRateRange() const override { return m_range; }
    void setPaused(bool paused) override;
    bool isPaused() const override { return m_paused; }
    double timestamp() const override { return m_timestamp; }
    double targetTimestamp() const override { return m_target; }
    void invalidate() override;
    bool isValid() const override { return m_valid; }

private:
    void rearm();
    void fire();

    // Shared so that a callback that drops its own link does not destroy the running function.
    std::shared_ptr<Callback> m_callback;
    Lifetime m_lifetime;  // ends the timer jobs with this
    FrameRateRange m_range;
    bool m_paused = true;
    bool m_valid = true;
    double m_interval = 1.0 / 60;
    double m_timestamp = 0;  // media seconds
    double m_target = 0;     // media seconds
    TimerHandle m_timer;
};

}  // namespace tevra
