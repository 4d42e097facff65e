// The real X11 backend on a private Xvfb: monitors, the window list with and without a window
// manager, workspace notices, the dock and the pointer monitors. Skips when Xvfb is missing.

#include <gtest/gtest.h>

#include "QtTestApp.h"
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Log.h"
#include "platform/linux/QtMainLoop.h"
#include "platform/linux/X11Desktop.h"
#include "platform/linux/X11Geometry.h"
#include "support/TempDir.h"
#include "support/XClient.h"
#include "support/XvfbServer.h"

namespace tevra {
namespace {

using test::ChildProcess;
using test::XvfbServer;

class X11DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtTestApp();
        std::string why;
        m_server = XvfbServer::start("2560x1024x24", &why);
        if (!m_server) GTEST_SKIP() << "the real desktop backend needs an X server: " << why;
        m_display = std::make_unique<test::ScopedEnv>("DISPLAY", m_server->display().c_str());
        m_loop = std::make_unique<QtMainLoop>();
        MainLoop::setMain(m_loop.get());
        m_client = xcb_connect(m_server->display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(m_client));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_client)).data->root;
    }

    void TearDown() override {
        m_desktop.reset();
        if (m_client) xcb_disconnect(m_client);
        m_wm.reset();
        if (m_loop) MainLoop::setMain(nullptr);
    }

    xcb_atom_t atom(const char* name) {
        auto r = xcbReply(xcb_intern_atom_reply, m_client, xcb_intern_atom(m_client, 0, uint16_t(std::strlen(name)), name));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // Two 1280x1024 monitors side by side, the left one primary. (xrandr, as on a real desktop:
    // libxcb's own set-monitor request breaks the connection that sends it.)
    void splitMonitors(int rightHeight = 1024) {
        if (!XvfbServer::has("xrandr")) GTEST_SKIP() << "xrandr is needed to split the screen into monitors";
        setMonitor("*Left", {0, 0, 1280, 1024}, "screen");
        setMonitor("Right", {1280, 0, 1280, rightHeight}, "none");
    }
    void setMonitor(const std::string& name, PixelRect r, const std::string& output) {
        const std::string geometry = std::to_string(r.width) + "/338x" + std::to_string(r.height) + "/270+" +
                                     std::to_string(r.x) + "+" + std::to_string(r.y);
        ASSERT_TRUE(m_server->run({"xrandr", "--setmonitor", name, geometry, output})) << "xrandr --setmonitor failed";
    }
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(m_client, xcb_get_input_focus(m_client), nullptr)); }

    void setCardinals(xcb_window_t w, const char* property, xcb_atom_t type, std::vector<uint32_t> values) {
        xcb_change_property(m_client, XCB_PROP_MODE_REPLACE, w, atom(property), type, 32, uint32_t(values.size()),
                            values.data());
    }

    // A top-level window of a pretend application.
    xcb_window_t makeWindow(PixelRect r, uint32_t pid, bool map = true, const std::string& title = "") {
        const xcb_window_t w = xcb_generate_id(m_client);
        xcb_create_window(m_client, XCB_COPY_FROM_PARENT, w, m_root, int16_t(r.x), int16_t(r.y), uint16_t(r.width),
                          uint16_t(r.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (pid) setCardinals(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, {pid});
        // Its own position and size (PPosition, PSize), or the manager places it where it likes.
        setCardinals(w, "WM_NORMAL_HINTS", atom("WM_SIZE_HINTS"),
                     {4 | 8, uint32_t(r.x), uint32_t(r.y), uint32_t(r.width), uint32_t(r.height), 0, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 0, 0, 0});
        const char cls[] = "pretend\0Pretend";
        xcb_change_property(m_client, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof cls, cls);
        if (!title.empty())
            xcb_change_property(m_client, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                uint32_t(title.size()), title.data());
        if (map) xcb_map_window(m_client, w);
        xcb_aux_sync();
        return w;
    }

    void sendRootMessage(xcb_window_t window, const char* type, std::vector<uint32_t> data) {
        test::sendRootMessage(m_client, m_root, window, type, data);
    }

    // Runs the Qt loop until `done` or `seconds` pass.
    template <class F>
    bool waitUntil(F done, double seconds = 5) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > seconds * 1000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    bool startWindowManager() {
        if (!XvfbServer::has("openbox")) return false;
        m_wm = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"}, m_server->display());
        auto conn = X11Connection::open(m_server->display().c_str());
        if (!conn || !waitUntil([&] { return conn->ewmhWindowManager().has_value(); }, 10)) return false;
        // The manager announces itself before it takes windows: wait until it manages one.
        const xcb_window_t probe = makeWindow({0, 0, 100, 100}, 0);
        auto managed = [&] {
            auto l = conn->cardinals(conn->requestProperty(m_root, conn->atom(X11Atom::NetClientList), XCB_ATOM_WINDOW));
            return std::find(l.begin(), l.end(), probe) != l.end();
        };
        for (int attempt = 0; attempt < 20 && !managed(); ++attempt) {
            xcb_unmap_window(m_client, probe);
            xcb_map_window(m_client, probe);
            xcb_aux_sync();
            waitUntil([&] { return managed(); }, 0.5);
        }
        const bool ok = managed();
        xcb_destroy_window(m_client, probe);
        xcb_aux_sync();
        return ok;
    }

    // Another window manager, its files in a home of its own: {"i3", "-c", ...}, say. False when it
    // is not installed or never announces itself.
    bool startOtherWindowManager(const std::vector<std::string>& argv) {
        if (!XvfbServer::has(argv.front())) return false;
        std::vector<std::string> withHome{"env", "HOME=" + m_home.path().string()};
        withHome.insert(withHome.end(), argv.begin(), argv.end());
        m_wm = std::make_unique<ChildProcess>(withHome, m_server->display());
        auto conn = X11Connection::open(m_server->display().c_str());
        return conn && waitUntil([&] { return conn->ewmhWindowManager().has_value(); }, 10);
    }
    std::string writeFile(const std::string& name, const std::string& text) {
        const auto path = m_home.path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path.string();
    }

    // The window manager's frame window holding `w` (its ancestor just below the root), pixels.
    PixelRect holderOf(xcb_window_t w) {
        for (int depth = 0; depth < 8; ++depth) {
            auto tree = xcbReply(xcb_query_tree_reply, m_client, xcb_query_tree(m_client, w));
            if (!tree || tree->parent == m_root) break;
            w = tree->parent;
        }
        auto g = xcbReply(xcb_get_geometry_reply, m_client, xcb_get_geometry(m_client, w));
        if (!g) return {};
        return {g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
    }

    // The dock once found, checked to be a bar along the whole bottom of the left monitor.
    DockWindowInfo bottomDockOfTheLeftMonitor() {
        auto& d = desktop();
        // The dock answers from the window list's latest read: read it as the tracker would. A bar
        // may show up before its manager has laid it out (icewm maps its taskbar at 1 × 1 with the
        // strut already set), so wait for the laid-out bar and check the last reading.
        const auto laidOut = [](const DockWindowInfo& dock) {
            return dock.edge == ScreenEdge::Bottom && dock.frame.minY() == 0 && dock.frame.width() == 1280;
        };
        bool found = false;
        waitUntil([&] {
            found = d.windowServer().windowList() && d.dockWindow().dock();
            return found && laidOut(*d.dockWindow().dock());
        }, 10);
        EXPECT_TRUE(found) << "no dock found";
        if (!found) return {};
        const DockWindowInfo dock = *d.dockWindow().dock();
        EXPECT_EQ(dock.screen, atom("Left"));
        EXPECT_EQ(dock.edge, ScreenEdge::Bottom);
        EXPECT_EQ(dock.frame.minX(), 0);
        EXPECT_EQ(dock.frame.minY(), 0);
        EXPECT_EQ(dock.frame.width(), 1280);
        return dock;
    }

    X11Desktop& desktop() {
        if (!m_desktop) m_desktop = X11Desktop::open(m_server->display().c_str());
        return *m_desktop;
    }

    static std::string describe(const std::optional<std::vector<WindowInfo>>& list) {
        if (!list) return "(unreadable)";
        std::ostringstream out;
        for (const auto& w : *list)
            out << w.number << " pid " << w.ownerPid << " " << w.frame << (w.onScreen ? " shown" : " hidden") << "; ";
        return out.str();
    }

    std::optional<WindowInfo> find(const std::vector<WindowInfo>& list, xcb_window_t w) {
        for (const auto& i : list)
            if (i.number == w) return i;
        return std::nullopt;
    }

    std::unique_ptr<XvfbServer> m_server;
    std::unique_ptr<test::ScopedEnv> m_display;
    std::unique_ptr<QtMainLoop> m_loop;
    std::unique_ptr<ChildProcess> m_wm;
    std::unique_ptr<X11Desktop> m_desktop;
    test::TempDir m_home;
    xcb_connection_t* m_client = nullptr;
    xcb_window_t m_root = 0;
};

TEST_F(X11DesktopTest, ScreensAreRandrMonitorsNumberedByTheirNameAtom) {
    splitMonitors();
    auto& screens = desktop().screens();
    auto list = screens.screens();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].number, atom("Left"));
    EXPECT_EQ(list[0].name, "Left");
    EXPECT_TRUE(list[0].primary);
    EXPECT_EQ(list[0].frame, (Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(list[0].visibleFrame, list[0].frame);
    EXPECT_EQ(list[1].number, atom("Right"));
    EXPECT_EQ(list[1].frame, (Rect{1280, 0, 1280, 1024}));
    EXPECT_EQ(list[1].scale, 1);
    // Named by their names (Xvfb's outputs carry no EDID), and known by number to code that
    // holds only a number.
    EXPECT_EQ(list[0].uuid, monitorUuid("Left", ""));
    EXPECT_EQ(list[1].uuid, monitorUuid("Right", ""));
    EXPECT_EQ(displayUuid(list[1].number), list[1].uuid);

    int notices = 0;
    auto sub = screens.onChange([&] { ++notices; });
    // A shorter right monitor hangs from the top of the root: y up, its bottom is 124 pt up.
    // (This server refuses to replace a monitor in place: delete it, then add it again.)
    ASSERT_TRUE(m_server->run({"xrandr", "--delmonitor", "Right"}));
    setMonitor("Right", {1280, 0, 1280, 900}, "none");
    ASSERT_TRUE(waitUntil([&] { return notices > 0; })) << "no notice after a monitor changed";
    list = screens.screens();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].number, atom("Right"));  // the same number while the server runs
    EXPECT_EQ(list[1].frame, (Rect{1280, 124, 1280, 900}));
    EXPECT_EQ(list[1].uuid, monitorUuid("Right", "")) << "read again without waiting, still named";

    ASSERT_TRUE(m_server->run({"xrandr", "--delmonitor", "Right"}));
    ASSERT_TRUE(waitUntil([&] { return screens.screens().size() == 1; }));
}

