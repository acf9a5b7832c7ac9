#pragma once
// Price levels of the two customers a price can come from. They are distinct types with
// explicit constructors so that the ticket's customer's level and the business unit's
// default customer's level can never change places silently in a call.
#include <QString>
#include <optional>

namespace tolv {

struct CustomerPriceLevel {
    explicit CustomerPriceLevel(std::optional<QString> level = std::nullopt) : level(std::move(level)) {}
    std::optional<QString> level;
};

struct DefaultPriceLevel {
    explicit DefaultPriceLevel(std::optional<QString> level = std::nullopt) : level(std::move(level)) {}
    std::optional<QString> level;
};

}  // namespace tolv
