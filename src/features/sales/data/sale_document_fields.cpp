/*
 * Builds the maps and lists that sale writes and fiscal calls are made of, turns snapshots into
 * tickets and runs a write behind a guard. The functions share no state; the builders return new
 * values, except addVantriBuyer, which adds to the caller's map. thenWrite is the only one that
 * waits.
 */
#include "features/sales/data/sale_document_fields.h"

namespace tolv::sale_fields {

store::List lineMaps(const std::vector<TicketLine>& lines) {
    store::List out;
    out.reserve(lines.size());
    for (const auto& l : lines) out.emplace_back(l.toMap());
    return out;
}

store::Map touched(store::Map fields) {
    fields.insert(kUpdatedAt, store::Value::serverTimestamp());
    return fields;
}

store::Value buyerOrDelete(const std::optional<B2bBuyer>& buyer) {
    // No buyer gives an explicit delete value here, whereas addVantriBuyer leaves the member out.
    return buyer ? store::Value(buyer->toMap()) : store::Value::deleteField();
}

store::List groupArguments(const std::vector<SplitGroup>& groups) {
    store::List out;
    out.reserve(groups.size());
    for (const auto& g : groups)
        out.emplace_back(store::Map{{QStringLiteral("lines"), lineMaps(g.lines)},
                                    {QStringLiteral("discountShare"), g.discountShare},
                                    {QStringLiteral("paymentMethod"), g.paymentMethod}});
    return out;
}

QString splitDiscountType(const SplitGroup& group) {
    // A share of 0 or below gives a null QString, a share of 5 gives "value".
    return group.discountShare > 0 ? QStringLiteral("value") : QString();
}

store::Map fiscalArguments(const SalesScope& scope, std::initializer_list<store::Map::Entry> rest) {
    store::Map args{{QStringLiteral("companyId"), scope.companyId},
                    {QStringLiteral("businessUnitId"), scope.businessUnitId}};
    for (const auto& [key, value] : rest) args.insert(key, value);
    return args;
}

void addVantriBuyer(store::Map& arguments, const std::optional<B2bBuyer>& buyer) {
    if (buyer) arguments.insert(QStringLiteral("buyer"), buyer->toVantriBuyer());
}

std::vector<Ticket> ticketsOf(const store::QuerySnapshot& snap) {
    std::vector<Ticket> out;
    out.reserve(snap.docs.size());
    // Nothing is caught here: an exception from one document ends the whole list.
    for (const auto& d : snap.docs) out.push_back(Ticket::fromDoc(d.id(), d.data()));
    return out;
}

async::Future<void> thenWrite(async::Future<void> guard, std::function<async::Future<void>()> write) {
    co_await guard;
    // The future is held apart from the function that made it, so that the function can be
    // released before the wait.
    async::Future<void> written = write();
    // The write's reference holds its database, which holds this write until the server
    // has it: kept in this frame, an offline write and the frame would keep each other.
    write = nullptr;
    co_await written;
}

}  // namespace tolv::sale_fields
