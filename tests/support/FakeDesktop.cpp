/*
 * Keeps screens, windows, applications, dock and pointer in memory, where tests change them by
 * direct calls and other code reads them through the desktop interfaces. State changes at once,
 * but notices and pointer events are posted to the main loop, so a handler runs later and reads
 * the state of that moment. Timed changes go through runMotion, which steps a progress value into
 * the ordinary setters. FakeDesktop joins the parts for actions that touch several of them, such
 * as opening an application or dragging a window. A mutex guards the window, application and dock
 * data; timers, screens, pointer state and notice flags have none.
 */
#include "FakeDesktop.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Clock.h"

namespace tevra::test {

namespace {

constexpr double kStep = 1.0 / 60;

// Runs step(progress) every 1/60 s of main-loop time until progress reaches 1, then done().
// The returned handle stops it; nothing runs once `alive` is gone.
TimerHandle runMotion(std::weak_ptr<bool> alive, double duration, std::function<void(double)> step,
                      std::function<void()> done) {
    // A zero or negative duration makes no timer: the end state is applied and done runs before
    // the caller gets the empty handle back.
    if (duration <= 0) {
        step(1);
        if (done) done();
        return {};
    }
    const double start = Clock::current().media();
    // The job must cancel its own timer, but every() returns the handle only after the job is
    // built. Both sides share this object, which the assignment fills in.
    auto handle = std::make_shared<TimerHandle>();
    *handle = MainLoop::main().every(kStep, 0, [alive, start, duration, step, done, handle] {
        if (alive.expired()) return;
        double progress = (Clock::current().media() - start) / duration;
        // Steps of 1/60 s may add up to a hair less than the duration. The tolerance counts that
        // as the end, so no extra step follows and progress is exactly 1.
        if (progress >= 1 - 1e-9) progress = 1;
        step(progress);
        if (progress >= 1) {
            // The timer stops before done runs, so done can start another motion without this one
            // stepping again.
            handle->cancel();
            if (done) done();
        }
    });
    return *handle;
}

// Rounding can make the result at t = 1 differ slightly from b, so callers that must land on the
// end point return it themselves.
Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

// MARK: screens

Screen FakeScreens::make(uint32_t number, Rect frame, double scale, std::optional<Rect> visibleFrame) {
    Screen s;
    s.number = number;
    s.name = "Fake-" + std::to_string(number);
    s.frame = frame;
    s.visibleFrame = visibleFrame.value_or(frame);
    s.scale = scale;
    // A screen is primary when its origin is exactly (0, 0); one placed beside it at (1920, 0) is
    // not.
    s.primary = frame.origin == Point{0, 0};
    return s;
}

// Posting lets the scripting call finish before handlers run. Notices are not merged here: two
// changes give two notices.
void FakeScreens::changed() {
    MainLoop::main().post([list = m_changed] { list.notify(); });
}

void FakeScreens::setScreens(std::vector<Screen> screens) {
    m_screens = std::move(screens);
    changed();
}

void FakeScreens::add(Screen screen) {
    m_screens.push_back(std::move(screen));
    changed();
}

void FakeScreens::remove(uint32_t number) {
    // A number that matches no screen removes nothing, yet the notice is still posted.
    std::erase_if(m_screens, [&](const Screen& s) { return s.number == number; });
    changed();
}

void FakeScreens::reframe(uint32_t number, Rect frame, std::optional<Rect> visibleFrame) {
    for (auto& s : m_screens) {
        if (s.number != number) continue;
        s.frame = frame;
        s.visibleFrame = visibleFrame.value_or(frame);
    }
    changed();
}

void FakeScreens::setVisibleFrame(uint32_t number, Rect visibleFrame) {
    for (auto& s : m_screens)
        if (s.number == number) s.visibleFrame = visibleFrame;
    changed();
}

// MARK: window server

FakeWindowServer::FakeWindowServer() = default;

FakeWindowServer::~FakeWindowServer() {
    for (auto& [n, h] : m_motions) h.cancel();
}

std::optional<std::vector<WindowInfo>> FakeWindowServer::windowList(WindowListOptions options) {
    std::lock_guard lock(m_mutex);
    // Counted before the readable check, so readCount() includes reads that were answered with
    // nullopt.
    ++m_reads;
    if (!m_readable) return std::nullopt;
    std::vector<WindowInfo> out;
    for (const auto* list : {&m_windows, &m_widgetPanels})
        for (const auto& w : *list) {
            if (options.onScreenOnly && !w.onScreen) continue;
            if (options.excludeDesktopElements && w.layer == WindowLayer::desktop) continue;
            out.push_back(w);
        }
    return out;
}

// Shows, moves or hides a panel in one call: nullopt erases it, an unknown number creates it, and
// a known number gets the new frame but keeps its place among the panels. No window notice is
// posted.
void FakeWindowServer::setWidgetPanel(uint32_t number, std::optional<Rect> frame) {
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_widgetPanels.begin(), m_widgetPanels.end(), [&](const WindowInfo& w) { return w.number == number; });
    if (!frame) {
        if (it != m_widgetPanels.end()) m_widgetPanels.erase(it);
        return;
    }
    if (it == m_widgetPanels.end()) {
        WindowInfo w;
        w.number = number;
        w.ownerPid = m_ownPid;
        w.ownerName = "Tevra";
        w.layer = WindowLayer::widget;
        w.type = WindowType::Desktop;
        w.states.sticky = true;
        w.onScreen = true;
        // Inserting invalidates the old iterator, so it is replaced by the one insert() returns
        // before the frame is written through it.
        it = m_widgetPanels.insert(m_widgetPanels.begin(), w);  // a panel shown last stands in front
    }
    it->frame = *frame;
}

// Searches the windows only, so the number of a widget panel answers false.
bool FakeWindowServer::windowExists(uint32_t number) {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_windows.begin(), m_windows.end(), [&](const WindowInfo& w) { return w.number == number; });
}

