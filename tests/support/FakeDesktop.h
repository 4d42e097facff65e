#pragma once
// The fake desktop: a scriptable stand-in for every desktop interface, deterministic on the
// virtual main loop (tests/support/VirtualMainLoop). Construct a VirtualMainLoop first.
//
// Notices and pointer-monitor events are delivered as main-loop jobs, as on the real desktop:
// after a scripted change, call runPending() (or advance()) on the loop before checking handlers.
// Scripted motions (moveAlong, shake, resize, fade, drag) step every 1/60 s of virtual time and
// land exactly on their end value.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/Path.h"
#include "platform/desktop/Desktop.h"
#include "support/FakePanel.h"

namespace tevra::test {

class FakeScreens final : public Screens {
public:
    std::vector<Screen> screens() const override { return m_screens; }
    Subscription onChange(std::function<void()> handler) override { return m_changed.add(std::move(handler)); }

    // Each change posts one notice.
    void setScreens(std::vector<Screen> screens);
    void add(Screen screen);
    void remove(uint32_t number);
    // New frame (and visible frame; the frame itself when omitted).
    void reframe(uint32_t number, Rect frame, std::optional<Rect> visibleFrame = std::nullopt);
    void setVisibleFrame(uint32_t number, Rect visibleFrame);
    size_t handlerCount() const { return m_changed.size(); }

    // A screen value: visible frame = frame unless given.
    static Screen make(uint32_t number, Rect frame, double scale = 1, std::optional<Rect> visibleFrame = std::nullopt);

private:
    void changed();
    std::vector<Screen> m_screens;
    NoticeList<> m_changed;
};

// Windows front to back. The list may be read from any thread (the tracker's queue); scripting
// happens on the main thread.
class FakeWindowServer final : public WindowServer {
public:
    FakeWindowServer();
    ~FakeWindowServer() override;

    std::optional<std::vector<WindowInfo>> windowList(WindowListOptions options = {}) override;
    bool windowExists(uint32_t number) override;
    int32_t ownPid() const override { return m_ownPid; }
    void setOwnPid(int32_t pid) { m_ownPid = pid; }
    // Posted once per burst of moves, resizes and restacks (setFrame, raise, lower, motions).
    Subscription onWindowsChanged(std::function<void()> handler) override { return m_activity.add(std::move(handler)); }

    // Adds a window in front of all others and returns its number (from 100 up unless `info`
    // names one). Defaults: on screen, alpha 1, normal layer.
    uint32_t add(WindowInfo info);
    uint32_t add(Rect frame, int32_t pid = 500, std::string owner = "App");
    void close(uint32_t number);
    std::optional<WindowInfo> window(uint32_t number) const;
    void update(uint32_t number, const std::function<void(WindowInfo&)>& change);
    void setFrame(uint32_t number, Rect frame);
    void setAlpha(uint32_t number, double alpha);
    void setOnScreen(uint32_t number, bool onScreen);
    void setFullScreen(uint32_t number, bool fullScreen);
    void raise(uint32_t number);  // to the front
    void lower(uint32_t number);  // to the back
    // While false, windowList answers nullopt (an unreadable list).
    void setReadable(bool readable);
    // Our own desktop-widget panel `number` shown at `frame`, or gone (nullopt). Listed behind
    // every window, in the widget layer, as the X11 server lists the countdown card; the panel
    // factory of FakeDesktop keeps its shown widget panels in step.
    void setWidgetPanel(uint32_t number, std::optional<Rect> frame);
    std::weak_ptr<bool> liveness() const { return m_alive; }
    int readCount() const;  // number of windowList calls so far

    // Scripted motions; each cancels the previous motion of the same window.
    // `frameAt(progress)` is evaluated at progress 0...1 over `duration` seconds.
    void animate(uint32_t number, double duration, std::function<Rect(double progress)> frameAt,
                 std::function<void()> done = {});
    // Moves the window's origin along the path (by arc length) in `duration`.
    void moveAlong(uint32_t number, const Path& originPath, double duration, std::function<void()> done = {});
    void moveTo(uint32_t number, Point origin, double duration, std::function<void()> done = {});
    // Back and forth along x around the current origin: `reversals` direction changes, each
    // `amplitude` pt to either side.
    void shake(uint32_t number, double amplitude, int reversals, double duration, std::function<void()> done = {});
    // Size change keeping the top-left corner in place (y up: the origin moves down as it grows).
    void resize(uint32_t number, Size to, double duration, std::function<void()> done = {});
    // Opacity from its current value to `to`.
    void fade(uint32_t number, double to, double duration, std::function<void()> done = {});
    // Fades to 0, then closes.
    void fadeAndClose(uint32_t number, double duration);
    void stopMotion(uint32_t number);
    bool isMoving(uint32_t number) const;

private:
    struct Motion;
    void startMotion(uint32_t number, double duration, std::function<void(double)> step, std::function<void()> done);
    void windowsChanged();

