/*
 * Stands in for on-screen panels, their frame links and the tray icon, so that a test drives each
 * by hand. A panel's state changes are kept as events, and a shown desktop widget also reports its
 * frame through the listing callback. Links register in a list shared with their panel; firing
 * goes from the factory through its live panels to each link's callback. Mouse input passes the
 * panel's visibility and click-through checks before it reaches a handler. Once closed, a panel
 * ignores further frame, order and sharing changes.
 */
#include "support/FakePanel.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Layer.h"

namespace tevra::test {

FakeDisplayLink::FakeDisplayLink(Callback callback, std::shared_ptr<Registry> registry)
    : m_callback(std::make_shared<Callback>(std::move(callback))), m_registry(registry) {
    // The registry holds raw pointers, so the destructor must take this one out again. The link
    // keeps only a weak reference, since its owner may let it outlive the panel.
    registry->push_back(this);
}

FakeDisplayLink::~FakeDisplayLink() {
    if (auto registry = m_registry.lock()) std::erase(*registry, this);
}

bool FakeDisplayLink::fire(double mediaTime) {
    // A link starts paused, so it delivers nothing until its owner unpauses it.
    if (m_paused || !m_valid) return false;
    m_timestamp = mediaTime;
    ++m_frames;
    // Sharing the closure keeps it alive while it runs; after the call no member may be touched.
    auto callback = m_callback;  // the callback may drop this link
    if (*callback) (*callback)(*this);
    return true;
}

// Only a desktop widget keeps the listing; at other levels it is empty, which turns every later
// report into a no-op.
FakePanel::FakePanel(uint32_t number, PanelLevel level, const Rect& frame, std::string name,
                     WidgetPanelListing listing)
    : m_number(number),
      m_listing(level == PanelLevel::DesktopWidget ? std::move(listing) : WidgetPanelListing{}),
      m_level(level),
      m_frame(frame),
      m_name(std::move(name)),
      m_root(Layer::make()) {
    m_root->setName("panel");
    m_root->setAnchorPoint({0, 0});
    m_root->setBounds({0, 0, frame.width(), frame.height()});
}

// A panel dropped while shown, without a close, must still leave the window list.
FakePanel::~FakePanel() {
    if (m_visible && m_listing) m_listing(m_number, std::nullopt);
}

// A shown desktop widget is in the window list, like the real card.
void FakePanel::relist() {
    if (m_listing) m_listing(m_number, m_visible ? std::optional<Rect>(m_frame) : std::nullopt);
}

void FakePanel::setFrame(const Rect& frame) {
    if (m_closed || frame == m_frame) return;
    m_frame = frame;
    m_root->setBounds({0, 0, frame.width(), frame.height()});
    m_events.push_back(PanelEvent::SetFrame);
    // A hidden panel stays unlisted; its new frame is reported at the next orderFront.
    if (m_visible) relist();
}

void FakePanel::orderFront() {
    if (m_closed) return;
    m_visible = true;
    m_events.push_back(PanelEvent::OrderFront);
    relist();
}

void FakePanel::orderOut() {
    if (m_closed) return;
    m_visible = false;
    m_events.push_back(PanelEvent::OrderOut);
    relist();
}

void FakePanel::close() {
    if (m_closed) return;
    m_visible = false;
    m_closed = true;
    m_events.push_back(PanelEvent::Close);
    // Visibility is already false here, so this reports the panel as gone. It passes the stored
    // number, because windowNumber() now gives 0.
    relist();
}

void FakePanel::setIgnoresMouse(bool ignores) {
    if (m_closed || ignores == m_ignoresMouse) return;
    m_ignoresMouse = ignores;
    m_events.push_back(PanelEvent::SetIgnoresMouse);
}

void FakePanel::setSharingType(SharingType type) {
    if (m_closed || type == m_sharing) return;
    m_sharing = type;
    m_events.push_back(PanelEvent::SetSharingType);
}

std::unique_ptr<DisplayLink> FakePanel::makeDisplayLink(DisplayLink::Callback callback) {
    return std::make_unique<FakeDisplayLink>(std::move(callback), m_links);
}

int FakePanel::orderCount() const {
    return int(std::count_if(m_events.begin(), m_events.end(), [](PanelEvent e) {
        return e == PanelEvent::OrderFront || e == PanelEvent::OrderOut;
    }));
}

Image FakePanel::render(double mediaTime, double scale) {
    // Sizes round up: 33.5 points at scale 1 make 34 pixels. The compositor is not run, so
    // presentedDamage() still describes the last drawn render.
    if (!m_visible) return Image::create(int(std::ceil(m_frame.width() * scale)),
                                         int(std::ceil(m_frame.height() * scale)), scale);
    return m_compositor.render(*m_root, mediaTime, m_frame.size, scale);
}

bool FakePanel::deliver(const std::function<void(Point, double)>& handler, Point local, double time) const {
    if (!m_visible || m_ignoresMouse) return false;
    // With no handler set the panel still takes the event, hence true.
    if (handler) handler(local, time);
    return true;
}

bool FakePanel::press(Point local, double time) {
    // Only a press is tested against the region, so a drag that began inside can continue and end
    // outside it.
    if (m_mouseRegion && !m_mouseRegion->contains(local)) return false;
    return deliver(m_handlers.down, local, time);
}
bool FakePanel::drag(Point local, double time) { return deliver(m_handlers.dragged, local, time); }
bool FakePanel::release(Point local, double time) { return deliver(m_handlers.up, local, time); }

int FakePanel::fireDisplayLinks(double mediaTime) {
    int ran = 0;
    // Copy: a frame may make or drop links.
    const auto links = *m_links;
    // Each link is looked up again before use, since an earlier callback may have destroyed it and
    // left its pointer dangling in the copy.
    for (auto* link : links)
        if (std::find(m_links->begin(), m_links->end(), link) != m_links->end() && link->fire(mediaTime)) ++ran;
    return ran;
}

std::shared_ptr<Panel> FakePanelFactory::makePanel(PanelLevel level, const Rect& frame, const std::string& name) {
    auto panel = std::make_shared<FakePanel>(m_next++, level, frame, name, m_listing);
    // Held weakly: the caller owns the panel, and its entry here expires with it.
    m_panels.push_back(panel);
    return panel;
}

std::vector<std::shared_ptr<FakePanel>> FakePanelFactory::panels() const {
    std::vector<std::shared_ptr<FakePanel>> out;
    for (const auto& w : m_panels)
        if (auto p = w.lock()) out.push_back(std::move(p));
    return out;
}

std::vector<std::shared_ptr<FakePanel>> FakePanelFactory::panels(const std::string& name) const {
    auto all = panels();
    std::erase_if(all, [&](const auto& p) { return p->name() != name; });
    return all;
}

int FakePanelFactory::fireDisplayLinks(double mediaTime) {
    int ran = 0;
    // The returned list holds strong references, so a panel released by a callback lives until the
    // loop ends.
    for (const auto& p : panels()) ran += p->fireDisplayLinks(mediaTime);
    return ran;
}

std::vector<std::string> FakeTray::menuTitles() const {
    std::vector<std::string> out;
    for (const auto& item : m_menu) out.push_back(item.title);
    return out;
}

bool FakeTray::click() {
    if (!m_click) return false;
    m_click();
    return true;
}

bool FakeTray::choose(const std::string& title) {
    for (const auto& item : m_menu) {
        if (item.title != title) continue;
        auto action = item.action;  // the action may replace the menu
        if (action) action();
        // The first match ends the search, even when it has no action. Going on would be unsafe
        // once the action has replaced the menu being walked.
        return true;
    }
    return false;
}

}  // namespace tevra::test
