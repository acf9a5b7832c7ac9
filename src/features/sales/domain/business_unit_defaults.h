#pragma once
// What the catalogue takes from the business unit's document: default customer and
// location, the sales mode, the visible item groups and the dining zones.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "features/sales/domain/zone.h"
#include "platform/store/value.h"

namespace tolv {

struct BusinessUnitDefaults {
    std::optional<QString> defaultCustomerCode;
    std::optional<QString> defaultLocationCode;
    QString salesMode = QStringLiteral("simple");
    std::optional<QStringList> visibleItemGroupCodes;  // none shows every group
    std::vector<Zone> zones;

    bool operator==(const BusinessUnitDefaults&) const = default;
};

// The defaults of the business unit's data; none gives every default. Throws
// RecordFormatError on a value of the wrong kind.
BusinessUnitDefaults parseBusinessUnitDefaults(const std::optional<store::Map>& data);

}  // namespace tolv
