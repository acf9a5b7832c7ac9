#pragma once
// The provider container: named application-wide values created on first use.
//
// A provider is a global declaration (name + factory); the container owns one instance
// ("element") per provider, created on the first read and kept until the container is
// destroyed (nothing auto-disposes). Elements are disposed in reverse order of creation,
// where creation counts as the end of the first build, so a provider is disposed before
// the providers it watched.
//
// Change propagation is synchronous and glitch-free. When a value changes, direct
// dependants are marked dirty and their dependants "to check"; before the outermost
// container call returns, every stale element that someone observes (a dependant or a
// listener) is brought up to date, dependencies first, so a provider reached by two paths
// rebuilds once per change. A stale element nobody observes has its old resources
// disposed at once and is rebuilt on its next read.
// Listener callbacks are queued and run only after the graph has settled, never in the
// middle of a build. Values are compared with operator== when the type has one; a type
// without it counts as changed on every rebuild.
//
// Single-threaded: use it from the event loop's thread only. A factory that is a
// coroutine must call ref.watch before its first co_await (watch is only valid while
// the build runs; ref.read and ref.listen work at any time).
#include <QString>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/async/future.h"
#include "platform/state/async_value.h"

namespace state {

class ProviderContainer;
class Ref;
class FamilyBase;

namespace detail {
class ElementBase;
template <class V>
class ValueElement;
struct ListenerBase;
}  // namespace detail

// Thrown when a provider watches or reads itself, directly or through others, while it builds.
class CircularDependencyError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ProviderBase {
public:
    explicit ProviderBase(std::string name, const FamilyBase* family = nullptr)
        : name_(std::move(name)), family_(family) {}
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;

    const std::string& name() const { return name_; }
    const FamilyBase* family() const { return family_; }

    // This provider's element in c, made with its own factory.
    virtual std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& c) const = 0;

private:
    std::string name_;
    const FamilyBase* family_;
};

// A provider whose value, as watch and read return it, is V.
template <class V>
class TypedProvider : public ProviderBase {
public:
    using Value = V;
    using ProviderBase::ProviderBase;
};

class FamilyBase {
public:
    explicit FamilyBase(std::string name) : name_(std::move(name)) {}
    virtual ~FamilyBase() = default;
    FamilyBase(const FamilyBase&) = delete;
    FamilyBase& operator=(const FamilyBase&) = delete;
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// Replaces one provider's (or a whole family's) factory inside one container. Made by
// the providers' overrideWith / overrideWithValue.
struct Override {
    const void* target = nullptr;  // a ProviderBase or a FamilyBase
    std::function<std::unique_ptr<detail::ElementBase>(ProviderContainer&, const ProviderBase& actual)> make;
};

// Ends a container listener; cancels on destruction. Safe to outlive the container.
class ProviderSubscription {
public:
    ProviderSubscription() = default;
    explicit ProviderSubscription(std::weak_ptr<detail::ListenerBase> l) : listener_(std::move(l)) {}
    ~ProviderSubscription() { cancel(); }
    ProviderSubscription(ProviderSubscription&& o) noexcept : listener_(std::move(o.listener_)) { o.listener_.reset(); }
    ProviderSubscription& operator=(ProviderSubscription&& o) noexcept {
        if (this != &o) {
            cancel();
            listener_ = std::move(o.listener_);
            o.listener_.reset();
        }
        return *this;
    }
    ProviderSubscription(const ProviderSubscription&) = delete;
    ProviderSubscription& operator=(const ProviderSubscription&) = delete;

