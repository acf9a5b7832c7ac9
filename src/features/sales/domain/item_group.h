#pragma once
// An item group of the master data ("ITEM_GROUP", identified by the document id).
#include <QString>

#include "platform/store/value.h"

namespace tolv {

struct ItemGroup {
    QString code;
    QString description;  // "description" unless blank, else the code

    static ItemGroup fromDoc(const QString& id, const store::Map& data);  // throws RecordFormatError

    bool operator==(const ItemGroup&) const = default;
};

}  // namespace tolv
