/*
 * Turns one stored document into a history record, with the plain fields read through a
 * FieldReader and the two times through a lenient lookup.
 */
#include "features/shift/domain/z_report_record.h"

#include "features/sales/domain/field_reader.h"

namespace tolv {

namespace {

// The kind is checked before the conversion, so a missing key and a value of another kind both
// give nullopt and toTimestamp() runs on time stamps alone.
std::optional<QDateTime> timestampAt(const store::Map& data, const QString& key) {
    const store::Value* v = data.find(key);
    if (!v || !v->isTimestamp()) return std::nullopt;
    return v->toTimestamp().toDateTime();
}

}  // namespace

ZReportRecord ZReportRecord::fromDoc(const QString& id, const store::Map& data) {
    const FieldReader r(data, QStringLiteral("Z report %1").arg(id));
    ZReportRecord z;
    z.id = id;
    z.number = r.integer(QStringLiteral("number"));
    if (const store::List* ids = r.list(QStringLiteral("shiftIds")))
        for (const store::Value& v : *ids) z.shiftIds.push_back(valueTextForm(v));
    z.createdByName = r.text(QStringLiteral("createdByName"));
    z.createdAt = timestampAt(data, QStringLiteral("createdAt"));
    if (!z.createdAt) z.createdAt = timestampAt(data, QStringLiteral("periodEnd"));
    z.periodStart = timestampAt(data, QStringLiteral("periodStart"));
    return z;
}

}  // namespace tolv
