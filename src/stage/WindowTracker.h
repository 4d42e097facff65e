#pragma once
// Keeps the program's picture of the windows on screen. Reads the window list on its own serial
// queue, hands each snapshot to the main thread, classifies each window's motion and publishes the
// list to its owner only when something changed. Polls twice a second while idle and 30 times a
// second while the left button is held and for a second after any window activity. A window the
// desktop reports moved or restacked is activity too, and is read at once, as a button press is.
//
// Main thread, except the read, which runs on the queue "app.tevra.window-tracker".

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/SerialQueue.h"
#include "stage/ScreenInfo.h"
#include "stage/TrackedWindow.h"
#include "stage/WindowListReader.h"

namespace tevra {

class WindowTracker : public std::enable_shared_from_this<WindowTracker> {
public:
    // The machine, as the tracker sees it. `read` runs on the tracker queue; the rest on the main
    // thread. `monitorLeftButton` installs a passive monitor and returns a token that removes it
    // when destroyed.
    struct Environment {
        std::function<WindowListReader::Snapshot(int32_t ownPid)> read;
        std::function<std::vector<ScreenInfo>()> screens;
        // Whether a process's desktop-level windows are desktop widgets (answers are cached).
        std::function<bool(int32_t pid)> hostsWidgets;
        std::function<std::shared_ptr<void>(std::function<void(bool down)>)> monitorLeftButton;
        // Installs a listener for "a window moved, was resized or restacked"; the token removes it.
        std::function<std::shared_ptr<void>(std::function<void()>)> monitorWindowChanges;
        // Runs on the tracker queue after stop: the reader may let go of what it follows between reads.
        std::function<void()> pause;
        int32_t ownPid = 0;
    };

    static std::shared_ptr<WindowTracker> make(Environment env);

    void start();
    void stop();
    void keepActive(double seconds);

    std::function<void(const std::vector<TrackedWindow>&)> onUpdate;

    const std::vector<TrackedWindow>& windows() const { return m_windows; }
    const std::vector<TrackedWindow>& ownWindows() const { return m_ownWindows; }
    const std::vector<TrackedWindow>& widgets() const { return m_widgets; }
    bool dockBarShown() const { return m_dockBarShown; }
    double interval() const { return m_interval; }
    bool isRunning() const { return m_running; }
    // A list has been read since start (until then `windows` is empty for want of a reading).
    bool hasList() const { return m_haveList; }

    // The main-thread half of a poll; public so that recorded snapshots can be replayed.
    void process(const std::vector<WindowListReader::RawWindow>& raw, bool dockBarShown, double now);
    static std::vector<IntervalSet> visibleTops(const std::vector<Rect>& frames, const std::vector<ScreenInfo>& screens);

    MotionClassifier classifier;
    static constexpr double kActiveInterval = 1.0 / 30;
    static constexpr double kIdleInterval = 0.5;

private:
    explicit WindowTracker(Environment env);
    void tick();
    void readDone(const WindowListReader::Snapshot& snap, double now);
    void scheduleTimer(double firstDelay);
    void armTimer(double delay, const std::shared_ptr<bool>& token);
    void setInterval(double seconds, bool immediate);
    void mouseChanged(bool down);
    void windowsChanged();
    bool isFading(const WindowListReader::RawWindow& w);
    bool isWidgetHost(int32_t pid);

    Environment m_env;
    std::unique_ptr<SerialQueue> m_queue;
    bool m_running = false;
    bool m_haveList = false;
    TimerHandle m_timer;
    // One read at a time: ticks that fall due while it runs fold into one read after it, so a slow
    // X server never builds a queue of stale reads.
    bool m_reading = false;
    bool m_tickMissed = false;
    std::shared_ptr<void> m_mouseMonitor;
    std::shared_ptr<void> m_windowMonitor;
    bool m_mouseIsDown = false;
    double m_activeUntil = 0;
    double m_activeLinger = 1.0;
    double m_interval = kIdleInterval;
    double m_historyLength = 1.0;

    std::vector<TrackedWindow> m_windows;
    std::vector<TrackedWindow> m_ownWindows;
    std::vector<TrackedWindow> m_widgets;
    bool m_dockBarShown = true;

    std::map<uint32_t, std::vector<MotionSample>> m_history;
    std::map<uint32_t, Size> m_lastSizes;
    std::map<uint32_t, double> m_lastAlpha;
    std::set<uint32_t> m_fading;
};

}  // namespace tevra
