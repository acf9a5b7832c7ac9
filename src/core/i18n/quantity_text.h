#pragma once
#include <QString>

namespace tolv {

// A quantity in its shortest plain form: "2", "1.5".
QString quantityText(double qty);

}  // namespace tolv
