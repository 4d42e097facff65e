#pragma once
// Observable values and change tracking.
//
// An `Observable` is the change-notice point of one property. Reading a property calls access(),
// which records it in the tracking scope that is open on this thread (if any). Changing it calls
// willChange() first: every scope that recorded it fires once and closes.
//
// trackChanges(body) runs body in a scope; when the scope fires, a new main-loop job runs
// trackChanges(body) again. So body runs once at once and once after each burst of changes, never
// nested inside the setter that made the change. A body that read nothing is never run again.
// Bodies hold their owner weakly. Main thread only.

#include <functional>
#include <memory>
#include <vector>

namespace tevra {

namespace detail {
struct TrackingScope;
struct ObservableCore;
}  // namespace detail

class Observable {
public:
    Observable();
    ~Observable();
    // A copy is a new property: it shares no observers with the original.
    Observable(const Observable&);
    Observable& operator=(const Observable&) { return *this; }

    void access() const;
    void willChange();

private:
    std::shared_ptr<detail::ObservableCore> m_core;
};

// A value with its own notice point. set() notifies only when the value differs (operator!=, so a
// NaN double always counts as a change); setSilently() never notifies.
template <class T>
class Observed {
public:
    Observed() = default;
    explicit Observed(T initial) : m_value(std::move(initial)) {}

    const T& get() const {
        m_observable.access();
        return m_value;
    }
    // Returns true when the value changed.
    bool set(T value) {
        if (!(m_value != value)) return false;
        m_observable.willChange();
        m_value = std::move(value);
        return true;
    }
    void setSilently(T value) { m_value = std::move(value); }
    // Changes the value in place; always notifies.
    template <class F>
    void mutate(F&& f) {
        m_observable.willChange();
        f(m_value);
    }
    const T& peek() const { return m_value; }  // read without recording

private:
    T m_value{};
    Observable m_observable;
};

// Runs body while recording what it reads; onChange runs (synchronously, inside the setter) the
// first time any of it is about to change. Returns true when body read anything.
bool withObservationTracking(const std::function<void()>& body, std::function<void()> onChange);

// See the top of this file.
void trackChanges(std::function<void()> body);

// Runs body with no scope open (reads inside it are not recorded).
void untracked(const std::function<void()>& body);

}  // namespace tevra
