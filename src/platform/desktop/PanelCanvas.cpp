#include "platform/desktop/PanelCanvas.h"

#include <cmath>

#include "platform/render/Transaction.h"

namespace tevra {

namespace {
// Each drawing costs the X server and the compositing manager a repaint of what changed, and the
// snow changes 30 times a second: animations draw at that rate too.
constexpr FrameRateRange kCanvasRate{20, 30, 30};
}  // namespace

PanelCanvas::PanelCanvas(Size size, double scale, const MakeLink& makeLink, Present present)
    : m_present(std::move(present)), m_size(size), m_scale(scale) {
    m_link = makeLink(m_lifetime.guard([this](DisplayLink& link) { frame(link); }));
    m_link->setPreferredFrameRateRange(kCanvasRate);
    m_root->setName("panel");
    m_root->setAnchorPoint({0, 0});
    m_root->setBounds({0, 0, size.width, size.height});
    m_commitObserver = Transaction::addCommitObserver(m_lifetime.guard([this] { setNeedsFrame(); }));
}

PanelCanvas::~PanelCanvas() {
    Transaction::removeCommitObserver(m_commitObserver);
    m_link->invalidate();
}

void PanelCanvas::setSize(Size size, double scale) {
    if (size == m_size && scale == m_scale) return;
    m_size = size;
    m_scale = scale;
    m_resized = true;
    m_root->setBounds({0, 0, size.width, size.height});
    setNeedsFrame();
}

void PanelCanvas::setShowing(bool showing) {
    if (showing == m_showing) return;
    m_showing = showing;
    if (showing) {
        // The picture may be stale: redraw once whatever the tree says.
        m_resized = true;
        setNeedsFrame();
    } else {
        m_link->setPaused(true);
    }
}

void PanelCanvas::setTarget(Target target, Ready ready) {
    m_target = std::move(target);
    m_ready = std::move(ready);
    m_resized = true;
    setNeedsFrame();
}

void PanelCanvas::setNeedsFrame() {
    if (m_showing) m_link->setPaused(false);
}

void PanelCanvas::frame(DisplayLink& link) {
    const double now = link.timestamp();
    if (!m_showing) {
        link.setPaused(true);
        return;
    }
    if (m_resized || m_compositor.needsRender(*m_root, now)) {
        // The last picture is still being read: drawing now would wait for it. The next frame draws.
        if (m_ready && !m_ready()) return;
        if (m_resized) m_compositor.invalidate();
        m_resized = false;
        ++m_renders;
        const int pw = int(std::ceil(m_size.width * m_scale - 1e-9)), ph = int(std::ceil(m_size.height * m_scale - 1e-9));
        if (BitmapContext* target = m_target ? m_target(pw, ph, m_scale) : nullptr) {
            m_image = {};
            const Damage& damage = m_compositor.renderInto(*m_root, now, *target);
            if (m_present && !damage.isEmpty()) m_present(m_image, damage);
        } else {
            m_image = {};  // lets the compositor reuse the pixels
            m_image = m_compositor.render(*m_root, now, m_size, m_scale);
            if (m_present && !m_compositor.lastDamage().isEmpty()) m_present(m_image, m_compositor.lastDamage());
        }
    }
    // Sleep until the next commit unless the next frame would differ (an animation runs, or one
    // just ended and its final state is still to draw).
    if (!m_compositor.needsRender(*m_root, link.targetTimestamp())) link.setPaused(true);
}

}  // namespace tevra
