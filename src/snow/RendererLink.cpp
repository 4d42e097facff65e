/*
 * Holds the one display link of a renderer and couples its pause to the life of the drawing
 * surface.
 */
#include "snow/RendererLink.h"

#include "platform/desktop/Panel.h"
#include "snow/OnDemandSurface.h"

namespace tevra {

void RendererLink::connect(Panel& panel, FrameRateRange range, std::function<void(DisplayLink&)> frame) {
    // A later call keeps the first link, with its callback and frame rates.
    if (m_link) return;
    m_link = panel.makeDisplayLink(std::move(frame));
    m_link->setPreferredFrameRateRange(range);
}

void RendererLink::disconnect() {
    if (m_link) m_link->invalidate();
    m_link.reset();
}

void RendererLink::updatePause(OnDemandSurface& surface, bool active, bool idle, bool& clear) {
    // Idle counts only while active.
    if (m_link) m_link->setPaused(!(active && !idle));
    if (!active) {
        surface.release();
        clear = true;
    } else if (idle) {
        surface.scheduleRelease();
    }
}

}  // namespace tevra