uint32_t FakeWindowServer::add(WindowInfo info) {
    std::lock_guard lock(m_mutex);
    // Zero asks for an automatic number. An explicit one moves the counter past itself when
    // needed: after 250 the next automatic number is 251, while 7 leaves a counter of 100 alone.
    if (info.number == 0) info.number = m_nextNumber++;
    else m_nextNumber = std::max(m_nextNumber, info.number + 1);
    m_windows.insert(m_windows.begin(), info);
    return info.number;
}

uint32_t FakeWindowServer::add(Rect frame, int32_t pid, std::string owner) {
    WindowInfo w;
    w.frame = frame;
    w.ownerPid = pid;
    w.ownerName = std::move(owner);
    w.onScreen = true;
    return add(std::move(w));
}

void FakeWindowServer::close(uint32_t number) {
    // Stopped first so that no step runs for a window that is gone. The done callback of a motion
    // stopped this way is not called.
    stopMotion(number);
    std::lock_guard lock(m_mutex);
    std::erase_if(m_windows, [&](const WindowInfo& w) { return w.number == number; });
}

std::optional<WindowInfo> FakeWindowServer::window(uint32_t number) const {
    std::lock_guard lock(m_mutex);
    for (const auto& w : m_windows)
        if (w.number == number) return w;
    return std::nullopt;
}

// The change runs with the mutex held, and std::mutex is not recursive, so it must not call
// methods of this class that lock. An unknown number is ignored.
void FakeWindowServer::update(uint32_t number, const std::function<void(WindowInfo&)>& change) {
    std::lock_guard lock(m_mutex);
    for (auto& w : m_windows)
        if (w.number == number) change(w);
}

void FakeWindowServer::setFrame(uint32_t number, Rect frame) {
    // Stays false for an unknown number or an equal frame, so neither posts a notice.
    bool moved = false;
    update(number, [&](WindowInfo& w) {
        moved = !(w.frame == frame);
        w.frame = frame;
    });
    if (moved) windowsChanged();
}

