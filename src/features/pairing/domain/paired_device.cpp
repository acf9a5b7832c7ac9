/*
 * Turns a pairing into a JSON object of four text members; an empty name is written as "", not
 * left out.
 */
#include "features/pairing/domain/paired_device.h"

namespace tolv {

QJsonObject PairedDevice::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("companyId"), companyId);
    o.insert(QStringLiteral("companyName"), companyName);
    o.insert(QStringLiteral("businessUnitId"), businessUnitId);
    o.insert(QStringLiteral("businessUnitName"), businessUnitName);
    return o;
}

}  // namespace tolv
