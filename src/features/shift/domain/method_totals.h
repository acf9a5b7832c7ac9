#pragma once
// Amounts by payment method code, in the order in which each code first appeared.
// The empty code stands for a sale without a method.
#include <QString>
#include <utility>
#include <vector>

namespace tolv {

class MethodTotals {
public:
    using Entry = std::pair<QString, double>;

    // Adds the amount rounded to cents to the code's entry; a new code enters at the end
    // with 0 first.
    void add(const QString& code, double amount);
    // The code's amount, 0 when it has no entry.
    double value(const QString& code) const;
    bool contains(const QString& code) const;
    double sum() const;
    // Largest amount first; equal amounts keep their order.
    MethodTotals sortedByValue() const;

    const std::vector<Entry>& entries() const& { return entries_; }
    // A temporary's entries are moved out, so a loop over them outlives the temporary.
    std::vector<Entry> entries() && { return std::move(entries_); }
    bool isEmpty() const { return entries_.empty(); }
    int size() const { return static_cast<int>(entries_.size()); }

    bool operator==(const MethodTotals&) const = default;

private:
    std::vector<Entry> entries_;
};

}  // namespace tolv
