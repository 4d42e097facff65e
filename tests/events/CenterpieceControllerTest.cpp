// The desktop tree on fake overlays: where it stands, what a rebuild keeps, the ornaments, the hit
// test and the press, drag and click, with the winter tree (its drawn pictures) and a fixed random
// source.

#include <gtest/gtest.h>

#include <random>

#include "events/CenterpieceArt.h"
#include "events/CenterpieceController.h"
#include "events/WallpaperManager.h"
#include "platform/Defaults.h"
#include "platform/render/Animation.h"
#include "platform/render/Layer.h"
#include "stage/OverlayWindow.h"
#include "state/Store.h"
#include "state/WinterContent.h"
#include "state/WinterSeason.h"
#include "support/DesktopValues.h"
#include "support/FakeSceneServices.h"
#include "support/FakePanel.h"
#include "support/TempDir.h"
#include "support/TestAccess.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

using TreeAccess = CenterpieceControllerTestAccess;

// Two screens of equal size that share the edge x = 1280, in global coordinates. A global x of
// 1580 therefore lies 300 pt into the right one, which the tests of display 2 rely on.
constexpr Rect kLeft{0, 0, 1280, 1024}, kRight{1280, 0, 1280, 1024};

class Tree : public testing::Test {
protected:
    // The services hand out this fixture's own members, two of them by reference, so a test
    // changes the surroundings by assigning overlays, own or dock. The tree sees the new value the
    // next time it asks.
    Tree() {
        services.overlaysFn = [this]() -> const OverlayMap& { return overlays; };
        services.ownWindowsFn = [this]() -> const std::vector<TrackedWindow>& { return own; };
        services.dockBarFn = [this] { return dock; };
        tree.onOpen = [this] { ++opened; };
        tree.random = [this] { return rng(); };
        config.season = "winter";
        config.spec = &spec;
        for (const char* id : {"bell", "star"})
            config.catalog[id] = Collectible{id, id, Collectible::Decoration{}, "bell.fill", 30.0};
        tree.configure(config);
        addScreen(1, kLeft);
    }
    // Stopping here, in the destructor's body, takes the tree down while the overlays, services
    // and store are still alive.
    ~Tree() override { tree.stop(); }

    // Adds the screen, or replaces the overlay under an id already in use. The tree is not told,
    // so a test follows with start() or rebuild().
    void addScreen(uint32_t id, Rect frame) {
        overlays[id] = std::make_shared<OverlayWindow>(panels, test::screenInfo(id, frame), winter.particles(), defaults);
    }
    // Switched on and built, also after a stop (which a new configuration alone would not undo).
    void start() {
        config.enabled = true;
        tree.configure(config);
        tree.rebuild();
    }
    // Replaces the whole winter record, ornaments and scale included, so a test lists everything
    // it wants to keep.
    void save(SavedCenterpiece record) {
        store.update([&](PersistedState& s) { s.centerpieces["winter"] = std::move(record); });
    }
    // A copy, so it stays as it was when the store changes later. It throws while there is no
    // winter record.
    SavedCenterpiece saved() { return store.state().centerpieces.at("winter"); }
    // Needs a built tree, so it and the helpers below that use it are called after start().
    Size treeSize() const { return TreeAccess::body(tree)->bounds().size; }
    // Overlay-local point of tree fractions.
    Point local(Point f) const {
        // The foot is the middle of the tree's lower edge in global coordinates, hence the 0.5
        // taken from x but nothing from y. At a height of 250, {0.5, 0.4} is 100 pt straight above
        // the foot. Subtracting the overlay's origin turns the global point into the overlay-local
        // one that hitTest and the mouse methods take.
        const Size s = treeSize();
        return TreeAccess::foot(tree) + Point{(f.x - 0.5) * s.width, f.y * s.height} -
               tree.overlay.lock()->screenInfo().overlayFrame.origin;
    }
    // A point of the tree picture whose mask alpha passes `test`, away from the topper and presents.
    Point maskPoint(const std::function<bool(double)>& test) const {
        // Scans rows upwards from 0.3 and returns the first match, so the same picture gives the
        // same point in every run. A failed search is recorded without ending the test, which then
        // goes on with {0, 0}.
        const ArtMask& mask = CenterpieceArt::treeMask(spec);
        for (double y = 0.3; y < 0.9; y += 0.01)
            for (double x = 0.02; x < 0.98; x += 0.01)
                if (test(mask.alphaAt(x, y))) return {x, y};
        ADD_FAILURE() << "no such point on the tree";
        return {};
    }

