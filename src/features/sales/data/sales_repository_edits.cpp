// The edits a counter ticket and a table order share: the same fields, written to the
// ticket (once it is known to be editable) or to the order.
#include "features/sales/data/sale_document_fields.h"
#include "features/sales/data/sales_repository.h"

namespace tolv {

namespace {

using namespace sale_fields;

// These constants name the branch that _updateSale takes: kTickets makes the write wait for the
// editable check, while kOrders writes directly. Passing the wrong one would also aim the id at
// the wrong collection, since a ticket id and a table id are both plain QStrings.
const SalesCollection kTickets = SalesCollection::tickets;
const SalesCollection kOrders = SalesCollection::orders;

// The full list goes under one key, so a caller passes every line of the sale and not only the
// changed ones.
store::Map linesFields(const std::vector<TicketLine>& lines) { return {{QStringLiteral("lines"), lineMaps(lines)}}; }

store::Map noteFields(const QString& note) { return {{QStringLiteral("note"), note}}; }

// Type and value travel in one map, so one update changes both and a value is not left beside the
// previous type.
store::Map discountFields(const QString& discountType, double discountValue) {
    return {{QStringLiteral("discountType"), discountType}, {QStringLiteral("discountValue"), discountValue}};
}

store::Map paymentMethodFields(const QString& paymentMethod) {
    return {{QStringLiteral("paymentMethod"), paymentMethod}};
}

// A buyer and a customer code exclude each other, so the code is blanked in the same write. This
// happens for an empty optional too: clearing the buyer does not bring an earlier customer code
// back.
store::Map buyerFields(const std::optional<B2bBuyer>& buyer) {
    return {{QStringLiteral("buyer"), buyerOrDelete(buyer)}, {QStringLiteral("customerCode"), QString()}};
}

// The mirror of buyerFields: choosing a customer deletes the buyer. The lines go in the same
// update, so the stored lines and the customer they belong to change together.
store::Map customerFields(const QString& customerCode, const std::vector<TicketLine>& lines) {
    return {{QStringLiteral("customerCode"), customerCode},
            {QStringLiteral("buyer"), store::Value::deleteField()},
            {QStringLiteral("lines"), lineMaps(lines)}};
}

// The flag is stored only as true; false deletes the field. Readers therefore have to take a
// missing field as false, which is also how a newly created order leaves it.
store::Map nonFiscalFields(bool nonFiscal) {
    return {{QStringLiteral("nonFiscal"), nonFiscal ? store::Value(true) : store::Value::deleteField()}};
}

}  // namespace

async::Future<void> SalesRepository::_updateSale(SalesCollection c, const SalesScope& scope, const QString& id,
                                                 store::Map fields) const {
    // The lambda captures by reference, including the by-value fields it moves from, so it relies
    // on failedOnThrow running it before this call returns.
    return failedOnThrow([&] {
        const store::DocumentReference ref = sales_layout::document(_collection(scope, c), id);
        if (c != SalesCollection::tickets) return ref.update(touched(std::move(fields)));
        // The write can run after this function's parameters are gone, so the inner lambda owns
        // its copies of ref and fields. The update is started only from that lambda, which
        // thenWrite receives along with the pending editable check.
        return thenWrite(_requireEditableTicket(scope, id),
                         [ref, fields = touched(std::move(fields))] { return ref.update(fields); });
    });
}

// linesFields is evaluated before _updateSale is entered, so the failedOnThrow inside _updateSale
// does not cover it. The outer one takes in the conversion of the lines as well.
async::Future<void> SalesRepository::updateTicketLines(const SalesScope& scope, const QString& ticketId,
                                                       const std::vector<TicketLine>& lines) const {
    return failedOnThrow([&] { return _updateSale(kTickets, scope, ticketId, linesFields(lines)); });
}

// An order is addressed by its table's id, so a table has at most one order document at a time.
async::Future<void> SalesRepository::updateOrderLines(const SalesScope& scope, const QString& tableId,
                                                      const std::vector<TicketLine>& lines) const {
    return failedOnThrow([&] { return _updateSale(kOrders, scope, tableId, linesFields(lines)); });
}

async::Future<void> SalesRepository::updateTicketNote(const SalesScope& scope, const QString& ticketId,
                                                      const QString& note) const {
    return _updateSale(kTickets, scope, ticketId, noteFields(note));
}

async::Future<void> SalesRepository::updateOrderNote(const SalesScope& scope, const QString& tableId,
                                                     const QString& note) const {
    return _updateSale(kOrders, scope, tableId, noteFields(note));
}

// Type and value are written as passed, with no check here that they fit each other; the caller
// supplies a matching pair.
async::Future<void> SalesRepository::updateTicketDiscount(const SalesScope& scope, const QString& ticketId,
                                                          const QString& discountType, double discountValue) const {
    return _updateSale(kTickets, scope, ticketId, discountFields(discountType, discountValue));
}

async::Future<void> SalesRepository::updateOrderDiscount(const SalesScope& scope, const QString& tableId,
                                                         const QString& discountType, double discountValue) const {
    return _updateSale(kOrders, scope, tableId, discountFields(discountType, discountValue));
}

async::Future<void> SalesRepository::updateTicketPaymentMethod(const SalesScope& scope, const QString& ticketId,
                                                               const QString& paymentMethod) const {
    return _updateSale(kTickets, scope, ticketId, paymentMethodFields(paymentMethod));
}

async::Future<void> SalesRepository::updateOrderPaymentMethod(const SalesScope& scope, const QString& tableId,
                                                              const QString& paymentMethod) const {
    return _updateSale(kOrders, scope, tableId, paymentMethodFields(paymentMethod));
}

async::Future<void> SalesRepository::updateTicketBuyer(const SalesScope& scope, const QString& ticketId,
                                                       const std::optional<B2bBuyer>& buyer) const {
    return _updateSale(kTickets, scope, ticketId, buyerFields(buyer));
}

async::Future<void> SalesRepository::updateOrderBuyer(const SalesScope& scope, const QString& tableId,
                                                      const std::optional<B2bBuyer>& buyer) const {
    return _updateSale(kOrders, scope, tableId, buyerFields(buyer));
}

// The given lines replace the stored ones along with the customer, so the caller passes the
// complete list as it should read for the new customer. The outer failedOnThrow covers building
// the map, as in updateTicketLines.
async::Future<void> SalesRepository::updateTicketCustomer(const SalesScope& scope, const QString& ticketId,
                                                          const QString& customerCode,
                                                          const std::vector<TicketLine>& lines) const {
    return failedOnThrow([&] { return _updateSale(kTickets, scope, ticketId, customerFields(customerCode, lines)); });
}

async::Future<void> SalesRepository::updateOrderCustomer(const SalesScope& scope, const QString& tableId,
                                                         const QString& customerCode,
                                                         const std::vector<TicketLine>& lines) const {
    return failedOnThrow([&] { return _updateSale(kOrders, scope, tableId, customerFields(customerCode, lines)); });
}

// Unlike the other edits here, the two non-fiscal setters hand their update to _settle and return
// its future instead of the update's own.
async::Future<void> SalesRepository::setTicketNonFiscal(const SalesScope& scope, const QString& ticketId,
                                                        bool nonFiscal) const {
    return _settle(_updateSale(kTickets, scope, ticketId, nonFiscalFields(nonFiscal)));
}

async::Future<void> SalesRepository::setOrderNonFiscal(const SalesScope& scope, const QString& tableId,
                                                       bool nonFiscal) const {
    return _settle(_updateSale(kOrders, scope, tableId, nonFiscalFields(nonFiscal)));
}

}  // namespace tolv
