/*
 * Builds small in-memory tickets, returns and shifts from just the values a test varies, leaving
 * the other fields at their defaults.
 */
#pragma once
// Small sales, returns and shifts for the shift tests.
#include "features/sales/domain/ticket.h"
#include "features/sales/domain/ticket_return.h"
#include "features/shift/domain/pos_shift.h"

namespace tolv::shift_fixtures {

inline TicketLine line(const QString& description, double unitPrice, double qty, double discountValue = 0,
                       const QString& discountType = {}) {
    TicketLine l;
    l.itemCode = description.left(3).toUpper();
    l.description = description;
    l.unitPrice = unitPrice;
    l.qty = qty;
    // A discount without a type counts as an amount off the line: line("Pizza", 70, 1, 10) gets
    // "value".
    l.discountType = discountValue != 0 && discountType.isEmpty() ? QStringLiteral("value") : discountType;
    l.discountValue = discountValue;
    return l;
}

// A sale of one line worth amount, unless lines are given.
inline Ticket sale(const QString& id, const QString& method, double amount, std::vector<TicketLine> lines = {}) {
    Ticket t;
    t.id = id;
    t.paymentMethod = method;
    // An empty list means the same as none, so a ticket without lines has to be cleared by the
    // test afterwards.
    t.lines = lines.empty() ? std::vector<TicketLine>{line(QStringLiteral("Item ") + id, amount, 1)} : std::move(lines);
    return t;
}

inline TicketReturn refund(const QString& sourceId, double total) {
    TicketReturn r;
    r.sourceId = sourceId;
    r.total = total;
    return r;
}

inline PosShift shift(const QString& id, const QString& uid, const QString& name, double openingCash,
                      std::optional<double> closingCash = std::nullopt) {
    PosShift s;
    s.id = id;
    s.operatorUid = uid;
    s.operatorName = name;
    s.openingCash = openingCash;
    s.closingCash = closingCash;
    // Tests whether a count is present, not its value, so a closingCash of 0 still gives a closed
    // shift.
    s.status = closingCash ? QStringLiteral("closed") : QStringLiteral("open");
    return s;
}

}  // namespace tolv::shift_fixtures