void FakeWindowServer::windowsChanged() {
    // One notice per burst, as the real server's event batches give.
    if (m_changePosted) return;
    m_changePosted = true;
    MainLoop::main().post([this, alive = std::weak_ptr<bool>(m_alive), list = m_activity] {
        if (alive.expired()) return;
        // Cleared before the handlers run, so a window moved by a handler gets a new notice of its
        // own.
        m_changePosted = false;
        list.notify();
    });
}

void FakeWindowServer::setAlpha(uint32_t number, double alpha) {
    update(number, [&](WindowInfo& w) { w.alpha = alpha; });
}

void FakeWindowServer::setOnScreen(uint32_t number, bool onScreen) {
    update(number, [&](WindowInfo& w) { w.onScreen = onScreen; });
}

void FakeWindowServer::setFullScreen(uint32_t number, bool fullScreen) {
    // The state is held in two fields, which must change together for readers of either one to
    // agree.
    update(number, [&](WindowInfo& w) { w.fullScreen = fullScreen; w.states.fullScreen = fullScreen; });
}

void FakeWindowServer::raise(uint32_t number) {
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const WindowInfo& w) { return w.number == number; });
    if (it == m_windows.end() || it == m_windows.begin()) return;
    // Brings one window forward and keeps the order of the rest: raising C in A, B, C gives C, A,
    // B.
    std::rotate(m_windows.begin(), it, it + 1);
    // The mutex is still held here. That works because the notice is only posted; a handler called
    // directly would block as soon as it read the window list.
    windowsChanged();
}

void FakeWindowServer::lower(uint32_t number) {
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const WindowInfo& w) { return w.number == number; });
    if (it == m_windows.end() || it + 1 == m_windows.end()) return;
    // The mirror of raise(): lowering A in A, B, C gives B, C, A.
    std::rotate(it, it + 1, m_windows.end());
    windowsChanged();
}

void FakeWindowServer::setReadable(bool readable) {
    std::lock_guard lock(m_mutex);
    m_readable = readable;
}

int FakeWindowServer::readCount() const {
    std::lock_guard lock(m_mutex);
    return m_reads;
}

void FakeWindowServer::startMotion(uint32_t number, double duration, std::function<void(double)> step,
                                   std::function<void()> done) {
    stopMotion(number);
    std::weak_ptr<bool> alive = m_alive;
    auto finish = [this, alive, number, done] {
        if (alive.expired()) return;
        // The entry goes before done runs, so a motion that done starts for the same window keeps
        // its own entry.
        m_motions.erase(number);
        if (done) done();
    };
    TimerHandle h = runMotion(alive, duration, std::move(step), finish);
    // A motion without duration has already finished and left an empty handle. Storing that would
    // overwrite an entry its done callback may just have made.
    if (h.isActive()) m_motions[number] = h;
}

void FakeWindowServer::stopMotion(uint32_t number) {
    auto it = m_motions.find(number);
    if (it == m_motions.end()) return;
    it->second.cancel();
    m_motions.erase(it);
}

bool FakeWindowServer::isMoving(uint32_t number) const {
    auto it = m_motions.find(number);
    return it != m_motions.end() && it->second.isActive();
}

void FakeWindowServer::animate(uint32_t number, double duration, std::function<Rect(double)> frameAt,
                               std::function<void()> done) {
    // Each step goes through setFrame(), so it posts a notice only when the frame really changes.
    startMotion(number, duration, [this, number, frameAt](double t) { setFrame(number, frameAt(t)); }, std::move(done));
}

