/*
 * Polls the dock's bar without blocking the main thread. DockAXWatcher decides on the main thread
 * whether to read and which process to ask; DockAXReader does the reading on its serial queue and
 * posts the answer back, where receive() stores it and calls onChange if it differs. The reader's
 * State is touched only by queue jobs, which share its ownership and so can outlive the reader.
 */
#include "stage/DockAXReader.h"

#include <algorithm>
#include <cmath>

#include "platform/MainLoop.h"

namespace tevra {

DockAXReader::DockAXReader(std::shared_ptr<DockAccessibility> access)
    : m_state(std::make_shared<State>()), m_queue(SerialQueue::make("app.tevra.dock-ax")) {
    m_state->access = std::move(access);
}

void DockAXReader::read(int32_t pid, std::function<void(std::optional<Reading>)> completion) {
    m_queue->dispatch([state = m_state, pid, completion = std::move(completion)] {
        auto result = readOnQueue(*state, pid);
        MainLoop::postToMain([completion, result] { completion(result); });
    });
}

void DockAXReader::reset() {
    m_queue->dispatch([state = m_state] {
        state->list.reset();
        state->lastListFrame.reset();
        state->accepted.reset();
    });
}

std::optional<DockAXReader::Reading> DockAXReader::readOnQueue(int32_t pid) { return readOnQueue(*m_state, pid); }

std::optional<DockAXReader::Reading> DockAXReader::readOnQueue(State& s, int32_t pid) {
    // A new process or a lost list needs a fresh lookup. Clearing lastListFrame makes the next
    // frame count as changed, so the icon widths are tested again.
    if (pid != s.dockPID || !s.list) {
        s.dockPID = pid;
        s.list = pid > 0 && s.access ? s.access->findList(pid) : std::nullopt;
        s.lastListFrame.reset();
        if (!s.list) return std::nullopt;
    }
    const auto frame = s.access->listFrame(*s.list);
    if (!frame || frame->width() <= 0 || frame->height() <= 0) {
        s.list.reset();  // looked up again on the next read
        return std::nullopt;
    }
    // Only the horizontal position and width are compared: a move from 400 to 400.3 at the same
    // width counts as unchanged and returns the accepted reading.
    if (s.lastListFrame && std::abs(frame->minX() - s.lastListFrame->minX()) < 0.5 &&
        std::abs(frame->width() - s.lastListFrame->width()) < 0.5)
        return s.accepted;
    s.lastListFrame = frame;
    // When the icons disagree, the earlier accepted reading stays in force.
    if (itemsAgree(s, *s.list)) s.accepted = Reading{*frame};
    return s.accepted;
}

bool DockAXReader::itemsAgree(State& s, DockAccessibility::Element list) {
    const auto widths = s.access->applicationItemWidths(list);
    if (widths.empty()) return true;
    const auto [lo, hi] = std::minmax_element(widths.begin(), widths.end());
    // Widths of 48 and 48.6 agree; 48 and 61 do not.
    return *hi - *lo < 1;
}

std::shared_ptr<DockAXWatcher> DockAXWatcher::make(Environment env, std::shared_ptr<DockAccessibility> access) {
    // The constructor is private, so make_shared can't reach it. Shared ownership is required
    // because readNow() calls weak_from_this().
    return std::shared_ptr<DockAXWatcher>(new DockAXWatcher(std::move(env), std::move(access)));
}

DockAXWatcher::DockAXWatcher(Environment env, std::shared_ptr<DockAccessibility> access)
    : m_env(std::move(env)), m_reader(std::move(access)) {}

void DockAXWatcher::setOn(bool on) {
    if (on == m_isOn) return;
    // Set before poll(), which returns at once while the watcher is off.
    m_isOn = on;
    if (on) {
        poll();
        return;
    }
    m_reader.reset();
    m_dockPID.reset();
    clearReading();
}

void DockAXWatcher::clearReading() {
    if (!m_reading) return;
    m_reading.reset();
    if (onChange) onChange();
}

void DockAXWatcher::poll() {
    if (!m_isOn || m_inFlight) return;
    const bool trusted = m_env.isTrusted && m_env.isTrusted();
    if (trusted) {
        // A dock process that still exists is reused, which spares the search for it.
        if (m_dockPID && m_env.processExists && m_env.processExists(*m_dockPID)) {
            readNow();
            return;
        }
        m_dockPID = m_env.findDock ? m_env.findDock() : std::nullopt;
        if (m_dockPID) {
            readNow();
            return;
        }
    }
    // Reached without permission or without a dock, so an old bar is not kept.
    clearReading();
}

void DockAXWatcher::readNow() {
    m_inFlight = true;
    // Weak, so a pending read neither keeps the watcher alive nor calls into a destroyed one.
    std::weak_ptr<DockAXWatcher> weak = weak_from_this();
    m_reader.read(*m_dockPID, [weak](std::optional<DockAXReader::Reading> r) {
        if (auto self = weak.lock()) self->receive(r);
    });
}

void DockAXWatcher::receive(std::optional<DockAXReader::Reading> reading) {
    // Cleared before the early return; otherwise an answer arriving after switching off would
    // block later polls. That late answer itself is dropped.
    m_inFlight = false;
    if (!m_isOn || reading == m_reading) return;
    m_reading = reading;
    if (onChange) onChange();
}

}  // namespace tevra
