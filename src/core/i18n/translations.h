#pragma once
// The built-in translation table (English text -> Albanian text).
#include <QHash>
#include <QString>
#include <QStringList>

namespace tolv {

// Built once, on first use; lookups are hash lookups.
const QHash<QString, QString>& albanianTable();
// The keys in the table's fixed order.
QStringList albanianTableKeys();

}  // namespace tolv
