/*
 * Builds an overlay on a made-up screen with a fake panel factory and checks what its three panels
 * do as flags, ground owners, snow placement and sharing change. The fixture's make() creates the
 * overlay and points overlayPanel, dock and backdrop at the panels just built, so it has to run
 * before shown() or orders(), which read those pointers. The tests then call the overlay's setters
 * and read the outcome from the fake panels: visibility, order counts, layer lists and recorded
 * events. Several tests repeat a call on purpose, because a setter given an unchanged value must
 * leave the panels alone.
 */
#include <gtest/gtest.h>

#include <array>

#include "decorations/DockDrapeLayer.h"
#include "decorations/MenuBarDrapeLayer.h"
#include "platform/Defaults.h"
#include "platform/render/Layer.h"
#include "snow/DriftLayer.h"
#include "snow/FallingParticles.h"
#include "stage/OverlayWindow.h"
#include "state/WinterSeason.h"
#include "support/FakePanel.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

ScreenInfo screenWith(Rect frame, uint32_t id = 1) {
    ScreenInfo s;
    s.id = id;
    s.frame = frame;
    // Leaves the top 24 pt out of overlayFrame: a screen 800 high gets an overlayFrame 776 high
    // from the same bottom edge. The tests expect panels as tall as the full frame, so a mix-up of
    // the two rectangles shows.
    s.overlayFrame = {frame.minX(), frame.minY(), frame.width(), frame.height() - 24};
    s.scale = 2;
    return s;
}

// Keeps the order of the sublayers, so comparing the result checks their order as well as which
// ones are there.
std::vector<std::string> names(const Layer& parent) {
    std::vector<std::string> out;
    for (const auto& l : parent.sublayers()) out.push_back(l->name());
    return out;
}

class OverlayFixture : public testing::Test {
protected:
    // Some tests build several overlays with the one factory, so back() picks the newest panel of
    // each name. The fixture shares ownership of the panels and can still inspect them after the
    // overlay is torn down or destroyed.
    std::unique_ptr<OverlayWindow> make(Rect frame = {100, 0, 1280, 800}) {
        auto overlay = std::make_unique<OverlayWindow>(panels, screenWith(frame), style, defaults);
        overlayPanel = panels.panels("Tevra overlay").back();
        dock = panels.panels("Tevra dock").back();
        backdrop = panels.panels("Tevra backdrop").back();
        return overlay;
    }
    // overlay, Dock strip, backdrop
    std::array<bool, 3> shown() const { return {overlayPanel->isVisible(), dock->isVisible(), backdrop->isVisible()}; }
    // A running total over the three panels. Tests compare it before and after a call: an equal
    // sum means that no panel was ordered again.
    int orders() const { return overlayPanel->orderCount() + dock->orderCount() + backdrop->orderCount(); }

    test::VirtualMainLoop loop;
    test::FakePanelFactory panels;
    MemoryDefaults defaults;
    // The season's style.
    const ParticleStyle& style = WinterSeason().particles();
    std::shared_ptr<test::FakePanel> overlayPanel, dock, backdrop;
};

}  // namespace

// A new overlay shows nothing and lets clicks through until its owner asks otherwise. Snowfall
// starts as the first layer of the overlay panel, and the backdrop holds just the ground until the
// snow is moved there.
TEST_F(OverlayFixture, BuildsThreeHiddenClickThroughPanelsWithTheirLayersInOrder) {
    auto overlay = make();
    EXPECT_EQ(overlayPanel->level(), PanelLevel::AboveWindows);
    EXPECT_EQ(dock->level(), PanelLevel::AboveWindows);
    EXPECT_EQ(backdrop->level(), PanelLevel::BelowWindows);
    for (const auto& p : {overlayPanel, dock, backdrop}) {
        EXPECT_FALSE(p->isVisible()) << p->name();
        EXPECT_TRUE(p->ignoresMouse()) << p->name();
        EXPECT_EQ(p->sharingType(), SharingType::None) << p->name();
    }
    EXPECT_FALSE(overlay->isActive());
    EXPECT_FALSE(overlay->dockShown());

    EXPECT_EQ(names(*overlayPanel->contentLayer()),
              (std::vector<std::string>{"snowfall", "menu-bar drape", "drifts", "debris", "interactive",
                                        "debug outlines"}));
    EXPECT_EQ(names(*dock->contentLayer()), (std::vector<std::string>{"dock drape", "dock drift"}));
    EXPECT_EQ(names(*backdrop->contentLayer()), (std::vector<std::string>{"ground"}));
    EXPECT_TRUE(overlay->dockDrape().layer()->isHidden());
    EXPECT_TRUE(overlay->menuBarDrape().layer()->isHidden());
    EXPECT_TRUE(overlay->debugOutlines().layer()->isHidden());
    // Drawings are laid out to the screen's size.
    EXPECT_EQ(overlay->interactive()->frame(), (Rect{0, 0, 1280, 800}));
    // The screen starts at x 100 but the layer at 0: layer frames are relative to their panel, not
    // to the desktop.
    EXPECT_EQ(overlay->ground()->frame(), (Rect{0, 0, 1280, 800}));
    EXPECT_EQ(overlay->drifts().layer()->frame(), (Rect{0, 0, 1280, 800}));
}

