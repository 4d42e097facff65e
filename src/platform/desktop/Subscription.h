#pragma once
// Notices from the desktop: a handler list that hands out Subscription tokens. Dropping or
// cancelling the token removes the handler; a token may outlive its list (it then does nothing),
// and a handler may cancel itself or others while a notice is being delivered. Main thread only,
// unless the owner of the list says otherwise.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tevra {

// Move-only token of one registered handler; removes it when cancelled or destroyed.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : m_cancel(std::exchange(o.m_cancel, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            cancel();
            m_cancel = std::exchange(o.m_cancel, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto c = std::exchange(m_cancel, nullptr)) c();
    }
    explicit operator bool() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

template <class... Args>
class NoticeList {
public:
    using Handler = std::function<void(Args...)>;

    Subscription add(Handler handler) {
        const uint64_t id = ++m_state->nextId;
        m_state->entries.push_back({id, std::make_shared<Handler>(std::move(handler))});
        return Subscription([w = std::weak_ptr<State>(m_state), id] {
            if (auto s = w.lock()) {
                auto& e = s->entries;
                e.erase(std::remove_if(e.begin(), e.end(), [id](const Entry& x) { return x.id == id; }),
                        e.end());
            }
        });
    }

    // Calls every handler registered now, in registration order; one removed during the
    // delivery is skipped.
    void notify(const Args&... args) const {
        std::vector<Entry> snapshot = m_state->entries;
        for (const Entry& entry : snapshot) {
            if (!contains(entry.id)) continue;
            (*entry.handler)(args...);
        }
    }

    size_t size() const { return m_state->entries.size(); }
    bool empty() const { return m_state->entries.empty(); }

private:
    struct Entry {
        uint64_t id;
        std::shared_ptr<Handler> handler;
    };
    struct State {
        uint64_t nextId = 0;
        std::vector<Entry> entries;
    };
    bool contains(uint64_t id) const {
        const auto& e = m_state->entries;
        return std::any_of(e.begin(), e.end(), [id](const Entry& x) { return x.id == id; });
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace tevra
