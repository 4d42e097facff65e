/*
 * Builds a CompanionController on fake panels and a virtual main loop, so a test decides what the
 * elf sees and when time moves. Every closure reads or writes a fixture member, so a test changes
 * the elf's world by editing windows, dock, piles or pointer. The usual order is addScreen, then
 * start, then standStill to hold the elf in place. After that a test edits windows, calls update
 * and reads foot or keyframes.
 */
#pragma once
// The elf on the fake desktop: a test elf record with two-frame clips, overlays on fake panels,
// the closures the overlay manager would bind, and a fixed random source.

#include <gtest/gtest.h>

#include <random>

#include "companions/CompanionController.h"
#include "platform/Defaults.h"
#include "platform/SerialQueue.h"
#include "platform/render/Animation.h"
#include "platform/render/EmitterLayer.h"
#include "platform/render/Layer.h"
#include "platform/render/ShapeLayer.h"
#include "stage/OverlayWindow.h"
#include "state/FallbackArt.h"
#include "state/WinterSeason.h"
#include "support/DesktopValues.h"
#include "support/FakePanel.h"
#include "support/TestAccess.h"
#include "support/VirtualMainLoop.h"

namespace tevra::test {

using ElfAccess = CompanionControllerTestAccess;

inline CompanionClip clip(const std::string& part, int count, double fps) {
    CompanionClip c;
    // Frame names count from 0: part "run" with count 2 gives test_elf_run_0 and test_elf_run_1.
    for (int i = 0; i < count; ++i) c.frames.emplace_back("test_elf_" + part + "_" + std::to_string(i));
    c.fps = fps;
    return c;
}

inline Companion testSpec() {
    Companion s;
    for (CompanionAction a : allCompanionActions) s.clips[a] = clip(std::string(rawValue(a)), 2, 10);
    s.size = {59, 97};
    s.foot = {0.5, 0.18};
    s.body = {22, 73};
    s.turnFront = 2;
    s.runSpeed = 100;
    s.climbSpeed = 50;
    s.reach = 340;
    s.leap = 170;
    s.drop = 640;
    s.maxClimb = 640;
    s.wallGap = 13;
    s.hangDepth = 0.8;
    s.ropeX = 0.6;
    s.ropeRelease = 0.6;
    s.ropeColor = Color::rgba(0.6, 0.42, 0.22, 1);
    s.ropeWidth = 2.5;
    s.ropeSpeed = 50;
    s.maxRope = 700;
    s.ropeHang = 0.72;
    s.swingHand = {0.57, 0.77};
    s.swingRise = {90, 420};
    s.swingReach = 420;
    // Both pairs have equal ends, so a value drawn between them can only be 1 here and 8 for
    // sitTime.
    s.rest = {1, 1};
    s.sitTime = {8, 8};
    return s;
}

class Elf : public testing::Test {
protected:
    Elf() {
        SerialQueue::setFactory([](const std::string& n) { return std::make_unique<InlineSerialQueue>(n); });
        // The written return type matters: without it the lambda would return a copy, and the
        // reference handed on would dangle.
        elf.overlays = [this]() -> const OverlayMap& { return overlays; };
        elf.ownWindows = [this]() -> const std::vector<TrackedWindow>& { return own; };
        elf.dockBar = [this] { return dock; };
        // A window id with no entry gets one of depth 0, so tests set only the piles they need.
        elf.pileHeight = [this](uint32_t id, double) { return piles[id]; };
        elf.trample = [this](SurfaceID s, double x, double d, double w) { trampled.push_back({s, x, d, w}); };
        elf.pointerLocation = [this] { return pointer; };
        elf.random = [this] { return rng(); };
        elf.companion = &spec;
    }
    ~Elf() override {
        // Stopped while the factory and all the members its closures use still exist.
        elf.stop();
        SerialQueue::setFactory({});
    }

    void addScreen(uint32_t id, Rect frame) {
        overlays[id] = std::make_shared<OverlayWindow>(panels, screenInfo(id, frame), winter.particles(), defaults);
    }
    // Switches the elf on with these windows; its frames load and it spawns.
    void start(std::vector<TrackedWindow> list) {
        // Kept in the member so that update can send the list again after a test edits it.
        windows = std::move(list);
        elf.enabled = true;
        elf.updateWindows(windows);
        loop.runPending();
    }
    void update() { elf.updateWindows(windows); }
    // The feet where the layers' model values put them (no animation).
    Point foot() const {
        const Point origin = overlays.at(*ElfAccess::screenID(elf))->screenInfo().overlayFrame.origin;
        // Needs a spawned elf whose screen is still in overlays; at() throws for a missing one.
        return origin + ElfAccess::carrier(elf)->position() + ElfAccess::body(elf)->position();
    }
    const KeyframeAnimation* keyframes(const Layer& layer, const std::string& key) const {
        // Null both when nothing runs under the key and when the animation is of another kind.
        return dynamic_cast<const KeyframeAnimation*>(layer.animation(key));
    }
    // Puts the spawned elf on a place at x with a plan that keeps it still.
    void standStill(CompanionPlace place, double x) {
        elf.standOn(place, x);
        // Set after standOn, so this plan is the one in force when advance runs.
        ElfAccess::setPlan(elf, {Step::idle(1000)});
        elf.advance();
    }

    VirtualMainLoop loop;
    FakePanelFactory panels;
    MemoryDefaults defaults;
    WinterSeason winter;
    OverlayMap overlays;
    std::vector<TrackedWindow> windows, own;
    std::optional<Rect> dock;
    std::map<uint32_t, double> piles;
    std::optional<Point> pointer;
    std::vector<std::tuple<SurfaceID, double, double, double>> trampled;
    // The fixed seed gives each test the same sequence, since every test gets a new fixture.
    std::mt19937_64 rng{20261216};
    Companion spec = testSpec();
    // Declared last, so it is destroyed first, before the members its closures and companion
    // pointer refer to.
    CompanionController elf;
};

}  // namespace tevra::test