// The strip's height is the smaller of 320 and the screen height, and its origin is the screen's
// own, even when negative: 600 high at y -200 gives a strip from -200 to 120.
TEST_F(OverlayFixture, DockStripIsTheBottomOfTheScreenAtMost320High) {
    const struct {
        Rect screen;
        Rect dock;
    } cases[] = {
        {{0, 0, 1280, 1024}, {0, 0, 1280, 320}},
        {{1280, -200, 800, 600}, {1280, -200, 800, 320}},
        {{0, 0, 640, 320}, {0, 0, 640, 320}},
        {{0, 0, 640, 200}, {0, 0, 640, 200}},  // lower than the strip: as tall as the screen
    };
    for (const auto& c : cases) {
        auto overlay = make(c.screen);
        EXPECT_EQ(overlayPanel->frame(), c.screen);
        EXPECT_EQ(backdrop->frame(), c.screen);
        EXPECT_EQ(dock->frame(), c.dock) << c.screen.height();
    }
    // A new frame for the same display re-frames all three.
    auto overlay = make({0, 0, 1280, 1024});
    // screenWith gives id 1 again, so this is the same display with a new size. The strip shrinks
    // from 320 to 240 along with the screen.
    overlay->setScreen(screenWith({0, 0, 1024, 240}));
    EXPECT_EQ(overlayPanel->frame(), (Rect{0, 0, 1024, 240}));
    EXPECT_EQ(backdrop->frame(), (Rect{0, 0, 1024, 240}));
    EXPECT_EQ(dock->frame(), (Rect{0, 0, 1024, 240}));
    EXPECT_EQ(overlay->interactive()->frame(), (Rect{0, 0, 1024, 240}));
}

// The Dock strip needs both Active::Yes and DockShown::Yes; the backdrop needs Active::Yes and
// snow behind the windows. Inactive hides all three whatever the other flags say.
TEST_F(OverlayFixture, SetActiveShowsWhatTheFlagsAsk) {
    const struct {
        Active active;
        DockShown dock;
        bool behind;
        std::array<bool, 3> shown;  // overlay, Dock strip, backdrop
    } cases[] = {
        {Active::No, DockShown::Yes, false, {false, false, false}},
        {Active::No, DockShown::Yes, true, {false, false, false}},
        {Active::Yes, DockShown::No, false, {true, false, false}},
        {Active::Yes, DockShown::Yes, false, {true, true, false}},
        {Active::Yes, DockShown::No, true, {true, false, true}},
    };
    for (const auto& c : cases) {
        auto overlay = make();
        overlay->setParticlesBehindWindows(c.behind);
        // Without this step the inactive rows would pass on panels that were never shown; now they
        // prove that showing is undone.
        overlay->setActive(Active::Yes, DockShown::Yes);  // from a shown state
        overlay->setActive(c.active, c.dock);
        EXPECT_EQ(shown(), c.shown) << int(c.active) << int(c.dock) << c.behind;
        EXPECT_EQ(overlay->isActive(), c.active == Active::Yes);
        // dockShown() reports the value last asked for, not visibility: in the first row it is
        // true although the strip is hidden with the rest.
        EXPECT_EQ(overlay->dockShown(), c.dock == DockShown::Yes);
    }
}

