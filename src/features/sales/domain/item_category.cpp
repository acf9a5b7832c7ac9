/*
 * Builds a category from a document, with the id as key and fallback description; numeric group
 * codes become text, so 10 is kept as "10".
 */
#include "features/sales/domain/item_category.h"

#include "features/sales/domain/field_reader.h"

namespace tolv {

ItemCategory ItemCategory::fromDoc(const QString& id, const store::Map& data) {
    const FieldReader r(data, QStringLiteral("ItemCategory"));
    ItemCategory c{id, r.nonBlankText(QStringLiteral("description"), id), {}};
    if (const store::List* codes = r.list(QStringLiteral("groupCodes"))) {
        for (const store::Value& v : *codes) c.groupCodes.append(valueTextForm(v));
    }
    return c;
}

}  // namespace tolv
