#pragma once
// The one guard for work that finishes after its owner may be gone (the rule: README,
// "Screens that close while work is pending"). The owner is a QObject (a screen, a
// widget) or the lifetime token of another owner (ProviderContainer::lifetime()).
//
// Awaiting on its behalf:
//
//   listed = co_await async::whileAlive(this, repo->listCompanies());
//   render();   // runs only while the screen still exists
//
// The coroutine resumes only if the owner still exists when the future completes.
// Otherwise it ends at that await: its locals are destroyed, nothing after the await
// runs, and its own future completes (a void coroutine normally, any other failed with
// OwnerGone). Only for coroutines returning async::Future.
//
// A callback on its behalf (a future's continuation, a posted call, a timer, a hook
// handed to another object):
//
//   done.onComplete(async::whileAlive(this, [this](const async::Future<void>& f) { show(f); }));
//
// Make it while the owner exists. The returned callable calls the given one only while
// the owner exists; afterwards it does nothing and returns nothing: a ready future for
// Future<void>, a future failed with OwnerGone for another Future, a default value
// otherwise.
#include <QObject>
#include <QPointer>
#include <concepts>
#include <coroutine>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "platform/async/future.h"

namespace async {

class OwnerGone : public std::runtime_error {
public:
    OwnerGone() : std::runtime_error("the object awaiting this result is gone") {}
};

namespace detail {

// Whether the owner still exists; a weak reference either way.
class OwnerRef {
public:
    OwnerRef(QObject* object) : object_(object), isObject_(true) {}
    template <class T>
    OwnerRef(std::weak_ptr<T> lifetime) : lifetime_(std::move(lifetime)) {}
    template <class T>
    OwnerRef(const std::shared_ptr<T>& owner) : lifetime_(owner) {}

    bool alive() const { return isObject_ ? !object_.isNull() : !lifetime_.expired(); }

private:
    QPointer<QObject> object_;
    std::weak_ptr<const void> lifetime_;
    bool isObject_ = false;
};

// The owner went: nobody is left to tell, so the failure is not worth a warning.
template <class T>
void failOwnerGone(State<T>& s) {
    if (s.done) return;
    s.broken = true;
    s.fail(std::make_exception_ptr(OwnerGone()));
}

template <class R>
R ownerGoneResult() {
    if constexpr (std::is_void_v<R>) {
        return;
    } else if constexpr (is_future<R>::value) {
        using T = typename is_future<R>::inner;
        if constexpr (std::is_void_v<T>) {
            return makeReady();
        } else {
            R failed;
            failOwnerGone(*failed.state());
            return failed;
        }
    } else {
        return R{};
    }
}

}  // namespace detail

template <class T>
class WhileAlive {
public:
    WhileAlive(detail::OwnerRef owner, Future<T> future) : owner_(std::move(owner)), future_(std::move(future)) {}

    bool await_ready() const noexcept { return false; }

    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        auto resumer = std::make_shared<detail::FrameResumer>(h);
        future_.state()->whenDone([resumer, owner = owner_](const auto&) {
            if (owner.alive()) {
                resumer->resume();
                return;
            }
            // Completes the coroutine's own future before its frame (and promise) goes.
            auto frame = std::coroutine_handle<P>::from_address(resumer->release().address());
            auto result = frame.promise().state;
            if constexpr (std::is_same_v<typename decltype(result)::element_type, detail::State<void>>) {
                if (!result->done) {
                    result->value.emplace();
                    result->complete();
                }
            } else {
                detail::failOwnerGone(*result);
            }
            frame.destroy();
        });
    }

    Stored<T> await_resume() const { return typename Future<T>::Awaiter{future_.state()}.await_resume(); }

private:
    detail::OwnerRef owner_;
    Future<T> future_;
};

template <class T>
WhileAlive<T> whileAlive(detail::OwnerRef owner, Future<T> future) {
    return WhileAlive<T>(std::move(owner), std::move(future));
}

template <class F>
    requires(!detail::is_future<std::decay_t<F>>::value)
auto whileAlive(detail::OwnerRef owner, F&& callback) {
    // Constrained, so that a signal with more arguments than the callback takes sees how many it takes.
    return [owner = std::move(owner), f = std::forward<F>(callback)]<class... A>(A&&... args)
               requires std::invocable<const std::decay_t<F>&, A...>
    {
        using R = std::invoke_result_t<const std::decay_t<F>&, A...>;
        if (!owner.alive()) return detail::ownerGoneResult<R>();
        return std::invoke(f, std::forward<A>(args)...);
    };
}

}  // namespace async