TEST_F(OverlayFixture, GroundShowsTheBackdropUntilItsLastOwnerLetsGo) {
    auto overlay = make();
    overlay->setActive(Active::Yes, DockShown::No);
    EXPECT_FALSE(backdrop->isVisible());

    overlay->setGround(true, "sweeper");
    EXPECT_TRUE(backdrop->isVisible());
    EXPECT_TRUE(overlay->groundInUse());

    // Taken after the first claim, which brought the backdrop up, so the calls below start from a
    // settled count.
    int before = orders();
    overlay->setGround(true, "flyer");  // a second owner changes nothing
    overlay->setGround(false, "centerpiece");  // never claimed: re-orders nothing
    EXPECT_EQ(orders(), before);

    // "flyer" still holds the ground, so this release must neither hide the backdrop nor re-order
    // a panel.
    overlay->setGround(false, "sweeper");
    EXPECT_TRUE(backdrop->isVisible());
    EXPECT_EQ(orders(), before);
    overlay->setGround(false, "flyer");
    EXPECT_FALSE(backdrop->isVisible());
    EXPECT_FALSE(overlay->groundInUse());
    EXPECT_TRUE(overlayPanel->isVisible());
}

TEST_F(OverlayFixture, SnowMovesBehindTheWindowsAndBackOnlyOnAChange) {
    auto overlay = make();
    overlay->setActive(Active::Yes, DockShown::No);
    // Kept to show that the same layer moves between the panels instead of being built anew.
    const auto snow = overlay->particles().layer();

    // Only the panel the snow falls in is busy all over: the others are mostly clear.
    const auto mostlyClear = [&] {
        return std::array<bool, 3>{overlayPanel->isMostlyClear(), dock->isMostlyClear(), backdrop->isMostlyClear()};
    };
    int before = orders();
    overlay->setParticlesBehindWindows(false);  // unchanged
    EXPECT_EQ(orders(), before);
    EXPECT_EQ(snow->superlayer(), overlayPanel->contentLayer().get());
    EXPECT_EQ(mostlyClear(), (std::array<bool, 3>{false, true, true}));

    overlay->setParticlesBehindWindows(true);
    // The snow goes in front of "ground" in the list, not at the end, so the order of the two is
    // fixed.
    EXPECT_EQ(backdrop->contentLayer()->sublayers().front(), snow);
    EXPECT_EQ(names(*backdrop->contentLayer()), (std::vector<std::string>{"snowfall", "ground"}));
    EXPECT_TRUE(backdrop->isVisible());
    EXPECT_EQ(mostlyClear(), (std::array<bool, 3>{true, true, false}));
    // Read again because showing the backdrop for the move may have raised the count.
    before = orders();
    overlay->setParticlesBehindWindows(true);
    EXPECT_EQ(orders(), before);

    overlay->setParticlesBehindWindows(false);
    EXPECT_EQ(overlayPanel->contentLayer()->sublayers().front(), snow);
    // Nobody has claimed the ground, so once the snow leaves, the backdrop has no reason to stay
    // up.
    EXPECT_FALSE(backdrop->isVisible());
    EXPECT_EQ(mostlyClear(), (std::array<bool, 3>{false, true, true}));
}

TEST_F(OverlayFixture, SharingIsSetOnlyWhereItDiffers) {
    auto overlay = make();
    overlay->setSharing(true);
    for (const auto& p : {overlayPanel, dock, backdrop}) EXPECT_EQ(p->sharingType(), SharingType::ReadOnly);
    // Drops what the first call recorded, so an event found below can only come from the repeated
    // one.
    for (const auto& p : {overlayPanel, dock, backdrop}) p->clearEvents();
    overlay->setSharing(true);
    for (const auto& p : {overlayPanel, dock, backdrop}) EXPECT_TRUE(p->events().empty()) << p->name();
}

TEST_F(OverlayFixture, TeardownClosesEverythingAndUndoesClickRouting) {
    auto overlay = make();
    overlay->setActive(Active::Yes, DockShown::Yes);
    int presses = 0;
    overlay->rootView().onMouseDown = [&](Point, double) { ++presses; };
    // Panels start out ignoring the mouse, so a press reaches the root view's handler only after
    // this. Teardown has to set it back, which is checked below.
    overlayPanel->setIgnoresMouse(false);
    EXPECT_TRUE(overlayPanel->press({10, 10}, loop.media()));
    EXPECT_EQ(presses, 1);

    overlay->teardown();
    for (const auto& p : {overlayPanel, dock, backdrop}) {
        EXPECT_TRUE(p->isClosed()) << p->name();
        EXPECT_FALSE(p->isVisible()) << p->name();
    }
    EXPECT_TRUE(overlayPanel->ignoresMouse());
    // Later calls from a stale owner do nothing visible.
    overlay->setActive(Active::Yes, DockShown::Yes);
    EXPECT_FALSE(overlayPanel->isVisible());
    // Destroying an overlay that was already torn down must work too.
    overlay.reset();
    EXPECT_EQ(presses, 1);
}
