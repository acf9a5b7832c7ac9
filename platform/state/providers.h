#pragma once
// The provider kinds and families. Declare providers as global objects in headers:
//
//   inline const state::Provider<std::shared_ptr<Repo>> repoProvider("repo", [](state::Ref& ref) {
//       return std::make_shared<Repo>(ref.watch(clientProvider));
//   });
//
// A declaration must outlive every container that uses it (globals always do).
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "platform/async/future.h"
#include "platform/async/stream.h"
#include "platform/state/async_value.h"
#include "platform/state/provider_container.h"

namespace state {

namespace detail {

// Debug text of a family argument, for element names in logs.
template <class Arg>
std::string describeArg(const Arg& a) {
    if constexpr (std::is_same_v<Arg, QString>)
        return a.toStdString();
    else if constexpr (std::is_same_v<Arg, std::string>)
        return a;
    else if constexpr (std::is_arithmetic_v<Arg>)
        return std::to_string(a);
    else
        return "...";
}

// Value of a plain provider.
template <class T>
class ProviderElement final : public ValueElement<T> {
public:
    ProviderElement(ProviderContainer& c, const ProviderBase& p, std::function<T(Ref&)> f)
        : ValueElement<T>(c, p), factory_(std::move(f)) {}

protected:
    void runBuild() override {
        try {
            this->publish(std::make_shared<const T>(factory_(this->ref())));
        } catch (...) {
            this->publishError(std::current_exception());
        }
    }

private:
    std::function<T(Ref&)> factory_;
};

// Holds a token per build so that a late result of an older build is dropped.
class BuildToken {
public:
    std::weak_ptr<char> next() {
        token_ = std::make_shared<char>();
        return token_;
    }
    void drop() { token_.reset(); }

private:
    std::shared_ptr<char> token_;
};

template <class T>
class FutureElement final : public ValueElement<AsyncValue<T>> {
public:
    using V = AsyncValue<T>;
    FutureElement(ProviderContainer& c, const ProviderBase& p, std::function<async::Future<T>(Ref&)> f)
        : ValueElement<V>(c, p), factory_(std::move(f)) {}

protected:
    void runBuild() override {
        const V previous = this->current() ? *this->current() : V();
        this->publish(V::loading().copyWithPrevious(previous));
        async::Future<T> f;
        try {
            f = factory_(this->ref());
        } catch (...) {
            this->publish(V::error(std::current_exception()).copyWithPrevious(previous));
            return;
        }
        auto alive = token_.next();
        f.onComplete([this, alive](const async::Future<T>& done) {
            if (alive.expired()) return;
            ProviderContainer::Batch batch(this->container());
            if (done.isFailed())
                this->publish(V::error(done.error()).copyWithPrevious(*this->current()));
            else
                this->publish(V::data(done.value()));
        });
    }
    void releaseBuild() override { token_.drop(); }

private:
    std::function<async::Future<T>(Ref&)> factory_;
    BuildToken token_;
};

template <class T>
class StreamElement final : public ValueElement<AsyncValue<T>> {
public:
    using V = AsyncValue<T>;
    StreamElement(ProviderContainer& c, const ProviderBase& p, std::function<async::Stream<T>(Ref&)> f)
        : ValueElement<V>(c, p), factory_(std::move(f)) {}

protected:
    void runBuild() override {
        const V previous = this->current() ? *this->current() : V();
        this->publish(V::loading().copyWithPrevious(previous));
        async::Stream<T> s;
        try {
            s = factory_(this->ref());
        } catch (...) {
            this->publish(V::error(std::current_exception()).copyWithPrevious(previous));
            return;
        }
        auto alive = token_.next();
        sub_ = s.listen(
            [this, alive](const T& v) {
                if (alive.expired()) return;
                ProviderContainer::Batch batch(this->container());
                this->publish(V::data(v));
            },
            [this, alive](std::exception_ptr e) {
                if (alive.expired()) return;
                ProviderContainer::Batch batch(this->container());
                this->publish(V::error(e).copyWithPrevious(*this->current()));
            });
    }
    void releaseBuild() override {
        token_.drop();
        sub_.cancel();
    }

private:
    std::function<async::Stream<T>(Ref&)> factory_;
    BuildToken token_;
    async::Subscription sub_;
};

// What the three factory kinds share: a factory of Result (T, Future<T> or Stream<T>)
// run by Element, read as Value. Fixed values override with a plain element.
template <class Value, class Result, class Element>
class FactoryProvider : public TypedProvider<Value> {
public:
    using Factory = std::function<Result(Ref&)>;
    template <class Arg>
    using FamilyFactory = std::function<Result(Ref&, const Arg&)>;

