#pragma once
// What a panel shows: the root of its layer tree and the compositor that draws it. It renders only
// when a commit changed the tree or an animation runs, on the frames of its own display link, so
// never faster than that link; the link sleeps while nothing changes or the panel is hidden. Each
// frame draws only its damage, and is presented only when it drew something. The link runs at 30
// frames a second (range 20-30); on the desktop it is a draw link of the panels' shared frame clock.
// The real and the fake panels share it. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/Lifetime.h"
#include "platform/desktop/DisplayLink.h"
#include "platform/BitmapContext.h"
#include "platform/render/Compositor.h"
#include "platform/render/Layer.h"

namespace tevra {

class PanelCanvas {
public:
    using MakeLink = std::function<std::unique_ptr<DisplayLink>(DisplayLink::Callback)>;
    // Receives each new picture (valid until the next one; null when drawn into the panel's own
    // target) and what changed in it (pixels, rows from the top).
    using Present = std::function<void(const Image&, const Damage&)>;
    // A bitmap of the panel's own to draw into (over a shared-memory image), of the size asked;
    // null when it has none. It must keep its pixels between frames.
    using Target = std::function<BitmapContext*(int pixelWidth, int pixelHeight, double scale)>;
    // Whether the target can be drawn into now without waiting (the X server has read the last
    // picture); while it cannot, frames are put off to the next.
    using Ready = std::function<bool()>;

    // `size` in points, `scale` pixels per point.
    PanelCanvas(Size size, double scale, const MakeLink& makeLink, Present present);
    ~PanelCanvas();
    PanelCanvas(const PanelCanvas&) = delete;
    PanelCanvas& operator=(const PanelCanvas&) = delete;

    // Bounds (0, 0, width, height) in the panel's points, y up.
    const std::shared_ptr<Layer>& root() const { return m_root; }
    void setSize(Size size, double scale);
    // Renders only while showing; showing again draws the tree as it is now.
    void setShowing(bool showing);
    // Asks for a frame (a commit changed some tree; maybe this one).
    void setNeedsFrame();
    // Frames are drawn into the target from now on (and drawn whole once).
    void setTarget(Target target, Ready ready = nullptr);

    const Image& image() const { return m_image; }
    uint64_t renderCount() const { return m_renders; }
    const DisplayLink& link() const { return *m_link; }

private:
    void frame(DisplayLink& link);

    Lifetime m_lifetime;
    std::shared_ptr<Layer> m_root = Layer::make();
    Compositor m_compositor;
    std::unique_ptr<DisplayLink> m_link;
    Present m_present;
    Target m_target;
    Ready m_ready;
    Size m_size;
    double m_scale = 1;
    bool m_showing = false;
    bool m_resized = true;  // the picture must be redrawn at the new size
    Image m_image;
    uint64_t m_renders = 0;
    uint64_t m_commitObserver = 0;
};

}  // namespace tevra
