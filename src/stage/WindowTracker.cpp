/*
 * Polls the window list and turns each reading into the ordinary, own and widget windows shown to
 * the owner. A main-loop timer calls tick, which runs the read on the serial queue; the result
 * returns to the main thread through readDone into process. There fading windows are dropped,
 * uncovered top edges worked out, motion classified from kept samples and the next polling pace
 * chosen. Button and window-change callbacks only alter that pace or bring a read forward. Tracker
 * state is touched on the main thread alone, so it needs no locks.
 */
#include "stage/WindowTracker.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "platform/Clock.h"

namespace tevra {

namespace {
// Which processes host desktop widgets; shared by every tracker, main thread only.
std::unordered_map<int32_t, bool>& widgetHostCache() {
    static std::unordered_map<int32_t, bool> cache;
    return cache;
}
// Shortest stretch of top edge, in points, that visibleTops reports.
constexpr double kMinPiece = 12;
}  // namespace

// The constructor is private, so make_shared cannot reach it. Shared ownership is required because
// the timer, read and monitor callbacks use weak_from_this.
std::shared_ptr<WindowTracker> WindowTracker::make(Environment env) {
    return std::shared_ptr<WindowTracker>(new WindowTracker(std::move(env)));
}

WindowTracker::WindowTracker(Environment env) : m_env(std::move(env)) {}

void WindowTracker::start() {
    if (m_running) return;
    m_running = true;
    // The queue outlives stop, so a pause queued there still runs before the first read of a later
    // start.
    if (!m_queue) m_queue = SerialQueue::make("app.tevra.window-tracker");
    scheduleTimer(0);
    if (m_env.monitorLeftButton) {
        std::weak_ptr<WindowTracker> weak = weak_from_this();
        m_mouseMonitor = m_env.monitorLeftButton([weak](bool down) {
            if (auto self = weak.lock()) self->mouseChanged(down);
        });
    }
    if (m_env.monitorWindowChanges) {
        std::weak_ptr<WindowTracker> weak = weak_from_this();
        m_windowMonitor = m_env.monitorWindowChanges([weak] {
            if (auto self = weak.lock()) self->windowsChanged();
        });
    }
}

void WindowTracker::stop() {
    // After any read under way, so the reader is not woken up again by it.
    if (m_running && m_queue && m_env.pause) m_queue->dispatch(m_env.pause);
    // m_reading is left alone: a read under way still reports to readDone, which clears it.
    m_timer.cancel();
    m_timer = {};
    m_running = false;
    m_tickMissed = false;
    m_mouseMonitor.reset();
    m_windowMonitor.reset();
    m_mouseIsDown = false;
    m_haveList = false;
    m_windows.clear();
    m_ownWindows.clear();
    m_widgets.clear();
    m_dockBarShown = true;
    m_history.clear();
    m_lastSizes.clear();
    m_lastAlpha.clear();
    m_fading.clear();
    // The state is already cleared here, so a listener that asks sees hasList() false and can tell
    // this empty list from an empty desktop.
    if (onUpdate) onUpdate({});
}

// A timer whose first fire is `firstDelay` from now, then every `m_interval`. Each schedule has its
// own token, so rescheduling silences the previous chain at once.
void WindowTracker::scheduleTimer(double firstDelay) {
    m_timer.cancel();
    auto token = std::make_shared<bool>(false);
    m_timer = TimerHandle(token);
    armTimer(firstDelay, token);
}

void WindowTracker::armTimer(double delay, const std::shared_ptr<bool>& token) {
    std::weak_ptr<WindowTracker> weak = weak_from_this();
    MainLoop::main().after(delay, [weak, token] {
        if (*token) return;
        auto self = weak.lock();
        if (!self) return;
        // The delay is taken from m_interval at each fire, so a new pace set without rescheduling
        // applies from the next fire on.
        self->armTimer(self->m_interval, token);
        self->tick();
    });
}

void WindowTracker::tick() {
    if (m_reading) {
        m_tickMissed = true;
        return;
    }
    m_reading = true;
    // Taken before the read is queued, so motion samples carry the time of the request and not
    // that of a possibly late reply.
    const double now = Clock::current().uptime();
    std::weak_ptr<WindowTracker> weak = weak_from_this();
    auto read = m_env.read;
    const int32_t ownPid = m_env.ownPid;
    // The queue gets copies and a weak pointer that is locked only back on the main thread, so the
    // read touches no member.
    m_queue->dispatch([weak, read, ownPid, now] {
        WindowListReader::Snapshot snap = read ? read(ownPid) : WindowListReader::Snapshot{};
        MainLoop::postToMain([weak, snap = std::move(snap), now] {
            if (auto self = weak.lock()) self->readDone(snap, now);
        });
    });
}

void WindowTracker::readDone(const WindowListReader::Snapshot& snap, double now) {
    // Cleared before the follow-up tick, which would otherwise only mark itself missed again.
    // m_running is tested after process because onUpdate may have called stop.
    m_reading = false;
    process(snap.windows, snap.dockBarShown, now);
    if (std::exchange(m_tickMissed, false) && m_running) tick();
}

void WindowTracker::setInterval(double seconds, bool immediate) {
    // process calls this after each reading; restarting the timer for an unchanged pace would keep
    // pushing the next read back.
    if (seconds == m_interval || !m_running) return;
    m_interval = seconds;
    scheduleTimer(immediate ? 0 : seconds);
}

void WindowTracker::mouseChanged(bool down) {
    m_mouseIsDown = down;
    m_activeUntil = Clock::current().uptime() + 1.0;
    setInterval(kActiveInterval, down);
}

void WindowTracker::windowsChanged() {
    if (!m_running) return;
    m_activeUntil = std::max(m_activeUntil, Clock::current().uptime() + 1.0);
    // Set before scheduleTimer(0), so the fire after the immediate one already comes 1/30 s later.
    // Further changes before that timer fires replace it and still cost one read.
    m_interval = kActiveInterval;
    // A read under way folds this one in right after it; otherwise read now and keep the active
    // cadence from here.
    if (m_reading) m_tickMissed = true;
    else scheduleTimer(0);
}

void WindowTracker::keepActive(double seconds) {
    if (!m_running) return;
    // The later deadline wins, so a short request cannot cut a longer one.
    m_activeUntil = std::max(m_activeUntil, Clock::current().uptime() + seconds);
    if (m_interval == kActiveInterval) return;
    m_interval = kActiveInterval;
    scheduleTimer(0);
}

bool WindowTracker::isFading(const WindowListReader::RawWindow& w) {
    auto it = m_lastAlpha.find(w.id);
    const double prev = it == m_lastAlpha.end() ? 1.0 : it->second;
    const double cur = w.alpha;
    const bool was = m_fading.contains(w.id);
    // Below 0.9, a drop of more than 0.01 starts a fade, and it lasts until alpha rises by more
    // than 0.01. So 1.0 to 0.8 is fading, a repeated 0.8 still is, and 0.82 ends it. An unknown id
    // counts as opaque before, so a window first read at 0.5 is fading. Call once per window and
    // reading, as the call replaces the remembered alpha.
    const bool fading = cur < 0.9 && (prev - 0.01 > cur || (was && !(prev + 0.01 < cur)));
    m_lastAlpha[w.id] = cur;
    if (fading) m_fading.insert(w.id);
    else m_fading.erase(w.id);
    return fading;
}

bool WindowTracker::isWidgetHost(int32_t pid) {
    auto& cache = widgetHostCache();
    if (auto it = cache.find(pid); it != cache.end()) return it->second;
    bool host = false;
    if (m_env.hostsWidgets) host = m_env.hostsWidgets(pid);
    // Emptied whole at 65 entries, which bounds the cache; dropped processes are simply asked
    // about again.
    if (cache.size() >= 65) cache.clear();
    cache[pid] = host;
    return host;
}

// Gives, for each frame, the stretches of its top edge that lie on a screen and are not covered by
// frames earlier in the list. Frames must come front to back, and the result keeps their indexes.
// Y grows upward, so the top is maxY.
std::vector<IntervalSet> WindowTracker::visibleTops(const std::vector<Rect>& frames,
                                                    const std::vector<ScreenInfo>& screens) {
    std::vector<IntervalSet> out;
    out.reserve(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const Rect& f = frames[i];
        const double top = f.maxY();
        IntervalSet set;
        for (const auto& s : screens) {
            const Rect& o = s.overlayFrame;
            // Half-open, so with overlays spanning 0 to 900 and 900 to 1800, a top at 900 belongs
            // to the upper one only.
            if (!(o.minY() <= top && top < o.maxY())) continue;
            for (const auto& piece : IntervalSet({{f.minX(), f.maxX()}}).clamped(o.minX(), o.maxX()).ranges) {
                // Merge with every range it overlaps or touches; keep the set sorted.
                ClosedRange<double> merged = piece;
                // A window from 800 to 1300 across screens that meet at 1000 gives 800-1000 and
                // 1000-1300; they touch, so they join into 800-1300 and the seam does not split
                // the edge.
                std::vector<ClosedRange<double>> kept;
                for (const auto& r : set.ranges) {
                    if (r.upper < merged.lower || r.lower > merged.upper) kept.push_back(r);
                    else merged = {std::min(r.lower, merged.lower), std::max(r.upper, merged.upper)};
                }
                kept.push_back(merged);
                std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.lower < b.lower; });
                set.ranges = std::move(kept);
            }
        }
        for (size_t j = 0; j < i; ++j) {
            const Rect& g = frames[j];
            // A frame in front also covers the edge when it floats less than 6 points above it:
            // for a top at 500, one starting at 505 covers, one starting at 506 does not.
            if (g.minY() < top + 6 && g.maxY() > top && g.maxX() > f.minX() && g.minX() < f.maxX())
                set.subtract(g.minX(), g.maxX(), kMinPiece);
        }
        // Catches stretches that were short without any subtraction, such as a window with 10
        // points left on screen.
        std::erase_if(set.ranges, [](const ClosedRange<double>& r) { return r.length() < kMinPiece; });
        out.push_back(std::move(set));
    }
    return out;
}