    void cancel();
    bool isActive() const;

private:
    std::weak_ptr<detail::ListenerBase> listener_;
};

namespace detail {

template <class V>
bool sameValue(const V& a, const V& b) {
    if constexpr (std::equality_comparable<V>)
        return a == b;
    else
        return false;
}

struct ListenerBase {
    ElementBase* element = nullptr;  // the listened element; null once cancelled
    virtual ~ListenerBase() = default;
};

// Removes l from its element (a cancelled listener is never called again).
void detachListener(ListenerBase& l);

template <class V>
struct Listener : ListenerBase {
    std::function<void(const V* previous, const V& next)> callback;
};

// Wraps a callback taking (const V* previous, const V& next) or (const V& next).
template <class V, class F>
std::function<void(const V*, const V&)> adaptListener(F&& f) {
    if constexpr (std::is_invocable_v<F, const V*, const V&>)
        return std::function<void(const V*, const V&)>(std::forward<F>(f));
    else {
        static_assert(std::is_invocable_v<F, const V&>,
                      "a listener takes (const V* previous, const V& next) or (const V& next)");
        return [g = std::forward<F>(f)](const V*, const V& next) mutable { g(next); };
    }
}

// One provider's instance inside one container.
class ElementBase {
public:
    ElementBase(ProviderContainer& c, const ProviderBase& p);
    virtual ~ElementBase();
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    ProviderContainer& container() const { return container_; }
    const ProviderBase& provider() const { return provider_; }
    Ref& ref() { return *ref_; }
    bool isBuilding() const { return building_; }

protected:
    // Runs the factory and publishes the value; must not throw (errors become the value).
    virtual void runBuild() = 0;
    // Drops what the kind itself holds for the current build (stream subscription,
    // pending future); onDispose callbacks and ref.listen subscriptions are handled here.
    virtual void releaseBuild() {}

    // Marks dependants and queues listener calls after a value change.
    void notifyChanged();
    void queueNotification(std::function<void()> fn);

private:
    friend class state::ProviderContainer;
    friend class state::Ref;
    friend void detachListener(ListenerBase& l);

    enum class Status { Clean, Check, Dirty };

    ProviderContainer& container_;
    const ProviderBase& provider_;
    std::unique_ptr<Ref> ref_;

    std::vector<ElementBase*> dependencies_;     // watched by the current build
    std::vector<ElementBase*> oldDependencies_;  // of the build before, while rebuilding
    std::vector<ElementBase*> dependants_;       // whose current build watched this

protected:
    std::vector<std::shared_ptr<ListenerBase>> listeners_;

private:
    std::vector<std::function<void()>> disposers_;                  // ref.onDispose
    std::vector<std::shared_ptr<ListenerBase>> ownSubscriptions_;   // ref.listen

    Status status_ = Status::Clean;
    bool building_ = false;
    bool queued_ = false;
    bool created_ = false;
};

template <class V>
class ValueElement : public ElementBase {
public:
    using ElementBase::ElementBase;

    // The value; rethrows when the last build failed.
    const V& get() const {
        if (error_) std::rethrow_exception(error_);
        if (!value_) throw std::logic_error("provider '" + provider().name() + "' has no value");
        return *value_;
    }
    const std::shared_ptr<const V>& current() const { return value_; }
    bool hasError() const { return error_ != nullptr; }

    void publish(std::shared_ptr<const V> next) {
        auto previous = value_;
        const bool wasError = error_ != nullptr;
        value_ = std::move(next);
        error_ = nullptr;
        if (!wasError && previous && sameValue(*previous, *value_)) return;
        notifyChanged();
        for (auto& l : listeners_) {
            auto typed = std::static_pointer_cast<Listener<V>>(l);
            queueNotification([typed, previous, next = value_] {
                if (typed->element) typed->callback(previous.get(), *next);
            });
        }
    }
    void publish(V next) { publish(std::make_shared<const V>(std::move(next))); }

    // A failed build: watchers rebuild (and see the error when they read); listeners are
    // not called, they only see values.
    void publishError(std::exception_ptr e) {
        error_ = std::move(e);
        notifyChanged();
    }

