#pragma once
// A frame clock for one renderer: calls its callback on the main loop once a frame, at a rate
// inside the preferred range, while not paused. X11 has no presentation feedback we could use
// without OpenGL, so the real link is a main-loop timer at the preferred rate; tests fire links by
// hand with explicit timestamps. Main thread only.

#include <functional>

namespace tevra {

// Frames per second. 0 everywhere means "the display's own rate".
struct FrameRateRange {
    double minimum = 0;
    double maximum = 0;
    double preferred = 0;

    // The rate a link runs at: preferred, else maximum, else `fallback`; never below minimum.
    double effectiveRate(double fallback = 60) const;

    friend bool operator==(const FrameRateRange&, const FrameRateRange&) = default;
};

class DisplayLink {
public:
    // Called once a frame with the link itself (read timestamp() there). The owner of the link
    // keeps it; the callback must hold that owner weakly.
    using Callback = std::function<void(DisplayLink&)>;

    virtual ~DisplayLink() = default;

    virtual void setPreferredFrameRateRange(FrameRateRange range) = 0;
    virtual FrameRateRange preferredFrameRateRange() const = 0;
    // A new link starts paused; a paused link delivers no frames.
    virtual void setPaused(bool paused) = 0;
    virtual bool isPaused() const = 0;
    // Media seconds of the frame being delivered (of the last one, outside the callback).
    virtual double timestamp() const = 0;
    // Media seconds at which the next frame is due.
    virtual double targetTimestamp() const = 0;
    // Stops the link for good; it delivers nothing afterwards, also when unpaused.
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

}  // namespace tevra
