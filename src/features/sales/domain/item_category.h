#pragma once
// An item category ("ITEM_CATEGORY"); printers pick order-slip lines by its key.
#include <QString>
#include <QStringList>

#include "platform/store/value.h"

namespace tolv {

struct ItemCategory {
    QString key;
    QString description;     // "description" unless blank, else the key
    QStringList groupCodes;  // each element in its text form

    static ItemCategory fromDoc(const QString& id, const store::Map& data);  // throws RecordFormatError

    bool operator==(const ItemCategory&) const = default;
};

}  // namespace tolv