    std::shared_ptr<Listener<V>> addListener(std::function<void(const V*, const V&)> cb, bool fireImmediately) {
        auto l = std::make_shared<Listener<V>>();
        l->element = this;
        l->callback = std::move(cb);
        listeners_.push_back(l);
        if (fireImmediately && value_ && !error_) {
            queueNotification([l, v = value_] {
                if (l->element) l->callback(nullptr, *v);
            });
        }
        return l;
    }

private:
    std::shared_ptr<const V> value_;
    std::exception_ptr error_;
};

}  // namespace detail

// What a provider's factory (and a notifier) uses to reach other providers.
class Ref {
public:
    explicit Ref(detail::ElementBase& self) : self_(self) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    // The value of p; this provider rebuilds when it changes. Only while building.
    // The reference stays valid until p's value changes.
    template <class P>
    const typename P::Value& watch(const P& p);
    // The value of p, without a dependency.
    template <class P>
    const typename P::Value& read(const P& p);
    // The notifier object of a notifier provider.
    template <class P>
    typename P::NotifierType& notifier(const P& p);
    // callback(const V* previous, const V& next) (or (next)) on every change of p, until
    // this provider is rebuilt or disposed. fireImmediately calls it once with nullptr
    // as previous, after the current build.
    template <class P, class F>
    void listen(const P& p, F&& callback, bool fireImmediately = false);
    // For an async provider: the next value that is not loading (at once if there is one).
    template <class P>
    auto future(const P& p);

    void invalidate(const ProviderBase& p);
    void invalidate(const FamilyBase& f);
    void invalidateSelf();
    // Runs when this provider is rebuilt or disposed, in the order registered.
    void onDispose(std::function<void()> fn);

    ProviderContainer& container();
    const std::string& name() const;

private:
    detail::ElementBase& self_;
};

class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    // The value of p (created on first use). The reference stays valid until p changes.
    template <class P>
    const typename P::Value& read(const P& p);
    template <class P>
    typename P::NotifierType& notifier(const P& p);
    // callback(const V* previous, const V& next) or callback(next) on every change of p,
    // until the subscription ends. fireImmediately calls it once, before listen returns,
    // with nullptr as previous.
    template <class P, class F>
    [[nodiscard]] ProviderSubscription listen(const P& p, F&& callback, bool fireImmediately = false);
    // For an async provider: the next value that is not loading (at once if there is one).
    template <class P>
    auto future(const P& p);

    // Marks p for a rebuild: at once when something watches or listens to it, else its
    // resources are disposed now and it rebuilds on the next read. Does nothing when p
    // was never created.
    void invalidate(const ProviderBase& p);
    void invalidate(const FamilyBase& f);  // every created member
    bool exists(const ProviderBase& p) const;
    int elementCount() const { return static_cast<int>(elements_.size()); }
    // Listeners (container, ref.listen, widgets) of p; diagnostic.
    int listenerCount(const ProviderBase& p) const;
    // Expires when this container is destroyed: the owner to give async::whileAlive for
    // work that may finish after the container.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

    // --- for the provider kinds (element implementations)

    // Groups changes: propagation and listener calls run when the outermost batch ends.
    class Batch {
    public:
        explicit Batch(ProviderContainer& c) : c_(c) { ++c_.batchDepth_; }
        ~Batch() {
            if (--c_.batchDepth_ == 0) c_.settle();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        ProviderContainer& c_;
    };

    template <class V>
    detail::ValueElement<V>& element(const TypedProvider<V>& p) {
        return static_cast<detail::ValueElement<V>&>(elementFor(p));
    }
    // Brings e up to date (rebuilding it if a dependency changed or it was invalidated).
    void refresh(detail::ElementBase& e);
    // For an element marked "to check": brings its dependencies up to date and, when
    // none of them changed, marks it clean and returns true.
    bool dependenciesUnchanged(detail::ElementBase& e);

private:
    friend class detail::ElementBase;
    friend class Ref;

    detail::ElementBase& elementFor(const ProviderBase& p);
    detail::ElementBase* find(const ProviderBase& p) const;
    void rebuild(detail::ElementBase& e);
    void retire(detail::ElementBase& e);
    void releaseResources(detail::ElementBase& e);
    void markDirty(detail::ElementBase& e);
    void markCheck(detail::ElementBase& e);
    void enqueue(detail::ElementBase& e);
    void settle();

