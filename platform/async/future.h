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

template <class T>
class Future;
template <class T>
class Promise;

namespace detail {

void reportUnobserved(const std::exception_ptr& error);

template <class T>
struct State {
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    bool done = false;
    bool observed = false;
    std::vector<std::function<void()>> callbacks;

    ~State() {
        if (done && error && !observed) reportUnobserved(error);
    }

    bool complete() {
        if (done) return false;
        done = true;
        auto cbs = std::move(callbacks);
        callbacks.clear();
        for (auto& cb : cbs) post(std::move(cb));
        return true;
    }

    void whenDone(std::function<void()> cb) {
        observed = true;
        if (done)
            post(std::move(cb));
        else
            callbacks.push_back(std::move(cb));
    }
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
    void unhandled_exception() noexcept {
        state->error = std::current_exception();
        state->complete();
    }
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
        auto self = *this;
        state_->whenDone([self, cb = std::move(cb)] { cb(self); });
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
            s->whenDone([h] { h.resume(); });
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
template <class T>
class Promise {
public:
    Promise() : state_(std::make_shared<detail::State<T>>()) {}

    Future<T> future() const { return Future<T>(state_); }
    bool isCompleted() const { return state_->done; }

    template <class U = Stored<T>>
    bool setValue(U&& v = U{}) {
        if (state_->done) return false;
        state_->value.emplace(std::forward<U>(v));
        return state_->complete();
    }
    bool setError(std::exception_ptr e) {
        if (state_->done) return false;
        state_->error = std::move(e);
        return state_->complete();
    }
    template <class E>
    bool setException(E e) {
        return setError(std::make_exception_ptr(std::move(e)));
    }

private:
    std::shared_ptr<detail::State<T>> state_;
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
    auto remaining = std::make_shared<std::size_t>(futures.size());
    auto all = std::make_shared<std::vector<Future<T>>>(futures);
    for (auto& f : futures) {
        f.onComplete([p, remaining, all](const Future<T>& done) mutable {
            if (done.isFailed()) {
                p.setError(done.error());
                return;
            }
            if (--*remaining == 0 && !p.isCompleted()) {
                std::vector<T> values;
                values.reserve(all->size());
                for (auto& each : *all) values.push_back(*each.state()->value);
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
    Scheduler* sched = &s;
    f.onComplete([p, id, sched](const Future<T>& done) mutable {
        sched->cancel(id);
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
