/*
 * Drives an EventsWindowController against a recording window maker and checks what it asks of its
 * windows. A show call reaches either the maker or a window made earlier, and the recorders keep
 * kind, title, size, contents and times brought to front for the tests to read. Visibility steers
 * the flow: bringing a window to front marks it visible, and a test sets the flag back to false to
 * stand for closing it. configure has to run before a show call opens a window.
 */
#include <gtest/gtest.h>

#include "AdventFixture.h"
#include "events/CenterpieceViewModel.h"
#include "events/EventsWindowController.h"
#include "events/WallpapersModel.h"
#include "platform/BitmapContext.h"
#include "support/TempDir.h"
#include "platform/Files.h"
#include "platform/Log.h"

using namespace tevra;
using namespace tevra::test;

namespace {

// Windows that record what the controller asks of them.
struct RecordingWindow final : EventWindow {
    EventWindowKind kind;
    std::string title;
    Size size;
    std::vector<EventWindowContent> contents;
    bool visible = false;
    int fronts = 0;

    bool isVisible() const override { return visible; }
    void replaceContent(EventWindowContent content) override { contents.push_back(std::move(content)); }
    void bringToFront() override {
        visible = true;
        ++fronts;
    }
};

// Ownership of a window goes to the caller of make, while made keeps only a raw pointer for the
// tests to look through. Once the owner drops a window its entry dangles, so after the controller
// is reset only the size of made is read.
struct RecordingMaker final : EventWindowMaker {
    std::vector<RecordingWindow*> made;
    std::unique_ptr<EventWindow> make(EventWindowKind kind, const std::string& title, Size size,
                                      EventWindowContent content) override {
        auto w = std::make_unique<RecordingWindow>();
        w->kind = kind;
        w->title = title;
        w->size = size;
        w->contents.push_back(std::move(content));
        made.push_back(w.get());
        return w;
    }
};

// maker is declared before controller because the controller is built with its address and,
// members being destroyed in reverse order, is let go first. The clock lambda reads clockNow
// through this when called, so a test moves time just by adding to clockNow.
class WindowController : public AdventFixture {
protected:
    RecordingMaker maker;
    std::shared_ptr<EventsWindowController> controller =
        EventsWindowController::make(EventClock([this] { return clockNow; }), &maker);

