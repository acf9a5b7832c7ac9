/*
 * Builds a customer from a document, with the id as key and fallback description; a missing price
 * level becomes empty text.
 */
#include "features/sales/domain/pos_customer.h"

#include "features/sales/domain/field_reader.h"

namespace tolv {

PosCustomer PosCustomer::fromDoc(const QString& id, const store::Map& data) {
    const FieldReader r(data, QStringLiteral("PosCustomer"));
    return {id, r.nonBlankText(QStringLiteral("description"), id), r.text(QStringLiteral("priceLevel"))};
}

}  // namespace tolv
