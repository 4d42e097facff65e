/*
 * Exercises the layer tree on the main thread: its structure and geometry, change versions,
 * animations, and the transactions that gather changes into commits. Tree tests build small trees
 * and read back order, frames or versions, while transaction tests run on a virtual main loop, so
 * time moves only when a test advances it and loose changes are committed only when the loop runs.
 * Commit observers are static state shared by the whole program, so a test that adds one must take
 * it off again. The last tests cover refused input, begin times and the abort off the main thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <thread>

#include "platform/MainLoop.h"
#include "platform/render/Animation.h"
#include "platform/render/GradientLayer.h"
#include "platform/render/Layer.h"
#include "platform/render/ShapeLayer.h"
#include "platform/render/Transaction.h"
#include "support/ThreadLoop.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {
// The order is that of the sublayers list, bottom first: index 0 comes out first and the topmost
// layer last.
std::vector<std::string> names(const Layer& parent) {
    std::vector<std::string> out;
    for (const auto& l : parent.sublayers()) out.push_back(l->name());
    return out;
}
std::shared_ptr<Layer> named(const char* name) {
    auto l = Layer::make();
    l->setName(name);
    return l;
}
}  // namespace

TEST(Layer, SublayersInsertMoveAndRemove) {
    auto root = named("root"), other = named("other");
    auto a = named("a"), b = named("b"), c = named("c"), d = named("d");
    root->addSublayer(a);
    root->addSublayer(b);
    root->insertSublayer(c, 0);
    EXPECT_EQ(names(*root), (std::vector<std::string>{"c", "a", "b"}));
    root->insertSublayerBelow(d, b.get());
    EXPECT_EQ(names(*root), (std::vector<std::string>{"c", "a", "d", "b"}));
    root->insertSublayerAbove(c, b.get());  // a move within the same parent
    EXPECT_EQ(names(*root), (std::vector<std::string>{"a", "d", "b", "c"}));
    root->addSublayer(a);  // re-adding puts it on top
    EXPECT_EQ(names(*root), (std::vector<std::string>{"d", "b", "c", "a"}));
    other->addSublayer(b);  // a move to another parent
    EXPECT_EQ(names(*root), (std::vector<std::string>{"d", "c", "a"}));
    EXPECT_EQ(b->superlayer(), other.get());
    // An index past the end counts as the end, so 99 puts b on top of the three that are there.
    // The same call takes b out of its other parent, because a layer has one superlayer at a time.
    root->insertSublayer(b, 99);
    EXPECT_EQ(names(*root), (std::vector<std::string>{"d", "c", "a", "b"}));
    EXPECT_TRUE(other->sublayers().empty());
    // The weak pointer watches a without owning it. Once the parent and then the local variable
    // let go, nothing may keep the layer alive, so a reference left behind in the tree would show
    // up here.
    std::weak_ptr<Layer> weakA = a;
    a->removeFromSuperlayer();
    a.reset();
    EXPECT_TRUE(weakA.expired()) << "the superlayer held the only other reference";
    EXPECT_EQ(names(*root), (std::vector<std::string>{"d", "c", "b"}));
}

TEST(Layer, RefusesCycles) {
    auto root = named("root"), child = named("child");
    root->addSublayer(child);
    // Both calls would close a loop, first parent under child and then child under itself. They
    // are refused without an error, and the tree stays as it was.
    child->addSublayer(root);
    child->addSublayer(child);
    EXPECT_EQ(root->superlayer(), nullptr);
    EXPECT_TRUE(child->sublayers().empty());
}

TEST(Layer, DestroyedSuperlayerLeavesOrphansThatStillWork) {
    auto child = named("child");
    {
        auto root = named("root");
        root->addSublayer(child);
    }
    // The local reference keeps the child alive past its parent, so its link upwards has to be
    // cleared when the parent goes. Removing it again then does nothing, and it is its own root.
    EXPECT_EQ(child->superlayer(), nullptr);
    child->removeFromSuperlayer();
    EXPECT_EQ(child->rootLayer(), child.get());
}

TEST(Layer, FrameFollowsPositionAnchorAndTransform) {
    Layer l;
    l.setBounds({0, 0, 40, 20});
    l.setAnchorPoint({0.5, 0});
    l.setPosition({100, 10});
    // The anchor is a share of the bounds and lands on the position: x = 100 - 0.5 * 40 = 80 and y
    // = 10 - 0 * 20 = 10.
    EXPECT_EQ(l.frame(), Rect(80, 10, 40, 20));
    // Scaling keeps the anchor in place, so the doubled width of 80 gives x = 100 - 0.5 * 80 = 60,
    // while y stays 10 because the anchor is at height 0.
    l.setTransform(AffineTransform::scale(2, 2));
    EXPECT_EQ(l.frame(), Rect(60, 10, 80, 40)) << "scaled about the bottom-centre anchor";
    l.setTransform({});
    // Setting the frame works the other way round: the size goes to the bounds, and the position
    // is solved from the anchor still in force, 0 + 0.5 * 10 = 5 across and 0 upwards.
    l.setFrame({0, 0, 10, 10});
    EXPECT_EQ(l.position(), (Point{5, 0}));
    EXPECT_EQ(l.bounds(), Rect(0, 0, 10, 10));
}

TEST(Layer, ConvertsPointsBetweenLayers) {
    auto root = Layer::make();
    auto a = Layer::make(), b = Layer::make();
    root->addSublayer(a);
    a->addSublayer(b);
    a->setBounds({0, 0, 100, 100});
    a->setPosition({150, 150});  // a's origin at (100, 100)
    b->setBounds({0, 0, 10, 10});
    b->setAnchorPoint({0, 0});
    b->setPosition({20, 30});
    b->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    // The quarter turn takes (1, 0) to (0, 1), b's position (20, 30) makes that (20, 31), and a's
    // origin (100, 100) gives (120, 131). The tolerance absorbs the rounding of the rotation, and
    // the way back must undo each step.
    const Point p = b->convertPoint({1, 0}, root.get());
    EXPECT_NEAR(p.x, 120, 1e-9);
    EXPECT_NEAR(p.y, 131, 1e-9);
    const Point back = root->convertPoint(p, b.get());
    EXPECT_NEAR(back.x, 1, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    // With a null target the point goes all the way up the tree, here to the root's coordinates.
    EXPECT_EQ(a->convertPoint({0, 0}, nullptr), (Point{100, 100}));
}

TEST(Layer, VersionsGrowOnRealChangesOnly) {
    auto root = Layer::make();
    auto shape = ShapeLayer::make();
    root->addSublayer(shape);
    // Read after the shape is attached, since adding a sublayer is itself a change to the tree.
    const auto tree = root->treeVersion(), content = shape->contentVersion();
    shape->setPosition({0, 0});
    shape->setOpacity(1);
    // A new shape's path is empty, so an empty path is no change either.
    shape->setPath(Path());
    EXPECT_EQ(root->treeVersion(), tree) << "setting the same values changes nothing";
    shape->setPosition({5, 5});
    EXPECT_GT(root->treeVersion(), tree);
    EXPECT_EQ(shape->contentVersion(), content) << "moving does not change what is drawn";
    shape->setPath(Path::rect({0, 0, 4, 4}));
    EXPECT_GT(shape->contentVersion(), content);
    auto mask = ShapeLayer::make();
    shape->setMask(mask);
    // Read after the mask is set, so that only the change of the mask's own path can raise the
    // version below.
    const auto before = root->treeVersion();
    mask->setPath(Path::rect({0, 0, 1, 1}));
    EXPECT_GT(root->treeVersion(), before) << "a mask's change reaches the tree";
}

TEST(Layer, DebugDescriptionListsTheTree) {
    auto root = named("overlay");
    root->setBounds({0, 0, 100, 50});
    auto pile = ShapeLayer::make();
    pile->setName("pile");
    pile->setPath(Path::rect({0, 0, 30, 5}));
    pile->setHidden(true);
    root->addSublayer(pile);
    auto shade = GradientLayer::make();
    shade->setMask(ShapeLayer::make());
    root->addSublayer(shade);
    BasicAnimation a("opacity");
    pile->addAnimation(a, "melt");
    const std::string text = root->debugDescription();
    EXPECT_NE(text.find("Layer \"overlay\" position=(0, 0) bounds=(0, 0, 100, 50)\n"), std::string::npos) << text;
    // The two leading spaces are the indent of a direct child, while the root's line above starts
    // with none.
    EXPECT_NE(text.find("  ShapeLayer \"pile\""), std::string::npos) << text;
    EXPECT_NE(text.find("hidden"), std::string::npos) << text;
    EXPECT_NE(text.find("anim[melt:opacity]"), std::string::npos) << text;
    EXPECT_NE(text.find("mask:\n"), std::string::npos) << text;
}

TEST(Layer, FinishedAnimationsAreRemovedUnlessKept) {
    Layer l;
    BasicAnimation gone("opacity"), kept("position.x");
    // Both animations run from 1 to 1 + 1 = 2, so the two differ only in whether they are kept
    // after the end.
    gone.beginTime = kept.beginTime = 1;
    gone.duration = kept.duration = 1;
    kept.removedOnCompletion = false;
    kept.fillMode = FillMode::Forwards;
    l.addAnimation(gone, "gone");
    l.addAnimation(kept, "kept");
    EXPECT_EQ(l.animatingUntil(0), 2);
    // 1.5 is before the end, so nothing goes yet. At exactly 2 an animation counts as finished.
    l.removeFinishedAnimations(1.5);
    EXPECT_EQ(l.animationKeys().size(), 2u);
    l.removeFinishedAnimations(2);
    EXPECT_EQ(l.animationKeys(), std::vector<std::string>{"kept"});
    // The kept animation still holds its end value but no longer moves, so there is no time left
    // to animate until. Negative infinity says so, and compares below every real time.
    EXPECT_EQ(l.animatingUntil(2), -std::numeric_limits<double>::infinity());
}

TEST(ShapeLayer, TrimmedPathKeepsTheAskedShareOfTheLength) {
    Path p;
    p.addLines({{0, 0}, {10, 0}, {10, 10}});
    // The line is 20 long, so the trim runs from 5 to 15 along it: from (5, 0) round the corner to
    // (10, 5). That gives the left edge 5 and the top edge 5.
    const Path half = ShapeLayer::trimmed(p, 0.25, 0.75);
    const Rect box = half.boundingBox();
    EXPECT_NEAR(box.minX(), 5, 1e-9);
    EXPECT_NEAR(box.maxY(), 5, 1e-9);
    EXPECT_TRUE(ShapeLayer::trimmed(p, 0.6, 0.6).isEmpty());
}

// Counts commits through an observer that captures this fixture. The destructor takes the observer
// off while the counter still exists, so a later commit in another test can't write to a destroyed
// object.
class TransactionTest : public testing::Test {
protected:
    test::VirtualMainLoop loop;
    int commits = 0;
    uint64_t observer = Transaction::addCommitObserver([this] { ++commits; });
    ~TransactionTest() override { Transaction::removeCommitObserver(observer); }
};

TEST_F(TransactionTest, ChangesCommitOnceAndTakeEffectAtOnce) {
    auto l = Layer::make();
    // Work left over from the setup is committed first and the counter cleared, so the counts
    // below cover the changes of this test alone.
    loop.runPending();
    commits = 0;
    {
        Transaction::Scope t;
        l->setPosition({1, 2});
        l->setOpacity(0.5);
        l->setBounds({0, 0, 3, 3});
        EXPECT_EQ(l->presentation(loop.time()).position, (Point{1, 2})) << "no implicit animation";
        EXPECT_EQ(commits, 0);
    }
    EXPECT_EQ(commits, 1);
    l->setPosition({3, 3});
    l->setPosition({4, 4});
    EXPECT_EQ(commits, 1) << "loose changes wait for the implicit commit";
    loop.runPending();
    EXPECT_EQ(commits, 2);
    // A turn of the loop without changes makes no commit.
    loop.runPending();
    EXPECT_EQ(commits, 2);
}

TEST_F(TransactionTest, NestedTransactionsCommitWithTheOutermost) {
    auto l = Layer::make();
    loop.runPending();
    commits = 0;
    Transaction::begin();
    Transaction::begin();
    l->setOpacity(0.2);
    Transaction::commit();
    EXPECT_EQ(commits, 0);
    Transaction::commit();
    EXPECT_EQ(commits, 1);
    Transaction::commit();  // unbalanced: ignored
    EXPECT_EQ(commits, 1);
}

TEST_F(TransactionTest, CompletionRunsWhenTheCommitsAnimationsHaveEnded) {
    auto l = Layer::make();
    bool done = false, quick = false;
    Transaction::begin();
    Transaction::setCompletion([&] { done = true; });
    BasicAnimation a("opacity"), b("position.y");
    a.duration = 0.3;
    b.duration = 0.6;
    // The first animation ends at 0.3 and this one at 0.2 + 0.6 = 0.8 after the start. The
    // completion waits for the later end, so it is still out at 0.79 and has run at 0.81.
    b.beginTime = loop.time() + 0.2;
    l->addAnimation(a, "a");
    l->addAnimation(b, "b");
    Transaction::commit();
    // This transaction adds no animation itself, so its completion isn't held up by those of the
    // commit before it, although they are on screen at the same time.
    Transaction::begin();
    Transaction::setCompletion([&] { quick = true; });
    Transaction::commit();
    loop.runPending();
    EXPECT_TRUE(quick) << "without animations, right after the commit";
    loop.advance(0.79);
    EXPECT_FALSE(done);
    loop.advance(0.02);
    EXPECT_TRUE(done);
}

TEST_F(TransactionTest, EndlessAnimationsNeverCompleteAndLooseChangesCompleteAtTheirCommit) {
    auto l = Layer::make();
    bool endless = false, loose = false;
    {
        Transaction::Scope t;
        Transaction::setCompletion([&] { endless = true; });
        KeyframeAnimation frames("contents");
        frames.values = {Image::create(1, 1), Image::create(1, 1)};
        // An endless repeat has no end time, so the completion waiting for it can't come due, even
        // after 1000 seconds.
        frames.repeatCount = Animation::infinity;
        l->addAnimation(frames, "frames");
    }
    // No transaction is open here, so the completion belongs to the implicit one, which the loop
    // commits together with the opacity change.
    Transaction::setCompletion([&] { loose = true; });
    l->setOpacity(0.3);
    loop.advance(1000);
    EXPECT_FALSE(endless);
    EXPECT_TRUE(loose);
}

TEST(TransactionObservers, ACommitMadeByAnObserverIsReportedAfterTheRoundNotInsideIt) {
    std::vector<std::string> calls;
    auto layer = Layer::make();
    uint64_t second = 0;
    // The order of the calls is the point. Reporting the inner commit on the spot would give
    // first, first, second, second, and the second observer would hear of the inner commit before
    // the outer one had been fully reported.
    const uint64_t first = Transaction::addCommitObserver([&] {
        calls.push_back("first");
        // Only the first call commits again. Without this check each report would cause another
        // commit and the delivery would not end.
        if (calls.size() == 1) {
            Transaction::Scope inner;
            layer->setOpacity(0.5);  // a commit from inside the delivery
        }
    });
    second = Transaction::addCommitObserver([&] { calls.push_back("second"); });
    {
        Transaction::Scope t;
        layer->setOpacity(0.25);
    }
    // Both observers hold references to locals of this test, so they have to go before it returns.
    Transaction::removeCommitObserver(first);
    Transaction::removeCommitObserver(second);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first", "second"}));
}

// Values that are not finite would reach int(ceil(...)) when drawing: each setter keeps the last
// good value.
struct NonFiniteCase {
    const char* name;
    std::function<void(Layer&, double)> set;
};
class NonFiniteGeometry : public testing::TestWithParam<NonFiniteCase> {};
TEST_P(NonFiniteGeometry, IsRefusedAndTheLastValueKept) {
    // Each value gets a new layer, so a bad value let in by one round can't hide what happens in
    // the next. The setup gives known values to compare with, read before the setter runs.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        Layer l;
        l.setFrame({10, 20, 30, 40});
        l.setCornerRadius(2);
        l.setZPosition(1);
        l.setShadowRadius(3);
        const std::string before = l.debugDescription();
        const auto version = l.treeVersion();
        GetParam().set(l, bad);
        EXPECT_EQ(l.debugDescription(), before) << GetParam().name << " " << bad;
        EXPECT_EQ(l.treeVersion(), version) << GetParam().name << " " << bad;
        // These are read through their getters too, so the check doesn't depend on what the
        // description prints. The anchor and shadow offset were not set above, so they must still
        // have their defaults.
        EXPECT_EQ(l.zPosition(), 1);
        EXPECT_EQ(l.shadowRadius(), 3);
        EXPECT_EQ(l.anchorPoint(), (Point{0.5, 0.5}));
        EXPECT_EQ(l.shadowOffset(), (Point{0, -3}));
    }
}
// Where a setter takes several numbers, one is bad and the rest are good, so the whole value has
// to be refused rather than taken in part.
INSTANTIATE_TEST_SUITE_P(
    Setters, NonFiniteGeometry,
    testing::Values(NonFiniteCase{"bounds", [](Layer& l, double v) { l.setBounds({0, 0, v, 10}); }},
                    NonFiniteCase{"bounds origin", [](Layer& l, double v) { l.setBounds({v, 0, 10, 10}); }},
                    NonFiniteCase{"position", [](Layer& l, double v) { l.setPosition({5, v}); }},
                    NonFiniteCase{"frame", [](Layer& l, double v) { l.setFrame({0, 0, 10, v}); }},
                    NonFiniteCase{"anchor", [](Layer& l, double v) { l.setAnchorPoint({v, 0}); }},
                    NonFiniteCase{"transform", [](Layer& l, double v) { l.setTransform(AffineTransform::scale(v, 1)); }},
                    NonFiniteCase{"z", [](Layer& l, double v) { l.setZPosition(v); }},
                    NonFiniteCase{"corner", [](Layer& l, double v) { l.setCornerRadius(v); }},
                    NonFiniteCase{"shadow radius", [](Layer& l, double v) { l.setShadowRadius(v); }},
                    NonFiniteCase{"shadow offset", [](Layer& l, double v) { l.setShadowOffset({0, v}); }}),
    [](const testing::TestParamInfo<NonFiniteCase>& info) {
        // GoogleTest allows only letters, digits and underscores in a test name, so "bounds
        // origin" becomes "bounds_origin".
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(TransactionTest, AnimationsBeginAtTheTimeHandedInNotTheClocks) {
    // The clock is moved to 100 so that a begin time read from it can't be mistaken for the 7 or
    // the 40 handed in below.
    loop.advance(100);
    Layer l;
    BasicAnimation a("opacity");
    a.from = 0.0;
    a.to = 1.0;
    a.duration = 2;
    // The time passed with the call is used as the begin time, ahead of any transaction or clock.
    l.addAnimation(a, "caller", 7);
    EXPECT_EQ(l.animation("caller")->beginTime, 7);
    {
        Transaction::Scope scope;
        Transaction::setMediaTime(40);
        l.addAnimation(a, "transaction");
        {
            Transaction::Scope inner;
            l.addAnimation(a, "inner");  // the outer transaction's time
        }
    }
    EXPECT_EQ(l.animation("transaction")->beginTime, 40);
    EXPECT_EQ(l.animation("inner")->beginTime, 40);
    l.addAnimation(a, "now");
    EXPECT_EQ(l.animation("now")->beginTime, 100) << "without a time handed in: the transaction reads the clock";
}

TEST(LayerThreadDeathTest, LayersAndTransactionsAbortOffTheMainThread) {
    // This style starts the test program afresh for each death check instead of only forking it,
    // which matters because the statements start threads. The abort happens in that child process,
    // and its error output is matched against the text.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto offMain = test::runOffTheMainThread;
    auto layer = Layer::make();
    EXPECT_DEATH(offMain([&] { layer->setPosition({1, 2}); }), "a layer used off the main thread");
    EXPECT_DEATH(offMain([&] { layer->addAnimation(BasicAnimation("opacity"), "a", 0); }), "off the main thread");
    EXPECT_DEATH(offMain([] { Transaction::begin(); }), "a transaction used off the main thread");
    // Shows that the helper thread alone doesn't abort, so the deaths above come from the layer
    // and transaction calls.
    offMain([] {});  // nothing used: no abort
    SUCCEED();
}