TEST_F(X11DesktopTest, WithoutAWindowManagerTheListIsTheRootsMappedChildren) {
    splitMonitors();
    const xcb_window_t a = makeWindow({100, 100, 400, 300}, 4001);
    const xcb_window_t b = makeWindow({300, 200, 400, 300}, 4002);
    const xcb_window_t hidden = makeWindow({50, 50, 200, 200}, 4003, false);
    setCardinals(b, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, {0x80000000u});
    xcb_aux_sync();

    auto& ws = desktop().windowServer();
    auto list = ws.windowList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].number, b);  // front to back
    EXPECT_EQ((*list)[1].number, a);
    EXPECT_EQ((*list)[1].frame, (Rect{100, 624, 400, 300}));
    EXPECT_EQ((*list)[1].ownerPid, 4001);
    EXPECT_EQ((*list)[1].ownerName, "Pretend");  // no such process: the window's class
    EXPECT_NEAR((*list)[0].alpha, 0.5, 0.001);
    EXPECT_EQ((*list)[1].alpha, 1);
    EXPECT_TRUE((*list)[0].onScreen);
    EXPECT_EQ((*list)[0].layer, WindowLayer::normal);

    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_client, a, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_aux_sync();
    list = ws.windowList();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].number, a);

    EXPECT_TRUE(ws.windowExists(a));
    EXPECT_FALSE(ws.windowExists(hidden));  // never shown
    xcb_destroy_window(m_client, a);
    xcb_aux_sync();
    EXPECT_FALSE(ws.windowExists(a));
    list = ws.windowList();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].number, b);
}

