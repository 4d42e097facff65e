// One table of window-list cases run against both the fake desktop of the tests and the real X11
// backend on Xvfb with openbox, so that the two answer the same questions the same way. The X11
// half skips without Xvfb or openbox.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/linux/X11Panel.h"
#include "platform/linux/X11WindowServer.h"
#include "stage/WindowListReader.h"
#include "support/FakeDesktop.h"
#include "support/VirtualMainLoop.h"
#include "support/XClient.h"
#include "support/XvfbServer.h"

namespace tevra {
namespace {

// The desktop a case drives: windows opened by a pretend application, and what a window manager
// does to them on request. Rectangles are global points of the client area.
class Driver {
public:
    virtual ~Driver() = default;
    virtual WindowServer& server() = 0;
    virtual Rect monitor() const = 0;
    enum class Kind { Normal, Dock };
    // Returns once the window is listed.
    virtual uint32_t open(Rect client, int32_t pid, Kind kind = Kind::Normal) = 0;
    // This and the next three are requests: on X11 the manager may act on them after the call has
    // returned, so a case waits with settle() before it checks the result.
    virtual void raise(uint32_t window) = 0;
    virtual void setFullScreen(uint32_t window) = 0;
    virtual void minimise(uint32_t window) = 0;
    virtual void setOpacity(uint32_t window, double alpha) = 0;
    // Closes the window while the next read is under way (the fake: before it).
    virtual void closeDuringNextRead(uint32_t window) = 0;
    // Reads until `done` holds for the full list (every window, shown or not) or time runs out.
    virtual bool settle(const std::function<bool(const std::vector<WindowInfo>&)>& done) = 0;
    // One of our own panels of that level shown over `frame` (global points), or hidden again;
    // the server has seen it when these return.
    virtual uint32_t showPanel(PanelLevel level, Rect frame) = 0;
    virtual void hidePanel(uint32_t panel) = 0;

