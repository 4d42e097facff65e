#pragma once
// One way for a callback to outlive its owner: the owner holds a `Lifetime` as a member (best its
// last, so that it ends before the others go) and hands out callbacks made by `guard()`, or a
// `WeakRef` to itself; once the owner is destroyed they do nothing. An object shared by shared_ptr
// needs no member: `guarded(shared, …)` holds it weakly and keeps it alive while a call runs.
//
// Owners live and die on the main thread, so calling a guarded callback or reading a WeakRef on
// another thread aborts with a message (requireMainThread). Copying and moving them is fine
// anywhere: a background job may carry one and post it back with MainLoop::postToMain.
//
//     m_timer = MainLoop::main().after(1, m_lifetime.guard([this] { step(); }));
//     queue->dispatch([done = m_lifetime.guard([this](Result r) { use(r); })] { postToMain(…); });
//     guarded(shared_from_this(), [](Self& self, const Event& e) { self.moved(e); })

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/MainLoop.h"

namespace tevra {

class Lifetime;

// A reference to an object that reads null once the object is gone. Main thread only.
template <class T>
class WeakRef {
public:
    using element_type = T;
    WeakRef() = default;
    // Of an object shared by shared_ptr: a call made through guarded() keeps it alive while it runs.
    WeakRef(const std::shared_ptr<T>& shared) : m_token(shared), m_object(shared.get()), m_pins(true) {}
    WeakRef(const std::weak_ptr<T>& weak) : WeakRef(weak.lock()) {}

    // The object, or nullptr once its owner is gone.
    T* get() const {
        requireMainThread("a weak reference");
        return m_token.expired() ? nullptr : m_object;
    }
    explicit operator bool() const { return get() != nullptr; }

    // Calls f(object, args…) while the object lives; once it is gone nothing is called and the
    // answer is `gone()`. A shared object is kept alive until f returns; a Lifetime's token is not,
    // so that a call made after its owner ended inside f still finds it gone.
    template <class R, class Gone, class F, class... A>
    R call(const Gone& gone, F& f, A&&... args) const {
        requireMainThread("a weak reference");
        const std::shared_ptr<const void> pin = m_pins ? m_token.lock() : nullptr;
        if (m_pins ? !pin : m_token.expired()) return gone();
        return std::invoke(f, *m_object, std::forward<A>(args)...);
    }

private:
    friend class Lifetime;
    WeakRef(std::weak_ptr<const void> token, T* object) : m_token(std::move(token)), m_object(object) {}

    std::weak_ptr<const void> m_token;
    T* m_object = nullptr;
    bool m_pins = false;  // shared: holds the object while a call runs
};

namespace detail {
struct NoFallback {};

// f(object, args…) while the object lives; afterwards R{}, or the fallback when one is given.
template <class T, class F, class Fallback = NoFallback>
class GuardedOn {
public:
    GuardedOn(WeakRef<T> ref, F f) : m_ref(std::move(ref)), m_f(std::move(f)) {}
    GuardedOn(WeakRef<T> ref, Fallback fallback, F f)
        : m_ref(std::move(ref)), m_fallback(std::move(fallback)), m_f(std::move(f)) {}
    template <class... A>
    std::invoke_result_t<F&, T&, A...> operator()(A&&... args) {
        using R = std::invoke_result_t<F&, T&, A...>;
        return m_ref.template call<R>([this]() -> R { return answer<R>(); }, m_f, std::forward<A>(args)...);
    }
    template <class... A>
    std::invoke_result_t<const F&, T&, A...> operator()(A&&... args) const {
        using R = std::invoke_result_t<const F&, T&, A...>;
        return m_ref.template call<R>([this]() -> R { return answer<R>(); }, m_f, std::forward<A>(args)...);
    }

private:
    template <class R>
    R answer() const {
        if constexpr (std::is_same_v<Fallback, NoFallback>) return R();
        else return m_fallback;
    }
    WeakRef<T> m_ref;
    [[no_unique_address]] Fallback m_fallback{};
    F m_f;
};

// f itself, usually a lambda capturing `this`, run only while the owner's token lives.
template <class F>
class Guarded {
public:
    Guarded(std::weak_ptr<const void> token, F f) : m_token(std::move(token)), m_f(std::move(f)) {}
    template <class... A>
    std::invoke_result_t<F&, A...> operator()(A&&... args) {
        requireMainThread("a guarded callback");
        if (m_token.expired()) return std::invoke_result_t<F&, A...>();
        return std::invoke(m_f, std::forward<A>(args)...);
    }
    template <class... A>
    std::invoke_result_t<const F&, A...> operator()(A&&... args) const {
        requireMainThread("a guarded callback");
        if (m_token.expired()) return std::invoke_result_t<const F&, A...>();
        return std::invoke(m_f, std::forward<A>(args)...);
    }

private:
    std::weak_ptr<const void> m_token;
    F m_f;
};
}  // namespace detail

// The owner's side: a member whose end turns every callback made from it into a no-op.
class Lifetime {
public:
    Lifetime() = default;
    // A copy or a moved-to owner is another object: it starts with callbacks of its own, and the
    // callbacks made before stay with the object they were made for.
    Lifetime(const Lifetime&) {}
    Lifetime& operator=(const Lifetime&) { return *this; }
    ~Lifetime() = default;