    test::VirtualMainLoop loop;
    test::FakePanelFactory panels;
    MemoryDefaults defaults;
    WinterSeason winter;
    test::TempDir dir;
    Store store{dir.path()};
    // The configuration keeps a pointer to this, so it has to outlive the tree and must not be
    // moved or copied away.
    Centerpiece spec = winterCenterpiece();
    OverlayMap overlays;
    std::vector<TrackedWindow> own;
    std::optional<Rect> dock;
    int opened = 0;
    std::mt19937_64 rng{20261216};
    test::FakeSceneServices services;
    // Kept between calls, so a test can change one field and configure again with the rest
    // unchanged.
    CenterpieceController::Config config;
    // Declared last and therefore destroyed first, before the services and the store it is built
    // from.
    CenterpieceController tree{services, store};
};

TEST_F(Tree, StandsWhereTheRecordAndTheScreenSay) {
    // The tree's width at scale 1, where it is 250 pt high. The default foot is its middle, so
    // half of this comes off besides the 70 pt margin.
    const double W = CenterpieceArt::aspect(spec) * 250;
    struct Case {
        const char* name;
        std::optional<SavedCenterpiece> record;
        std::optional<Rect> dock;
        Point foot;
        double height;
    } cases[] = {
        {"no record: 70 pt from the right edge, sink below the bottom", std::nullopt, std::nullopt,
         {1280 - 70 - W / 2, -6}, 250},
        {"a dock reaching under it: 20 pt clear of it", std::nullopt, Rect{900, 0, 300, 40},
         {900 - 20 - W / 2, -6}, 250},
        {"a dock elsewhere: no change", std::nullopt, Rect{100, 0, 300, 40}, {1280 - 70 - W / 2, -6}, 250},
        {"a saved place on this screen", SavedCenterpiece{"display-1", 400, 120.0, {}, {}}, std::nullopt,
         {400, 120}, 250},
        {"a saved y of 0 stands on the bottom", SavedCenterpiece{"display-1", 400, 0.0, {}, {}}, std::nullopt,
         {400, -6}, 250},
        {"a missing screen: the default place", SavedCenterpiece{"display-9", 400, 120.0, {}, {}}, std::nullopt,
         {1280 - 70 - W / 2, -6}, 250},
        {"scale 3 is built at 2.0", SavedCenterpiece{"display-1", 400, {}, 3.0, {}}, std::nullopt, {400, -6}, 500},
        {"kept below the menu bar and on the screen", SavedCenterpiece{"display-1", -50, 5000.0, {}, {}},
         std::nullopt, {0, 0}, 250},
    };
    for (const Case& c : cases) {
        // Without the stop, a tree built for the previous case could be kept, and the new record
        // or dock would not be tried from nothing.
        tree.stop();
        dock = c.dock;
        if (c.record) save(*c.record);
        else store.update([](PersistedState& s) { s.centerpieces.clear(); });
        start();
        ASSERT_TRUE(TreeAccess::body(tree)) << c.name;
        EXPECT_NEAR(treeSize().height, c.height, 1e-9) << c.name;
        Point expected = c.foot;
        // {0, 0} marks the one case whose place depends on the built size and so cannot stand in
        // the table. The overlay ends at 1000, 24 pt below the screen's top, and the tree's 250 pt
        // plus the topper's overhang must fit under that.
        if (expected == Point{0, 0}) {
            // Its left edge on the screen's, its topper below the overlay's top.
            const double overhang = CenterpieceArt::topperOverhang(spec);
            expected = {treeSize().width / 2, 1000 - (1 + overhang) * 250};
        }
        EXPECT_NEAR(TreeAccess::foot(tree).x, expected.x, 1e-6) << c.name;
        EXPECT_NEAR(TreeAccess::foot(tree).y, expected.y, 1e-6) << c.name;
    }
}

