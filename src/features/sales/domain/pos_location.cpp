/*
 * Builds a location record from its stored document, with the document id serving as the
 * location's code.
 */
#include "features/sales/domain/pos_location.h"

#include "features/sales/domain/field_reader.h"

namespace tolv {

PosLocation PosLocation::fromDoc(const QString& id, const store::Map& data) {
    const FieldReader r(data, QStringLiteral("PosLocation"));
    return {id, r.nonBlankText(QStringLiteral("description"), id)};
}

}  // namespace tolv