    mutable std::mutex m_mutex;
    std::vector<WindowInfo> m_windows;  // front to back
    std::vector<WindowInfo> m_widgetPanels;  // front to back, behind every window
    bool m_readable = true;
    int m_reads = 0;
    uint32_t m_nextNumber = 100;
    int32_t m_ownPid = 1000;
    std::map<uint32_t, TimerHandle> m_motions;
    NoticeList<> m_activity;
    bool m_changePosted = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class FakeRunningApplications final : public RunningApplications {
public:
    std::optional<RunningApplication> application(int32_t pid) const override;
    std::vector<RunningApplication> regularApplications() const override;
    void add(RunningApplication app, bool regular = true);
    void remove(int32_t pid);

private:
    mutable std::mutex m_mutex;
    std::map<int32_t, std::pair<RunningApplication, bool>> m_apps;
};

class FakeWorkspace final : public Workspace {
public:
    explicit FakeWorkspace(FakeRunningApplications& apps) : m_apps(apps) {}
    Subscription onActiveSpaceChanged(std::function<void()> h) override { return m_space.add(std::move(h)); }
    Subscription onApplicationActivated(std::function<void(int32_t)> h) override { return m_activated.add(std::move(h)); }
    Subscription onApplicationLaunched(std::function<void(int32_t)> h) override { return m_launched.add(std::move(h)); }
    Subscription onApplicationTerminated(std::function<void(int32_t)> h) override { return m_terminated.add(std::move(h)); }
    std::optional<RunningApplication> frontmostApplication() const override;
    int64_t currentSpace() const override { return m_currentSpace; }

    // Each posts its notice.
    void switchSpace(int64_t space);
    void activate(int32_t pid);  // also makes it frontmost
    void launch(int32_t pid);
    void terminate(int32_t pid);  // no longer frontmost when it was
    size_t handlerCount() const { return m_space.size() + m_activated.size() + m_launched.size() + m_terminated.size(); }

private:
    FakeRunningApplications& m_apps;
    std::optional<int32_t> m_front;
    int64_t m_currentSpace = 0;
    NoticeList<> m_space;
    NoticeList<int32_t> m_activated, m_launched, m_terminated;
};

class FakePointer final : public Pointer {
public:
    Point location() const override { return m_location; }
    uint32_t pressedButtons() const override { return m_buttons; }
    uint64_t modifierFlags() const override { return m_modifiers; }
    Subscription addGlobalMonitor(uint64_t mask, std::function<void(const PointerEvent&)> handler) override;

    // Moves at once: a moved event, or a dragged one while the left button is down.
    void moveTo(Point p);
    // Moves along the points, one move event every 1/60 s, reaching the last at `duration`.
    void moveAlong(std::vector<Point> points, double duration, std::function<void()> done = {});
    void press();    // left button down at the current location
    void release();  // left button up
    void click() { press(); release(); }
    void setAlt(bool held);  // the Option key
    void setModifiers(uint64_t flags);
    size_t monitorCount() const;

private:
    void report(PointerEventType type);
    Point m_location;
    uint32_t m_buttons = 0;
    uint64_t m_modifiers = 0;
    NoticeList<const PointerEvent&> m_events;
    TimerHandle m_motion;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    friend class FakeDesktop;
};

// The dock: either a fixed answer or the live frame of a dock-type window of the window server.
class FakeDockWindow final : public DockWindow {
public:
    explicit FakeDockWindow(FakeWindowServer& server) : m_server(server) {}
    std::optional<DockWindowInfo> dock() override;
    void set(std::optional<DockWindowInfo> info);
    int readCount() const;

private:
    FakeWindowServer& m_server;
    mutable std::mutex m_mutex;
    std::optional<DockWindowInfo> m_info;
    int m_reads = 0;
};

class FakeDesktop {
public:
    FakeDesktop();
    ~FakeDesktop();
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    Desktop desktop();

    // One screen `number` with that frame (and visible frame); returns the screen value.
    Screen addScreen(uint32_t number, Rect frame, double scale = 1, std::optional<Rect> visibleFrame = std::nullopt);

    // A window of a new application: registers the process, adds the window in front, posts
    // launched and activated.
    uint32_t openApplication(int32_t pid, const std::string& name, Rect frame);
    // Closes every window of the process and posts terminated.
    void quitApplication(int32_t pid);

    // A dock-type window along `edge` of the screen; reservesSpace also shrinks that screen's
    // visible frame by the bar's thickness. Returns the window number.
    uint32_t addDock(uint32_t screen, Rect bar, ScreenEdge edge = ScreenEdge::Bottom, bool reservesSpace = true);
    void removeDock();

    // Drags the window by its title bar with the left button held: press at a point near its top,
    // move pointer and window together to `to` (the window's new origin) in `duration`, release.
    void dragWindow(uint32_t number, Point to, double duration, std::function<void()> done = {});
    // The same, back and forth along x (a shake while held).
    void dragShake(uint32_t number, double amplitude, int reversals, double duration, std::function<void()> done = {});

    FakeScreens screens;
    FakeWindowServer windowServer;
    FakeRunningApplications applications;
    FakeWorkspace workspace{applications};
    FakePointer pointer;
    FakeDockWindow dockWindow{windowServer};
    FakePanelFactory panels;
    FakeTray tray;

private:
    void dragAlong(uint32_t number, std::function<Point(double)> originAt, double duration, std::function<void()> done);
    std::optional<uint32_t> m_dockNumber;
    TimerHandle m_drag;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace tevra::test
