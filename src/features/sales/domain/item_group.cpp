/*
 * Builds an item group from a document, with the id as code and fallback description.
 */
#include "features/sales/domain/item_group.h"

#include "features/sales/domain/field_reader.h"

namespace tolv {

ItemGroup ItemGroup::fromDoc(const QString& id, const store::Map& data) {
    const FieldReader r(data, QStringLiteral("ItemGroup"));
    return {id, r.nonBlankText(QStringLiteral("description"), id)};
}

}  // namespace tolv
