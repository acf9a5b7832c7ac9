#pragma once
// A stored Z report as the history lists it.
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "platform/store/value.h"

namespace tolv {

struct ZReportRecord {
    QString id;
    int number = 0;
    std::vector<QString> shiftIds;
    QString createdByName;
    std::optional<QDateTime> createdAt;  // "createdAt", else the period end
    std::optional<QDateTime> periodStart;

    // A wrong kind under "number", "shiftIds" or "createdByName" throws
    // RecordFormatError; a time key that holds no time stamp counts as absent.
    static ZReportRecord fromDoc(const QString& id, const store::Map& data);

    bool operator==(const ZReportRecord&) const = default;
};

}  // namespace tolv
