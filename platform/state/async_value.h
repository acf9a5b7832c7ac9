#pragma once
// AsyncValue<T>: the value of an asynchronous provider. It is in one of three states:
// loading, data or error. Loading and error may still carry the previous value (a
// reload keeps showing what was there; a failed refresh does not lose the last data).
#include <QString>
#include <concepts>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace state {

template <class T>
class AsyncValue {
public:
    using ValueType = T;
    enum class Kind { Loading, Data, Error };

    AsyncValue() = default;  // loading, no value

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T v) {
        AsyncValue a;
        a.kind_ = Kind::Data;
        a.value_ = std::make_shared<const T>(std::move(v));
        return a;
    }
    static AsyncValue error(std::exception_ptr e) {
        AsyncValue a;
        a.kind_ = Kind::Error;
        a.error_ = std::move(e);
        return a;
    }
    template <class E>
    static AsyncValue error(E e)
        requires(!std::is_same_v<std::decay_t<E>, std::exception_ptr>)
    {
        return error(std::make_exception_ptr(std::move(e)));
    }

    // A loading or error state that keeps previous's value when it has none itself.
    AsyncValue copyWithPrevious(const AsyncValue& previous) const {
        AsyncValue a = *this;
        if (a.kind_ != Kind::Data && !a.value_) a.value_ = previous.value_;
        return a;
    }

    Kind kind() const { return kind_; }
    bool isLoading() const { return kind_ == Kind::Loading; }
    bool hasError() const { return kind_ == Kind::Error; }
    bool isData() const { return kind_ == Kind::Data; }
    bool hasValue() const { return value_ != nullptr; }

    // The current or previous value; nullptr when there is none.
    const T* value() const { return value_.get(); }
    // The value; rethrows the error, or throws std::logic_error while loading without one.
    const T& requireValue() const {
        if (kind_ == Kind::Error && !value_) std::rethrow_exception(error_);
        if (!value_) throw std::logic_error("AsyncValue has no value yet");
        return *value_;
    }
    T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }

    std::exception_ptr error() const { return error_; }
    // The error's message (what() of a std::exception); empty without an error.
    QString errorText() const {
        if (!error_) return {};
        try {
            std::rethrow_exception(error_);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("unknown error");
        }
    }

    // Calls one of the three by state: data(const T&), loading(), error(exception_ptr)
    // (error may also take no argument). Loading and error win over a kept value.
    template <class D, class L, class E>
    auto when(D&& onData, L&& onLoading, E&& onError) const {
        if (kind_ == Kind::Error) {
            if constexpr (std::is_invocable_v<E, std::exception_ptr>)
                return onError(error_);
            else
                return onError();
        }
        if (kind_ == Kind::Loading) return onLoading();
        return onData(*value_);
    }

    bool operator==(const AsyncValue& o) const
        requires std::equality_comparable<T>
    {
        if (kind_ != o.kind_ || error_ != o.error_) return false;
        if (value_ == o.value_) return true;
        if (!value_ || !o.value_) return false;
        return *value_ == *o.value_;
    }

private:
    Kind kind_ = Kind::Loading;
    std::shared_ptr<const T> value_;
    std::exception_ptr error_;
};

template <class T>
struct IsAsyncValue : std::false_type {};
template <class T>
struct IsAsyncValue<AsyncValue<T>> : std::true_type {};

}  // namespace state
