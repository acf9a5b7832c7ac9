#pragma once
// A location (warehouse) sales are booked from ("LOCATION"; "locationCode" of tickets).
#include <QString>

#include "platform/store/value.h"

namespace tolv {

struct PosLocation {
    QString code;
    QString description;  // "description" unless blank, else the code

    static PosLocation fromDoc(const QString& id, const store::Map& data);  // throws RecordFormatError

    bool operator==(const PosLocation&) const = default;
};

}  // namespace tolv