    FactoryProvider(std::string name, Factory f, const FamilyBase* family = nullptr)
        : TypedProvider<Value>(std::move(name), family), factory_(std::move(f)) {}

    std::unique_ptr<ElementBase> createElement(ProviderContainer& c) const override {
        return makeElement(c, factory_);
    }
    std::unique_ptr<ElementBase> makeElement(ProviderContainer& c, Factory f) const {
        return std::make_unique<Element>(c, *this, std::move(f));
    }
    Override overrideWith(Factory f) const {
        return Override{this, [f](ProviderContainer& c, const ProviderBase& self) {
                            return static_cast<const FactoryProvider&>(self).makeElement(c, f);
                        }};
    }
    // A fixed value (for the async kinds: data, loading or error) that never changes.
    Override overrideWithValue(Value v) const {
        return Override{this, [v](ProviderContainer& c, const ProviderBase& self) -> std::unique_ptr<ElementBase> {
                            return std::make_unique<ProviderElement<Value>>(c, self, [v](Ref&) { return v; });
                        }};
    }

    template <class Arg>
    static Factory bind(FamilyFactory<Arg> f, Arg a) {
        return [f = std::move(f), a = std::move(a)](Ref& r) { return f(r, a); };
    }

private:
    Factory factory_;
};

}  // namespace detail

// A plain value: factory(Ref&) -> T. Use std::shared_ptr<Service> for services.
template <class T>
class Provider : public detail::FactoryProvider<T, T, detail::ProviderElement<T>> {
public:
    using detail::FactoryProvider<T, T, detail::ProviderElement<T>>::FactoryProvider;
};

// An asynchronous value: factory(Ref&) -> async::Future<T>; reads as AsyncValue<T>
// (loading until the future completes; a rebuild is loading with the previous value).
template <class T>
class FutureProvider : public detail::FactoryProvider<AsyncValue<T>, async::Future<T>, detail::FutureElement<T>> {
public:
    using detail::FactoryProvider<AsyncValue<T>, async::Future<T>, detail::FutureElement<T>>::FactoryProvider;
};

// The latest event of a stream: factory(Ref&) -> async::Stream<T>; reads as
// AsyncValue<T> (loading until the first value; an error keeps the previous value).
// The subscription ends when the provider is rebuilt or disposed.
template <class T>
class StreamProvider : public detail::FactoryProvider<AsyncValue<T>, async::Stream<T>, detail::StreamElement<T>> {
public:
    using detail::FactoryProvider<AsyncValue<T>, async::Stream<T>, detail::StreamElement<T>>::FactoryProvider;
};

// One provider of kind P per argument: family(arg) is that member, the same object for
// equal arguments (Arg needs operator<; QString, numbers, std::pair and std::tuple do).
//
//   inline const state::ProviderFamily<Table, QString> tableProvider("table",
//       [](state::Ref& ref, const QString& id) { return ...; });
//   ref.watch(tableProvider(id));
template <class P, class Arg>
class Family : public FamilyBase {
public:
    using Member = P;
    using FamilyFactory = typename P::template FamilyFactory<Arg>;

    Family(std::string name, FamilyFactory f) : FamilyBase(std::move(name)), factory_(std::move(f)) {}
    // Notifier families: the notifier is constructed from the argument.
    explicit Family(std::string name)
        requires requires { P::template defaultFamilyFactory<Arg>(); }
        : FamilyBase(std::move(name)), factory_(P::template defaultFamilyFactory<Arg>()) {}

    const P& operator()(const Arg& arg) const {
        auto it = members_.find(arg);
        if (it == members_.end()) {
            auto member = std::make_unique<P>(this->name() + "(" + detail::describeArg(arg) + ")",
                                              P::bind(factory_, arg), this);
            it = members_.emplace(arg, std::move(member)).first;
            args_[it->second.get()] = &it->first;
        }
        return *it->second;
    }

    // Replaces every member's factory in one container (one member: family(arg).overrideWith).
    Override overrideWith(FamilyFactory f) const {
        return Override{this, [this, f](ProviderContainer& c, const ProviderBase& member) {
                            return static_cast<const P&>(member).makeElement(c, P::bind(f, *args_.at(&member)));
                        }};
    }

private:
    FamilyFactory factory_;
    mutable std::map<Arg, std::unique_ptr<P>> members_;
    mutable std::unordered_map<const ProviderBase*, const Arg*> args_;
};

template <class T, class Arg>
using ProviderFamily = Family<Provider<T>, Arg>;
template <class T, class Arg>
using FutureProviderFamily = Family<FutureProvider<T>, Arg>;
template <class T, class Arg>
using StreamProviderFamily = Family<StreamProvider<T>, Arg>;

}  // namespace state
