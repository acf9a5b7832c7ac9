/*
 * Builds the store references for companies, business units and their collections. Each function
 * starts from the reference one level up and checks only the id it adds, so a bad id throws before
 * any reference is returned.
 */
#include "features/sales/data/sales_document_layout.h"

#include "platform/store/store_exception.h"

namespace tolv::sales_layout {

QString collectionName(SalesCollection c) {
    switch (c) {
        case SalesCollection::tickets: return kTickets;
        case SalesCollection::orders: return kOrders;
        case SalesCollection::invoices: return kInvoices;
        case SalesCollection::cancelledOrders: return kCancelledOrders;
        case SalesCollection::returns: return kReturns;
    }
    // Reached only by a value that none of the cases names.
    return kTickets;
}

// Returns its own argument, so the result lives no longer than the id passed in. The throw is
// immediate, not a failed future; failedOnThrow can turn it into one.
const QString& checkedId(const QString& id, const char* what) {
    if (id.isEmpty() || id.contains(QLatin1Char('/')))
        throw store::StoreException(QStringLiteral("invalid-argument"),
                                    QStringLiteral("Not a valid %1 id: \"%2\"").arg(QString::fromLatin1(what), id));
    return id;
}

store::DocumentReference company(const store::Database& db, const QString& companyId) {
    return db.collection(kCompanies).doc(checkedId(companyId, "company"));
}

store::DocumentReference businessUnit(const store::Database& db, const QString& companyId,
                                      const QString& businessUnitId) {
    return company(db, companyId).collection(kBusinessUnits).doc(checkedId(businessUnitId, "business unit"));
}

store::CollectionReference businessUnitCollection(const store::Database& db, const QString& companyId,
                                                  const QString& businessUnitId, SalesCollection c) {
    // Needs no checkedId, as the name comes from the fixed set in collectionName.
    return businessUnit(db, companyId, businessUnitId).collection(collectionName(c));
}

store::CollectionReference companyCollection(const store::Database& db, const QString& companyId,
                                             const QString& name) {
    // The name is free text here, so it passes the same check as an id: "" and "a/b" both throw.
    return company(db, companyId).collection(checkedId(name, "collection"));
}

store::CollectionReference freshIds(const store::Database& db) { return db.collection(kFreshIds); }

store::DocumentReference document(const store::CollectionReference& c, const QString& id) {
    return c.doc(checkedId(id, "document"));
}

}  // namespace tolv::sales_layout