void WindowTracker::process(const std::vector<WindowListReader::RawWindow>& raw, bool dockBarShown, double now) {
    if (!m_running) return;  // a snapshot that arrives after stop is dropped

    std::vector<const WindowListReader::RawWindow*> accepted;
    accepted.reserve(raw.size());
    for (const auto& w : raw) {
        // Tested first so that the alpha of each raw window is recorded. Fading windows also stop
        // covering those behind them.
        if (isFading(w)) continue;
        if (!w.desktopLevel || w.own || isWidgetHost(w.pid)) accepted.push_back(&w);
    }

    const auto screens = m_env.screens ? m_env.screens() : std::vector<ScreenInfo>{};
    std::vector<Rect> frames;
    frames.reserve(accepted.size());
    for (const auto* w : accepted) {
        Rect frame = w->frame;
        // Inset before visibleTops, so covering and the published frame use the same rectangle.
        if (w->desktopLevel) frame = frame.insetBy(8, 8);
        frames.push_back(frame);
    }
    const auto tops = visibleTops(frames, screens);

    std::vector<TrackedWindow> windows, own, widgets;
    std::set<uint32_t> seen;
    bool activity = false;
    for (size_t i = 0; i < accepted.size(); ++i) {
        const auto& w = *accepted[i];
        TrackedWindow t;
        t.id = w.id;
        t.pid = w.pid;
        t.frame = frames[i];
        // 0 is frontmost. Numbering runs across all three lists, so each list alone may have gaps.
        t.zIndex = int(i);
        t.visibleTop = tops[i];
        // Own ordinary windows cover others but get no motion, and moving them does not count as
        // activity.
        if (w.own && !w.desktopLevel) {
            own.push_back(std::move(t));
            continue;
        }
        seen.insert(w.id);
        auto& samples = m_history[w.id];
        samples.push_back({now, t.frame.origin});
        std::erase_if(samples, [&](const MotionSample& s) { return now - s.time > m_historyLength; });
        const Size size = t.frame.size;
        // A window seen for the first time has no earlier size and is not reported as resized.
        auto last = m_lastSizes.find(w.id);
        t.resized = last != m_lastSizes.end() && !(last->second == size);
        m_lastSizes[w.id] = size;
        t.motion = classifier.classify(samples);
        // Without the button held, nobody is dragging the window, so the movement is published as
        // sliding.
        if (!m_mouseIsDown && (t.motion == MotionKind::dragging || t.motion == MotionKind::shaking))
            t.motion = MotionKind::sliding;
        if (t.motion != MotionKind::still || t.resized) activity = true;
        t.velocity = classifier.velocity(samples);
        t.isWidget = w.desktopLevel;
        (w.desktopLevel ? widgets : windows).push_back(std::move(t));
    }

    std::erase_if(m_history, [&](const auto& kv) { return !seen.contains(kv.first); });
    std::erase_if(m_lastSizes, [&](const auto& kv) { return !seen.contains(kv.first); });
    // Alpha is pruned by presence in the raw list, because fading windows are not in `seen`.
    // Forgetting one at 0.5 would compare its return to 0.7 with 1.0 and keep it fading.
    std::set<uint32_t> present;
    for (const auto& w : raw) present.insert(w.id);
    std::erase_if(m_lastAlpha, [&](const auto& kv) { return !present.contains(kv.first); });
    std::erase_if(m_fading, [&](uint32_t id) { return !present.contains(id); });

    if (activity) m_activeUntil = now + m_activeLinger;
    // With the last activity at 10.0, readings before 11.0 stay at the active pace; the first from
    // 11.0 on returns to idle unless the button is down.
    setInterval(m_mouseIsDown || m_activeUntil > now ? kActiveInterval : kIdleInterval, false);

    // The first list is published even when empty: it tells that the desktop has been read.
    const bool first = !std::exchange(m_haveList, true);
    if (!first && windows == m_windows && own == m_ownWindows && widgets == m_widgets &&
        dockBarShown == m_dockBarShown)
        return;
    // Stored before the callback, which receives only the ordinary windows; changes to the other
    // lists or the dock bar are read through the accessors.
    m_windows = std::move(windows);
    m_ownWindows = std::move(own);
    m_widgets = std::move(widgets);
    m_dockBarShown = dockBarShown;
    if (onUpdate) onUpdate(m_windows);
}

}  // namespace tevra
