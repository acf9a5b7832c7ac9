/*
 * Turns a business unit's stored map into its defaults through one FieldReader, so a missing key
 * keeps its default and a value of the wrong kind throws.
 */
#include "features/sales/domain/business_unit_defaults.h"

#include "features/sales/domain/field_reader.h"

namespace tolv {

BusinessUnitDefaults parseBusinessUnitDefaults(const std::optional<store::Map>& data) {
    BusinessUnitDefaults d;
    if (!data) return d;
    const FieldReader r(*data, QStringLiteral("BusinessUnit"));
    d.defaultCustomerCode = r.optionalText(QStringLiteral("defaultCustomerCode"));
    d.defaultLocationCode = r.optionalText(QStringLiteral("defaultLocationCode"));
    d.salesMode = r.text(QStringLiteral("salesMode"), QStringLiteral("simple"));
    // An empty list still sets the optional, unlike an absent key, which leaves it unset.
    if (const store::List* codes = r.list(QStringLiteral("visibleItemGroupCodes"))) {
        QStringList texts;
        texts.reserve(static_cast<qsizetype>(codes->size()));
        for (const store::Value& v : *codes) texts.append(valueTextForm(v));
        d.visibleItemGroupCodes = std::move(texts);
    }
    if (const store::List* zones = r.list(QStringLiteral("zones"))) {
        // Elements that are not maps are skipped without an error.
        for (const store::Value& v : *zones)
            if (v.isMap()) d.zones.push_back(Zone::fromMap(v.toMap()));
    }
    return d;
}

}  // namespace tolv