// The root's children are read again only after one of them changed: a bar nobody manages that is
// shown, moved or hidden between two reads is seen so at the second.
TEST_F(X11DesktopTest, AnUnmanagedBarIsFollowedFromReadToRead) {
    splitMonitors();
    if (!startWindowManager()) GTEST_SKIP() << "openbox is needed";
    auto& ws = desktop().windowServer();
    auto unlisted = [&](xcb_window_t w) -> std::optional<PixelRect> {
        const auto snap = ws.snapshot();
        if (snap)
            for (const auto& u : snap->unlisted)
                if (u.window.frame == w) return u.window.rect;
        return std::nullopt;
    };
    const xcb_window_t bar = xcb_generate_id(m_client);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(m_client, XCB_COPY_FROM_PARENT, bar, m_root, 300, 980, 600, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_aux_sync();
    EXPECT_FALSE(unlisted(bar)) << "not shown yet";
    EXPECT_FALSE(unlisted(bar)) << "nothing changed";

    xcb_map_window(m_client, bar);
    xcb_aux_sync();
    EXPECT_EQ(unlisted(bar), (PixelRect{300, 980, 600, 40})) << "shown";

    const uint32_t place[] = {320, 960};
    xcb_configure_window(m_client, bar, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    xcb_aux_sync();
    EXPECT_EQ(unlisted(bar), (PixelRect{320, 960, 600, 40})) << "moved";

    xcb_unmap_window(m_client, bar);
    xcb_aux_sync();
    EXPECT_FALSE(unlisted(bar)) << "hidden";
}

// The window list's connection is read only when the tracker reads. Paused (weather off), it
// must not collect the desktop's events meanwhile, and its first read after is as good as ever.
TEST_F(X11DesktopTest, APausedWindowListQueuesNoEventsAndReadsRightAfter) {
    splitMonitors();
    if (!startWindowManager()) GTEST_SKIP() << "openbox is needed for frames around clients";
    auto conn = X11Connection::open(m_server->display().c_str());
    ASSERT_TRUE(conn);
    X11WindowServer ws(conn);
    const xcb_window_t kept = makeWindow({100, 100, 400, 300}, 4101);
    const xcb_window_t closing = makeWindow({600, 100, 300, 200}, 4102);
    auto listed = [&](xcb_window_t w) {
        auto l = ws.windowList();
        return l && find(*l, w).has_value();
    };
    ASSERT_TRUE(waitUntil([&] { return listed(kept) && listed(closing); })) << describe(ws.windowList());

    const xcb_atom_t busy = atom("TEVRA_BUSY");
    auto churn = [&] {
        for (uint32_t i = 0; i < 500; ++i)
            xcb_change_property(m_client, XCB_PROP_MODE_REPLACE, kept, busy, XCB_ATOM_CARDINAL, 32, 1, &i);
        xcb_aux_sync();
    };
    // What waits unread on the list's connection, once the server has sent all it will.
    auto queued = [&] {
        auto lock = conn->lock();
        std::free(xcb_get_input_focus_reply(conn->raw(), xcb_get_input_focus(conn->raw()), nullptr));
        size_t n = 0;
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn->raw())) {
            ++n;
            std::free(e);
        }
        return n;
    };
    churn();
    ASSERT_GE(queued(), 500u) << "the list does not watch its windows' properties: this test shows nothing";

    ws.pause();
    ws.pause();  // twice is once
    churn();
    const xcb_window_t opened = makeWindow({200, 500, 300, 200}, 4103);
    xcb_destroy_window(m_client, closing);
    sendRootMessage(kept, "_NET_MOVERESIZE_WINDOW", {(1u << 8) | (1u << 9) | 1u, 150, 160, 0, 0});
    xcb_aux_sync();
    waitUntil([] { return false; }, 0.3);  // the manager's own changes, which must not pile up either
    EXPECT_EQ(queued(), 0u);

    // The next read starts afresh and sees what happened meanwhile.
    ASSERT_TRUE(waitUntil([&] {
        auto l = ws.windowList();
        auto moved = l ? find(*l, kept) : std::nullopt;
        return moved && moved->frame.minX() == 150 && moved->ownerPid == 4101 && find(*l, opened) && !find(*l, closing);
    })) << describe(ws.windowList());
    EXPECT_TRUE(ws.windowExists(kept));
    EXPECT_FALSE(ws.windowExists(closing));
}

