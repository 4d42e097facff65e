#pragma once
// The yearly fireworks over the screens. For now only what the overlay manager drives, doing
// nothing yet. Main thread.

#include "platform/Image.h"
#include "shell/DesktopLinks.h"
#include "state/Calendar.h"

namespace tevra {

struct SkyShow;

class SkyShowController {
public:
    // Set once by the overlay manager's start.
    OverlaysFn overlays = neutral::overlays;
    BlockedFn blocked = neutral::displays;

    // Set by apply.
    const SkyShow* show = nullptr;
    bool calm = false;
    bool enabled = false;

    // The yearly trigger, given the live event clock's date; remembers the year of the last show.
    void tick(Date date);
    // Stops the launch timer and removes every live rocket.
    void stop();
    // A show of the fireworks record's short duration, at once.
    void showNow();

    // The soft white glow the sleigh's trail and the bursts emit: 48 × 48 pixels, drawn once.
    static const Image& glowImage();
};

}  // namespace tevra
