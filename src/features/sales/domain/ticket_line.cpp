/*
 * Converts sale lines to and from their stored maps, computes discounts and makes changed copies
 * of a line. The discount rule is a free function, so lines and whole tickets can share it.
 * Changes never touch the original line: a quantity change first copies it, then asks the pricer
 * for a new unit price if the line may still be repriced.
 */
#include "features/sales/domain/ticket_line.h"

#include <algorithm>

#include "features/sales/domain/field_reader.h"

namespace tolv {

double discountOf(double amount, const QString& type, double value) {
    // A value of 150 counts as 100, so the discount never exceeds the amount.
    if (type == QLatin1String("percent")) return amount * std::clamp(value, 0.0, 100.0) / 100.0;
    // A discount of 12 on an amount of 10 gives 10. The upper bound is raised to 0 for a negative
    // amount because std::clamp requires its bounds in order.
    if (type == QLatin1String("value")) return std::clamp(value, 0.0, std::max(amount, 0.0));
    return 0;
}

TicketLine TicketLine::fromMap(const store::Map& m) {
    const FieldReader r(m, QStringLiteral("TicketLine"));
    TicketLine l;
    l.itemCode = r.text(QStringLiteral("itemCode"));
    l.description = r.text(QStringLiteral("description"));
    l.unitPrice = r.number(QStringLiteral("unitPrice"));
    l.qty = r.number(QStringLiteral("qty"));
    l.vatCode = r.text(QStringLiteral("vatCode"));
    l.vatPercent = r.optionalNumber(QStringLiteral("vatPercent"));
    l.note = r.text(QStringLiteral("note"));
    l.discountType = r.text(QStringLiteral("discountType"));
    l.discountValue = r.number(QStringLiteral("discountValue"));
    l.roundNumber = r.integer(QStringLiteral("roundNumber"));
    return l;
}

store::Map TicketLine::toMap() const {
    store::Map m{
        {QStringLiteral("itemCode"), itemCode},
        {QStringLiteral("description"), description},
        {QStringLiteral("unitPrice"), unitPrice},
        {QStringLiteral("qty"), qty},
        {QStringLiteral("roundNumber"), roundNumber},
        {QStringLiteral("note"), note},
        {QStringLiteral("discountType"), discountType},
        {QStringLiteral("discountValue"), discountValue},
        {QStringLiteral("vatCode"), vatCode},
    };
    // The key is left out when no rate is set, so an unknown rate is not stored as 0 percent.
    if (vatPercent) m.insert(QStringLiteral("vatPercent"), *vatPercent);
    return m;
}

double TicketLine::discountAmount() const {
    return discountOf(lineTotal(), discountType, discountValue);
}

TicketLine TicketLine::copyWith(const Changes& c) const {
    // Starting from a full copy carries over the fields that Changes lacks, such as the item code,
    // VAT and splitSource.
    TicketLine l = *this;
    if (c.qty) l.qty = *c.qty;
    if (c.unitPrice) l.unitPrice = *c.unitPrice;
    if (c.roundNumber) l.roundNumber = *c.roundNumber;
    if (c.note) l.note = *c.note;
    // An empty string is a set value here, so passing one removes the discount type, while leaving
    // it unset keeps the type.
    if (c.discountType) l.discountType = *c.discountType;
    if (c.discountValue) l.discountValue = *c.discountValue;
    return l;
}

TicketLine TicketLine::withQty(double newQty, const Pricer& pricer) const {
    TicketLine l = copyWith({.qty = newQty});
    if (isRepriceable() && pricer) {
        // The new quantity is passed because it can reach another price row. When the pricer
        // returns none, the line keeps its old unit price.
        if (const auto price = pricer(itemCode, newQty)) l.unitPrice = *price;
    }
    return l;
}

}  // namespace tolv
