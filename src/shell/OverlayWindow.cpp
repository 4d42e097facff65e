/*
 * Builds the snow overlay of one screen from three panels: a backdrop under the windows, then a
 * dock strip and a full-screen panel above them. The constructor makes the panels and hangs the
 * layers in them, layout() sizes what they hold, and setScreen() repeats the sizing for a new
 * screen. setActive() decides which panels show, from flags that setGround() and
 * setParticlesBehindWindows() change before they call it again. teardown() closes the panels once,
 * whether it is called early or by the destructor.
 */
#include "stage/OverlayWindow.h"

#include <algorithm>

#include "platform/Color.h"
#include "platform/desktop/Panel.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"
#include "decorations/DockDrapeLayer.h"
#include "decorations/MenuBarDrapeLayer.h"
#include "snow/DebrisRenderer.h"
#include "snow/DriftLayer.h"
#include "snow/FallingParticles.h"
#include "snow/Snowfall.h"

namespace tevra {

namespace {
// The system blue at the debug tint's alpha.
constexpr Color kDebugTint = Color::rgba(0 / 255.0, 122 / 255.0, 255 / 255.0, 0.08);
}  // namespace

// The strip starts at the screen's minY and spans its width. Its height is capped at the screen's:
// with a strip height of 200, a frame 150 pt high gives 150.
Rect OverlayWindow::dockFrame(const Rect& screenFrame) {
    return {screenFrame.minX(), screenFrame.minY(), screenFrame.width(),
            std::min(screenFrame.height(), dockStripHeight)};
}

OverlayWindow::OverlayWindow(PanelFactory& panels, const ScreenInfo& screen, const ParticleStyle& style,
                             const Defaults& defaults)
    : m_screenInfo(screen),
      m_dockDrape(std::make_unique<DockDrapeLayer>()),
      m_menuBarDrape(std::make_unique<MenuBarDrapeLayer>()),
      m_drifts(std::make_unique<DriftLayer>()),
      m_interactive(Layer::make()),
      m_ground(Layer::make()) {
    m_interactive->setName("interactive");
    m_ground->setName("ground");
    m_backdrop = panels.makePanel(PanelLevel::BelowWindows, screen.frame, "Tevra backdrop");
    m_dockPanel = panels.makePanel(PanelLevel::AboveWindows, dockFrame(screen.frame), "Tevra dock");
    m_panel = panels.makePanel(PanelLevel::AboveWindows, screen.frame, "Tevra overlay");
    m_rootView = std::make_unique<OverlayRootView>(*m_panel);
    // The snowfall is made for m_panel, so that panel has to exist by now.
    m_particles = makeSnowfall(style, defaults, *m_panel);
    m_debris = DebrisRenderer::make(screen.scale);

    Transaction::Scope transaction;
    m_dockPanel->contentLayer()->addSublayer(m_dockDrape->layer());
    m_dockPanel->contentLayer()->addSublayer(m_drifts->dockLayer());
    m_backdrop->contentLayer()->addSublayer(m_ground);
    // Only the panel the snow falls in is busy all over; the others hold decorations.
    m_dockPanel->setMostlyClear(true);
    m_backdrop->setMostlyClear(true);

    const auto& root = m_rootView->layer();
    // Sublayers stack in the order they are added: the snow lies lowest, the debris above the
    // drapes and drifts, and the debug outlines on top.
    root->addSublayer(m_particles->layer());
    root->addSublayer(m_menuBarDrape->layer());
    root->addSublayer(m_drifts->layer());
    if (m_debris) root->addSublayer(m_debris->layer());
    root->addSublayer(m_interactive);
    root->addSublayer(m_debugOutlines.layer());

    layout(screen.frame.width(), screen.frame.height());
    // Comes after layout(), so the simulation already has the overlay's size when the first frame
    // steps it; pieces outside that size are discarded.
    if (m_debris) m_debris->connect(*m_panel);
}

OverlayWindow::~OverlayWindow() { teardown(); }

void OverlayWindow::setScreen(const ScreenInfo& screen) {
    m_screenInfo = screen;
    // After teardown the panels are closed, so only the record of the screen is updated.
    if (m_tornDown) return;
    m_panel->setFrame(screen.frame);
    m_backdrop->setFrame(screen.frame);
    m_dockPanel->setFrame(dockFrame(screen.frame));
    layout(screen.frame.width(), screen.frame.height());
}

void OverlayWindow::layout(double width, double height) {
    m_particles->resize(width, height, m_screenInfo.scale);
    m_drifts->resize(width, height, m_screenInfo.scale);
    if (m_debris) m_debris->resize(width, height, m_screenInfo.scale);
    m_debugOutlines.resize(width, height);
    Transaction::Scope transaction;
    m_interactive->setFrame({0, 0, width, height});
    m_ground->setFrame({0, 0, width, height});
}

// Both flags are stored even while inactive, because setGround() and setParticlesBehindWindows()
// pass them back in to work out again which panels show.
void OverlayWindow::setActive(Active active, DockShown dockShown) {
    m_isActive = active == Active::Yes;
    m_dockShown = dockShown == DockShown::Yes;
    m_particles->setActive(m_isActive);
    if (m_debris) m_debris->setActive(m_isActive);
    if (m_tornDown) return;
    if (!m_isActive) {
        m_panel->orderOut();
        m_dockPanel->orderOut();
        m_backdrop->orderOut();
        return;
    }
    m_panel->orderFront();
    if (m_dockShown) m_dockPanel->orderFront();
    else m_dockPanel->orderOut();
    // The backdrop comes up only while it has something to carry: the snow itself, or a ground
    // that some owner uses.
    if (m_particlesBehindWindows || m_groundInUse) m_backdrop->orderFront();
    else m_backdrop->orderOut();
}

void OverlayWindow::setParticlesBehindWindows(bool behind) {
    if (behind == m_particlesBehindWindows) return;
    m_particlesBehindWindows = behind;
    {
        Transaction::Scope transaction;
        const auto layer = m_particles->layer();
        layer->removeFromSuperlayer();
        const auto& parent = behind ? m_backdrop->contentLayer() : m_rootView->layer();
        // Index 0 puts the snow beneath the parent's other layers, the place the constructor gave
        // it. Appended instead, it would come back on top of the drapes and drifts.
        parent->insertSublayer(layer, 0);
    }
    m_backdrop->setMostlyClear(!behind);
    m_panel->setMostlyClear(behind);
    setActive(m_isActive ? Active::Yes : Active::No, m_dockShown ? DockShown::Yes : DockShown::No);
}

// The ground stays in use until its last owner lets go: if A and B both ask for it and A leaves, B
// still holds it and nothing changes. Asking twice under one name counts once, as the owners form
// a set.
void OverlayWindow::setGround(bool inUse, const std::string& owner) {
    if (inUse) m_groundOwners.insert(owner);
    else m_groundOwners.erase(owner);
    const bool nowInUse = !m_groundOwners.empty();
    if (nowInUse == m_groundInUse) return;
    m_groundInUse = nowInUse;
    setActive(m_isActive ? Active::Yes : Active::No, m_dockShown ? DockShown::Yes : DockShown::No);
}

void OverlayWindow::setDebugTint(bool on) {
    m_rootView->layer()->setBackgroundColor(on ? kDebugTint : Color::clear());
}

void OverlayWindow::setSharing(bool capturable) {
    const SharingType wanted = capturable ? SharingType::ReadOnly : SharingType::None;
    for (Panel* panel : {m_panel.get(), m_backdrop.get(), m_dockPanel.get()})
        if (panel->sharingType() != wanted) panel->setSharingType(wanted);
}

void OverlayWindow::teardown() {
    if (m_tornDown) return;
    m_tornDown = true;
    m_particles->setActive(false);
    // Only the link is dropped here. Unlike setActive(false), this does not deliver the snow still
    // in the air to the surfaces below.
    if (m_debris) m_debris->disconnect();
    m_rootView->onMouseDown = m_rootView->onMouseDragged = m_rootView->onMouseUp = nullptr;
    m_panel->setIgnoresMouse(true);
    m_panel->orderOut();
    m_panel->close();
    m_backdrop->orderOut();
    m_backdrop->close();
    m_dockPanel->orderOut();
    m_dockPanel->close();
}

}  // namespace tevra
