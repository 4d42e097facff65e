#pragma once
// The display link of a disc renderer (snowfall or debris) and the pause rule both follow: the
// link runs only while the renderer is active and has something to show; an inactive renderer
// gives its surface up at once, an idle one 2 s later. Main thread only.

#include <functional>
#include <memory>

#include "platform/desktop/DisplayLink.h"

namespace tevra {

class OnDemandSurface;
class Panel;

class RendererLink {
public:
    RendererLink() = default;
    ~RendererLink() { disconnect(); }
    RendererLink(const RendererLink&) = delete;
    RendererLink& operator=(const RendererLink&) = delete;

    // Makes the panel's link once; `frame` is guarded by the renderer's Lifetime.
    void connect(Panel& panel, FrameRateRange range, std::function<void(DisplayLink&)> frame);
    // Stops the link for good and forgets it.
    void disconnect();
    // `clear` is the renderer's "the surface shows nothing", set when the surface goes.
    void updatePause(OnDemandSurface& surface, bool active, bool idle, bool& clear);

    DisplayLink* get() const { return m_link.get(); }

private:
    std::unique_ptr<DisplayLink> m_link;
};

}  // namespace tevra