// Turns the path into points with running lengths, then finds the place where the travelled length
// is the fraction t of the total, which keeps the speed even on curves. With an unknown window or
// an empty path it returns without calling done.
void FakeWindowServer::moveAlong(uint32_t number, const Path& originPath, double duration, std::function<void()> done) {
    auto start = window(number);
    if (!start) return;
    std::vector<Point> points;
    // Points of all subpaths join one list, so a gap between subpaths is crossed in a straight
    // line and counts towards the length. Equal neighbours are dropped.
    for (const auto& poly : originPath.flatten(0.1))
        for (const auto& p : poly.points)
            if (points.empty() || !(points.back() == p)) points.push_back(p);
    if (points.empty()) return;
    std::vector<double> lengths{0};
    for (size_t i = 1; i < points.size(); ++i) lengths.push_back(lengths.back() + points[i].distanceTo(points[i - 1]));
    const Size size = start->frame.size;
    animate(number, duration, [points, lengths, size](double t) {
        // For points (0,0), (30,0), (30,40) the lengths are 0, 30, 70. At t = 0.5 the target is
        // 35, the loop stops at i = 2, and 5 of that segment's 40 are travelled, giving (30,5).
        const double target = t * lengths.back();
        size_t i = 1;
        while (i < points.size() && lengths[i] < target) ++i;
        Point o = points.back();
        if (i < points.size()) {
            const double seg = lengths[i] - lengths[i - 1];
            // The test on seg avoids dividing by zero for a segment without length.
            o = seg > 0 ? lerp(points[i - 1], points[i], (target - lengths[i - 1]) / seg) : points[i];
        }
        if (t >= 1) o = points.back();
        return Rect{o, size};
    }, std::move(done));
}

void FakeWindowServer::moveTo(uint32_t number, Point origin, double duration, std::function<void()> done) {
    auto start = window(number);
    if (!start) return;
    Path p;
    p.moveTo(start->frame.origin);
    p.lineTo(origin);
    // With no distance to cover, the window stands still for the whole duration, so done still
    // comes at the expected time.
    if (start->frame.origin == origin) {
        animate(number, duration, [f = start->frame](double) { return f; }, std::move(done));
        return;
    }
    moveAlong(number, p, duration, std::move(done));
}

void FakeWindowServer::shake(uint32_t number, double amplitude, int reversals, double duration, std::function<void()> done) {
    auto start = window(number);
    if (!start) return;
    const Rect f = start->frame;
    animate(number, duration, [f, amplitude, reversals](double t) {
        // Each half wave of the sine is one swing to a side. With amplitude 10 and 4 reversals, dx
        // is 10 at t = 0.125 and -10 at t = 0.375. The end is set to 0 because the computed sine
        // of a multiple of pi is not exactly zero.
        const double dx = t >= 1 ? 0 : amplitude * std::sin(t * reversals * std::numbers::pi);
        return f.offsetBy(dx, 0);
    }, std::move(done));
}

void FakeWindowServer::resize(uint32_t number, Size to, double duration, std::function<void()> done) {
    auto start = window(number);
    if (!start) return;
    const Rect f = start->frame;
    animate(number, duration, [f, to](double t) {
        const double w = f.width() + (to.width - f.width()) * t;
        const double h = f.height() + (to.height - f.height()) * t;
        // The origin is worked out from the fixed top edge. A window at y 100 with height 200 has
        // its top at 300; halfway to height 300 it is 250 high and its y is 50.
        return Rect{f.minX(), f.maxY() - h, w, h};
    }, std::move(done));
}

void FakeWindowServer::fade(uint32_t number, double to, double duration, std::function<void()> done) {
    auto start = window(number);
    if (!start) return;
    // The starting alpha is read once, so the steps are measured from a fixed value: from 0.8 to
    // 0, halfway gives 0.4.
    const double from = start->alpha;
    startMotion(number, duration, [this, number, from, to](double t) { setAlpha(number, from + (to - from) * t); },
                std::move(done));
}

void FakeWindowServer::fadeAndClose(uint32_t number, double duration) {
    std::weak_ptr<bool> alive = m_alive;
    fade(number, 0, duration, [this, alive, number] {
        if (alive.expired()) return;
        // Closing from inside the motion's own completion: leave the timer bookkeeping first.
        MainLoop::main().post([this, alive, number] {
            // Checked again because the server may be destroyed between posting this job and
            // running it.
            if (!alive.expired()) close(number);
        });
    });
}

// MARK: running applications

std::optional<RunningApplication> FakeRunningApplications::application(int32_t pid) const {
    std::lock_guard lock(m_mutex);
    auto it = m_apps.find(pid);
    if (it == m_apps.end()) return std::nullopt;
    return it->second.first;
}