// A client nested two frames deep whose inner frame closes while the model looks up its ancestry:
// the inner frame's record goes with it instead of staying for good.
TEST_F(X11DesktopTest, AFrameThatVanishesWhileItsAncestryIsReadLeavesNoRecord) {
    auto conn = X11Connection::open(m_server->display().c_str());
    ASSERT_TRUE(conn);
    auto child = [&](xcb_window_t parent, PixelRect r) {
        const xcb_window_t w = xcb_generate_id(m_client);
        xcb_create_window(m_client, XCB_COPY_FROM_PARENT, w, parent, int16_t(r.x), int16_t(r.y), uint16_t(r.width),
                          uint16_t(r.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(m_client, w);
        return w;
    };
    const xcb_window_t outer = child(m_root, {100, 100, 400, 300});
    const xcb_window_t inner = child(outer, {5, 20, 390, 275});
    const xcb_window_t client = child(inner, {0, 0, 390, 275});
    setCardinals(m_root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {client});
    xcb_aux_sync();

    X11WindowModel model(conn);
    auto feed = [&] {
        for (int round = 0; round < 4; ++round) {
            model.collectAll();
            while (xcb_generic_event_t* e = xcb_poll_for_event(conn->raw())) {
                if (e->response_type != 0) model.handle(e);
                std::free(e);
            }
        }
    };
    model.start(X11WindowModel::Wait::No);
    // Up to the client's own requests, its ancestry among them, sent and answered but not yet read.
    for (int i = 0; i < 2000 && !model.record(client); ++i) {
        xcb_flush(conn->raw());
        if (!conn->collectReplies()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(model.record(client));
    model.flushChanges();
    std::free(xcb_get_input_focus_reply(conn->raw(), xcb_get_input_focus(conn->raw()), nullptr));
    ASSERT_FALSE(model.record(inner)) << "the ancestry was read already: nothing can vanish under it";

    xcb_destroy_window(m_client, inner);
    xcb_aux_sync();
    feed();
    EXPECT_FALSE(model.record(inner));
    EXPECT_FALSE(model.record(client));
    ASSERT_TRUE(model.record(outer));
    EXPECT_TRUE(model.record(outer)->known);
}

// The model reads events before replies. A window mapped into a frame after the model asked for its
// attributes and parent (i3bar as i3 takes it in) must stay mapped in that frame when the older
// answers arrive: else its strut is never counted.
TEST_F(X11DesktopTest, AnswersOlderThanAMapOrReparentEventLeaveWhatTheEventsTold) {
    auto conn = X11Connection::open(m_server->display().c_str());
    ASSERT_TRUE(conn);
    X11WindowModel model(conn);
    model.start(X11WindowModel::Wait::Yes);
    auto roundTrip = [&] {
        xcb_flush(conn->raw());
        std::free(xcb_get_input_focus_reply(conn->raw(), xcb_get_input_focus(conn->raw()), nullptr));
    };
    auto handleEvents = [&](xcb_window_t until, uint8_t type) {
        for (int i = 0; i < 2000; ++i) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(conn->raw())) {
                const uint8_t t = e->response_type & 0x7f;
                const bool last = t == type && reinterpret_cast<xcb_map_notify_event_t*>(e)->window == until;
                if (t != 0) model.handle(e);
                std::free(e);
                if (last) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    const xcb_window_t frame = xcb_generate_id(m_client);
    xcb_create_window(m_client, XCB_COPY_FROM_PARENT, frame, m_root, 0, 1000, 1280, 24, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(m_client, frame);
    const xcb_window_t bar = xcb_generate_id(m_client);
    xcb_create_window(m_client, XCB_COPY_FROM_PARENT, bar, m_root, 0, 0, 1280, 24, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_aux_sync();
    // The model sees the bar made on the root and asks about it; the answers wait unread.
    ASSERT_TRUE(handleEvents(bar, XCB_CREATE_NOTIFY));
    roundTrip();
    xcb_reparent_window(m_client, bar, frame, 0, 0);
    xcb_map_window(m_client, bar);
    xcb_aux_sync();
    ASSERT_TRUE(handleEvents(bar, XCB_MAP_NOTIFY));
    model.collectAll();
    const X11WindowRecord* r = model.record(bar);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->known);
    EXPECT_TRUE(r->mapped) << "the unmapped answer was older than the map";
    EXPECT_EQ(r->parent, frame) << "the root answer was older than the reparent";
}

TEST_F(X11DesktopTest, WithAWindowManagerFramesIncludeDecorationsAndFollowMoves) {
    splitMonitors();
    if (!startWindowManager()) GTEST_SKIP() << "openbox is needed for an EWMH window manager";
    auto& d = desktop();
    std::vector<int32_t> launched, terminated, activated;
    auto s1 = d.workspace().onApplicationLaunched([&](int32_t p) { launched.push_back(p); });
    auto s2 = d.workspace().onApplicationTerminated([&](int32_t p) { terminated.push_back(p); });
    auto s3 = d.workspace().onApplicationActivated([&](int32_t p) { activated.push_back(p); });
    int spaces = 0;
    auto s4 = d.workspace().onActiveSpaceChanged([&] { ++spaces; });

    const auto own = uint32_t(::getpid());
    const xcb_window_t w = makeWindow({200, 150, 500, 400}, own);
    ASSERT_TRUE(waitUntil([&] {
        auto l = d.windowServer().windowList();
        return l && find(*l, w) && find(*l, w)->onScreen;
    })) << "the managed window never showed in the list on " << m_server->display() << ": " << describe(d.windowServer().windowList());
    ASSERT_TRUE(waitUntil([&] { return !launched.empty(); }));
    EXPECT_EQ(launched, std::vector<int32_t>{int32_t(own)});

    auto extents = d.windowServer().windowList();
    auto info = *find(*extents, w);
    EXPECT_EQ(info.ownerPid, d.windowServer().ownPid());  // our own windows are recognisable
    EXPECT_EQ(info.ownerName, "tevra_linux_tests");
    // The frame is bigger than the client by the decorations the manager reports.
    auto conn = X11Connection::open(m_server->display().c_str());
    auto ext = conn->cardinals(conn->requestProperty(w, conn->atom(X11Atom::NetFrameExtents), XCB_ATOM_CARDINAL, 4));
    ASSERT_EQ(ext.size(), 4u);
    EXPECT_EQ(info.frame.width(), 500 + ext[0] + ext[1]);
    EXPECT_EQ(info.frame.height(), 400 + ext[2] + ext[3]);

    // Ask the manager to move the frame (as xdotool does) and see the list follow.
    sendRootMessage(w, "_NET_MOVERESIZE_WINDOW", {(1u << 8) | (1u << 9) | 1u, 700, 300, 0, 0});
    ASSERT_TRUE(waitUntil([&] {
        auto l = d.windowServer().windowList();
        return l && find(*l, w) && find(*l, w)->frame.minX() == 700;
    })) << "the move never showed in the list";
    info = *find(*d.windowServer().windowList(), w);
    EXPECT_EQ(info.frame.maxY(), 1024 - 300);  // y up: the top edge 300 px down

    sendRootMessage(w, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
    ASSERT_TRUE(waitUntil([&] { return !activated.empty(); }));
    EXPECT_EQ(activated.front(), int32_t(own));
    ASSERT_TRUE(d.workspace().frontmostApplication());
    EXPECT_EQ(d.workspace().frontmostApplication()->pid, int32_t(own));

    sendRootMessage(m_root, "_NET_CURRENT_DESKTOP", {1, XCB_CURRENT_TIME});
    ASSERT_TRUE(waitUntil([&] { return spaces == 1; }));
    EXPECT_EQ(d.workspace().currentSpace(), 1);
    // On another desktop the window is listed only when asking for every window.
    EXPECT_TRUE(waitUntil([&] { return !find(*d.windowServer().windowList(), w); }));
    auto mine = d.windowServer().windowsOf(int32_t(own));
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_FALSE(mine[0].onScreen);
    EXPECT_EQ(mine[0].desktop, 0);

    xcb_destroy_window(m_client, w);
    xcb_aux_sync();
    ASSERT_TRUE(waitUntil([&] { return !terminated.empty(); }));
    EXPECT_EQ(terminated, std::vector<int32_t>{int32_t(own)});
    EXPECT_FALSE(d.windowServer().windowExists(w));
}

TEST_F(X11DesktopTest, FullScreenMinimisedAndTranslucentWindowsAreMarked) {
    splitMonitors();
    if (!startWindowManager()) GTEST_SKIP() << "openbox is needed for window states";
    auto& ws = desktop().windowServer();
    const xcb_window_t w = makeWindow({1400, 100, 600, 400}, 4200);
    const xcb_window_t other = makeWindow({100, 100, 300, 200}, 4201);
    ASSERT_TRUE(waitUntil([&] {
        auto l = ws.windowList();
        return l && find(*l, w) && find(*l, other);
    }));

    // _NET_WM_STATE add FULLSCREEN: it covers its monitor, in the normal layer.
    sendRootMessage(w, "_NET_WM_STATE", {1, atom("_NET_WM_STATE_FULLSCREEN"), 0, 1});
    ASSERT_TRUE(waitUntil([&] { return find(*ws.windowList(), w)->fullScreen; }));
    ASSERT_TRUE(waitUntil([&] { return find(*ws.windowList(), w)->frame == Rect(1280, 0, 1280, 1024); }))
        << describe(ws.windowList());
    EXPECT_EQ(find(*ws.windowList(), w)->layer, WindowLayer::normal);

    // Compositors read the opacity from the manager's frame too.
    auto tree = xcbReply(xcb_query_tree_reply, m_client, xcb_query_tree(m_client, other));
    ASSERT_TRUE(tree);
    ASSERT_NE(tree->parent, m_root) << "openbox did not frame the window";
    setCardinals(tree->parent, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, {0x40000000u});
    xcb_aux_sync();
    EXPECT_NEAR(find(*ws.windowList(), other)->alpha, 0.25, 0.001);

    // Minimised (WM_CHANGE_STATE to iconic): gone from the on-screen list, still existing.
    sendRootMessage(other, "WM_CHANGE_STATE", {3});
    ASSERT_TRUE(waitUntil([&] { return !find(*ws.windowList(), other); }));
    auto all = ws.windowList({.onScreenOnly = false, .excludeDesktopElements = true});
    ASSERT_TRUE(find(*all, other));
    EXPECT_FALSE(find(*all, other)->onScreen);
    EXPECT_TRUE(find(*all, other)->states.hidden);
    EXPECT_TRUE(ws.windowExists(other));
}

// Other clients may set anything: a property of the wrong type, format or length reads as absent,
// a pid of 0 as none; windows created and destroyed while the list is read never stall or break it.
TEST_F(X11DesktopTest, MalformedPropertiesAndVanishingWindowsAreSkipped) {
    const xcb_window_t odd = makeWindow({100, 100, 400, 300}, 0);
    const char text[] = "1234";
    xcb_change_property(m_client, XCB_PROP_MODE_REPLACE, odd, atom("_NET_WM_PID"), XCB_ATOM_STRING, 8, 4, text);
    setCardinals(odd, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {5, 5});  // two of four
    xcb_change_property(m_client, XCB_PROP_MODE_REPLACE, odd, atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 8, 4,
                        text);
    setCardinals(odd, "_NET_WM_WINDOW_TYPE", XCB_ATOM_CARDINAL, {atom("_NET_WM_WINDOW_TYPE_DOCK")});
    setCardinals(odd, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, {0, 0});
    const xcb_window_t zero = makeWindow({600, 100, 400, 300}, 0);
    setCardinals(zero, "_NET_WM_PID", XCB_ATOM_CARDINAL, {0});
    xcb_aux_sync();

    auto& ws = desktop().windowServer();
    auto list = ws.windowList();
    ASSERT_TRUE(list);
    const auto info = find(*list, odd);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ownerPid, 0);
    EXPECT_EQ(info->frame, (Rect{100, 624, 400, 300}));
    EXPECT_EQ(info->alpha, 1);
    EXPECT_EQ(info->type, WindowType::Normal);
    ASSERT_TRUE(find(*list, zero));
    EXPECT_EQ(find(*list, zero)->ownerPid, 0);
    EXPECT_EQ(desktop().screens().screens()[0].visibleFrame, desktop().screens().screens()[0].frame);

    // Windows come and go from another thread while the list is read again and again.
    std::atomic<bool> done = false;
    std::thread churn([&] {
        xcb_connection_t* c = xcb_connect(m_server->display().c_str(), nullptr);
        for (int round = 0; round < 40; ++round) {
            std::vector<xcb_window_t> made;
            for (int i = 0; i < 10; ++i) {
                const xcb_window_t w = xcb_generate_id(c);
                xcb_create_window(c, XCB_COPY_FROM_PARENT, w, m_root, int16_t(10 * i), 10, 200, 100, 0,
                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
                xcb_map_window(c, w);
                made.push_back(w);
            }
            xcb_flush(c);
            for (xcb_window_t w : made) xcb_destroy_window(c, w);
            xcb_flush(c);
        }
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
        done = true;
    });
    int reads = 0;
    while (!done) {
        EXPECT_TRUE(ws.windowList());
        ++reads;
    }
    churn.join();
    EXPECT_GT(reads, 0);
    list = ws.windowList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u) << describe(list);
}

TEST(X11DesktopWithoutRandr, TheWholeRootIsOneScreen) {
    test::qtTestApp();
    std::string why;
    auto server = XvfbServer::start("1600x900x24", &why, 60, {"-extension", "RANDR"});
    if (!server) GTEST_SKIP() << "the real desktop backend needs an X server: " << why;
    LogCapture log;
    auto desktop = X11Desktop::open(server->display().c_str());
    ASSERT_TRUE(desktop);
    auto screens = desktop->screens().screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1600, 900}));
    EXPECT_TRUE(screens[0].primary);
    EXPECT_EQ(screens[0].uuid, "") << "no monitor, no lasting name: its key is its number";
    EXPECT_TRUE(desktop->windowServer().windowList().has_value());
    EXPECT_TRUE(log.contains("no RandR 1.5")) << "a missing extension is logged once";
}

TEST_F(X11DesktopTest, TheDockIsTheDockTypeWindowAlongAnEdge) {
    splitMonitors();
    if (!startWindowManager()) GTEST_SKIP() << "openbox is needed for docks and struts";
    auto& d = desktop();
    EXPECT_FALSE(d.dockWindow().dock());

    // A centred bottom bar on the left monitor, reserving its height there.
    const xcb_window_t bar = makeWindow({384, 976, 512, 48}, 4100, false);
    setCardinals(bar, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {atom("_NET_WM_WINDOW_TYPE_DOCK")});
    setCardinals(bar, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, {0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 384, 895});
    int notices = 0;
    auto sub = d.screens().onChange([&] { ++notices; });
    xcb_map_window(m_client, bar);
    xcb_aux_sync();

    // The dock answers from the latest reading of the list, which the tracker makes on its queue.
    // Openbox may show the bar's frame at the origin for a moment before it honours its place.
    ASSERT_TRUE(waitUntil([&] {
        d.windowServer().windowList();
        auto found = d.dockWindow().dock();
        return found && found->onScreen && found->frame == Rect{384, 0, 512, 48};
    }))
        << "no dock found in " << describe(d.windowServer().windowList());
    auto dock = *d.dockWindow().dock();
    EXPECT_EQ(dock.window, bar);
    EXPECT_EQ(dock.edge, ScreenEdge::Bottom);
    EXPECT_EQ(dock.frame, (Rect{384, 0, 512, 48}));
    EXPECT_EQ(dock.screen, atom("Left"));
    EXPECT_TRUE(dock.reservesSpace);
    EXPECT_TRUE(dock.onScreen);
    auto dockInList = find(*d.windowServer().windowList(), bar);
    ASSERT_TRUE(dockInList);
    EXPECT_EQ(dockInList->layer, WindowLayer::dock);

    ASSERT_TRUE(waitUntil([&] { return notices > 0; })) << "no screen notice after the strut";
    auto screens = d.screens().screens();
    EXPECT_EQ(screens[0].visibleFrame, (Rect{0, 48, 1280, 976}));
    EXPECT_EQ(screens[1].visibleFrame, screens[1].frame);

    // Without a strut it hides itself (auto-hide).
    xcb_delete_property(m_client, bar, atom("_NET_WM_STRUT_PARTIAL"));
    xcb_aux_sync();
    d.windowServer().windowList();
    EXPECT_FALSE(d.dockWindow().dock()->reservesSpace);
}

TEST_F(X11DesktopTest, PointerMonitorsWatchRawEventsWithoutGrabbing) {
    splitMonitors();
    if (!XvfbServer::has("xdotool")) GTEST_SKIP() << "xdotool is needed to drive the pointer";
    auto& pointer = desktop().pointer();
    ASSERT_TRUE(pointer.usesRawEvents());
    std::vector<PointerEvent> events;
    auto sub = pointer.addGlobalMonitor(PointerEventMask::mouseMoved | PointerEventMask::leftMouseDown |
                                            PointerEventMask::leftMouseUp | PointerEventMask::leftMouseDragged,
                                        [&](const PointerEvent& e) { events.push_back(e); });
    auto has = [&](PointerEventType t) {
        return std::any_of(events.begin(), events.end(), [&](const PointerEvent& e) { return e.type == t; });
    };

    ASSERT_TRUE(m_server->run({"xdotool", "mousemove", "100", "200"}));
    ASSERT_TRUE(waitUntil([&] { return !events.empty() && events.back().location == Point{100, 824}; }))
        << events.size() << " events, pointer at " << pointer.location();
    EXPECT_EQ(events.back().type, PointerEventType::MouseMoved);
    EXPECT_EQ(pointer.location(), (Point{100, 824}));

    // Nobody else is kept from grabbing the pointer while we watch.
    auto grab = xcbReply(xcb_grab_pointer_reply, m_client,
                         xcb_grab_pointer(m_client, 0, m_root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME));
    ASSERT_TRUE(grab);
    EXPECT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);
    xcb_ungrab_pointer(m_client, XCB_CURRENT_TIME);
    xcb_aux_sync();

    events.clear();
    ASSERT_TRUE(m_server->run({"xdotool", "mousedown", "1"}));
    ASSERT_TRUE(waitUntil([&] { return has(PointerEventType::LeftMouseDown); }));
    EXPECT_EQ(pointer.pressedButtons(), MouseButtons::left);
    ASSERT_TRUE(m_server->run({"xdotool", "mousemove", "160", "230"}));
    ASSERT_TRUE(waitUntil([&] { return has(PointerEventType::LeftMouseDragged); }));
    ASSERT_TRUE(m_server->run({"xdotool", "mouseup", "1"}));
    ASSERT_TRUE(waitUntil([&] { return has(PointerEventType::LeftMouseUp); }));
    EXPECT_FALSE(has(PointerEventType::MouseMoved));  // moves with the button held are drags
    EXPECT_EQ(events.back().location, (Point{160, 794}));

    // Alt is the Option key.
    events.clear();
    ASSERT_TRUE(m_server->run({"xdotool", "keydown", "Alt_L", "mousemove", "300", "300", "keyup", "Alt_L"}));
    ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events.front().modifiers & ModifierFlags::option, ModifierFlags::option);

    // Once the last monitor is gone nothing more arrives.
    sub.cancel();
    events.clear();
    ASSERT_TRUE(m_server->run({"xdotool", "mousemove", "400", "400"}));
    waitUntil([] { return false; }, 0.3);
    EXPECT_TRUE(events.empty());
}

// A click whose press and release arrive together (a touchpad tap, say) still shows as a press
// and a release, in that order.
TEST_F(X11DesktopTest, AQuickClickIsAPressAndARelease) {
    splitMonitors();
    if (!XvfbServer::has("xdotool")) GTEST_SKIP() << "xdotool is needed to drive the pointer";
    auto& pointer = desktop().pointer();
    ASSERT_TRUE(pointer.usesRawEvents());
    std::vector<PointerEventType> events;
    auto sub = pointer.addGlobalMonitor(PointerEventMask::leftMouseDown | PointerEventMask::leftMouseUp,
                                        [&](const PointerEvent& e) { events.push_back(e.type); });
    ASSERT_TRUE(m_server->run({"xdotool", "mousemove", "100", "200"}));
    for (int i = 0; i < 3; ++i) {
        events.clear();
        ASSERT_TRUE(m_server->run({"xdotool", "click", "1"}));
        waitUntil([&] { return events.size() >= 2; });
        EXPECT_EQ(events, (std::vector{PointerEventType::LeftMouseDown, PointerEventType::LeftMouseUp})) << "click " << i;
    }
    EXPECT_EQ(pointer.pressedButtons(), 0u);
}

// The hotspots ask where the pointer is ten times a second: the answer comes from the events
// already read, with no monitor installed and no round trip to the server.
TEST_F(X11DesktopTest, PointerGettersAnswerFromEventsWithoutWaitingOnTheServer) {
    splitMonitors();
    if (!XvfbServer::has("xdotool")) GTEST_SKIP() << "xdotool is needed to drive the pointer";
    auto& pointer = desktop().pointer();
    ASSERT_TRUE(pointer.usesRawEvents());
    const auto& conn = desktop().mainConnection();
    struct Step {
        std::vector<std::string> xdotool;
        Point location;
        uint32_t buttons;
        uint64_t modifiers;
    };
    const Step steps[] = {
        {{"mousemove", "100", "200"}, {100, 824}, 0, 0},
        {{"mousemove", "1500", "24"}, {1500, 1000}, 0, 0},  // the right monitor
        {{"mousedown", "1"}, {1500, 1000}, MouseButtons::left, 0},
        {{"mousemove", "160", "230"}, {160, 794}, MouseButtons::left, 0},
        {{"mouseup", "1"}, {160, 794}, 0, 0},
        {{"keydown", "Alt_L", "mousemove", "300", "300"}, {300, 724}, 0, ModifierFlags::option},
        {{"keyup", "Alt_L", "mousemove", "310", "300"}, {310, 724}, 0, 0},
    };
    for (const Step& step : steps) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), step.xdotool.begin(), step.xdotool.end());
        ASSERT_TRUE(m_server->run(argv));
        const uint64_t before = conn->roundTrips();
        const bool reached = waitUntil([&] {
            return pointer.location() == step.location && pointer.pressedButtons() == step.buttons &&
                   pointer.modifierFlags() == step.modifiers;
        });
        EXPECT_TRUE(reached) << step.xdotool.front() << ": at " << pointer.location() << " buttons "
                             << pointer.pressedButtons() << " modifiers " << pointer.modifierFlags();
        EXPECT_EQ(conn->roundTrips(), before) << "the getters waited on the server";
    }
}

