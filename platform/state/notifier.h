#pragma once
// Notifiers: objects that hold a provider's state and change it through their methods.
//
//   class CounterNotifier : public state::Notifier<int> {
//   public:
//       int build() override { return 0; }
//       void increment() { setState(state() + 1); }
//   };
//   inline const state::NotifierProvider<CounterNotifier> counterProvider("counter");
//
//   container.notifier(counterProvider).increment();   // watchers see the new state
//
// The notifier object is created once per container and kept across rebuilds: when a
// watched provider changes, the old build's resources are disposed and build() runs again
// on the same object. AsyncNotifier::build() returns a Future; its state is AsyncValue<S>.
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/async/future.h"
#include "platform/state/async_value.h"
#include "platform/state/provider_container.h"
#include "platform/state/providers.h"

namespace state {

namespace detail {
template <class N>
class NotifierElement;
template <class N>
class AsyncNotifierElement;
}  // namespace detail

template <class S>
class Notifier {
public:
    using State = S;
    Notifier() = default;
    virtual ~Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // The first state, and the state after each rebuild. Use ref() to watch providers.
    virtual S build() = 0;

    // The current state; throws before the first build has produced one.
    const S& state() const {
        if (!element_) throw std::logic_error("notifier is not attached to a container");
        return element_->get();
    }

protected:
    // Expires when this notifier is destroyed (its container disposed): a coroutine
    // checks it after each co_await before it touches the notifier again.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }
    // Publishes a new state; watchers and listeners are told when it differs.
    void setState(S next) {
        if (!element_) throw std::logic_error("notifier is not attached to a container");
        ProviderContainer::Batch batch(element_->container());
        element_->publish(std::move(next));
    }
    Ref& ref() const {
        if (!element_) throw std::logic_error("notifier is not attached to a container");
        return element_->ref();
    }

private:
    template <class N>
    friend class detail::NotifierElement;
    detail::ValueElement<S>* element_ = nullptr;
    std::shared_ptr<const void> lifetime_ = std::make_shared<char>();
};

template <class S>
class AsyncNotifier {
public:
    using State = S;
    AsyncNotifier() = default;
    virtual ~AsyncNotifier() = default;
    AsyncNotifier(const AsyncNotifier&) = delete;
    AsyncNotifier& operator=(const AsyncNotifier&) = delete;

    // The first state: loading until the future completes, then its value or error.
    virtual async::Future<S> build() = 0;

    const AsyncValue<S>& state() const {
        if (!element_) throw std::logic_error("notifier is not attached to a container");
        return element_->get();
    }

protected:
    // As Notifier::lifetime.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }
    // An explicit state wins over a build result still pending: that result is dropped.
    void setState(AsyncValue<S> next);
    void setData(S v) { setState(AsyncValue<S>::data(std::move(v))); }
    Ref& ref() const {
        if (!element_) throw std::logic_error("notifier is not attached to a container");
        return element_->ref();
    }

private:
    template <class N>
    friend class detail::AsyncNotifierElement;
    detail::ValueElement<AsyncValue<S>>* element_ = nullptr;
    std::function<void()> dropPendingBuild_;
    std::shared_ptr<const void> lifetime_ = std::make_shared<char>();
};

namespace detail {

template <class N>
class NotifierElement final : public ValueElement<typename N::State> {
public:
    using S = typename N::State;
    NotifierElement(ProviderContainer& c, const ProviderBase& p, std::function<std::unique_ptr<N>()> f)
        : ValueElement<S>(c, p), factory_(std::move(f)) {}

    N& notifier() {
        if (!notifier_) this->get();  // rethrows why it could not be made
        return *notifier_;
    }

protected:
    void runBuild() override {
        try {
            if (!notifier_) {
                notifier_ = factory_();
                notifier_->element_ = this;
            }
            this->publish(std::make_shared<const S>(notifier_->build()));
        } catch (...) {
            this->publishError(std::current_exception());
        }
    }

private:
    std::function<std::unique_ptr<N>()> factory_;
    std::unique_ptr<N> notifier_;
};

template <class N>
class AsyncNotifierElement final : public ValueElement<AsyncValue<typename N::State>> {
public:
    using S = typename N::State;
    using V = AsyncValue<S>;
    AsyncNotifierElement(ProviderContainer& c, const ProviderBase& p, std::function<std::unique_ptr<N>()> f)
        : ValueElement<V>(c, p), factory_(std::move(f)) {}