TEST_F(Tree, ASavedScreenThatReturnsGetsTheTreeBack) {
    // The saved x counts from the left edge of its own screen: 300 on display 2 becomes the global
    // 1580 expected below.
    save({"display-2", 300, 200.0, {}, {}});
    start();
    EXPECT_EQ(tree.overlay.lock(), overlays[1]) << "display 2 is not connected";
    addScreen(2, kRight);
    // A screen change: the manager stops and rebuilds.
    tree.stop();
    // No new configuration is needed after a stop: rebuild() works from the one already given and
    // reads the record again, which now finds its screen.
    tree.rebuild();
    EXPECT_EQ(tree.overlay.lock(), overlays[2]);
    EXPECT_EQ(TreeAccess::foot(tree), (Point{1280 + 300, 200}));
    EXPECT_EQ(TreeAccess::body(tree)->superlayer(), overlays[2]->ground().get());
    // The use of the ground layer has to move along with the tree, or the first overlay would
    // still count as occupied.
    EXPECT_TRUE(overlays[2]->groundInUse());
    EXPECT_FALSE(overlays[1]->groundInUse());
}

TEST_F(Tree, RebuildKeepsItsLayersAndTrimsOrnaments) {
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), d = Uuid::random();
    save({std::nullopt, 0, {}, {}, {{a, "bell", 0.5, 0.5}, {b, "bell", 0.4, 0.4}, {c, "star", 0.6, 0.6},
                                    {d, "unknown", 0.3, 0.3}}});
    start();
    // maxEach is 1: the later bell goes; the unknown decoration stays saved but is not drawn.
    ASSERT_EQ(saved().ornaments.size(), 3u);
    // Trimming keeps the order of the rest: a, c and d remain, so the unknown one moves from index
    // 3 to 2.
    EXPECT_EQ(saved().ornaments[0].uid, a);
    EXPECT_EQ(saved().ornaments[2].id, CollectibleID("unknown"));
    EXPECT_EQ(TreeAccess::shownOrnaments(tree), 2u);
    const auto body = TreeAccess::body(tree);
    const auto bell = TreeAccess::ornamentsLayer(tree)->sublayers().front();
    // The anchor is the middle of the picture's top edge, so its position is the hook itself and
    // the sway turns about that point.
    EXPECT_EQ(bell->anchorPoint(), (Point{0.5, 1}));
    // At scale 1 the two 250s cancel, which leaves 30 × 0.4 = 12 pt.
    EXPECT_NEAR(bell->bounds().size.width, 250 * 30 * 0.4 / 250, 1e-9);
    EXPECT_TRUE(bell->animation("sway"));

    // An ornament moved: the same layers, the bell at its new place.
    store.update([&](PersistedState& s) { Store::moveOrnament(s, "winter", a, 0.25, 0.75); });
    tree.rebuild();
    // Comparing the layers themselves, not their looks, shows that they were reused. A replaced
    // bell layer would lose its running sway.
    EXPECT_EQ(TreeAccess::body(tree), body);
    EXPECT_EQ(TreeAccess::ornamentsLayer(tree)->sublayers().front(), bell);
    EXPECT_EQ(bell->position(), (Point{0.25 * treeSize().width, 0.75 * 250}));
    // A new scale builds anew.
    store.setCenterpieceScale("winter", 1.5, 0.6, 2.0);
    tree.rebuild();
    // The old layer is still held here, so a new one cannot turn up at the same address and pass
    // for it.
    EXPECT_NE(TreeAccess::body(tree), body);
    EXPECT_EQ(TreeAccess::builtScale(tree), 1.5);
}

