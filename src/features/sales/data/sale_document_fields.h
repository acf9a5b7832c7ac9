#pragma once
// The pieces of sale documents and fiscal arguments that ticket and order operations
// build alike.
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "features/sales/domain/b2b_buyer.h"
#include "features/sales/domain/sales_scope.h"
#include "features/sales/domain/ticket.h"
#include "platform/async/future.h"
#include "platform/store/snapshot.h"
#include "features/sales/domain/split_group.h"
#include "features/sales/domain/ticket_line.h"
#include "platform/store/value.h"

namespace tolv::sale_fields {

inline const QString kUpdatedAt = QStringLiteral("updatedAt");

// Every line through TicketLine::toMap, in order.
store::List lineMaps(const std::vector<TicketLine>& lines);

// fields with "updatedAt" (a server timestamp) appended.
store::Map touched(store::Map fields);

// The "buyer" member: its map, or the delete sentinel without a buyer.
store::Value buyerOrDelete(const std::optional<B2bBuyer>& buyer);

// The "groups" argument: one map per group with "lines", "discountShare", "paymentMethod".
store::List groupArguments(const std::vector<SplitGroup>& groups);

// A split part's own discount: "value" with the share when it is above 0, else none.
QString splitDiscountType(const SplitGroup& group);

// The two ids, then the rest in order (every fiscal argument map starts so).
store::Map fiscalArguments(const SalesScope& scope, std::initializer_list<store::Map::Entry> rest);

// "buyer" appended in the service's form when there is one.
void addVantriBuyer(store::Map& arguments, const std::optional<B2bBuyer>& buyer);

// Each document of the snapshot as a Ticket (an order's id is its table's).
std::vector<Ticket> ticketsOf(const store::QuerySnapshot& snap);

// guard, then the write; a failed guard writes nothing.
async::Future<void> thenWrite(async::Future<void> guard, std::function<async::Future<void>()> write);

// f's future, or a failed one when building it throws (a malformed id, say).
template <class F>
auto failedOnThrow(F f) -> decltype(f()) {
    try {
        return f();
    } catch (...) {
        return async::makeFailed<typename decltype(f())::value_type>(std::current_exception());
    }
}

}  // namespace tolv::sale_fields
