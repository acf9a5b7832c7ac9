#pragma once
// One operator's working period at the till, as read from its shift document.
#include <QDateTime>
#include <QString>
#include <optional>

#include "platform/store/value.h"

namespace tolv {

struct PosShift {
    QString id;
    QString operatorUid;
    QString operatorName;
    double openingCash = 0;
    std::optional<double> closingCash;
    std::optional<QDateTime> openedAt;
    std::optional<QDateTime> closedAt;
    QString status = QStringLiteral("open");

    // Absent keys take their defaults; a value of another kind throws RecordFormatError.
    static PosShift fromDoc(const QString& id, const store::Map& data);

    bool isOpen() const { return status == QLatin1String("open"); }

    bool operator==(const PosShift&) const = default;
};

}  // namespace tolv