TEST_F(X11DesktopTest, WithoutRawEventsMonitorsPollThePointer) {
    splitMonitors();
    auto conn = X11Connection::open(m_server->display().c_str());
    X11Pointer pointer(conn, nullptr, [conn] {
        auto lock = conn->lock();
        return conn->space(conn->monitors());
    });
    EXPECT_FALSE(pointer.usesRawEvents());
    std::vector<PointerEvent> events;
    auto sub = pointer.addGlobalMonitor(PointerEventMask::mouseMoved, [&](const PointerEvent& e) { events.push_back(e); });
    xcb_warp_pointer(m_client, XCB_NONE, m_root, 0, 0, 0, 0, 1500, 24);
    xcb_aux_sync();
    ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events.back().location, (Point{1500, 1000}));
}

// i3 draws title bars and borders but publishes no _NET_FRAME_EXTENTS: the frame is its frame
// window's rectangle, for a tiled window (the whole tile) and a floating one alike.
TEST_F(X11DesktopTest, WithoutFrameExtentsFramesAreTheManagersFrameWindows) {
    splitMonitors();
    const std::string config = writeFile("i3.conf",
                                         "# i3 config file (v4)\n"
                                         "font pango:DejaVu Sans Mono 10\n"
                                         "default_border normal 3\n"
                                         "default_floating_border normal 3\n"
                                         "for_window [title=\"^floating$\"] floating enable\n");
    if (!startOtherWindowManager({"i3", "-c", config})) GTEST_SKIP() << "i3 (Debian's i3-wm) is needed";
    auto& ws = desktop().windowServer();
    const xcb_window_t tiled = makeWindow({100, 100, 400, 300}, 4301, true, "tiled");
    const xcb_window_t floating = makeWindow({300, 200, 400, 300}, 4302, true, "floating");
    ASSERT_TRUE(waitUntil([&] {
        auto l = ws.windowList();
        return l && find(*l, tiled) && find(*l, floating);
    })) << describe(ws.windowList());
    auto conn = X11Connection::open(m_server->display().c_str());
    for (xcb_window_t w : {tiled, floating}) {
        const char* which = w == tiled ? "tiled" : "floating";
        ASSERT_TRUE(conn->cardinals(conn->requestProperty(w, conn->atom(X11Atom::NetFrameExtents), XCB_ATOM_CARDINAL, 4))
                        .empty())
            << "i3 now publishes frame extents; this test needs a manager that does not";
        // Settled: i3 lays the window out after mapping it.
        ASSERT_TRUE(waitUntil([&] {
            const PixelRect h = holderOf(w);
            auto info = find(*ws.windowList(), w);
            return info && info->frame == Rect(double(h.x), double(1024 - h.bottom()), double(h.width), double(h.height));
        })) << which << ": " << describe(ws.windowList());
        auto geo = xcbReply(xcb_get_geometry_reply, m_client, xcb_get_geometry(m_client, w));
        ASSERT_TRUE(geo);
        const Rect frame = find(*ws.windowList(), w)->frame;
        EXPECT_GT(frame.height(), geo->height + 10) << which << ": the title bar is part of the frame";
        EXPECT_GT(frame.width(), geo->width) << which << ": so are the borders";
    }
}