std::vector<RunningApplication> FakeRunningApplications::regularApplications() const {
    std::lock_guard lock(m_mutex);
    std::vector<RunningApplication> out;
    // The second half of an entry is the regular flag given to add(). The map is keyed by pid, so
    // the answer is in ascending pid order.
    for (const auto& [pid, entry] : m_apps)
        if (entry.second) out.push_back(entry.first);
    return out;
}

void FakeRunningApplications::add(RunningApplication app, bool regular) {
    std::lock_guard lock(m_mutex);
    // An entry with the same pid is replaced, including its regular flag.
    m_apps[app.pid] = {std::move(app), regular};
}

void FakeRunningApplications::remove(int32_t pid) {
    std::lock_guard lock(m_mutex);
    m_apps.erase(pid);
}

// MARK: workspace

std::optional<RunningApplication> FakeWorkspace::frontmostApplication() const {
    if (!m_front) return std::nullopt;
    // Looked up on each call, so a front pid that is not among the applications gives nullopt.
    return m_apps.application(*m_front);
}

void FakeWorkspace::switchSpace(int64_t space) {
    m_currentSpace = space;
    MainLoop::main().post([list = m_space] { list.notify(); });
}

void FakeWorkspace::activate(int32_t pid) {
    m_front = pid;
    MainLoop::main().post([list = m_activated, pid] { list.notify(pid); });
}

void FakeWorkspace::launch(int32_t pid) {
    MainLoop::main().post([list = m_launched, pid] { list.notify(pid); });
}

void FakeWorkspace::terminate(int32_t pid) {
    // Only the frontmost process clears the front; no other application is chosen in its place.
    if (m_front == pid) m_front.reset();
    MainLoop::main().post([list = m_terminated, pid] { list.notify(pid); });
}

// MARK: pointer

Subscription FakePointer::addGlobalMonitor(uint64_t mask, std::function<void(const PointerEvent&)> handler) {
    return m_events.add([mask, handler = std::move(handler)](const PointerEvent& e) {
        // Each monitor filters by its own mask, so one report can reach some monitors and pass
        // others by.
        if (mask & PointerEventMask::of(e.type)) handler(e);
    });
}

size_t FakePointer::monitorCount() const { return m_events.size(); }

void FakePointer::report(PointerEventType type) {
    // The event is filled in now, not at delivery. A press and release in a row therefore deliver
    // a down event with the left button set and an up event without it.
    PointerEvent e{type, m_location, m_buttons, m_modifiers};
    MainLoop::main().post([list = m_events, e] { list.notify(e); });
}

void FakePointer::moveTo(Point p) {
    if (p == m_location) return;
    m_location = p;
    report(m_buttons & MouseButtons::left ? PointerEventType::LeftMouseDragged : PointerEventType::MouseMoved);
}

// Gives each segment an equal share of the time, whatever its length. Any earlier motion is
// cancelled first, even when the list is empty, and in that case done is not called.
void FakePointer::moveAlong(std::vector<Point> points, double duration, std::function<void()> done) {
    m_motion.cancel();
    if (points.empty()) return;
    // Starting from the current location avoids a jump and ensures at least two points, which the
    // index below relies on.
    points.insert(points.begin(), m_location);
    m_motion = runMotion(m_alive, duration, [this, points](double t) {
        const double pos = t * double(points.size() - 1);
        // With three points, t = 0.75 gives position 1.5, halfway along the second segment. At t =
        // 1 the position is 2, and the limit keeps i at 1 so that points[i + 1] exists.
        const size_t i = std::min(points.size() - 2, size_t(pos));
        moveTo(t >= 1 ? points.back() : lerp(points[i], points[i + 1], pos - double(i)));
    }, std::move(done));
}

void FakePointer::press() {
    // The button state changes before the report, since report() copies it into the event.
    m_buttons |= MouseButtons::left;
    report(PointerEventType::LeftMouseDown);
}