    // f(args…) while the owner lives; nothing afterwards (a value-returning f answers R{}).
    template <class F>
    detail::Guarded<std::decay_t<F>> guard(F&& f) const {
        return {m_token, std::forward<F>(f)};
    }
    // A reference to the owner (`this`) that reads null once the owner is gone.
    template <class T>
    WeakRef<T> ref(T* owner) const {
        return WeakRef<T>(m_token, owner);
    }
    // Ends every callback and reference made so far, as if the owner had gone; later ones work.
    void endCallbacks() { m_token = std::make_shared<const char>(0); }

    // For code that runs callbacks on a thread of its own (an X connection's reader): whether the
    // owner has gone, readable on any thread. Everything else uses guard().
    class Watch {
    public:
        Watch() = default;  // of nothing: ended
        Watch(const Lifetime& owner) : m_token(owner.m_token) {}
        bool ended() const { return m_token.expired(); }

    private:
        std::weak_ptr<const void> m_token;
    };
    Watch watch() const { return Watch(*this); }

private:
    std::shared_ptr<const void> m_token = std::make_shared<const char>(0);
};

namespace detail {
template <class P>
struct RefOf;
template <class T>
struct RefOf<WeakRef<T>> {
    using type = WeakRef<T>;
};
template <class T>
struct RefOf<std::shared_ptr<T>> {
    using type = WeakRef<T>;
};
template <class T>
struct RefOf<std::weak_ptr<T>> {
    using type = WeakRef<T>;
};
template <class P>
using RefFor = typename RefOf<std::decay_t<P>>::type;
}  // namespace detail

// f(object, args…) while the object lives: `owner` is a WeakRef (from a Lifetime) or a shared_ptr
// or weak_ptr to the object. Once it is gone nothing is called; a value-returning f answers R{},
// or `fallback` where one is given (a std::cref for a function answering a reference).
template <class P, class F>
auto guarded(const P& owner, F&& f) {
    using Ref = detail::RefFor<P>;
    return detail::GuardedOn<typename Ref::element_type, std::decay_t<F>>(Ref(owner), std::forward<F>(f));
}
template <class P, class Fallback, class F>
auto guarded(const P& owner, Fallback&& fallback, F&& f) {
    using Ref = detail::RefFor<P>;
    return detail::GuardedOn<typename Ref::element_type, std::decay_t<F>, std::decay_t<Fallback>>(
        Ref(owner), std::forward<Fallback>(fallback), std::forward<F>(f));
}

}  // namespace tevra
