#pragma once
// Reads the dock's exact bar from its element tree on a background queue ("app.tevra.dock-ax"). A
// changed frame is accepted only while the dock's application icons all have the same width.
//
// On X11 the element tree is the dock window itself: its live geometry is the list frame, it has no
// icon elements (so the width test always holds) and reading it needs no permission.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/SerialQueue.h"

namespace tevra {

// The dock's element tree as the reader needs it. Called on the reader's queue only.
class DockAccessibility {
public:
    using Element = uint64_t;
    virtual ~DockAccessibility() = default;
    // The icon list element of the dock process, if it can be found.
    virtual std::optional<Element> findList(int32_t pid) = 0;
    // The list's frame in global points; absent when unreadable or empty.
    virtual std::optional<Rect> listFrame(Element list) = 0;
    // Widths of the list's application icons (children that fail to answer are left out).
    virtual std::vector<double> applicationItemWidths(Element list) = 0;
};

class DockAXReader {
public:
    struct Reading {
        Rect bar;  // global points: the X11 backend converted it at its edge
        friend bool operator==(const Reading&, const Reading&) = default;
    };

    explicit DockAXReader(std::shared_ptr<DockAccessibility> access);
    // Reads on the queue, answers on the main thread.
    void read(int32_t pid, std::function<void(std::optional<Reading>)> completion);
    // Forgets the list element and readings, behind any read in progress.
    void reset();

private:
    friend struct DockAXReaderTestAccess;

    // The queue-side step.
    std::optional<Reading> readOnQueue(int32_t pid);
    struct State {
        std::shared_ptr<DockAccessibility> access;
        int32_t dockPID = 0;
        std::optional<DockAccessibility::Element> list;
        std::optional<Rect> lastListFrame;
        std::optional<Reading> accepted;
    };
    static std::optional<Reading> readOnQueue(State& s, int32_t pid);
    static bool itemsAgree(State& s, DockAccessibility::Element list);

    std::shared_ptr<State> m_state;  // used on the queue only
    std::unique_ptr<SerialQueue> m_queue;
};

// Main thread. Switched on and off by the overlay manager and polled on its ambient tick; at most
// one read in flight.
class DockAXWatcher : public std::enable_shared_from_this<DockAXWatcher> {
public:
    struct Environment {
        std::function<bool()> isTrusted;                     // always true on X11
        std::function<bool(int32_t pid)> processExists;
        std::function<std::optional<int32_t>()> findDock;  // the dock's process, if running
    };
    static std::shared_ptr<DockAXWatcher> make(Environment env, std::shared_ptr<DockAccessibility> access);

    void setOn(bool on);
    void poll();
    // Opens the system's accessibility permission page; X11 asks for no permission, so nothing.
    static void openAccessibilitySettings() {}

    const std::optional<DockAXReader::Reading>& reading() const { return m_reading; }
    bool inFlight() const { return m_inFlight; }
    std::function<void()> onChange;

private:
    DockAXWatcher(Environment env, std::shared_ptr<DockAccessibility> access);
    void readNow();
    void receive(std::optional<DockAXReader::Reading> reading);
    void clearReading();

    Environment m_env;
    DockAXReader m_reader;
    std::optional<DockAXReader::Reading> m_reading;
    bool m_inFlight = false;
    std::optional<int32_t> m_dockPID;
    bool m_isOn = false;
};

}  // namespace tevra