void FakePointer::release() {
    m_buttons &= ~MouseButtons::left;
    report(PointerEventType::LeftMouseUp);
}

void FakePointer::setAlt(bool held) {
    setModifiers(held ? (m_modifiers | ModifierFlags::option) : (m_modifiers & ~ModifierFlags::option));
}

// Posts no event; the flags show in modifierFlags() at once and in events reported later.
void FakePointer::setModifiers(uint64_t flags) { m_modifiers = flags; }

// MARK: dock

std::optional<DockWindowInfo> FakeDockWindow::dock() {
    std::optional<DockWindowInfo> info;
    {
        // Held only while the stored value is copied, so this mutex is released before the window
        // server takes its own.
        std::lock_guard lock(m_mutex);
        ++m_reads;
        info = m_info;
    }
    if (!info) return std::nullopt;
    // A nonzero window number makes the answer live: frame and visibility come from that window,
    // and a closed window means no dock. With zero the stored value is returned as it is.
    if (info->window != 0) {
        auto w = m_server.window(info->window);
        if (!w) return std::nullopt;
        info->frame = w->frame;
        info->onScreen = w->onScreen;
    }
    return info;
}

void FakeDockWindow::set(std::optional<DockWindowInfo> info) {
    std::lock_guard lock(m_mutex);
    m_info = std::move(info);
}

int FakeDockWindow::readCount() const {
    std::lock_guard lock(m_mutex);
    return m_reads;
}

// MARK: desktop

FakeDesktop::FakeDesktop() {
    // Passes widget panels on to the window server's list. The liveness check covers a call that
    // comes after the server is gone.
    panels.listWidgetPanels([server = &windowServer, alive = windowServer.liveness()](uint32_t number,
                                                                                      std::optional<Rect> frame) {
        if (!alive.expired()) server->setWidgetPanel(number, frame);
    });
}

// The drag steps use the pointer and the window server, so the timer is cancelled before the
// members are destroyed.
FakeDesktop::~FakeDesktop() { m_drag.cancel(); }

// Hands out plain pointers to the members, so this object must outlive the users of the result.
Desktop FakeDesktop::desktop() {
    Desktop d;
    d.screens = &screens;
    d.windowServer = &windowServer;
    d.workspace = &workspace;
    d.applications = &applications;
    d.pointer = &pointer;
    d.panels = &panels;
    d.tray = &tray;
    d.dockWindow = &dockWindow;
    return d;
}

Screen FakeDesktop::addScreen(uint32_t number, Rect frame, double scale, std::optional<Rect> visibleFrame) {
    Screen s = FakeScreens::make(number, frame, scale, visibleFrame);
    screens.add(s);
    return s;
}

uint32_t FakeDesktop::openApplication(int32_t pid, const std::string& name, Rect frame) {
    // Asked before add(), which would make the answer always true. A second window of a known
    // process posts activated but not launched.
    const bool known = applications.application(pid).has_value();
    applications.add({pid, name, "/usr/bin/" + name});
    const uint32_t n = windowServer.add(frame, pid, name);
    if (!known) workspace.launch(pid);
    workspace.activate(pid);
    return n;
}

void FakeDesktop::quitApplication(int32_t pid) {
    // Both filters are off so that hidden and desktop-layer windows are closed too. This call
    // counts in readCount().
    if (auto all = windowServer.windowList({.onScreenOnly = false, .excludeDesktopElements = false}))
        for (const auto& w : *all)
            if (w.ownerPid == pid) windowServer.close(w.number);
    // Removed before the notice is posted, so a handler that looks up the pid finds nothing.
    applications.remove(pid);
    workspace.terminate(pid);
}

