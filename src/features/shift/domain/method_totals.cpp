/*
 * Keeps a short list of code and amount pairs, searched from the front, and rounds to whole cents
 * at every addition.
 */
#include "features/shift/domain/method_totals.h"

#include <algorithm>

#include "features/shift/domain/money.h"

namespace tolv {

void MethodTotals::add(const QString& code, double amount) {
    // Each amount counts in whole cents, as it was invoiced, and so do the sums.
    const double cents = roundToCents(amount);
    for (Entry& e : entries_) {
        if (e.first == code) {
            // Rounding the new sum as well drops the binary residue: 0.1 plus 0.2 is kept as 0.3,
            // not 0.30000000000000004.
            e.second = roundToCents(e.second + cents);
            return;
        }
    }
    entries_.emplace_back(code, 0.0 + cents);
}

double MethodTotals::value(const QString& code) const {
    for (const Entry& e : entries_)
        if (e.first == code) return e.second;
    return 0;
}

bool MethodTotals::contains(const QString& code) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == code; });
}

double MethodTotals::sum() const {
    double total = 0;
    for (const Entry& e : entries_) total += e.second;
    return roundToCents(total);
}

MethodTotals MethodTotals::sortedByValue() const {
    // Sorting a copy leaves this object in first-appearance order; negative amounts end up last.
    MethodTotals sorted = *this;
    std::stable_sort(sorted.entries_.begin(), sorted.entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.second > b.second; });
    return sorted;
}

}  // namespace tolv
