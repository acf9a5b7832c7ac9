/*
 * Builds streams out of subscribe functions: a Stream holds one ListenFn, and map, where and
 * distinct return a new Stream that subscribes to the source with wrapped handlers. Nothing runs
 * until listen(), and each listener gets its own chain. The controller's Core owns the handlers by
 * id, while streams, subscriptions and posted deliveries hold it weakly, so destroying the
 * controller ends delivery, even of events still queued. Nothing is buffered: an event added with
 * no listener is dropped.
 */
#pragma once
// Stream<T>: data, errors and done delivered to listeners. A StreamController is a
// broadcast source: each event goes to the listeners present when it was added, on a
// later loop turn (or at once for a synchronous controller). A Subscription cancels
// on destruction; nothing is delivered to a cancelled listener.
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/async/event_loop.h"
#include "platform/async/future.h"

namespace async {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~Subscription() { cancel(); }
    // A moved-from std::function has an unspecified value, so the source is cleared by hand;
    // otherwise both objects might run the same cancel function.
    Subscription(Subscription&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = nullptr; }
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            cancel();
            cancel_ = std::move(o.cancel_);
            o.cancel_ = nullptr;
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void cancel() {
        // The function is moved out and the member cleared before the call, so it runs at most
        // once, even if it leads back into cancel() on this object.
        if (auto c = std::move(cancel_)) {
            cancel_ = nullptr;
            c();
        }
    }
    bool isActive() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

template <class T>
struct Handlers {
    std::function<void(const T&)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
};

template <class T>
class Stream {
public:
    using ListenFn = std::function<Subscription(Handlers<T>)>;

    Stream() = default;  // an empty stream: never emits
    explicit Stream(ListenFn listen) : listen_(std::move(listen)) {}

    // The caller must keep the result: a discarded Subscription cancels at once in its destructor.
    // Any handler may be empty, and a stream without a ListenFn returns an inactive Subscription.
    Subscription listen(std::function<void(const T&)> onData,
                        std::function<void(std::exception_ptr)> onError = {},
                        std::function<void()> onDone = {}) const {
        if (!listen_) return Subscription();
        return listen_(Handlers<T>{std::move(onData), std::move(onError), std::move(onDone)});
    }
    Subscription listen(Handlers<T> h) const { return listen_ ? listen_(std::move(h)) : Subscription(); }

    template <class F>
    auto map(F f) const {
        using U = std::decay_t<std::invoke_result_t<F, const T&>>;
        auto src = listen_;
        return Stream<U>([src, f](Handlers<U> h) -> Subscription {
            if (!src) return Subscription();
            auto onData = h.onData;
            auto onError = h.onError;
            return src(Handlers<T>{
                [onData, onError, f](const T& v) {
                    // The optional lets U lack a default constructor. When f throws, the listener
                    // gets an error for that value and stays subscribed. onData is called outside
                    // the try, so an exception from the listener is not reported as a failure of
                    // f.
                    std::optional<U> out;
                    try {
                        out.emplace(f(v));
                    } catch (...) {
                        if (onError) onError(std::current_exception());
                        return;
                    }
                    if (onData) onData(*out);
                },
                h.onError, h.onDone});
        });
    }

    template <class P>
    Stream<T> where(P pred) const {
        auto src = listen_;
        return Stream<T>([src, pred](Handlers<T> h) -> Subscription {
            if (!src) return Subscription();
            auto onData = h.onData;
            return src(Handlers<T>{[onData, pred](const T& v) {
                                       if (pred(v) && onData) onData(v);
                                   },
                                   h.onError, h.onDone});
        });
    }

    // Skips a value equal to the one delivered before it (per listener).
    Stream<T> distinct() const {
        auto src = listen_;
        return Stream<T>([src](Handlers<T> h) -> Subscription {
            if (!src) return Subscription();
            // Shared because deliver() copies the handlers for each event; a value kept in the
            // lambda itself would be lost with the copy. It starts empty, so the first value
            // passes: 1, 1, 2, 1 arrives as 1, 2, 1.
            auto last = std::make_shared<std::optional<T>>();
            auto onData = h.onData;
            return src(Handlers<T>{[onData, last](const T& v) {
                                       if (*last && **last == v) return;
                                       *last = v;
                                       if (onData) onData(v);
                                   },
                                   h.onError, h.onDone});
        });
    }

