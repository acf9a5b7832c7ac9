#pragma once
// Future<T>: an eager result that completes on the event loop with a value or an
// exception. Continuations (then, onComplete, co_await) always run on a later loop
// turn, never inside the code that completed the future. A function returning
// Future<T> may be a coroutine: co_await futures, co_return the value; an exception
// thrown inside fails the future and reaches whoever awaits it.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/async/event_loop.h"
#include "platform/async/scheduler.h"

namespace async {

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

class TimeoutError : public std::runtime_error {
public:
    explicit TimeoutError(const std::string& what = "timed out") : std::runtime_error(what) {}
};

// The promise (or coroutine) that was to complete a future went away without a result.
class BrokenPromise : public std::runtime_error {
public:
    explicit BrokenPromise(const std::string& what = "broken promise") : std::runtime_error(what) {}
};

template <class T>
class Future;
template <class T>
class Promise;

namespace detail {

void reportUnobserved(const std::exception_ptr& error);

template <class T>
struct State : std::enable_shared_from_this<State<T>> {
    // A callback receives the state it waited for; none holds it, so a pending
    // future is never kept alive by its own waiters.
    using Callback = std::function<void(const std::shared_ptr<State>&)>;

    std::optional<Stored<T>> value;
    std::exception_ptr error;
    bool done = false;
    bool observed = false;
    bool broken = false;  // failed because its producer went away: not worth a warning
    std::vector<Callback> callbacks;

    ~State() {
        if (done && error && !observed && !broken) reportUnobserved(error);
    }

    bool complete() {
        if (done) return false;
        done = true;
        auto cbs = std::move(callbacks);
        callbacks.clear();
        auto self = this->shared_from_this();
        for (auto& cb : cbs) post([self, cb = std::move(cb)] { cb(self); });
        return true;
    }

    bool fail(std::exception_ptr e) {
        if (done) return false;
        error = std::move(e);
        return complete();
    }

    void breakPromise(const char* what) {
        if (done) return;
        broken = true;
        fail(std::make_exception_ptr(BrokenPromise(what)));
    }

    void whenDone(Callback cb) {
        observed = true;
        if (done)
            post([self = this->shared_from_this(), cb = std::move(cb)] { cb(self); });
        else
            callbacks.push_back(std::move(cb));
    }
};

// Resumes a suspended coroutine once. Dropped without resuming (its future went
// away, or the loop ended first), it destroys the frame, so nothing waits for ever
// unreachable; the frame's own future then fails with BrokenPromise.
class FrameResumer {
public:
    explicit FrameResumer(std::coroutine_handle<> h) : h_(h) {}
    FrameResumer(const FrameResumer&) = delete;
    FrameResumer& operator=(const FrameResumer&) = delete;
    ~FrameResumer() {
        if (h_) h_.destroy();
    }
    void resume() { std::exchange(h_, {}).resume(); }
    // For an owner that destroys the frame itself.
    std::coroutine_handle<> release() { return std::exchange(h_, {}); }

private:
    std::coroutine_handle<> h_;
};

// Keeps a state's result alive for whoever produces it; the last producer to go
// without a result fails it, so an abandoned promise never hangs its awaiters.
template <class T>
struct Producer {
    std::shared_ptr<State<T>> state = std::make_shared<State<T>>();
    Producer() = default;
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;
    ~Producer() { state->breakPromise("broken promise"); }
};

template <class T>
struct is_future : std::false_type {
    using inner = T;
};
template <class T>
struct is_future<Future<T>> : std::true_type {
    using inner = T;
};

template <class T>
struct CoPromiseBase {
    std::shared_ptr<State<T>> state = std::make_shared<State<T>>();
    Future<T> get_return_object() noexcept;
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { state->fail(std::current_exception()); }
    // A frame destroyed while suspended never finishes its work.
    ~CoPromiseBase() { state->breakPromise("the coroutine ended before its result"); }
};

template <class T>
struct CoPromise : CoPromiseBase<T> {
    template <class U = T>
    void return_value(U&& v) {
        this->state->value.emplace(std::forward<U>(v));
        this->state->complete();
    }
};

template <>
struct CoPromise<void> : CoPromiseBase<void> {
    void return_void() {
        state->value.emplace();
        state->complete();
    }
};

}  // namespace detail

template <class T>
class Future {
public:
    using value_type = T;
    using promise_type = detail::CoPromise<T>;

    // A future that never completes until a Promise completes it.
    Future() : state_(std::make_shared<detail::State<T>>()) {}
    explicit Future(std::shared_ptr<detail::State<T>> s) : state_(std::move(s)) {}

    bool isReady() const { return state_->done; }
    bool isFailed() const { return state_->done && state_->error != nullptr; }
    bool hasValue() const { return state_->done && !state_->error; }

    // The value of a completed future; rethrows its failure. Not for pending futures.
    const Stored<T>& value() const {
        state_->observed = true;
        if (!state_->done) throw std::logic_error("Future::value() on a pending future");
        if (state_->error) std::rethrow_exception(state_->error);
        return *state_->value;
    }
    std::exception_ptr error() const {
        state_->observed = true;
        return state_->error;
    }
    // Marks a failure as handled without looking at it (fire-and-forget calls).
    void ignore() const { state_->observed = true; }

    // Runs cb with this future, once it completes, on a later loop turn.
    void onComplete(std::function<void(const Future<T>&)> cb) const {
        state_->whenDone([cb = std::move(cb)](const std::shared_ptr<detail::State<T>>& s) { cb(Future<T>(s)); });
    }

    // f takes the value (nothing for void) and returns a value, nothing, or a Future.
    // Failures pass through; an exception thrown by f fails the result.
    template <class F>
    auto then(F f) const;