uint32_t FakeDesktop::addDock(uint32_t screen, Rect bar, ScreenEdge edge, bool reservesSpace) {
    // There is one dock at a time; removing the old one also gives back the space it reserved
    // before the new bar takes its own.
    removeDock();
    WindowInfo w;
    w.frame = bar;
    w.ownerPid = 77;
    w.ownerName = "dock";
    w.layer = WindowLayer::dock;
    w.type = WindowType::Dock;
    w.states.sticky = w.states.skipTaskbar = w.states.skipPager = true;
    w.onScreen = true;
    const uint32_t n = windowServer.add(w);
    m_dockNumber = n;
    dockWindow.set(DockWindowInfo{n, 77, "dock", screen, bar, edge, reservesSpace, true});
    if (reservesSpace) {
        // screens() returns a copy, so setVisibleFrame() can change the real list during the loop.
        for (const auto& s : screens.screens()) {
            if (s.number != screen) continue;
            Rect v = s.visibleFrame;
            switch (edge) {
            // The visible frame is cut at the bar's inner edge, so a gap outside the bar is lost
            // as well: a bar at y 10 with height 60 makes the visible frame start at y 70.
            case ScreenEdge::Bottom: v = Rect::fromEdges(v.minX(), bar.maxY(), v.maxX(), v.maxY()); break;
            case ScreenEdge::Top: v = Rect::fromEdges(v.minX(), v.minY(), v.maxX(), bar.minY()); break;
            case ScreenEdge::Left: v = Rect::fromEdges(bar.maxX(), v.minY(), v.maxX(), v.maxY()); break;
            case ScreenEdge::Right: v = Rect::fromEdges(v.minX(), v.minY(), bar.minX(), v.maxY()); break;
            }
            screens.setVisibleFrame(screen, v);
        }
    }
    return n;
}

void FakeDesktop::removeDock() {
    if (!m_dockNumber) return;
    // Read before the window is closed, because afterwards dock() finds no window and the screen
    // to restore would be unknown.
    auto info = dockWindow.dock();
    windowServer.close(*m_dockNumber);
    m_dockNumber.reset();
    dockWindow.set(std::nullopt);
    if (info && info->reservesSpace) {
        for (const auto& s : screens.screens())
            if (s.number == info->screen) screens.setVisibleFrame(s.number, s.frame);
    }
}

// Moves window and pointer by the same function, keeping the offset between them. For a window at
// (100,200) of 400 by 300 the pointer grabs at (300,490), an offset of (200,290) that is added to
// each new origin.
void FakeDesktop::dragAlong(uint32_t number, std::function<Point(double)> originAt, double duration,
                            std::function<void()> done) {
    auto start = windowServer.window(number);
    if (!start) return;
    m_drag.cancel();
    windowServer.stopMotion(number);
    // Grab the title bar: 10 pt below the top edge, in the middle.
    const Point grab = Point{start->frame.midX(), start->frame.maxY() - 10} - start->frame.origin;
    const Size size = start->frame.size;
    // Moved before the press, so that with the button up this arrives as a plain move and not as a
    // drag.
    pointer.moveTo(start->frame.origin + grab);
    pointer.press();
    std::weak_ptr<bool> alive = m_alive;
    m_drag = runMotion(alive, duration, [this, number, originAt, grab, size](double t) {
        const Point o = originAt(t);
        windowServer.setFrame(number, Rect{o, size});
        pointer.moveTo(o + grab);
    }, [this, alive, done] {
        if (alive.expired()) return;
        // Released before done runs, so the callback finds the button up.
        pointer.release();
        if (done) done();
    });
}

void FakeDesktop::dragWindow(uint32_t number, Point to, double duration, std::function<void()> done) {
    auto start = windowServer.window(number);
    if (!start) return;
    const Point from = start->frame.origin;
    dragAlong(number, [from, to](double t) { return t >= 1 ? to : lerp(from, to, t); }, duration, std::move(done));
}

void FakeDesktop::dragShake(uint32_t number, double amplitude, int reversals, double duration, std::function<void()> done) {
    auto start = windowServer.window(number);
    if (!start) return;
    const Point from = start->frame.origin;
    dragAlong(number, [from, amplitude, reversals](double t) {
        // Moves only x, by the same sine as shake(), and ends exactly on the starting origin.
        return t >= 1 ? from : Point{from.x + amplitude * std::sin(t * reversals * std::numbers::pi), from.y};
    }, duration, std::move(done));
}

}  // namespace tevra::test