    N& notifier() {
        if (!notifier_) this->get();
        if (!notifier_) std::rethrow_exception(made_);
        return *notifier_;
    }

protected:
    void runBuild() override {
        const V previous = this->current() ? *this->current() : V();
        if (!notifier_) {
            try {
                notifier_ = factory_();
                notifier_->element_ = this;
                notifier_->dropPendingBuild_ = [this] { token_.drop(); };
            } catch (...) {
                made_ = std::current_exception();
                this->publishError(made_);
                return;
            }
        }
        auto alive = token_.next();
        this->publish(V::loading().copyWithPrevious(previous));
        async::Future<S> f;
        try {
            f = notifier_->build();
        } catch (...) {
            this->publish(V::error(std::current_exception()).copyWithPrevious(previous));
            return;
        }
        f.onComplete([this, alive](const async::Future<S>& done) {
            if (alive.expired()) {
                done.ignore();
                return;
            }
            token_.drop();
            ProviderContainer::Batch batch(this->container());
            if (done.isFailed())
                this->publish(V::error(done.error()).copyWithPrevious(*this->current()));
            else
                this->publish(V::data(done.value()));
        });
    }
    void releaseBuild() override { token_.drop(); }

private:
    std::function<std::unique_ptr<N>()> factory_;
    std::unique_ptr<N> notifier_;
    std::exception_ptr made_;
    BuildToken token_;
};

}  // namespace detail

template <class S>
void AsyncNotifier<S>::setState(AsyncValue<S> next) {
    if (!element_) throw std::logic_error("notifier is not attached to a container");
    if (dropPendingBuild_) dropPendingBuild_();
    ProviderContainer::Batch batch(element_->container());
    element_->publish(std::move(next));
}

namespace detail {

// What both notifier kinds share: N made by a factory (or from a family's argument),
// run by Element, read as Value.
template <class N, class Value, class Element>
class NotifierProviderBase : public TypedProvider<Value> {
public:
    using NotifierType = N;
    using Factory = std::function<std::unique_ptr<N>()>;
    template <class Arg>
    using FamilyFactory = std::function<std::unique_ptr<N>(const Arg&)>;

    explicit NotifierProviderBase(std::string name, Factory f = [] { return std::make_unique<N>(); },
                                  const FamilyBase* family = nullptr)
        : TypedProvider<Value>(std::move(name), family), factory_(std::move(f)) {}

    std::unique_ptr<ElementBase> createElement(ProviderContainer& c) const override {
        return makeElement(c, factory_);
    }
    std::unique_ptr<ElementBase> makeElement(ProviderContainer& c, Factory f) const {
        return std::make_unique<Element>(c, *this, std::move(f));
    }
    template <class F>
    Override overrideWith(F f) const {
        Factory made = [f] { return std::unique_ptr<N>(f()); };
        return Override{this, [made](ProviderContainer& c, const ProviderBase& self) {
                            return static_cast<const NotifierProviderBase&>(self).makeElement(c, made);
                        }};
    }

    template <class Arg>
    static Factory bind(FamilyFactory<Arg> f, Arg a) {
        return [f = std::move(f), a = std::move(a)] { return f(a); };
    }
    template <class Arg>
    static FamilyFactory<Arg> defaultFamilyFactory() {
        return [](const Arg& a) { return std::make_unique<N>(a); };
    }

    static N& notifierOf(ValueElement<Value>& e) { return static_cast<Element&>(e).notifier(); }

private:
    Factory factory_;
};

}  // namespace detail

// Provider of a Notifier subclass N; reads as N::State. The notifier: container.notifier(p)
// or ref.notifier(p). Override with a factory returning a fake subclass of N.
template <class N>
class NotifierProvider
    : public detail::NotifierProviderBase<N, typename N::State, detail::NotifierElement<N>> {
public:
    using detail::NotifierProviderBase<N, typename N::State, detail::NotifierElement<N>>::NotifierProviderBase;
};

// Provider of an AsyncNotifier subclass N; reads as AsyncValue<N::State>.
template <class N>
class AsyncNotifierProvider
    : public detail::NotifierProviderBase<N, AsyncValue<typename N::State>, detail::AsyncNotifierElement<N>> {
public:
    using detail::NotifierProviderBase<N, AsyncValue<typename N::State>,
                                       detail::AsyncNotifierElement<N>>::NotifierProviderBase;
};

template <class N, class Arg>
using NotifierProviderFamily = Family<NotifierProvider<N>, Arg>;
template <class N, class Arg>
using AsyncNotifierProviderFamily = Family<AsyncNotifierProvider<N>, Arg>;

}  // namespace state
