// The pure rules of the X11 backend: coordinates, struts, layers, dock edges, /proc names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/ProcFs.h"
#include "platform/linux/X11Geometry.h"
#include "support/TempDir.h"

namespace tevra {
namespace {

X11Monitor monitor(uint32_t n, PixelRect r, bool primary = false) { return {n, "m" + std::to_string(n), r, primary}; }

TEST(X11SpaceTest, GlobalPointsStartAtThePrimaryMonitorsBottomLeft) {
    // A primary monitor to the right of and lower than another one.
    auto ordered = orderMonitors({monitor(1, {0, 0, 1920, 1080}), monitor(2, {1920, 200, 1280, 1024}, true)});
    ASSERT_EQ(ordered.front().number, 2u);
    EXPECT_TRUE(ordered.front().primary);
    EXPECT_FALSE(ordered.back().primary);
    const X11Space s = X11Space::of(ordered, {0, 0, 3200, 1224}, 1);
    EXPECT_EQ(s.toGlobal(PixelRect{1920, 200, 1280, 1024}), (Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(s.toGlobal(PixelRect{0, 0, 1920, 1080}), (Rect{-1920, 144, 1920, 1080}));
    EXPECT_EQ(s.toGlobal(1920, 1224), (Point{0, 0}));
    // And back again, for points and rectangles.
    EXPECT_EQ(s.toPixels(Point{100, 50}), (Point{2020, 1174}));
    EXPECT_EQ(s.toPixels(Rect{-1920, 144, 1920, 1080}), (PixelRect{0, 0, 1920, 1080}));

    const X11Space half = X11Space::of(ordered, {0, 0, 3200, 1224}, 2);
    EXPECT_EQ(half.toGlobal(PixelRect{1920, 200, 1280, 1024}), (Rect{0, 0, 640, 512}));
}

TEST(X11SpaceTest, WithoutAPrimaryFlagTheMonitorAtTheRootOriginLeads) {
    auto ordered = orderMonitors({monitor(7, {1280, 0, 1280, 1024}), monitor(8, {0, 0, 1280, 1024})});
    EXPECT_EQ(ordered.front().number, 8u);
    EXPECT_EQ(ordered.back().number, 7u);
    auto none = orderMonitors({monitor(7, {10, 10, 100, 100}), monitor(8, {200, 10, 100, 100})});
    EXPECT_EQ(none.front().number, 7u);  // else the first
}

struct StrutCase {
    const char* name;
    std::vector<uint32_t> cardinals;
    PixelRect monitor;
    PixelRect visible;
};

class VisibleRectTest : public ::testing::TestWithParam<StrutCase> {};

TEST_P(VisibleRectTest, MonitorMinusTheStrutsReachingIntoIt) {
    const PixelRect root{0, 0, 2560, 1024};
    const auto& c = GetParam();
    auto strut = Strut::fromCardinals(c.cardinals, root);
    ASSERT_TRUE(strut);
    EXPECT_EQ(visibleRect(c.monitor, {*strut}, root), c.visible) << c.name;
}

// Two monitors side by side, 1280 wide each.
INSTANTIATE_TEST_SUITE_P(
    Struts, VisibleRectTest,
    ::testing::Values(
        StrutCase{"bottom dock on the left monitor", {0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 384, 895},
                  {0, 0, 1280, 1024}, {0, 0, 1280, 976}},
        StrutCase{"the same dock leaves the right monitor alone", {0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 384, 895},
                  {1280, 0, 1280, 1024}, {1280, 0, 1280, 1024}},
        StrutCase{"a plain strut spans the whole root edge", {0, 0, 30, 0}, {1280, 0, 1280, 1024},
                  {1280, 30, 1280, 994}},
        StrutCase{"a left panel", {64, 0, 0, 0, 0, 1023, 0, 0, 0, 0, 0, 0}, {0, 0, 1280, 1024}, {64, 0, 1216, 1024}},
        StrutCase{"a right panel on the right monitor", {0, 40, 0, 0, 0, 0, 0, 1023, 0, 0, 0, 0},
                  {1280, 0, 1280, 1024}, {1280, 0, 1240, 1024}},
        StrutCase{"a range that ends just before the monitor", {0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0, 1279},
                  {1280, 0, 1280, 1024}, {1280, 0, 1280, 1024}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(StrutTest, TooFewValuesAreNoStrutAndZeroesReserveNothing) {
    EXPECT_FALSE(Strut::fromCardinals({1, 2}, {0, 0, 100, 100}));
    auto zero = Strut::fromCardinals({0, 0, 0, 0}, {0, 0, 100, 100});
    ASSERT_TRUE(zero);
    EXPECT_FALSE(zero->reservesSpace());
}

TEST(WindowLayerTest, TypeAndStateGiveTheLayer) {
    struct Case {
        WindowType type;
        WindowStates states;
        bool covers;
        bool overrideRedirect;
        int layer;
    };
    WindowStates below;
    below.below = true;
    WindowStates above;
    above.above = true;
    const Case cases[] = {
        {WindowType::Normal, {}, false, false, WindowLayer::normal},
        {WindowType::Dialog, {}, false, false, WindowLayer::normal},
        {WindowType::Normal, below, false, false, WindowLayer::below},
        {WindowType::Utility, above, false, false, WindowLayer::above},
        {WindowType::Desktop, {}, true, false, WindowLayer::desktop},
        {WindowType::Desktop, {}, false, false, WindowLayer::widget},
        {WindowType::Dock, below, false, false, WindowLayer::dock},
        {WindowType::Notification, {}, false, false, WindowLayer::notification},
        {WindowType::Menu, {}, false, true, WindowLayer::popup},
        {WindowType::Normal, {}, false, true, WindowLayer::popup},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowLayer(c.type, c.states, c.covers, c.overrideRedirect), c.layer) << int(c.type);
    EXPECT_GE(WindowLayer::widget, WindowLayer::widgetMin);
    EXPECT_LE(WindowLayer::widget, WindowLayer::widgetMax);
}

TEST(DockEdgeTest, ABarAlongAnEdgeIsADock) {
    const PixelRect m{1280, 0, 1280, 1024};
    EXPECT_EQ(dockEdge({1664, 976, 512, 48}, m), ScreenEdge::Bottom);
    EXPECT_EQ(dockEdge({1664, 975, 512, 47}, m), ScreenEdge::Bottom);  // within 2 px
    EXPECT_EQ(dockEdge({1280, 0, 1280, 30}, m), ScreenEdge::Top);
    EXPECT_EQ(dockEdge({1280, 100, 60, 800}, m), ScreenEdge::Left);
    EXPECT_EQ(dockEdge({2500, 100, 60, 800}, m), ScreenEdge::Right);
    EXPECT_EQ(dockEdge({1664, 900, 512, 48}, m), std::nullopt);  // floating
}

TEST(ProcFsTest, NamesComeFromCommWithTheExecutablesFullName) {
    test::TempDir dir;
    auto make = [&](int pid, const std::string& comm, const std::string& exe) {
        const auto d = dir.path() / std::to_string(pid);
        std::filesystem::create_directories(d);
        std::ofstream(d / "comm") << comm << "\n";
        if (!exe.empty()) std::filesystem::create_symlink(exe, d / "exe");
    };
    make(10, "xterm", "/usr/bin/xterm");
    make(11, "gnome-terminal-", "/usr/libexec/gnome-terminal-server");
    make(12, "python3", "");  // another user's process: no readable exe
    ProcFs proc(dir.path().string());
    EXPECT_EQ(proc.application(10), (RunningApplication{10, "xterm", "/usr/bin/xterm"}));
    EXPECT_EQ(proc.application(11)->name, "gnome-terminal-server");
    EXPECT_EQ(proc.application(12), (RunningApplication{12, "python3", ""}));
    EXPECT_FALSE(proc.application(13));
    EXPECT_FALSE(proc.application(0));
    EXPECT_FALSE(proc.application(-10));
}

}  // namespace
}  // namespace tevra