TEST_F(Tree, ConfigureRebuildsOnlyForWhatChanged) {
    start();
    const auto body = TreeAccess::body(tree);
    ASSERT_NE(body, nullptr);
    tree.configure(config);  // unchanged
    EXPECT_EQ(TreeAccess::body(tree), body);
    // The same decorations under another title: the tree stays as built.
    config.catalog.at(CollectibleID("bell")).title = "Bell";
    tree.configure(config);
    EXPECT_EQ(TreeAccess::body(tree), body);
    // Switched off: the tree goes at once.
    config.enabled = false;
    tree.configure(config);
    // No rebuild() comes before this: configure() alone takes the tree down. The test's own hold
    // on the old layer lets the next line check that it has also left the overlay.
    EXPECT_EQ(TreeAccess::body(tree), nullptr);
    EXPECT_EQ(body->superlayer(), nullptr);
}

TEST_F(Tree, CalmStandsStill) {
    config.calm = true;
    start();
    // A walk over the whole layer tree with a stack instead of recursion. The raw pointers stay
    // valid because nothing changes the tree during the loop.
    std::vector<Layer*> pending{TreeAccess::body(tree).get()};
    int groups = 0;
    while (!pending.empty()) {
        Layer* l = pending.back();
        pending.pop_back();
        EXPECT_FALSE(l->hasAnimations()) << l->debugDescription();
        // An exact comparison, which counts any layer with this opacity, so another layer given
        // 0.85 would break the count of three.
        if (l->opacity() == 0.85) ++groups;
        for (const auto& s : l->sublayers()) pending.push_back(s.get());
    }
    EXPECT_EQ(groups, 3) << "the three light groups at a fixed opacity";
    config.calm = false;
    tree.configure(config);
    int twinkling = 0;
    // The parent of the light groups is found by its place in the body: after the props and one
    // more layer. Inserting a layer below it shifts this index.
    for (const auto& group : TreeAccess::body(tree)->sublayers()[spec.props.size() + 1]->sublayers())
        if (group->animation("twinkle")) ++twinkling;
    EXPECT_EQ(twinkling, 3);
}

TEST_F(Tree, HitOnItsShapeUnlessSomethingCoversIt) {
    start();
    // Both points are found in the mask with clear values, above 0.9 and at most 0.3, so neither
    // case hangs on a borderline pixel.
    const Point branch = local(maskPoint([](double a) { return a > 0.9; }));
    const Point gap = local(maskPoint([](double a) { return a <= 0.3; }));
    const Point topper = local(CenterpieceArt::topperRect(spec)->center());
    const Rect present = CenterpieceArt::propRect(spec, spec.props[1]);
    // A little above the present's lower edge: 0.02 of the tree's height, 5 pt at scale 1.
    const Point gift = local({present.midX(), present.minY() + 0.02});
    const Point origin = overlays[1]->screenInfo().overlayFrame.origin;
    // Windows and the dock are given in global coordinates and the hit point in overlay-local
    // ones, so the origin is added back. The result is a 10 pt square centred on the branch.
    const Rect over{branch.x + origin.x - 5, branch.y + origin.y - 5, 10, 10};
    struct Case {
        const char* name;
        Point at;
        std::vector<TrackedWindow> windows, own;
        std::optional<Rect> dock;
        bool hit;
    } cases[] = {
        {"on a branch", branch, {}, {}, {}, true},
        {"between the branches", gap, {}, {}, {}, false},
        {"on the topper", topper, {}, {}, {}, true},
        {"on a present", gift, {}, {}, {}, true},
        {"under a window", branch, {test::openWindow(5, over)}, {}, {}, false},
        {"under one of our own windows", branch, {}, {test::openWindow(6, over)}, {}, false},
        {"under the dock", branch, {}, {}, over, false},
    };
    for (const Case& c : cases) {
        // Each case sets all three covers, the empty ones too, so that nothing from the case
        // before still lies over the tree.
        tree.windows = c.windows;
        own = c.own;
        dock = c.dock;
        EXPECT_EQ(tree.hitTest(c.at), c.hit) << c.name;
    }
}

