#pragma once
// Where the sales documents live: the one place that knows the paths. Everything lies
// under companies/{companyId}; the sale collections under its business unit,
// companies/{companyId}/businessUnits/{businessUnitId}.
//
// | collection        | path under the company                          | document id        |
// |-------------------|-------------------------------------------------|--------------------|
// | "tickets"         | businessUnits/{bu}/tickets/{ticketId}           | fresh              |
// | "orders"          | businessUnits/{bu}/orders/{tableId}             | the table id       |
// | "invoices"        | businessUnits/{bu}/invoices/{invoiceId}         | fresh              |
// | "cancelledOrders" | businessUnits/{bu}/cancelledOrders/{id}         | fresh              |
// | "returns"         | businessUnits/{bu}/returns/{returnId}           | fresh              |
// | "auditLog"        | auditLog/{id}                                   | fresh              |
// | "B2B_CUSTOMERS"   | B2B_CUSTOMERS/{nipt}                            | the tax number     |
//
// Ids come from the pairing, the catalogue and the screens; one that is empty or holds a
// "/" would address another document, so it is refused with StoreException
// "invalid-argument" instead.
#include <QString>

#include "platform/store/database.h"
#include "platform/store/reference.h"

namespace tolv {

enum class SalesCollection { tickets, orders, invoices, cancelledOrders, returns };

namespace sales_layout {

inline const QString kCompanies = QStringLiteral("companies");
inline const QString kBusinessUnits = QStringLiteral("businessUnits");
inline const QString kTickets = QStringLiteral("tickets");
inline const QString kOrders = QStringLiteral("orders");
inline const QString kInvoices = QStringLiteral("invoices");
inline const QString kCancelledOrders = QStringLiteral("cancelledOrders");
inline const QString kReturns = QStringLiteral("returns");
inline const QString kAuditLog = QStringLiteral("auditLog");
inline const QString kB2bCustomers = QStringLiteral("B2B_CUSTOMERS");
// Fresh ids for queued operations are taken from a reference here; nothing is written.
inline const QString kFreshIds = QStringLiteral("_");

QString collectionName(SalesCollection c);

// Throws StoreException "invalid-argument" for an empty id or one holding "/".
const QString& checkedId(const QString& id, const char* what);

store::DocumentReference company(const store::Database& db, const QString& companyId);
store::DocumentReference businessUnit(const store::Database& db, const QString& companyId,
                                      const QString& businessUnitId);
store::CollectionReference businessUnitCollection(const store::Database& db, const QString& companyId,
                                                  const QString& businessUnitId, SalesCollection c);
// A collection directly under the company ("auditLog", "B2B_CUSTOMERS", master data).
store::CollectionReference companyCollection(const store::Database& db, const QString& companyId,
                                             const QString& name);
store::CollectionReference freshIds(const store::Database& db);
// The document with that id in c (an order by its table id, a ticket by its id, ...),
// the id checked as above.
store::DocumentReference document(const store::CollectionReference& c, const QString& id);

}  // namespace sales_layout
}  // namespace tolv