// i3 holds i3bar in a frame of its own and lists it nowhere; the bar's strut, set from inside that
// frame, still keeps the bar's space out of each monitor's usable area, and follows the bar away.
TEST_F(X11DesktopTest, I3barsStrutFromInsideItsFrameShortensEachMonitor) {
    splitMonitors();
    const std::string config = writeFile("i3.conf",
                                         "# i3 config file (v4)\n"
                                         "font pango:DejaVu Sans Mono 10\n"
                                         "bar {\n  position bottom\n  tray_output none\n}\n");
    if (!startOtherWindowManager({"i3", "-c", config})) GTEST_SKIP() << "i3 (Debian's i3-wm) is needed";
    auto& d = desktop();
    ASSERT_TRUE(waitUntil([&] {
        const auto s = d.screens().screens();
        return s.size() == 2 && s[0].visibleFrame.minY() > 0 && s[1].visibleFrame.minY() > 0;
    }, 15)) << "the monitors keep their full height";
    for (const auto& screen : d.screens().screens()) {
        const Rect v = screen.visibleFrame;
        EXPECT_GT(v.minY(), 10) << "a bar is taller";
        EXPECT_LT(v.minY(), 60) << "a bar is not that tall";
        EXPECT_EQ(v.maxY(), screen.frame.maxY());
        EXPECT_EQ(v.minX(), screen.frame.minX());
        EXPECT_EQ(v.width(), screen.frame.width());
    }
    // Without the bar (i3's own command) the space comes back.
    ASSERT_TRUE(m_server->run({"env", "HOME=" + m_home.path().string(), "i3-msg", "bar mode invisible"}));
    EXPECT_TRUE(waitUntil([&] {
        const auto s = d.screens().screens();
        return s.size() == 2 && s[0].visibleFrame == s[0].frame && s[1].visibleFrame == s[1].frame;
    })) << d.screens().screens()[0].visibleFrame;
}

