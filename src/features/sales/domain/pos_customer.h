#pragma once
// A master-data customer ("CUSTOMER"); tickets refer to its key as "customerCode".
#include <QString>

#include "platform/store/value.h"

namespace tolv {

struct PosCustomer {
    QString key;
    QString description;  // "description" unless blank, else the key
    QString priceLevel;

    static PosCustomer fromDoc(const QString& id, const store::Map& data);  // throws RecordFormatError

    bool operator==(const PosCustomer&) const = default;
};

}  // namespace tolv