    std::unordered_map<const void*, Override> overrides_;
    std::unordered_map<const ProviderBase*, std::unique_ptr<detail::ElementBase>> elements_;
    std::vector<detail::ElementBase*> creationOrder_;
    std::deque<detail::ElementBase*> stale_;
    std::deque<std::function<void()>> notifications_;
    int batchDepth_ = 0;
    bool settling_ = false;
    bool disposing_ = false;
    std::shared_ptr<const void> lifetime_ = std::make_shared<char>();
};

// --- template definitions

namespace detail {

template <class V>
struct AsyncInner;
template <class T>
struct AsyncInner<AsyncValue<T>> {
    using type = T;
};

template <class V>
auto nextSettled(ProviderContainer& c, const TypedProvider<V>& p) {
    static_assert(IsAsyncValue<V>::value, "future() needs a provider of an AsyncValue");
    using T = typename AsyncInner<V>::type;
    const V& now = c.read(p);
    if (now.hasError()) return async::makeFailed<T>(now.error());
    if (now.isData()) return async::makeReady(T(*now.value()));
    async::Promise<T> promise;
    auto sub = std::make_shared<ProviderSubscription>();
    *sub = c.listen(p, [promise, sub](const V*, const V& next) mutable {
        if (next.isLoading()) return;
        if (next.hasError())
            promise.setError(next.error());
        else
            promise.setValue(*next.value());
        sub->cancel();
    });
    return promise.future();
}

}  // namespace detail

template <class P>
const typename P::Value& ProviderContainer::read(const P& p) {
    detail::ValueElement<typename P::Value>* e;
    {
        Batch batch(*this);
        e = &element(p);
        refresh(*e);
    }
    return e->get();
}

template <class P>
typename P::NotifierType& ProviderContainer::notifier(const P& p) {
    Batch batch(*this);
    auto& e = element(p);
    refresh(e);
    return P::notifierOf(e);
}

template <class P, class F>
ProviderSubscription ProviderContainer::listen(const P& p, F&& callback, bool fireImmediately) {
    using V = typename P::Value;
    Batch batch(*this);
    auto& e = element(p);
    refresh(e);
    auto l = e.addListener(detail::adaptListener<V>(std::forward<F>(callback)), fireImmediately);
    return ProviderSubscription(l);
}

template <class P>
auto ProviderContainer::future(const P& p) {
    return detail::nextSettled(*this, p);
}

template <class P>
const typename P::Value& Ref::watch(const P& p) {
    if (!self_.building_)
        throw std::logic_error("watch of '" + p.name() + "' outside the build of '" + name() + "'");
    auto& c = container();
    ProviderContainer::Batch batch(c);
    auto& dep = c.element(p);
    c.refresh(dep);
    auto& deps = self_.dependencies_;
    if (std::find(deps.begin(), deps.end(), &dep) == deps.end()) {
        deps.push_back(&dep);
        auto& old = self_.oldDependencies_;
        if (std::find(old.begin(), old.end(), &dep) == old.end()) dep.dependants_.push_back(&self_);
    }
    return dep.get();
}

template <class P>
const typename P::Value& Ref::read(const P& p) {
    return container().read(p);
}

template <class P>
typename P::NotifierType& Ref::notifier(const P& p) {
    return container().notifier(p);
}

template <class P, class F>
void Ref::listen(const P& p, F&& callback, bool fireImmediately) {
    using V = typename P::Value;
    auto& c = container();
    ProviderContainer::Batch batch(c);
    auto& e = c.element(p);
    c.refresh(e);
    self_.ownSubscriptions_.push_back(e.addListener(detail::adaptListener<V>(std::forward<F>(callback)), fireImmediately));
}

template <class P>
auto Ref::future(const P& p) {
    return container().future(p);
}

}  // namespace state