TEST_F(Tree, AClickOpensAndADragCarriesAndSaves) {
    start();
    const Point grab = local({0.5, 0.4});
    // Moves of 4 pt or less are a click, however long.
    tree.mouseDown(grab, loop.media());
    // Exactly 4 pt is the largest move that still counts as a click; the 5 pt move further down
    // starts a drag.
    tree.mouseDragged(grab + Point{4, 0}, loop.media());
    EXPECT_FALSE(tree.dragging);
    tree.mouseUp(grab + Point{4, 0}, loop.media());
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(TreeAccess::body(tree)->animation("wiggle"));
    // A record may exist after a click, but without a screen, since nothing was carried.
    // contains() comes first because at() throws on a missing key.
    EXPECT_FALSE(store.state().centerpieces.contains("winter") && store.state().centerpieces.at("winter").screen);

    struct Case {
        const char* name;
        Point by;
        std::optional<double> savedY;
    } cases[] = {
        {"dropped 16 pt or more above the bottom keeps its height", {-300, 200}, 200 - 6},
        {"dropped lower settles onto the bottom", {-100, 10}, std::nullopt},
    };
    for (const Case& c : cases) {
        tree.stop();
        store.update([](PersistedState& s) { s.centerpieces.clear(); });
        start();
        // Taken after start(), as the point depends on where the new tree stands.
        const Point from = local({0.5, 0.4});
        const Point before = TreeAccess::foot(tree);
        tree.mouseDown(from, loop.media());
        tree.mouseDragged(from + Point{5, 0}, loop.media());
        EXPECT_TRUE(tree.dragging) << c.name;
        // For a scale and a turn this matrix entry is scale × cos(angle), here about 1.0387.
        // Cosine is the same for both signs, so the direction of the tilt is left open.
        EXPECT_NEAR(std::abs(TreeAccess::body(tree)->transform().a), 1.04 * std::cos(0.05), 1e-9) << "lifted and tilted";
        tree.mouseDragged(from + c.by, loop.media());
        tree.mouseUp(from + c.by, loop.media());
        // Still the one opening from the click above: a drag must not open anything on release.
        EXPECT_EQ(opened, 1) << c.name;
        EXPECT_EQ(TreeAccess::body(tree)->transform(), AffineTransform()) << "upright at full size again";
        const SavedCenterpiece s = saved();
        EXPECT_EQ(s.screen, WallpaperManager::displayKey(1)) << c.name;
        EXPECT_EQ(s.x, std::round(before.x + c.by.x)) << c.name;
        // The foot starts at -6. Up 200 gives 194, which is saved; up 10 gives 4, under the limit
        // of 16, so no height is saved.
        EXPECT_EQ(s.y, c.savedY) << c.name;
        if (!c.savedY) {
            EXPECT_TRUE(TreeAccess::body(tree)->animation("settle")) << c.name;
            // The foot is already at its final height while the settle animation is still
            // attached.
            EXPECT_EQ(TreeAccess::foot(tree).y, -6) << c.name;
        }
    }
}

TEST_F(Tree, ADragOntoTheOtherScreenMovesItThereAtOnce) {
    addScreen(2, kRight);
    start();
    const Point from = local({0.5, 0.4});
    tree.mouseDown(from, loop.media());
    tree.mouseDragged(from + Point{10, 0}, loop.media());
    EXPECT_EQ(tree.overlay.lock(), overlays[1]);
    // Points stay in the pressed overlay's space: 1280 + 300 is on the right screen.
    tree.mouseDragged(Point{1580, 300}, loop.media());
    // The move to the other overlay happens during the drag, before the button is released.
    EXPECT_EQ(tree.overlay.lock(), overlays[2]);
    EXPECT_EQ(TreeAccess::body(tree)->superlayer(), overlays[2]->ground().get());
    EXPECT_FALSE(overlays[1]->groundInUse());
    tree.mouseUp(Point{1580, 300}, loop.media());
    EXPECT_EQ(saved().screen, WallpaperManager::displayKey(2));
    // The saved x is rounded to whole points, so it may differ from the foot by up to half a
    // point.
    EXPECT_NEAR(saved().x, TreeAccess::foot(tree).x - 1280, 0.5) << "from the right screen's left edge";
}

}  // namespace