// icewm's taskbar is no client and has no dock type, only a plain strut: it is the dock, and the
// monitor it lies on loses its height.
TEST_F(X11DesktopTest, IcewmsTaskbarIsTheDockAndShortensItsMonitor) {
    splitMonitors();
    writeFile(".icewm/preferences", "TaskBarXineramaScreen=0\nTaskBarAtTop=0\nShowTaskBar=1\n");
    if (!startOtherWindowManager({"icewm"})) GTEST_SKIP() << "icewm is needed";
    auto& d = desktop();
    DockWindowInfo dock = bottomDockOfTheLeftMonitor();
    EXPECT_GT(dock.frame.height(), 10);
    EXPECT_LT(dock.frame.height(), 60);
    // icewm may set the strut after laying the bar out.
    EXPECT_TRUE(waitUntil([&] {
        d.windowServer().windowList();
        if (auto now = d.dockWindow().dock()) dock = *now;
        return dock.reservesSpace;
    })) << "the taskbar reserves no space";
    EXPECT_EQ(dock.ownerName, "icewm");
    // The taskbar reserves its strut from inside icewm's frame, along its own extent only.
    EXPECT_TRUE(waitUntil([&] {
        const auto s = d.screens().screens();
        return s[0].visibleFrame.minY() > 0 && s[1].visibleFrame == s[1].frame;
    })) << "the left monitor keeps its full height, or the right one loses the taskbar's";
    const auto screens = d.screens().screens();
    EXPECT_EQ(screens[0].visibleFrame, (Rect{0, dock.frame.height(), 1280, 1024 - dock.frame.height()}));
    EXPECT_EQ(screens[1].visibleFrame, screens[1].frame);
}

