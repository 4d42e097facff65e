/*
 * Checks when a canvas draws and when its frame clock sleeps. A change to a layer wakes the
 * display link; each frame then decides whether this canvas has something to draw, and the link
 * pauses once nothing is left. The virtual loop drives the link's timer, so the tests advance time
 * and compare the render count, the frame count and the resulting pixels.
 */
#include <gtest/gtest.h>

#include "platform/desktop/PanelCanvas.h"
#include "platform/desktop/TimerDisplayLink.h"
#include "platform/render/Animation.h"
#include "platform/render/EmitterLayer.h"
#include "platform/render/Transaction.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

// A 40x20 canvas on the virtual loop with a timer link, counting its frames and what it presents.
class PanelCanvasTest : public testing::Test {
protected:
    test::VirtualMainLoop loop;
    int presented = 0;
    int frames = 0;
    // Declared last because its callbacks use the counters above: they exist before it and are
    // still there while it is destroyed. The link's callback is wrapped so that frames which draw
    // nothing are counted too.
    PanelCanvas canvas{{40, 20}, 1,
                       [this](DisplayLink::Callback callback) {
                           return std::make_unique<TimerDisplayLink>([this, callback](DisplayLink& l) {
                               ++frames;
                               callback(l);
                           });
                       },
                       [this](const Image&, const Damage&) { ++presented; }};

    // Shows the canvas and lets its first drawing happen, so every test starts with a render count
    // of 1.
    void SetUp() override {
        canvas.setShowing(true);
        loop.advance(0.1);
    }
    uint32_t pixel(int x, int y) const { return canvas.image().pixelYUp(x, y); }
};

TEST_F(PanelCanvasTest, DrawsOnceAfterACommitThenSleeps) {
    EXPECT_EQ(canvas.renderCount(), 1u);
    canvas.root()->setBackgroundColor(Color::rgba(1, 0, 0, 1));
    loop.advance(0.1);
    EXPECT_EQ(canvas.renderCount(), 2u);
    EXPECT_EQ(presented, 2);
    EXPECT_EQ(pixel(5, 5), 0xffff0000u);
    // Two idle seconds must add no frames at all, which shows that the clock stopped and did not
    // merely skip the drawing.
    const int framesBefore = frames;
    loop.advance(2);
    EXPECT_EQ(canvas.renderCount(), 2u);
    EXPECT_EQ(frames, framesBefore);
    EXPECT_TRUE(canvas.link().isPaused());
}

TEST_F(PanelCanvasTest, AChangeToAnotherTreeWakesTheLinkButDrawsNothing) {
    // This layer is never added to the canvas's root, so its change concerns another tree.
    auto elsewhere = Layer::make();
    elsewhere->setOpacity(0.5);
    loop.advance(0.5);
    EXPECT_EQ(canvas.renderCount(), 1u);
    EXPECT_TRUE(canvas.link().isPaused());
}

TEST_F(PanelCanvasTest, AnAnimationDrawsEveryFrameUntilItEndsAndNeverFasterThanTheLink) {
    BasicAnimation fade("opacity");
    fade.from = 1.0;
    fade.to = 0.0;
    fade.duration = 0.5;
    canvas.root()->setBackgroundColor(Color::rgba(0, 0, 1, 1));
    canvas.root()->addAnimation(fade, "fade");
    const int framesBefore = frames;
    loop.advance(2);
    // Leaves out the first drawing made in SetUp.
    const auto renders = canvas.renderCount() - 1;
    EXPECT_LE(renders, uint64_t(frames - framesBefore));
    // 0.5 x 30 is 15 frames; the bounds leave room for one at either edge and for the final state.
    EXPECT_GE(renders, 14u);  // 0.5 s at 30 frames a second, plus the final state
    EXPECT_LE(renders, 17u);
    EXPECT_TRUE(canvas.link().isPaused());
    // The animation never changed the layer's own opacity, so full blue returns although the fade
    // ended at 0.
    EXPECT_EQ(pixel(5, 5), 0xff0000ffu);  // the animation ended: the model shows
}

TEST_F(PanelCanvasTest, HiddenCanvasDrawsNothingAndRedrawsWhenShownAgain) {
    canvas.setShowing(false);
    // Changed while hidden: nothing is drawn now, but the layer keeps the colour for the drawing
    // after it is shown again.
    canvas.root()->setBackgroundColor(Color::rgba(0, 1, 0, 1));
    loop.advance(1);
    EXPECT_EQ(canvas.renderCount(), 1u);
    canvas.setShowing(true);
    loop.advance(0.1);
    EXPECT_EQ(canvas.renderCount(), 2u);
    EXPECT_EQ(pixel(5, 5), 0xff00ff00u);
}

