// The decorating window's rules without its widgets: what each drop hands to the Store, the texts,
// the size, and the "Random" arrangement on a small tree picture, with a fixed random source.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "events/CenterpieceArt.h"
#include "events/CenterpieceViewModel.h"
#include "platform/BitmapContext.h"
#include "state/Store.h"
#include "support/TempDir.h"

using namespace tevra;

namespace {

// Passing std::nullopt gives a decoration without a width, which the shelf leaves out.
Collectible decoration(const char* id, std::optional<double> width = 40) {
    return {id, std::string("The ") + id, Collectible::Decoration{}, "bell.fill", width};
}

class Decorating : public testing::Test {
protected:
    // The environment variable is set by a member, before this body runs, so the picture written
    // here is found under the resources folder. It has to be there before a test first asks for
    // the tree's mask.
    Decorating() {
        // A 100 × 200 picture, solid in the middle 0.2...0.8 across and 0.1...0.9 up.
        BitmapContext ctx(100, 200);
        ctx.setFillColor(Color::black());
        ctx.fillRect({20, 20, 60, 160});
        ctx.makeImage().writePNG((dir.path() / "test_tree_block@2x.png").string());
        spec.image = "test_tree_block";
        spec.height = 250;
        spec.sizeRange = {0.6, 2.0};
        spec.ornamentScale = 0.4;
        spec.maxEach = 3;
        // The whole picture may be hung on, which leaves the mask as the limit the tests run into.
        spec.hangArea = {0, 0, 1, 1};
        // Three decorations fit for the shelf and two that are not: one lacks a width, the other
        // is a wallpaper despite its width.
        program.collectibles = {decoration("bell"), decoration("star", 60), decoration("sock", 20),
                                decoration("widthless", std::nullopt),
                                {"wall", "Wall", Collectible::Wallpaper{"w"}, "photo", 40.0}};
        for (const char* id : {"bell", "star", "sock", "widthless", "wall"}) own(id);
    }
    void own(const char* id) { store.update([&](PersistedState& s) { s.collectibles.push_back({id, 0, {}}); }); }
    // Works on a copy of the spec, so one test can use several limits. The random source captures
    // the fixture, not the local model, and stays valid when the model is returned. The frame
    // starts at {10, 20} so that mixing up view and tree coordinates shows.
    CenterpieceViewModel model(int maxEach = 3) {
        Centerpiece s = spec;
        s.maxEach = maxEach;
        CenterpieceViewModel m(s, "winter", "Christmas Tree", program, store, 400, true);
        m.random = [this] { return rng(); };
        m.treeFrame = {10, 20, m.treeWidth(), 400};
        return m;
    }
    // The view point at which a picture of `c` hangs from the hook (tree fractions).
    Point dropPoint(const CenterpieceViewModel& m, const Collectible& c, Point hook) {
        // View y grows downwards. The hook is at the picture's top edge and the pointer at its
        // middle, so the pointer is half the picture's height further down.
        const Point box = m.boxPoint(hook);
        return {m.treeFrame.minX() + box.x, m.treeFrame.minY() + box.y + m.ornamentSize(c).height / 2};
    }
    // Refers to the live state of the store, so it shows later changes. It throws until something
    // has made a winter record.
    const std::vector<SavedOrnament>& hung() { return store.state().centerpieces.at("winter").ornaments; }

