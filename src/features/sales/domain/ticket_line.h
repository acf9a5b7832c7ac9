#pragma once
// One line of a ticket, order, invoice or return. Amounts stay unrounded; display rounds.
#include <QString>
#include <functional>
#include <optional>

#include "platform/store/value.h"

namespace tolv {

// The unit price of an item code at a quantity, or none when the catalogue no longer
// holds that code.
using Pricer = std::function<std::optional<double>(const QString& itemCode, double qty)>;

struct TicketLine {
    QString itemCode;
    QString description;
    double unitPrice = 0;
    double qty = 0;               // may be fractional
    QString vatCode;              // "A" to "E"
    std::optional<double> vatPercent;
    QString note;
    QString discountType;         // "percent", "value" or ""
    double discountValue = 0;
    int roundNumber = 0;          // 0 = not yet sent, n = sent in round n
    // The sale line a split-bill piece with a "value" discount was cut from, so that pieces
    // of two such lines never merge into one; -1 elsewhere. Never stored.
    int splitSource = -1;

    // The fields copyWith may replace; each one left unset keeps the line's value.
    struct Changes {
        std::optional<double> qty = std::nullopt;
        std::optional<double> unitPrice = std::nullopt;
        std::optional<int> roundNumber = std::nullopt;
        std::optional<QString> note = std::nullopt;
        std::optional<QString> discountType = std::nullopt;
        std::optional<double> discountValue = std::nullopt;
    };

    static TicketLine fromMap(const store::Map& m);  // throws RecordFormatError
    store::Map toMap() const;                         // keys in document order

    double lineTotal() const { return unitPrice * qty; }  // gross, before the line discount
    double discountAmount() const;
    // Only unsent lines without a line discount follow a quantity or customer change.
    bool isRepriceable() const { return roundNumber == 0 && discountType.isEmpty(); }

    TicketLine copyWith(const Changes& c) const;
    TicketLine withQty(double newQty, const Pricer& pricer) const;

    bool operator==(const TicketLine&) const = default;
};

// The discount of an amount by a discount type and value: "percent" clamps the value to
// 0..100, "value" clamps it to 0..amount, anything else gives 0. Types are case-sensitive.
double discountOf(double amount, const QString& type, double value);

}  // namespace tolv
