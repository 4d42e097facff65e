#pragma once
// Recording panels for tests: every order, frame, click-through and sharing change is kept; the
// layer tree renders to an Image on request at an explicit media time; display links deliver
// frames only when the test fires them. Mouse presses reach the handlers only while the panel
// takes the mouse, as on the real desktop. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "platform/desktop/Panel.h"
#include "platform/desktop/Tray.h"
#include "platform/render/Compositor.h"

namespace tevra::test {

class FakeDisplayLink final : public DisplayLink {
public:
    using Registry = std::vector<FakeDisplayLink*>;
    FakeDisplayLink(Callback callback, std::shared_ptr<Registry> registry);
    ~FakeDisplayLink() override;

    void setPreferredFrameRateRange(FrameRateRange range) override { m_range = range; }
    FrameRateRange preferredFrameRateRange() const override { return m_range; }
    void setPaused(bool paused) override { m_paused = paused; }
    bool isPaused() const override { return m_paused; }
    double timestamp() const override { return m_timestamp; }
    double targetTimestamp() const override { return m_timestamp + 1 / m_range.effectiveRate(); }
    void invalidate() override { m_valid = false; }
    bool isValid() const override { return m_valid; }

    // One frame at `mediaTime`, when running (valid and not paused). Returns whether it ran.
    bool fire(double mediaTime);
    int frames() const { return m_frames; }

private:
    std::shared_ptr<Callback> m_callback;
    std::weak_ptr<Registry> m_registry;
    FrameRateRange m_range;
    bool m_paused = true;
    bool m_valid = true;
    double m_timestamp = 0;
    int m_frames = 0;
};

enum class PanelEvent { OrderFront, OrderOut, Close, SetFrame, SetIgnoresMouse, SetSharingType };

// Told where a shown desktop-widget panel stands (its number and frame), or that it is gone.
using WidgetPanelListing = std::function<void(uint32_t number, std::optional<Rect> frame)>;

class FakePanel final : public Panel {
public:
    FakePanel(uint32_t number, PanelLevel level, const Rect& frame, std::string name,
              WidgetPanelListing listing = {});
    ~FakePanel() override;

    uint32_t windowNumber() const override { return m_closed ? 0 : m_number; }
    PanelLevel level() const override { return m_level; }
    Rect frame() const override { return m_frame; }
    void setFrame(const Rect& frame) override;
    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override { return m_visible; }
    void close() override;
    bool isClosed() const override { return m_closed; }
    void setIgnoresMouse(bool ignores) override;
    bool ignoresMouse() const override { return m_ignoresMouse; }
    void setMouseHandlers(PanelMouseHandlers handlers) override { m_handlers = std::move(handlers); }
    void setMouseRegion(std::optional<Rect> region) override { m_mouseRegion = region; }
    bool isOccluded() const override { return !m_visible || m_covered; }
    void setSharingType(SharingType type) override;
    SharingType sharingType() const override { return m_sharing; }
    void setMostlyClear(bool mostlyClear) override { m_mostlyClear = mostlyClear; }
    bool isMostlyClear() const override { return m_mostlyClear; }
    const std::shared_ptr<Layer>& contentLayer() const override { return m_root; }
    std::unique_ptr<DisplayLink> makeDisplayLink(DisplayLink::Callback callback) override;

    // --- for tests ---
    const std::string& name() const { return m_name; }
    const std::optional<Rect>& mouseRegion() const { return m_mouseRegion; }
    // Windows above cover the whole panel (what isOccluded reports while it is shown).
    void setCovered(bool covered) { m_covered = covered; }
    const std::vector<PanelEvent>& events() const { return m_events; }
    void clearEvents() { m_events.clear(); }
    // How often the panel was ordered front or out (what "re-orders no panel" counts).
    int orderCount() const;
    // The tree drawn at `mediaTime` into an image of the panel's size; a hidden or closed panel
    // draws nothing (a transparent image).
    Image render(double mediaTime, double scale = 1);
    // What the last render drew over and a real panel would upload (pixels, rows from the top);
    // empty when nothing changed.
    const Damage& presentedDamage() const { return m_compositor.lastDamage(); }
    // A press, drag or release at a panel-local point (y up) that happened at media time `time`:
    // reaches the handlers only while the panel is shown and takes the mouse, a press only inside
    // the mouse region; false when it went to the windows below.
    bool press(Point local, double time);
    bool drag(Point local, double time);
    bool release(Point local, double time);
    // The live display links made by this panel, in order of making.
    const FakeDisplayLink::Registry& displayLinks() const { return *m_links; }
    // Fires every running link of this panel; returns how many ran.
    int fireDisplayLinks(double mediaTime);

private:
    bool deliver(const std::function<void(Point, double)>& handler, Point local, double time) const;
    void relist();

    uint32_t m_number;
    WidgetPanelListing m_listing;
    PanelLevel m_level;
    Rect m_frame;
    std::string m_name;
    bool m_visible = false;
    bool m_closed = false;
    bool m_ignoresMouse = true;
    SharingType m_sharing = SharingType::None;
    bool m_mostlyClear = false;
    PanelMouseHandlers m_handlers;
    std::optional<Rect> m_mouseRegion;
    bool m_covered = false;
    std::vector<PanelEvent> m_events;
    std::shared_ptr<Layer> m_root;
    Compositor m_compositor;
    std::shared_ptr<FakeDisplayLink::Registry> m_links = std::make_shared<FakeDisplayLink::Registry>();
};

class FakePanelFactory final : public PanelFactory {
public:
    std::shared_ptr<Panel> makePanel(PanelLevel level, const Rect& frame, const std::string& name) override;
    // Where panels made from now on report themselves while shown as desktop widgets (FakeDesktop
    // hands them to its window server).
    void listWidgetPanels(WidgetPanelListing listing) { m_listing = std::move(listing); }

    // The panels made so far that are still alive, in order of making.
    std::vector<std::shared_ptr<FakePanel>> panels() const;
    // Those with a given name ("Tevra overlay", ...).
    std::vector<std::shared_ptr<FakePanel>> panels(const std::string& name) const;
    int fireDisplayLinks(double mediaTime);
    // Window numbers start here, far from the fake window server's.
    static constexpr uint32_t firstNumber = 0x7E000001;

private:
    std::vector<std::weak_ptr<FakePanel>> m_panels;
    uint32_t m_next = firstNumber;
    WidgetPanelListing m_listing;
};

class FakeTray final : public Tray {
public:
    bool isAvailable() const override { return m_available; }
    void setImage(const Image& image) override { m_image = image; }
    void setToolTip(const std::string& text) override { m_toolTip = text; }
    std::string toolTip() const override { return m_toolTip; }
    void setClickHandler(std::function<void()> handler) override { m_click = std::move(handler); }
    void setMenu(std::vector<TrayMenuItem> items) override { m_menu = std::move(items); }
    std::optional<Rect> iconFrame() const override { return m_iconFrame; }

    // --- for tests ---
    void setAvailable(bool available) { m_available = available; }
    void setIconFrame(std::optional<Rect> frame) { m_iconFrame = frame; }
    const Image& image() const { return m_image; }
    std::vector<std::string> menuTitles() const;
    // A primary click on the icon; false when no handler is set.
    bool click();
    // Chooses the menu item with that title; false when there is none.
    bool choose(const std::string& title);

private:
    bool m_available = true;
    Image m_image;
    std::string m_toolTip;
    std::function<void()> m_click;
    std::vector<TrayMenuItem> m_menu;
    std::optional<Rect> m_iconFrame;
};

}  // namespace tevra::test