    test::TempDir dir;
    // Declared after the folder it names, so the variable is restored before that folder is
    // removed.
    test::ScopedEnv env{"TEVRA_RESOURCES", dir.path().c_str()};
    test::TempDir data;
    Store store{data.path()};
    Centerpiece spec;
    EventProgram program;
    std::mt19937_64 rng{1216};
};

TEST_F(Decorating, ShelfHoldsOwnedDecorationsWithAWidth) {
    auto m = model();
    std::vector<std::string> ids;
    // The ids come in the program's order, which the comparison below depends on.
    for (const auto& c : m.ownedDecorations()) ids.push_back(c.id.rawValue);
    EXPECT_EQ(ids, (std::vector<std::string>{"bell", "star", "sock"}));
    // The picture is half as wide as high, so a height of 400 gives 200.
    EXPECT_NEAR(m.treeWidth(), 200, 1e-9);
}

TEST_F(Decorating, WhatReachesTheStore) {
    auto m = model(1);
    const Collectible bell = decoration("bell");
    // The picture centred under the pointer hangs half its height higher.
    const Point hook = *m.hookPoint(bell, dropPoint(m, bell, {0.5, 0.6}));
    EXPECT_NEAR(hook.x, 0.5, 1e-9);
    EXPECT_NEAR(hook.y, 0.6, 1e-9);

    struct Case {
        const char* name;
        // The actions share one model and one store and run in table order: each case starts from
        // what the one before left hanging.
        std::function<void()> act;
        std::vector<std::pair<std::string, Point>> after;
    } cases[] = {
        {"a decoration dropped on the tree hangs", [&] {
             EXPECT_EQ(m.dropFromShelf("bell", dropPoint(m, bell, {0.5, 0.6})), CenterpieceViewModel::ShelfDrop::Hung);
         }, {{"bell", {0.5, 0.6}}}},
        {"no copy left: refused, nothing hung", [&] {
             EXPECT_EQ(m.dropFromShelf("bell", dropPoint(m, bell, {0.4, 0.4})), CenterpieceViewModel::ShelfDrop::Refused);
         }, {{"bell", {0.5, 0.6}}}},
        {"off the tree: nothing hung", [&] {
             // The point is worked out for the bell, whose height differs from the star's. That
             // shifts the hook up or down, but x = 0.1 is outside the solid 0.2...0.8 at any
             // height.
             EXPECT_EQ(m.dropFromShelf("star", dropPoint(m, bell, {0.1, 0.5})), CenterpieceViewModel::ShelfDrop::NoSpot);
         }, {{"bell", {0.5, 0.6}}}},
        {"a hung one dropped on the tree moves, to 0.001", [&] {
             m.dropHung(hung()[0], dropPoint(m, bell, {0.33333, 0.5}));
         }, {{"bell", {0.333, 0.5}}}},
        {"a hung one dropped off the tree comes down", [&] {
             m.dropHung(hung()[0], dropPoint(m, bell, {0.95, 0.5}));
         }, {}},
    };
    for (const Case& c : cases) {
        c.act();
        std::vector<std::pair<std::string, Point>> now;
        for (const auto& o : hung()) now.push_back({o.id.rawValue, {o.x, o.y}});
        // Ends the test on a wrong count, because the loop below indexes both lists.
        ASSERT_EQ(now.size(), c.after.size()) << c.name;
        for (size_t i = 0; i < now.size(); ++i) {
            EXPECT_EQ(now[i].first, c.after[i].first) << c.name;
            EXPECT_NEAR(now[i].second.x, c.after[i].second.x, 1e-9) << c.name;
            EXPECT_NEAR(now[i].second.y, c.after[i].second.y, 1e-9) << c.name;
        }
    }
    EXPECT_FALSE(m.canTakeAllDown());
    // Taking the bell down in the last case freed its copy, so it can hang again even with a limit
    // of one.
    m.dropFromShelf("bell", dropPoint(m, bell, {0.5, 0.6}));
    EXPECT_EQ(m.hungLabel(), "1 hung");
    EXPECT_EQ(m.helpText(bell), "The bell is on the tree");
    m.takeAllDown();
    EXPECT_TRUE(hung().empty());
}

TEST_F(Decorating, TextsAndSize) {
    EXPECT_EQ(model(1).instructions(),
              "Drag a decoration onto the tree to hang it. Drag one off to take it down. On your desktop, click the "
              "tree to come back here or drag it anywhere.");
    // The first 67 characters reach just past the part that differs from the text for a limit of
    // one.
    EXPECT_EQ(model(3).instructions().substr(0, 67),
              "Drag a decoration onto the tree to hang it, up to 3 of each. Drag o");
    auto m = model();
    EXPECT_EQ(m.sizeLabel(), "250 pt");
    // 250 × 1.23 = 307.5, shown rounded up to 308.
    m.setScale(1.23);
    EXPECT_EQ(m.sizeLabel(), "308 pt");
    m.setScale(1.0);
    EXPECT_FALSE(store.state().centerpieces.at("winter").scale) << "1 is saved as none";
    // Above the range's upper end of 2.0, so it is clamped there, not refused.
    m.setScale(3);
    EXPECT_EQ(m.scale(), 2.0);
}

TEST(CenterpieceLayoutBest, MoreDecorationsThenMoreCopiesThenTheEarlier) {
    using P = CenterpieceLayout::Placed;
    // The hooks are all the same, so the ids and their number decide. aaa has one distinct id in
    // three entries, ab two in two, and aab two in three, which makes aab the best.
    const std::vector<P> ab{{"a", {}}, {"b", {}}}, aab{{"a", {}}, {"a", {}}, {"b", {}}}, aaa{{"a", {}}, {"a", {}}, {"a", {}}},
                         ba{{"b", {}}, {"a", {}}};
    struct Case {
        const char* name;
        int attempts;
        std::vector<std::vector<P>> runs;
        std::vector<P> best;
        int calls;
    } cases[] = {
        {"more distinct ids beat more entries", 4, {aaa, ab, aab, ba}, aab, 4},
        {"a full tie keeps the earlier", 2, {ab, ba}, ab, 2},
        {"fewer than 2 attempts make one", 0, {ab, aab}, ab, 1},
    };
    for (const Case& c : cases) {
        // Counts the calls and also picks the scripted run. One call more than a case expects
        // could read past the end of its runs.
        int calls = 0;
        const auto best = CenterpieceLayout::best(c.attempts, [&] { return c.runs[size_t(calls++)]; });
        EXPECT_EQ(best, c.best) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
    }
}

TEST_F(Decorating, HangingOrderIsLargestFirstOncePerCopy) {
    auto m = model();
    const auto pieces = m.pieces();
    const auto order = m.hangingOrder(pieces, 3);
    ASSERT_EQ(order.size(), 9u);
    // Widths of 60, 40 and 20 give star, bell, sock. The order goes through all three before the
    // next copy of any, so each gets a first place before one gets a second.
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(order[i].id, CollectibleID(std::array{"star", "bell", "sock"}[i % 3])) << i;
    EXPECT_TRUE(m.hangingOrder(pieces, 0).empty());
}

TEST_F(Decorating, RandomHangsApartOnTheTree) {
    auto m = model();
    const ArtMask& mask = CenterpieceArt::treeMask(m.spec());
    // The five runs continue one seeded sequence, so they differ from each other yet repeat in
    // every test run.
    for (int run = 0; run < 5; ++run) {
        const auto pieces = m.pieces();
        const auto placed = m.arrange(pieces, mask);
        ASSERT_FALSE(placed.empty());
        std::vector<std::pair<Point, Size>> boxes;  // centre and size, tree-height units
        for (const auto& p : placed) {
            Size s;
            for (const auto& piece : pieces)
                if (piece.id == p.id) s = piece.size;
            EXPECT_TRUE(CenterpieceArt::canHang(m.spec(), p.hook.x, p.hook.y));
            // Sizes are in tree heights, the unit of the mask's y, so they come straight off the
            // hook. These two points lie half and four fifths of the way down the picture.
            EXPECT_GT(mask.alphaAt(p.hook.x, p.hook.y - s.height / 2), 0.5) << "its middle on the tree";
            EXPECT_GT(mask.alphaAt(p.hook.x, p.hook.y - 0.8 * s.height), 0.5) << "its lower edge on the tree";
            // The hook's x is a fraction of the width. Times 0.5 it becomes tree heights, so that
            // both axes can be compared with the sizes.
            const Point centre{p.hook.x * 0.5, p.hook.y - s.height / 2};
            for (const auto& [c, size] : boxes) {
                // A gap of 0.012 on one axis is enough. Two pieces 0.05 wide need centres 0.062
                // apart; the 1e-12 absorbs rounding.
                const bool apartX = std::abs(c.x - centre.x) >= (size.width + s.width) / 2 + 0.012 - 1e-12;
                const bool apartY = std::abs(c.y - centre.y) >= (size.height + s.height) / 2 + 0.012 - 1e-12;
                EXPECT_TRUE(apartX || apartY) << "two pictures too close in run " << run;
            }
            // Added after the comparison, so a piece is not measured against itself.
            boxes.push_back({centre, s});
        }
    }
    // Pieces too big for the tree find no spot and are left out; the others still hang.
    std::vector<CenterpieceLayout::Piece> huge{{"bell", {2, 2}}, {"sock", {0.03, 0.03}}};
    const auto placed = m.arrange(huge, mask);
    ASSERT_EQ(placed.size(), 3u);
    for (const auto& p : placed) EXPECT_EQ(p.id, CollectibleID("sock"));

    m.randomize();
    // A set, since the number of copies of each depends on the draws.
    std::set<std::string> ids;
    for (const auto& o : hung()) ids.insert(o.id.rawValue);
    EXPECT_EQ(ids, (std::set<std::string>{"bell", "star", "sock"})) << "every owned decoration hangs";
}

// Scripted draws: each value in 0...1 becomes the uniform double the arrangement draws.
TEST_F(Decorating, AcceptsTheFirstSpotClearOfTheOthers) {
    auto m = model(1);
    std::vector<double> draws;
    size_t next = 0;
    m.random = [&]() -> uint64_t {
        // After the script the draws are 0.5 and next stands still, so next counts the scripted
        // draws used.
        const double v = next < draws.size() ? draws[next++] : 0.5;
        // Fills the upper 53 bits, the precision of a double. Scaling by 2^53 - 1 keeps 1.0 within
        // them. The cut-off fraction makes 0.5 come out a hair lower, hence the tolerances below.
        return uint64_t(v * double((uint64_t(1) << 53) - 1)) << 11;
    };
    // Two pieces of the same area 0.05 square (tree-height units; the tree is half as wide as high).
    const std::vector<CenterpieceLayout::Piece> pieces{{"bell", {0.05, 0.05}}, {"star", {0.05, 0.05}}};
    // After the shuffle, draws are x, y pairs. The factor 2 turns tree heights into fractions of
    // the width: 2 × 0.09 puts the centres 0.09 apart, and less the 0.05 width that is 0.04 clear.
    draws = {0.0,          // the shuffle swaps the two
             0.1, 0.5,     // off the tree: tried, not valid
             0.5, 0.5,     // the first valid spot of an empty tree is taken at once
             0.5, 0.52,    // overlaps the first: not valid
             0.5 + 2 * 0.07, 0.5,   // 0.02 clear of it: valid, but not clear enough to stop
             0.5 + 2 * 0.09, 0.5,   // 0.04 clear: taken at once
             0.5 + 2 * 0.2, 0.5};
    const auto placed = m.arrange(pieces, CenterpieceArt::treeMask(m.spec()));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].id, CollectibleID("star"));
    EXPECT_NEAR(placed[0].hook.x, 0.5, 1e-9);
    EXPECT_NEAR(placed[0].hook.y, 0.5, 1e-9);
    EXPECT_EQ(placed[1].id, CollectibleID("bell"));
    EXPECT_NEAR(placed[1].hook.x, 0.68, 1e-9);
    // One draw for the shuffle and five pairs; the sixth pair stays unused.
    EXPECT_EQ(next, 11u) << "no draw after the spot was taken";
}

}  // namespace