// fluxbox's toolbar is override-redirect, untyped and reserves no strut; only the work area shrinks,
// on every monitor, while the toolbar stands on the left one: that one alone loses its height.
TEST_F(X11DesktopTest, FluxboxsToolbarIsTheDockAndShortensOnlyItsMonitor) {
    splitMonitors();
    const std::string init = writeFile(".fluxbox/init",
                                       "session.configVersion: 13\n"
                                       "session.styleFile: /usr/share/fluxbox/styles/BlueFlux\n"
                                       "session.screen0.rootCommand: true\n"
                                       "session.screen0.toolbar.placement: BottomCenter\n"
                                       "session.screen0.toolbar.widthPercent: 100\n"
                                       "session.screen0.toolbar.onhead: 1\n");
    if (!startOtherWindowManager({"fluxbox", "-rc", init})) GTEST_SKIP() << "fluxbox is needed";
    auto& d = desktop();
    const DockWindowInfo dock = bottomDockOfTheLeftMonitor();
    EXPECT_TRUE(dock.reservesSpace) << "the work area leaves the toolbar out";

    auto conn = X11Connection::open(m_server->display().c_str());
    const auto area = conn->cardinals(conn->requestProperty(m_root, conn->atom(X11Atom::NetWorkarea), XCB_ATOM_CARDINAL));
    ASSERT_GE(area.size(), 4u);
    ASSERT_LT(area[3], 1024u) << "fluxbox keeps the toolbar's space in its work area";
    const double height = area[3];
    ASSERT_TRUE(waitUntil([&] { return d.screens().screens()[0].visibleFrame.height() == height; }));
    const auto screens = d.screens().screens();
    EXPECT_EQ(screens[0].visibleFrame, (Rect{0, 1024 - height, 1280, height}));
    EXPECT_EQ(screens[1].visibleFrame, screens[1].frame) << "the right monitor holds no toolbar";
}

}  // namespace
}  // namespace tevra