TEST_F(PanelCanvasTest, ResizingRedrawsAtTheNewSize) {
    canvas.setSize({80, 30}, 2);
    loop.advance(0.1);
    EXPECT_EQ(canvas.root()->bounds(), Rect(0, 0, 80, 30));
    // The size is in points and the scale multiplies it: 80x30 at 2 gives 160x60 pixels, while the
    // root's bounds stay in points.
    EXPECT_EQ(canvas.image().pixelWidth(), 160);
    EXPECT_EQ(canvas.image().pixelHeight(), 60);
}

TEST_F(PanelCanvasTest, AnEmptyCanvasSleepsUntilItHasASizeAgain) {
    // One zero side is enough to make the canvas empty.
    canvas.setSize({0, 20}, 1);
    loop.advance(0.1);
    const int framesBefore = frames;
    const uint64_t rendersBefore = canvas.renderCount();
    loop.advance(1);
    EXPECT_EQ(frames, framesBefore) << "no frame clock runs for nothing to show";
    EXPECT_EQ(canvas.renderCount(), rendersBefore);
    EXPECT_TRUE(canvas.link().isPaused());
    // Set while there is nothing to draw on, this colour must still appear once the canvas has a
    // size again.
    canvas.root()->setBackgroundColor(Color::rgba(1, 0, 0, 1));
    loop.advance(1);
    EXPECT_TRUE(canvas.link().isPaused()) << "a change draws nothing either and sleeps again";
    canvas.setSize({40, 20}, 1);
    loop.advance(0.1);
    EXPECT_EQ(pixel(5, 5), 0xffff0000u);
}

TEST_F(PanelCanvasTest, LiveParticlesDrawAtThirtyFramesASecondAndSleepOnceTheLastHasDied) {
    auto puff = EmitterLayer::make();
    puff->setFrame({0, 0, 40, 20});
    puff->setEmitterPosition({20, 10});
    EmitterCell cell;
    cell.contents = Image::create(2, 2);
    // 20 births a second with a life of 0.5 s keep about ten particles alive, so there is movement
    // in each frame.
    cell.birthRate = 20;
    cell.lifetime = 0.5;
    cell.velocity = 10;
    puff->setCells({cell});
    canvas.root()->addSublayer(puff);
    loop.advance(0.1);
    EXPECT_EQ(canvas.link().preferredFrameRateRange(), (FrameRateRange{20, 30, 30}));
    const uint64_t before = canvas.renderCount();
    loop.advance(1);
    EXPECT_NEAR(double(canvas.renderCount() - before), 30, 2);
    // Stops new births only. Those already alive last at most another 0.5 s, well within the
    // second that follows.
    puff->setBirthRate(0);
    loop.advance(1);
    EXPECT_TRUE(canvas.link().isPaused()) << "the particles have died";
}

TEST_F(PanelCanvasTest, ATargetStillBeingReadPutsTheFrameOffWithoutWaitingOrLosingIt) {
    BitmapContext bitmap(40, 20, 1);
    bool ready = false;
    int asked = 0;
    // The first function supplies the bitmap and the second says whether it may be drawn into yet.
    // Setting a target calls for a drawing by itself, as no layer changes before the second
    // render.
    canvas.setTarget([&](int, int, double) { return &bitmap; },
                     [&] {
                         ++asked;
                         return ready;
                     });
    loop.advance(0.2);
    EXPECT_EQ(canvas.renderCount(), 1u) << "the first drawing only";
    EXPECT_GE(asked, 5) << "asked again each frame";
    // The link must stay awake while the frame is put off, as nothing else would ask again.
    EXPECT_FALSE(canvas.link().isPaused());
    ready = true;
    loop.advance(0.1);
    EXPECT_EQ(canvas.renderCount(), 2u) << "drawn whole once it can be";
    EXPECT_TRUE(canvas.link().isPaused());
    canvas.root()->setBackgroundColor(Color::rgba(1, 0, 0, 1));
    loop.advance(0.1);
    EXPECT_EQ(canvas.renderCount(), 3u);
    // Reads the supplied bitmap and not the canvas's own image, which shows that drawing goes to
    // the target.
    EXPECT_EQ(bitmap.pixelYUp(5, 5), 0xffff0000u);
}
