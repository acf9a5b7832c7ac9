#pragma once
// Awaiting on behalf of a QObject, typically a screen:
//
//   listed = co_await async::whileAlive(this, repo->listCompanies());
//   render();   // runs only while the screen still exists
//
// The coroutine resumes only if the owner still exists when the future completes.
// Otherwise it ends at that await: its locals are destroyed, nothing after the await
// runs, and its own future completes (a void coroutine normally, any other failed with
// OwnerGone). Only for coroutines returning async::Future.
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <stdexcept>
#include <utility>

#include "platform/async/future.h"

namespace async {

class OwnerGone : public std::runtime_error {
public:
    OwnerGone() : std::runtime_error("the object awaiting this result is gone") {}
};

template <class T>
class WhileAlive {
public:
    WhileAlive(QObject* owner, Future<T> future) : owner_(owner), future_(std::move(future)) {}

    bool await_ready() const noexcept { return false; }

    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        QPointer<QObject> owner = owner_;
        auto resumer = std::make_shared<detail::FrameResumer>(h);
        future_.state()->whenDone([resumer, owner](const auto&) {
            if (owner) {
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
                result->fail(std::make_exception_ptr(OwnerGone()));
            }
            frame.destroy();
        });
    }

    Stored<T> await_resume() const { return typename Future<T>::Awaiter{future_.state()}.await_resume(); }

private:
    QPointer<QObject> owner_;
    Future<T> future_;
};

template <class T>
WhileAlive<T> whileAlive(QObject* owner, Future<T> future) {
    return WhileAlive<T>(owner, std::move(future));
}

}  // namespace async
