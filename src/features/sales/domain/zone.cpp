/*
 * Reads zones and their tables from stored maps, Zone handing each table entry to ZoneTable.
 */
#include "features/sales/domain/zone.h"

#include "features/sales/domain/field_reader.h"

namespace tolv {

ZoneTable ZoneTable::fromMap(const store::Map& m) {
    const FieldReader r(m, QStringLiteral("ZoneTable"));
    return {r.text(QStringLiteral("id")), r.text(QStringLiteral("name"))};
}

Zone Zone::fromMap(const store::Map& m) {
    const FieldReader r(m, QStringLiteral("Zone"));
    Zone z{r.text(QStringLiteral("id")), r.text(QStringLiteral("name")), {}};
    // A null list leaves the zone without tables; a map entry that ZoneTable refuses still fails
    // the whole zone.
    if (const store::List* tables = r.list(QStringLiteral("tables"))) {
        for (const store::Value& v : *tables)
            if (v.isMap()) z.tables.push_back(ZoneTable::fromMap(v.toMap()));
    }
    return z;
}

}  // namespace tolv
