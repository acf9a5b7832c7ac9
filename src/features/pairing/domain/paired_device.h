#pragma once
// The till's pairing with one business unit of one company. Plain record, no I/O.
#include <QJsonObject>
#include <QString>

namespace tolv {

struct PairedDevice {
    QString companyId;
    QString companyName;       // empty when not stored
    QString businessUnitId;
    QString businessUnitName;  // empty when not stored; the selling screens' title

    // Keys "companyId", "companyName", "businessUnitId", "businessUnitName".
    QJsonObject toJson() const;

    bool operator==(const PairedDevice&) const = default;
};

// A company or business unit as the set-up functions list it.
struct SetupChoice {
    QString id;
    QString name;

    bool operator==(const SetupChoice&) const = default;
};

}  // namespace tolv
