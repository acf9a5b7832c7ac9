#pragma once
// How often each item was tapped into a sale on this till, by item code.
#include <QHash>
#include <QString>

namespace tolv {

using PopularityCounts = QHash<QString, double>;

}  // namespace tolv
