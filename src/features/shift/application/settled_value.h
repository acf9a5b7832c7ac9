#pragma once
// The value of an async source of an optional, or none while it loads or after it failed
// without an earlier value.
#include <optional>

#include "platform/state/async_value.h"

namespace tolv {

template <class T>
std::optional<T> settledValue(const state::AsyncValue<std::optional<T>>& v) {
    if (v.isLoading() || !v.value()) return std::nullopt;
    return *v.value();
}

}  // namespace tolv
