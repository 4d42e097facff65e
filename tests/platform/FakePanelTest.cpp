/*
 * Exercises the fakes that other tests rely on: panels with their mouse, event log, rendering and
 * display links, and the tray. The panel tests make a panel through a FakePanelFactory, drive it
 * through the returned panel, and read the result from the fake that the factory lists for it.
 * Time never passes by itself here; a test names the moment when it renders or fires the links.
 */
#include <gtest/gtest.h>

#include "platform/render/Layer.h"
#include "support/FakePanel.h"

using namespace tevra;
using namespace tevra::test;

TEST(FakePanel, PressesReachTheHandlersOnlyWhileThePanelTakesTheMouse) {
    FakePanelFactory factory;
    auto panel = factory.makePanel(PanelLevel::AboveWindows, {0, 0, 100, 50}, "Tevra overlay");
    auto& fake = *factory.panels().front();
    std::vector<Point> downs;
    PanelMouseHandlers handlers;
    handlers.down = [&](Point p, double) { downs.push_back(p); };
    panel->setMouseHandlers(handlers);
    EXPECT_TRUE(panel->ignoresMouse());
    panel->orderFront();
    // The false result comes from the panel still ignoring the mouse, even though it is now in
    // front. Being visible and taking the mouse are separate conditions, and a press needs both.
    EXPECT_FALSE(fake.press({10, 10}, 0));  // click-through: went to the window below
    panel->setIgnoresMouse(false);
    EXPECT_TRUE(fake.press({10, 10}, 0));
    // Ordering out leaves setIgnoresMouse(false) in force, so the refused press at (20, 20) is due
    // to visibility alone.
    panel->orderOut();
    EXPECT_FALSE(fake.press({20, 20}, 0));
    EXPECT_EQ(downs, (std::vector<Point>{Point{10, 10}}));
}

TEST(FakePanel, RecordsOrdersAndStopsAfterClose) {
    FakePanelFactory factory;
    auto panel = factory.makePanel(PanelLevel::BelowWindows, {0, 0, 10, 10}, "Tevra backdrop");
    auto fake = factory.panels("Tevra backdrop").front();
    EXPECT_GE(panel->windowNumber(), FakePanelFactory::firstNumber);
    panel->orderFront();
    panel->setSharingType(SharingType::ReadOnly);
    // Setting the type it already has adds no event, which is why SetSharingType appears once in
    // the list below.
    panel->setSharingType(SharingType::ReadOnly);
    panel->close();
    // A closed panel ignores this: no second OrderFront is logged, the count stays at 1 and the
    // window number is 0.
    panel->orderFront();
    EXPECT_EQ(fake->events(), (std::vector<PanelEvent>{PanelEvent::OrderFront, PanelEvent::SetSharingType,
                                                       PanelEvent::Close}));
    EXPECT_EQ(fake->orderCount(), 1);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->windowNumber(), 0u);
}

TEST(FakePanel, RendersItsTreeAtTheGivenTime) {
    FakePanelFactory factory;
    auto panel = factory.makePanel(PanelLevel::AboveWindows, {100, 0, 40, 20}, "Tevra overlay");
    auto fake = factory.panels().front();
    auto block = Layer::make();
    block->setFrame({0, 0, 10, 10});
    block->setBackgroundColor(Color::rgba(1, 0, 0, 1));
    panel->contentLayer()->addSublayer(block);
    EXPECT_EQ(fake->render(0).pixelYUp(5, 5), 0u);  // hidden: nothing shows
    panel->orderFront();
    const Image shown = fake->render(0);
    EXPECT_EQ(shown.pixelWidth(), 40);
    // Pixels are in the panel's own coordinates, so the frame's x of 100 does not shift the block.
    // The block covers x from 0 to 10: (5, 5) is opaque red in ARGB order, and (15, 5) stays
    // transparent.
    EXPECT_EQ(shown.pixelYUp(5, 5), 0xffff0000u);
    EXPECT_EQ(shown.pixelYUp(15, 5), 0u);
    panel->setFrame({100, 0, 60, 30});
    EXPECT_EQ(panel->contentLayer()->bounds(), Rect(0, 0, 60, 30));
}

TEST(FakePanel, DisplayLinksRunOnlyWhenFiredAndUnpaused) {
    FakePanelFactory factory;
    auto panel = factory.makePanel(PanelLevel::AboveWindows, {0, 0, 10, 10}, "Tevra overlay");
    std::vector<double> stamps;
    auto link = panel->makeDisplayLink([&](DisplayLink& l) { stamps.push_back(l.timestamp()); });
    std::unique_ptr<DisplayLink> selfDropping;
    // This callback destroys the link that is running it, so firing must survive a link vanishing
    // halfway through the round.
    selfDropping = panel->makeDisplayLink([&](DisplayLink&) { selfDropping.reset(); });
    EXPECT_EQ(factory.fireDisplayLinks(1), 0);  // links start paused
    link->setPaused(false);
    selfDropping->setPaused(false);
    // Both links count as fired, including the one that destroyed itself on the way.
    EXPECT_EQ(factory.fireDisplayLinks(2), 2);
    EXPECT_EQ(selfDropping, nullptr);
    link->invalidate();
    EXPECT_EQ(factory.fireDisplayLinks(3), 0);
    EXPECT_EQ(stamps, std::vector<double>{2});
    // Invalidating stops a link from firing but leaves it listed while its owner holds it; the
    // destroyed one is gone.
    EXPECT_EQ(factory.panels().front()->displayLinks().size(), 1u);
}

TEST(FakeTray, ClicksAndMenuItemsRunTheirActions) {
    FakeTray tray;
    int clicks = 0, quits = 0;
    EXPECT_FALSE(tray.click());
    tray.setClickHandler([&] { ++clicks; });
    tray.setMenu({{"Quit Tevra", [&] { ++quits; }}});
    EXPECT_TRUE(tray.click());
    EXPECT_TRUE(tray.choose("Quit Tevra"));
    // An unknown title returns false and runs nothing, so quits stays at 1.
    EXPECT_FALSE(tray.choose("Settings…"));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(tray.menuTitles(), std::vector<std::string>{"Quit Tevra"});
}