    // --- co_await
    struct Awaiter {
        std::shared_ptr<detail::State<T>> s;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) const {
            auto resumer = std::make_shared<detail::FrameResumer>(h);
            s->whenDone([resumer](const auto&) { resumer->resume(); });
        }
        Stored<T> await_resume() const {
            if (s->error) std::rethrow_exception(s->error);
            if constexpr (std::is_void_v<T>)
                return {};
            else
                return *s->value;
        }
    };
    Awaiter operator co_await() const noexcept { return Awaiter{state_}; }

    const std::shared_ptr<detail::State<T>>& state() const { return state_; }

private:
    std::shared_ptr<detail::State<T>> state_;
};

template <class T>
Future<T> detail::CoPromiseBase<T>::get_return_object() noexcept {
    return Future<T>(state);
}

// Completes a Future by hand. Copies share the same future; the first completion wins.
// When the last copy goes without a result, the future fails with BrokenPromise.
template <class T>
class Promise {
public:
    Promise() : producer_(std::make_shared<detail::Producer<T>>()) {}

    Future<T> future() const { return Future<T>(producer_->state); }
    bool isCompleted() const { return producer_->state->done; }

    template <class U = Stored<T>>
    bool setValue(U&& v = U{}) {
        auto& state = *producer_->state;
        if (state.done) return false;
        state.value.emplace(std::forward<U>(v));
        return state.complete();
    }
    bool setError(std::exception_ptr e) { return producer_->state->fail(std::move(e)); }
    template <class E>
    bool setException(E e) {
        return setError(std::make_exception_ptr(std::move(e)));
    }

private:
    std::shared_ptr<detail::Producer<T>> producer_;
};

template <class T>
Future<std::decay_t<T>> makeReady(T&& v) {
    Promise<std::decay_t<T>> p;
    p.setValue(std::forward<T>(v));
    return p.future();
}

inline Future<void> makeReady() {
    Promise<void> p;
    p.setValue();
    return p.future();
}

template <class T>
Future<T> makeFailed(std::exception_ptr e) {
    Promise<T> p;
    p.setError(std::move(e));
    return p.future();
}

template <class T, class E>
Future<T> makeFailed(E e) {
    return makeFailed<T>(std::make_exception_ptr(std::move(e)));
}

template <class T>
template <class F>
auto Future<T>::then(F f) const {
    using R = std::conditional_t<std::is_void_v<T>, std::invoke_result<F>,
                                 std::invoke_result<F, const Stored<T>&>>::type;
    using U = typename detail::is_future<R>::inner;
    Promise<U> p;
    onComplete([p, f = std::move(f)](const Future<T>& src) mutable {
        if (src.isFailed()) {
            p.setError(src.error());
            return;
        }
        try {
            auto call = [&]() -> decltype(auto) {
                if constexpr (std::is_void_v<T>)
                    return f();
                else
                    return f(*src.state()->value);
            };
            if constexpr (detail::is_future<R>::value) {
                R inner = call();
                inner.onComplete([p](const R& done) mutable {
                    if (done.isFailed())
                        p.setError(done.error());
                    else if constexpr (std::is_void_v<U>)
                        p.setValue();
                    else
                        p.setValue(*done.state()->value);
                });
            } else if constexpr (std::is_void_v<R>) {
                call();
                p.setValue();
            } else {
                p.setValue(call());
            }
        } catch (...) {
            p.setError(std::current_exception());
        }
    });
    return p.future();
}

// Completes with every value in order, or with the first failure (the others are
// still marked as observed, so their failures are not reported as lost).
template <class T>
Future<std::vector<T>> whenAll(std::vector<Future<T>> futures) {
    Promise<std::vector<T>> p;
    if (futures.empty()) {
        p.setValue(std::vector<T>{});
        return p.future();
    }
    // Values are collected as they come, so no future is held by its own callback.
    struct Gather {
        std::vector<std::optional<T>> values;
        std::size_t remaining;
    };
    auto gather = std::make_shared<Gather>(Gather{std::vector<std::optional<T>>(futures.size()), futures.size()});
    for (std::size_t i = 0; i < futures.size(); ++i) {
        futures[i].onComplete([p, gather, i](const Future<T>& done) mutable {
            if (done.isFailed()) {
                p.setError(done.error());
                return;
            }
            gather->values[i].emplace(*done.state()->value);
            if (--gather->remaining == 0 && !p.isCompleted()) {
                std::vector<T> values;
                values.reserve(gather->values.size());
                for (auto& each : gather->values) values.push_back(std::move(*each));
                p.setValue(std::move(values));
            }
        });
    }
    return p.future();
}

Future<void> whenAll(std::vector<Future<void>> futures);

// Fails with TimeoutError after d unless f completes first; a later result is dropped.
template <class T>
Future<T> withTimeout(Future<T> f, Duration d, Scheduler& s = Scheduler::instance(),
                      std::string message = "timed out") {
    Promise<T> p;
    const TimerId id = s.start(d, [p, message]() mutable { p.setException(TimeoutError(message)); });
    // The scheduler may be gone by then (a test's): its timers went with it.
    f.onComplete([p, id, sched = &s, alive = s.lifetime()](const Future<T>& done) mutable {
        if (!alive.expired()) sched->cancel(id);
        if (done.isFailed())
            p.setError(done.error());
        else if constexpr (std::is_void_v<T>)
            p.setValue();
        else
            p.setValue(*done.state()->value);
    });
    return p.future();
}

// Completes after d.
Future<void> delay(Duration d, Scheduler& s = Scheduler::instance());

}  // namespace async