    // Reads from the first window made, so showAdvent has to be the first call that opens one. An
    // index with no content yet, or a content of another type, throws and fails the test.
    std::shared_ptr<AdventCalendarModel> adventModel(size_t content) const {
        return std::get<AdventContent>(maker.made.at(0)->contents.at(content)).model;
    }
};

TEST_F(WindowController, ShowingBeforeConfigureLogsOneLineAndOpensNothing) {
    LogCapture log;
    controller->showCollection();
    controller->showAdvent();
    ASSERT_EQ(log.records().size(), 2u);
    const LogRecord line = log.records()[0];
    EXPECT_EQ(line.level, LogLevel::Error);
    EXPECT_EQ(line.category, "Events");
    EXPECT_EQ(line.message, "EventsWindowController.configure(program:) was not called");
    EXPECT_TRUE(maker.made.empty());
}

TEST_F(WindowController, AdventWindowGetsANewModelEachTimeItOpensHidden) {
    controller->configure(winter, store);
    controller->showAdvent();
    ASSERT_EQ(maker.made.size(), 1u);
    RecordingWindow& window = *maker.made[0];
    EXPECT_EQ(window.kind, EventWindowKind::Advent);
    EXPECT_EQ(window.title, "Advent Calendar");
    EXPECT_EQ(window.size, (Size{700, 560}));
    EXPECT_EQ(window.fronts, 1);
    EXPECT_EQ(&adventModel(0)->store(), &store);

    // On screen: the content stays, the window comes to the front.
    controller->showAdvent();
    EXPECT_EQ(window.contents.size(), 1u);
    EXPECT_EQ(window.fronts, 2);

    // Closed and opened again: the same window with a new model.
    window.visible = false;
    clockNow += 86400;
    controller->showAdvent();
    ASSERT_EQ(maker.made.size(), 1u);
    ASSERT_EQ(window.contents.size(), 2u);
    // The recorded contents still hold the first model, so its memory cannot be reused and two
    // different pointers do mean two models.
    EXPECT_NE(adventModel(1), adventModel(0));
    EXPECT_EQ(adventModel(1)->now(), clockNow);
    EXPECT_EQ(window.fronts, 3);
}

TEST_F(WindowController, CalendarButtonOpensTheCollectionWhileTheControllerLives) {
    controller->configure(winter, store);
    controller->showAdvent();
    // A copy, because the recorded window may go away with the controller and onShowCollection is
    // called once more after that.
    const AdventContent advent = std::get<AdventContent>(maker.made[0]->contents[0]);
    advent.onShowCollection();
    ASSERT_EQ(maker.made.size(), 2u);
    EXPECT_EQ(maker.made[1]->kind, EventWindowKind::Collection);
    EXPECT_EQ(maker.made[1]->title, "Collection");
    EXPECT_EQ(maker.made[1]->size, (Size{560, 520}));
    const auto& collection = std::get<CollectionContent>(maker.made[1]->contents[0]);
    EXPECT_EQ(collection.store, &store);
    EXPECT_TRUE(collection.showsTitle);
    controller.reset();
    advent.onShowCollection();  // does nothing once the controller is gone
    EXPECT_EQ(maker.made.size(), 2u);
}

TEST_F(WindowController, CalendarButtonOpensTheWallpapersWithANewModel) {
    controller->configure(winter, store);
    controller->showAdvent();
    std::get<AdventContent>(maker.made[0]->contents[0]).onShowWallpapers();
    ASSERT_EQ(maker.made.size(), 2u);
    RecordingWindow& window = *maker.made[1];
    EXPECT_EQ(window.kind, EventWindowKind::Wallpapers);
    EXPECT_EQ(window.title, "Wallpapers");
    EXPECT_EQ(window.size, (Size{640, 560}));
    const auto model = std::get<WallpapersContent>(window.contents[0]).model;
    ASSERT_TRUE(model);
    EXPECT_EQ(&model->store(), &store);
    EXPECT_EQ(model->target(), "all");
    window.visible = false;
    controller->showWallpapers();
    ASSERT_EQ(window.contents.size(), 2u);
    EXPECT_NE(std::get<WallpapersContent>(window.contents[1]).model, model);
}

// Configuring grants the rewards of doors opened earlier, once: the second call saves nothing.
TEST_F(WindowController, ConfigureTwiceGrantsOnce) {
    store.update([&](PersistedState& s) { s.openedEvents.push_back({door(3).id, 2024, 1}); });
    controller->configure(winter, store);
    ASSERT_EQ(store.state().collectibles.size(), 1u);
    EXPECT_EQ(store.state().collectibles[0].id, door(3).reward);
    // Plants text in the state file that no save of the store would produce. A save by the second
    // configure would overwrite it, so reading marker back shows that nothing was written, while
    // the state in memory still holds its one collectible.
    ASSERT_TRUE(atomicWrite(store.file(), "marker"));
    controller->configure(winter, store);
    EXPECT_EQ(readFile(store.file()), std::optional<std::string>("marker"));
    EXPECT_EQ(store.state().collectibles.size(), 1u);
}

}  // namespace

// The decorating window is as wide as the tree drawn 460 pt high plus the shelf; a picture whose
// height is 0 or 1 divides by 1.
TEST_F(WindowController, TheDecoratingWindowFitsItsTree) {
    test::TempDir resources;
    // The pictures are looked up under this folder. The files carry an @2x.png suffix, while the
    // centerpieces below name them without it.
    test::ScopedEnv env("TEVRA_RESOURCES", resources.path().c_str());
    for (auto [name, w, h] : {std::tuple{"test_tree_tall", 300, 600}, std::tuple{"test_tree_flat", 3, 1}}) {
        BitmapContext ctx(w, h);
        ctx.fillRect({0, 0, double(w), double(h)});
        ASSERT_TRUE(ctx.makeImage().writePNG((resources.path() / (std::string(name) + "@2x.png")).string()));
    }
    Centerpiece tall, flat;
    tall.image = "test_tree_tall";
    flat.image = "test_tree_flat";
    // The width is 460 times the picture's width over its height, plus 480: 300 by 600 gives 230 +
    // 480 = 710, and 3 by 1 gives 1380 + 480 = 1860. The height is 520 in both cases.
    EXPECT_EQ(EventsWindowController::centerpieceSize(tall), (Size{710, 520}));
    EXPECT_EQ(EventsWindowController::centerpieceSize(flat), (Size{460 * 3 + 480, 520}));

    controller->configure(winter, store);
    controller->showCenterpiece(tall, "winter", "Christmas Tree");
    ASSERT_EQ(maker.made.size(), 1u);
    EXPECT_EQ(maker.made[0]->kind, EventWindowKind::Centerpiece);
    EXPECT_EQ(maker.made[0]->title, "Christmas Tree");
    EXPECT_EQ(maker.made[0]->size, (Size{710, 520}));
    const auto& model = *std::get<CenterpieceContent>(maker.made[0]->contents[0]).model;
    EXPECT_EQ(&model.store(), &store);
    EXPECT_EQ(model.treeHeight(), 460);
    EXPECT_TRUE(model.showsTitle());
}