    // Reads with the filter for on-screen windows off, so minimised windows are included. settle()
    // judges this list, while shown() uses the server's default options. Both unwrap the optional,
    // so a case about an unreadable list calls windowList() itself.
    std::vector<WindowInfo> all() { return *server().windowList({.onScreenOnly = false, .excludeDesktopElements = true}); }
    std::vector<WindowInfo> shown() { return *server().windowList(); }
};

// Returns a copy, so the result stays valid when the list was a temporary, as in find(d.shown(),
// w).
std::optional<WindowInfo> find(const std::vector<WindowInfo>& list, uint32_t id) {
    for (const auto& w : list)
        if (w.number == id) return w;
    return std::nullopt;
}

std::string describe(const std::vector<WindowInfo>& list) {
    std::ostringstream out;
    for (const auto& w : list) out << w.number << " " << w.frame << (w.onScreen ? " shown" : " hidden") << "; ";
    return out.str();
}

// Each request changes the fake's records on the spot, so nothing here ever has to wait.
class FakeDriver final : public Driver {
public:
    WindowServer& server() override { return m_server; }
    uint32_t showPanel(PanelLevel level, Rect frame) override {
        auto panel = m_desktop.panels.makePanel(level, frame, "panel");
        panel->orderFront();
        // Kept so that hidePanel() can find the panel again by its window number.
        m_panels.push_back(panel);
        return panel->windowNumber();
    }
    void hidePanel(uint32_t number) override {
        for (const auto& p : m_panels)
            if (p->windowNumber() == number) p->orderOut();
    }
    Rect monitor() const override { return {0, 0, 1280, 1024}; }
    // The frame is the client area itself, with no decorations. The type and layer of a dock are
    // filled in by hand, where the X11 backend has to work them out from the window's properties.
    // With no pid the name is "Pretend", the class that X11Driver::create() puts on its windows.
    uint32_t open(Rect client, int32_t pid, Kind kind = Kind::Normal) override {
        WindowInfo w;
        w.frame = client;
        w.ownerPid = pid;
        w.ownerName = pid ? "app" : "Pretend";
        w.onScreen = true;
        if (kind == Kind::Dock) {
            w.type = WindowType::Dock;
            w.layer = WindowLayer::dock;
        }
        return m_server.add(w);
    }
    void raise(uint32_t window) override { m_server.raise(window); }
    void setFullScreen(uint32_t window) override {
        // A real manager both marks the window and resizes it; the fake needs the two steps
        // separately, because the case checks the flag and the frame.
        m_server.setFullScreen(window, true);
        m_server.setFrame(window, monitor());
    }
    void minimise(uint32_t window) override {
        m_server.update(window, [](WindowInfo& w) {
            w.onScreen = false;
            w.states.hidden = true;
        });
    }
    void setOpacity(uint32_t window, double alpha) override { m_server.setAlpha(window, alpha); }
    void closeDuringNextRead(uint32_t window) override { m_server.close(window); }
    // One check is enough: pending work runs first, and waiting longer would change nothing.
    bool settle(const std::function<bool(const std::vector<WindowInfo>&)>& done) override {
        m_loop.runPending();
        return done(all());
    }

private:
    test::VirtualMainLoop m_loop;
    test::FakeDesktop m_desktop;
    // A reference into m_desktop, which therefore has to be declared before it. m_loop comes
    // before both, so it exists when the desktop is built and is destroyed after it.
    test::FakeWindowServer& m_server = m_desktop.windowServer;
    std::vector<std::shared_ptr<Panel>> m_panels;
};

// Works over two connections: m_client plays the application that owns the windows, and m_conn
// belongs to the window server under test. What the test does thus reaches the server under test
// only through the X server, as another program's actions would.
class X11Driver final : public Driver {
public:
    // Returns null with the reason in whyNot when Xvfb or openbox is missing, or when openbox
    // takes no window in time; the test then skips. On success openbox is managing windows and the
    // probe has been destroyed.
    static std::unique_ptr<X11Driver> start(std::string* whyNot) {
        // The constructor is private, so make_unique cannot call it.
        auto d = std::unique_ptr<X11Driver>(new X11Driver);
        d->m_xvfb = test::XvfbServer::start("1280x1024x24", whyNot);
        if (!d->m_xvfb) return nullptr;
        if (!test::XvfbServer::has("openbox")) {
            *whyNot = "openbox is not installed";
            return nullptr;
        }
        d->m_wm = std::make_unique<test::ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                                       d->m_xvfb->display());
        d->m_client = xcb_connect(d->m_xvfb->display().c_str(), nullptr);
        d->m_root = xcb_setup_roots_iterator(xcb_get_setup(d->m_client)).data->root;
        d->m_conn = X11Connection::open(d->m_xvfb->display().c_str());
        d->m_server = std::make_unique<X11WindowServer>(d->m_conn);
        // The manager announces itself before it takes windows: ready once it manages one.
        for (int i = 0; i < 250 && !d->m_conn->ewmhWindowManager(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const uint32_t probe = d->create({0, 0, 100, 100}, 0, Kind::Normal);
        // Being listed is not enough: the snapshot must also say that an EWMH manager is running,
        // or the probe might be seen merely as a mapped child of the root.
        auto managed = [&] {
            auto snap = d->m_server->snapshot();
            return snap && snap->ewmh && find(snap->windows, probe);
        };
        // A window mapped before openbox was listening raised no request for it to answer, so the
        // probe is unmapped and mapped again for a fresh one. Twenty tries 250 ms apart give it
        // about five seconds.
        for (int attempt = 0; attempt < 20 && !managed(); ++attempt) {
            xcb_unmap_window(d->m_client, probe);
            xcb_map_window(d->m_client, probe);
            d->sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        if (!managed()) {
            *whyNot = "openbox did not manage a window";
            return nullptr;
        }
        // The cases count windows and look at the front and back of the list, so the probe must
        // not stay.
        xcb_destroy_window(d->m_client, probe);
        d->sync();
        return d;
    }
    // The server goes first because its mid-read hook may still hold this driver and use m_client.
    // m_client is null when start() gave up before connecting.
    ~X11Driver() override {
        m_server.reset();
        if (m_client) xcb_disconnect(m_client);
    }

    WindowServer& server() override { return *m_server; }
    Rect monitor() const override { return {0, 0, 1280, 1024}; }

    uint32_t open(Rect client, int32_t pid, Kind kind = Kind::Normal) override {
        // A timeout is recorded as a failure, but the id is still returned, so the case runs on
        // and its own checks report as well.
        const xcb_window_t w = create(client, pid, kind);
        EXPECT_TRUE(settle([&](const auto& list) { return find(list, w) && find(list, w)->onScreen; }))
            << "window " << w << " never listed: " << describe(all());
        return w;
    }
    xcb_window_t create(Rect client, int32_t pid, Kind kind) {
        const xcb_window_t w = xcb_generate_id(m_client);
        // Rectangles in the cases have y going up from the bottom of the 1024-pixel screen, X has
        // it going down from the top. A client at y 300 with height 300 has its top edge at 600,
        // so X gets 1024 - 600 = 424.
        const auto x = int16_t(client.minX()), y = int16_t(1024 - client.maxY());
        xcb_create_window(m_client, XCB_COPY_FROM_PARENT, w, m_root, x, y, uint16_t(client.width()),
                          uint16_t(client.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        // Without a pid the property is left out altogether, which is what
        // AWindowWithoutAPidIsStillListed needs.
        if (pid) set(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, {uint32_t(pid)});
        // Its own position and size (PPosition, PSize), or the manager places it where it likes.
        set(w, "WM_NORMAL_HINTS", atom("WM_SIZE_HINTS"),
            {4 | 8, uint32_t(x), uint32_t(y), uint32_t(client.width()), uint32_t(client.height()), 0, 0, 0, 0, 0, 0, 0,
             0, 0, 0, 0, 0, 0});
        // The instance and the class, each ending in a NUL. sizeof counts the closing one too: 8 +
        // 8 = 16 bytes.
        const char cls[] = "pretend\0Pretend";
        xcb_change_property(m_client, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof cls, cls);
        if (kind == Kind::Dock) set(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {atom("_NET_WM_WINDOW_TYPE_DOCK")});
        // Mapped last, since the manager looks at the type, hints and class when it takes the
        // window in.
        xcb_map_window(m_client, w);
        sync();
        return w;
    }
    // A window as X11Panel makes one: override-redirect, with its level's hints, and the process
    // id Qt puts on every window it makes.
    uint32_t showPanel(PanelLevel level, Rect frame) override {
        const xcb_window_t w = xcb_generate_id(m_client);
        // Override-redirect keeps openbox from framing or moving the panel, so it appears exactly
        // at its frame and a sync is enough, with no settle().
        const uint32_t overrideRedirect = 1;
        xcb_create_window(m_client, XCB_COPY_FROM_PARENT, w, m_root, int16_t(frame.minX()),
                          int16_t(1024 - frame.maxY()), uint16_t(frame.width()), uint16_t(frame.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                          &overrideRedirect);
        // The hints come from the panel code itself, so a change to a level's hints is tested here
        // without touching the driver.
        const X11PanelHints hints = panelHints(level);
        std::vector<uint32_t> states;
        // Atoms belong to the X server, not to a connection, so those looked up through m_conn are
        // valid in requests from m_client.
        for (X11Atom a : hints.states) states.push_back(m_conn->atom(a));
        set(w, "_NET_WM_STATE", XCB_ATOM_ATOM, states);
        if (hints.type) set(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {m_conn->atom(*hints.type)});
        set(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, {uint32_t(m_server->ownPid())});
        xcb_map_window(m_client, w);
        sync();
        return w;
    }
    void hidePanel(uint32_t panel) override {
        // Only unmapped: the window itself lives until m_client disconnects.
        xcb_unmap_window(m_client, panel);
        sync();
    }
    // Sent to the root as a message, so that openbox does the raising and the list has to follow
    // the manager's stacking.
    void raise(uint32_t window) override { message(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0}); }
    void setFullScreen(uint32_t window) override {
        message(window, "_NET_WM_STATE", {1, atom("_NET_WM_STATE_FULLSCREEN"), 0, 1});
    }
    void minimise(uint32_t window) override { message(window, "WM_CHANGE_STATE", {3}); }
    // The property spans the whole 32-bit range: 0.5 becomes 2147483647 after the fraction is cut,
    // a hair under one half, which is why the case compares with a tolerance.
    void setOpacity(uint32_t window, double alpha) override {
        set(window, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, {uint32_t(alpha * 4294967295.0)});
        sync();
    }
    void closeDuringNextRead(uint32_t window) override {
        // Moved first, so that the read asks for its rectangle; destroyed while the answer is due.
        const uint32_t xy[] = {33, 44};
        xcb_configure_window(m_client, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
        sync();
        // Gives openbox time to carry out the move, so that the next read finds it waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The sync inside the hook makes sure the window is really gone before the read continues.
        // The id is captured by value because the hook runs after this call has returned.
        m_server->setMidReadHook([this, window] {
            xcb_destroy_window(m_client, window);
            sync();
        });
    }
    bool settle(const std::function<bool(const std::vector<WindowInfo>&)>& done) override {
        // 250 rounds of 20 ms, so about five seconds plus the time the reads take. Each round
        // reads the full list afresh.
        for (int i = 0; i < 250; ++i) {
            if (done(all())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    X11Driver() = default;
    xcb_atom_t atom(const char* name) { return test::internAtom(m_client, name); }
    // Replaces the whole property with 32-bit items; the length is the number of items, not bytes.
    // An empty list, as from a panel level without states, leaves an empty property.
    void set(xcb_window_t w, const char* property, xcb_atom_t type, std::vector<uint32_t> values) {
        xcb_change_property(m_client, XCB_PROP_MODE_REPLACE, w, atom(property), type, 32, uint32_t(values.size()),
                            values.data());
    }
    void message(xcb_window_t window, const char* type, std::vector<uint32_t> data) {
        test::sendRootMessage(m_client, m_root, window, type, data);
    }
    void sync() { test::syncWith(m_client); }

    // Members are destroyed from the last to the first, so the connection closes before openbox
    // and Xvfb go.
    std::unique_ptr<test::XvfbServer> m_xvfb;
    std::unique_ptr<test::ChildProcess> m_wm;
    xcb_connection_t* m_client = nullptr;
    xcb_window_t m_root = 0;
    std::shared_ptr<X11Connection> m_conn;
    std::unique_ptr<X11WindowServer> m_server;
};

struct Case {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char* name;
    // Returns nothing because the ASSERT macros need a void function; a failed one leaves the
    // case, not the whole run.
    std::function<void(Driver&)> run;
};

// Each row gets a new driver and must hold for both back ends. It may therefore rely only on what
// Driver promises, and not on exact frames where a manager adds decorations. A row added here runs
// on both without further changes.
const Case kCases[] = {
    {"StackingIsFrontToBack",
     [](Driver& d) {
         const uint32_t a = d.open({100, 300, 400, 300}, 4001);
         const uint32_t b = d.open({300, 200, 400, 300}, 4002);
         // The newest window is expected in front. The wait is for the order as well as the count,
         // since the manager may stack b after listing it.
         ASSERT_TRUE(d.settle([&](const auto& l) { return l.size() >= 2 && l[0].number == b; })) << describe(d.all());
         d.raise(a);
         ASSERT_TRUE(d.settle([&](const auto& l) { return !l.empty() && l[0].number == a; })) << describe(d.all());
         const auto list = d.shown();
         // Exactly two: neither the probe nor a window of the manager's own may show up.
         ASSERT_EQ(list.size(), 2u);
         EXPECT_EQ(list[1].number, b);
     }},
    {"FramesEncloseTheClientAndItsDecorations",
     [](Driver& d) {
         const Rect client{200, 400, 500, 300};
         const uint32_t w = d.open(client, 4003);
         const auto info = find(d.shown(), w);
         ASSERT_TRUE(info);
         // Containment, not equality: the fake's frame equals the client, while openbox adds a
         // title bar and borders around it.
         EXPECT_TRUE(info->frame.contains(client)) << info->frame;
         EXPECT_EQ(info->ownerPid, 4003);
         EXPECT_EQ(info->layer, WindowLayer::normal);
         EXPECT_EQ(info->alpha, 1);
     }},
    {"FullScreenCoversTheMonitorInTheNormalLayer",
     [](Driver& d) {
         const uint32_t w = d.open({100, 100, 300, 200}, 4004);
         d.setFullScreen(w);
         ASSERT_TRUE(d.settle([&](const auto& l) { return find(l, w) && find(l, w)->frame == d.monitor(); }))
             << describe(d.all());
         const auto info = *find(d.shown(), w);
         EXPECT_TRUE(info.fullScreen);
         EXPECT_EQ(info.layer, WindowLayer::normal);
     }},
    {"AMinimisedWindowIsListedOnlyAmongAll",
     [](Driver& d) {
         const uint32_t w = d.open({100, 100, 300, 200}, 4005);
         d.minimise(w);
         // The window has to stay in the full list while no longer on screen; dropping out
         // altogether would not pass.
         ASSERT_TRUE(d.settle([&](const auto& l) { return find(l, w) && !find(l, w)->onScreen; })) << describe(d.all());
         EXPECT_FALSE(find(d.shown(), w));
         EXPECT_TRUE(find(d.all(), w)->states.hidden);
         EXPECT_TRUE(d.server().windowExists(w));
     }},
    {"OpacityIsAFraction",
     [](Driver& d) {
         const uint32_t w = d.open({100, 100, 300, 200}, 4006);
         d.setOpacity(w, 0.5);
         ASSERT_TRUE(d.settle([&](const auto& l) { return find(l, w) && std::abs(find(l, w)->alpha - 0.5) < 0.001; }))
             << describe(d.all());
     }},
    {"ADockIsInTheDockLayer",
     [](Driver& d) {
         // Centred along the bottom edge: 384 + 512 + 384 = 1280.
         const uint32_t w = d.open({384, 0, 512, 48}, 4007, Driver::Kind::Dock);
         const auto info = find(d.shown(), w);
         ASSERT_TRUE(info);
         EXPECT_EQ(info->type, WindowType::Dock);
         EXPECT_EQ(info->layer, WindowLayer::dock);
     }},
    {"AWindowWithoutAPidIsStillListed",
     [](Driver& d) {
         const uint32_t w = d.open({100, 100, 300, 200}, 0);
         const auto info = find(d.shown(), w);
         ASSERT_TRUE(info);
         EXPECT_EQ(info->ownerPid, 0);
         EXPECT_EQ(info->ownerName, "Pretend");  // named by its class
     }},
    {"OfOurPanelsOnlyTheDesktopWidgetIsListedBehindTheWindows",
     [](Driver& d) {
         const uint32_t app = d.open({100, 100, 400, 300}, 4010);
         // Eight points in from the top right corner: 912 + 360 = 1272 of 1280, and 836 + 180 =
         // 1016 of 1024.
         const Rect card{912, 836, 360, 180};
         const struct {
             const char* panel;
             PanelLevel level;
             Rect frame;
             bool listed;
         } panels[] = {
             {"overlay", PanelLevel::AboveWindows, d.monitor(), false},
             {"Dock strip", PanelLevel::AboveWindows, {0, 0, 1280, 320}, false},
             {"backdrop", PanelLevel::BelowWindows, d.monitor(), false},
             {"countdown card", PanelLevel::DesktopWidget, card, true},
         };
         for (const auto& p : panels) {
             // No settle() needed, since showPanel() returns only when the server has seen the
             // panel; one read decides.
             const uint32_t panel = d.showPanel(p.level, p.frame);
             const auto list = d.shown();
             const auto info = find(list, panel);
             EXPECT_EQ(info.has_value(), p.listed) << p.panel << ": " << describe(list);
             // An unlisted panel is not hidden again, so the card, last in the table, is judged
             // with the overlay, the strip and the backdrop still showing.
             if (!info) continue;
             EXPECT_EQ(info->frame, p.frame) << p.panel;
             EXPECT_EQ(info->type, WindowType::Desktop) << p.panel;
             EXPECT_EQ(info->layer, WindowLayer::widget) << p.panel;
             EXPECT_EQ(info->ownerPid, d.server().ownPid()) << p.panel;
             // The list runs front to back, so its last entry lies behind all the others.
             EXPECT_EQ(list.back().number, panel) << p.panel << " is not behind the windows: " << describe(list);
             EXPECT_TRUE(find(list, app)) << describe(list);
             // The tracker takes it as one of our widgets, so snow settles on it.
             const auto raw = WindowListReader::rawWindow(*info, d.server().ownPid());
             ASSERT_TRUE(raw) << p.panel;
             EXPECT_TRUE(raw->own && raw->desktopLevel) << p.panel;
             d.hidePanel(panel);
             EXPECT_FALSE(find(d.shown(), panel)) << p.panel << " hidden, still listed";
         }
     }},
    {"AWindowClosingDuringTheReadDropsOut",
     [](Driver& d) {
         const uint32_t stays = d.open({100, 100, 300, 200}, 4008);
         const uint32_t goes = d.open({500, 300, 300, 200}, 4009);
         d.closeDuringNextRead(goes);
         // Read directly, not through shown(), because an empty optional is the very failure
         // looked for. Whether goes is still in this list is left open: the fake has closed it
         // already, X11 closes it midway.
         const auto during = d.server().windowList();
         ASSERT_TRUE(during) << "a window vanishing under the read makes the list unreadable";
         EXPECT_TRUE(find(*during, stays));
         const auto after = d.shown();
         EXPECT_TRUE(find(after, stays));
         EXPECT_FALSE(find(after, goes));
         EXPECT_FALSE(d.server().windowExists(goes));
     }},
};

enum class Backend { Fake, X11 };

class WindowListContract : public testing::TestWithParam<std::tuple<Backend, size_t>> {};

TEST_P(WindowListContract, Holds) {
    // The second parameter is an index into kCases. Each test builds its own driver, so on X11
    // every case has its own Xvfb and openbox and no windows carry over.
    const auto [backend, index] = GetParam();
    std::unique_ptr<Driver> driver;
    if (backend == Backend::Fake) {
        driver = std::make_unique<FakeDriver>();
    } else {
        std::string why;
        driver = X11Driver::start(&why);
        if (!driver) GTEST_SKIP() << "the X11 half needs Xvfb and openbox: " << why;
    }
    kCases[index].run(*driver);
}

// Every back end is paired with every row, nine rows giving 18 tests. The range comes from the
// size of the table.
INSTANTIATE_TEST_SUITE_P(Cases, WindowListContract,
                         testing::Combine(testing::Values(Backend::Fake, Backend::X11),
                                          testing::Range(size_t(0), std::size(kCases))),
                         [](const auto& info) {
                             // Gives names such as X11_ADockIsInTheDockLayer, so one back end or
                             // one case can be picked with a test filter.
                             return std::string(std::get<0>(info.param) == Backend::Fake ? "Fake_" : "X11_") +
                                    kCases[std::get<1>(info.param)].name;
                         });

}  // namespace
}  // namespace tevra
