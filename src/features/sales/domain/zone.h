#pragma once
// A dining zone of the business unit's "zones" list, with its tables in stored order.
#include <QString>
#include <vector>

#include "platform/store/value.h"

namespace tolv {

struct ZoneTable {
    QString id;  // the document id of the table's open order
    QString name;

    static ZoneTable fromMap(const store::Map& m);  // throws RecordFormatError

    bool operator==(const ZoneTable&) const = default;
};

struct Zone {
    QString id;
    QString name;
    std::vector<ZoneTable> tables;  // entries that are not maps are skipped

    static Zone fromMap(const store::Map& m);  // throws RecordFormatError

    bool operator==(const Zone&) const = default;
};

}  // namespace tolv