    // The first value (or failure, or "closed without a value").
    Future<T> first() const;

private:
    ListenFn listen_;
};

template <class T>
class StreamController {
public:
    explicit StreamController(bool sync = false) : core_(std::make_shared<Core>()) { core_->sync = sync; }

    Stream<T> stream() const {
        std::weak_ptr<Core> weak = core_;
        return Stream<T>([weak](Handlers<T> h) -> Subscription {
            auto core = weak.lock();
            if (!core) {
                // Posted rather than called, so the caller has its Subscription back before onDone
                // runs.
                if (h.onDone) post(h.onDone);
                return Subscription();
            }
            if (core->closed) {
                if (h.onDone) post(h.onDone);
                return Subscription();
            }
            const int id = core->nextId++;
            // Read before the insertion, so only the step from no listener to one calls onListen.
            // The handlers are stored by then, so an event added inside onListen reaches this
            // listener.
            const bool first = core->listeners.empty();
            core->listeners.emplace(id, std::move(h));
            if (first && core->onListen) core->onListen();
            return Subscription([weak, id] {
                auto c = weak.lock();
                if (!c) return;
                // erase returns 0 for an id already removed, and ids are not reused, so onCancel
                // runs only when this very call removed the last listener.
                if (c->listeners.erase(id) && c->listeners.empty() && c->onCancel) c->onCancel();
            });
        });
    }

    void add(const T& v) {
        deliver([v](const Handlers<T>& h) {
            if (h.onData) h.onData(v);
        });
    }
    void addError(std::exception_ptr e) {
        deliver([e](const Handlers<T>& h) {
            if (h.onError) h.onError(e);
        });
    }
    void close() {
        if (core_->closed) return;
        // Done goes out before closed is set, because deliver() drops everything once it is. The
        // listeners stay registered, so hasListener() can still be true afterwards.
        deliver([](const Handlers<T>& h) {
            if (h.onDone) h.onDone();
        });
        core_->closed = true;
    }

    bool hasListener() const { return !core_->listeners.empty(); }
    int listenerCount() const { return static_cast<int>(core_->listeners.size()); }
    bool isClosed() const { return core_->closed; }
    // Called when the first listener arrives and when the last one leaves.
    void setOnListen(std::function<void()> fn) { core_->onListen = std::move(fn); }
    void setOnCancel(std::function<void()> fn) { core_->onCancel = std::move(fn); }

private:
    struct Core {
        int nextId = 1;
        std::map<int, Handlers<T>> listeners;
        bool closed = false;
        bool sync = false;
        std::function<void()> onListen, onCancel;
    };

    // Takes the ids present now and looks each one up again when it runs. With listeners 1, 2 and
    // 3, if 2 cancels and 4 joins before the turn, 1 and 3 get the event.
    template <class Fn>
    void deliver(Fn fn) {
        if (core_->closed || core_->listeners.empty()) return;
        std::vector<int> ids;
        ids.reserve(core_->listeners.size());
        for (auto& [id, h] : core_->listeners) ids.push_back(id);
        std::weak_ptr<Core> weak = core_;
        auto run = [weak, ids = std::move(ids), fn = std::move(fn)] {
            for (int id : ids) {
                // Locked anew for each listener, since a handler may destroy the controller; the
                // remaining listeners are then skipped.
                auto core = weak.lock();
                if (!core) return;
                auto it = core->listeners.find(id);
                if (it == core->listeners.end()) continue;
                Handlers<T> h = it->second;  // the handler may cancel itself
                fn(h);
            }
        };
        if (core_->sync)
            run();
        else
            post(std::move(run));
    }

    std::shared_ptr<Core> core_;
};

class StreamClosedError : public std::runtime_error {
public:
    StreamClosedError() : std::runtime_error("stream closed without a value") {}
};

// The value and error handlers share sub, which keeps the subscription alive after this function
// returns; cancelling removes the handlers and so breaks that cycle.
template <class T>
Future<T> Stream<T>::first() const {
    Promise<T> p;
    auto sub = std::make_shared<Subscription>();
    *sub = listen(
        [p, sub](const T& v) mutable {
            p.setValue(v);
            // Posted because a synchronous source can emit inside listen(), before *sub is
            // assigned; a cancel right here would then find nothing to cancel.
            post([sub] { sub->cancel(); });
        },
        [p, sub](std::exception_ptr e) mutable {
            p.setError(e);
            post([sub] { sub->cancel(); });
        },
        [p]() mutable { p.setException(StreamClosedError()); });
    return p.future();
}

}  // namespace async
