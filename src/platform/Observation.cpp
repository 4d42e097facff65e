/*
 * Links properties and tracking scopes both ways: a property keeps the scopes that read it alive,
 * and a scope holds weak references back. withObservationTracking() opens a scope through a
 * thread-local pointer, access() links each property read meanwhile, and willChange() fires the
 * linked scopes, which unhook themselves everywhere before calling back. trackChanges() makes this
 * repeat by opening a fresh scope for each run.
 */
#include "platform/Observation.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "platform/MainLoop.h"

namespace tevra {

namespace detail {

struct TrackingScope : std::enable_shared_from_this<TrackingScope> {
    std::function<void()> onChange;
    std::vector<std::weak_ptr<ObservableCore>> recorded;
    bool fired = false;

    void fire();
};

struct ObservableCore {
    std::vector<std::shared_ptr<TrackingScope>> scopes;
};

void TrackingScope::fire() {
    if (fired) return;
    // Set before anything else runs, so a nested call returns at once, and a body that changes
    // what it has read records nothing more.
    fired = true;
    auto self = shared_from_this();  // keep alive while we unhook from every property
    for (auto& w : recorded) {
        if (auto core = w.lock()) std::erase(core->scopes, self);
    }
    recorded.clear();
    auto f = std::move(onChange);
    onChange = nullptr;
    if (f) f();
}

}  // namespace detail

namespace {
thread_local detail::TrackingScope* t_scope = nullptr;
}

Observable::Observable() : m_core(std::make_shared<detail::ObservableCore>()) {}
Observable::Observable(const Observable&) : m_core(std::make_shared<detail::ObservableCore>()) {}

Observable::~Observable() {
    // Scopes that recorded this property forget it; they may still fire through another one.
    for (auto& s : m_core->scopes) {
        std::erase_if(s->recorded, [&](const std::weak_ptr<detail::ObservableCore>& w) {
            auto c = w.lock();
            return !c || c == m_core;
        });
    }
}

void Observable::access() const {
    detail::TrackingScope* scope = t_scope;
    if (!scope || scope->fired) return;
    auto& scopes = m_core->scopes;
    // A body often reads the same property many times; record it once.
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
        if (it->get() == scope) return;
    scopes.push_back(scope->shared_from_this());
    scope->recorded.push_back(m_core);
}

void Observable::willChange() {
    if (m_core->scopes.empty()) return;
    auto firing = m_core->scopes;  // fire() edits the list
    // A scope that an earlier callback already fired is still alive in the copy and returns at
    // once.
    for (auto& s : firing) s->fire();
}

bool withObservationTracking(const std::function<void()>& body, std::function<void()> onChange) {
    auto scope = std::make_shared<detail::TrackingScope>();
    scope->onChange = std::move(onChange);
    detail::TrackingScope* outer = t_scope;
    t_scope = scope.get();
    body();
    // Putting the outer scope back lets calls nest: reads in the inner body belong to the inner
    // scope only.
    t_scope = outer;
    const bool readSomething = !scope->recorded.empty();
    // The properties that recorded the scope keep it alive until it fires.
    return readSomething;
}

void trackChanges(std::function<void()> body) {
    if (MainLoop::hasMain() && !MainLoop::main().isMainThread()) {
        std::fputs("tevra: trackChanges body run off the main thread\n", stderr);
        std::abort();
    }
    auto shared = std::make_shared<std::function<void()>>(std::move(body));
    withObservationTracking(*shared, [shared] {
        // Posted rather than run here, because willChange() comes before the new value is stored
        // and body would read the old one. The scope fires once, so body can be moved out.
        MainLoop::main().post([shared] { trackChanges(std::move(*shared)); });
    });
}

void untracked(const std::function<void()>& body) {
    detail::TrackingScope* outer = t_scope;
    t_scope = nullptr;
    body();
    t_scope = outer;
}

}  // namespace tevra
