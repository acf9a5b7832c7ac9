/*
 * Maps a stored queue document to a PrintJob without ever rejecting it for a field of the wrong
 * type: such a field falls back to none, empty, zero or false. Status is the exception to a plain
 * field-by-field copy, as it is derived from two fields. The lease end is worked out on request
 * from the claim fields and isn't stored in the record.
 */
#include "features/printing/domain/print_job.h"

#include "features/sales/domain/field_reader.h"

namespace tolv {

// The names for the other states are the texts that fromDoc compares with. A value outside the
// enum also comes out as "pending".
QString memberName(PrintJobStatus s) {
    switch (s) {
        case PrintJobStatus::printing: return QStringLiteral("printing");
        case PrintJobStatus::done: return QStringLiteral("done");
        case PrintJobStatus::discarded: return QStringLiteral("discarded");
        case PrintJobStatus::pending: break;
    }
    return QStringLiteral("pending");
}

namespace {

// A number or other non-text value gives none; it is not converted to text.
std::optional<QString> optionalText(const store::Map& m, const QString& key) {
    const store::Value& v = m.value(key);
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

QString text(const store::Map& m, const QString& key) { return optionalText(m, key).value_or(QString()); }

std::optional<QDateTime> time(const store::Map& m, const QString& key) {
    const store::Value& v = m.value(key);
    if (!v.isTimestamp()) return std::nullopt;
    return v.toTimestamp().toDateTime();
}

int whole(const store::Map& m, const QString& key) {
    const store::Value& v = m.value(key);
    return v.isNumber() ? truncateToInt(v) : 0;
}

}  // namespace

PrintJob PrintJob::fromDoc(const QString& id, const store::Map& data, const QDateTime& now) {
    PrintJob j;
    j.id = id;
    j.printerId = text(data, QStringLiteral("printerId"));
    j.printerName = text(data, QStringLiteral("printerName"));
    j.kind = optionalText(data, QStringLiteral("kind"));
    j.title = text(data, QStringLiteral("title"));
    const QString status = text(data, QStringLiteral("status"));
    // The discarded flag outranks the status text: a document with status "printing" and discarded
    // true reads as discarded. Without the flag, a missing or unknown status leaves the job
    // pending.
    if (data.value(QStringLiteral("discarded")).isBool() && data.value(QStringLiteral("discarded")).toBool())
        j.status = PrintJobStatus::discarded;
    else if (status == QLatin1String("printing"))
        j.status = PrintJobStatus::printing;
    else if (status == QLatin1String("done"))
        j.status = PrintJobStatus::done;
    else if (status == QLatin1String("discarded"))
        j.status = PrintJobStatus::discarded;
    const store::Value& payload = data.value(QStringLiteral("payload"));
    if (payload.isBytes()) j.payload = payload.toBytes();
    j.createdAt = time(data, QStringLiteral("createdAt")).value_or(now);
    j.createdByDevice = optionalText(data, QStringLiteral("createdByDevice"));
    // Entries that are not texts are kept in their text form, and order and duplicates stay as
    // stored.
    if (data.value(QStringLiteral("triedBy")).isList())
        for (const store::Value& v : data.value(QStringLiteral("triedBy")).toList()) j.triedBy << valueTextForm(v);
    j.attempts = whole(data, QStringLiteral("attempts"));
    j.rounds = whole(data, QStringLiteral("rounds"));
    j.lastError = optionalText(data, QStringLiteral("lastError"));
    j.lastTriedAt = time(data, QStringLiteral("lastTriedAt"));
    j.claimedBy = optionalText(data, QStringLiteral("claimedBy"));
    j.claimedAt = time(data, QStringLiteral("claimedAt"));
    j.leaseUntil = time(data, QStringLiteral("leaseUntil"));
    j.printedBy = optionalText(data, QStringLiteral("printedBy"));
    j.printedByUser = optionalText(data, QStringLiteral("printedByUser"));
    j.printedAt = time(data, QStringLiteral("printedAt"));
    // Only a stored boolean true counts; a 1 or a "true" text reads as false.
    j.outcomeUnknown = data.value(QStringLiteral("outcomeUnknown")).isBool() &&
                       data.value(QStringLiteral("outcomeUnknown")).toBool();
    return j;
}

// A claim time wins even when leaseUntil is later: claimed at 10:00:00, the lease ends at
// 10:00:45. None when neither is set. The status isn't looked at, so the caller has to judge
// whether the claim still matters.
std::optional<QDateTime> PrintJob::leaseEnd() const {
    if (claimedAt) return claimedAt->addSecs(kPrintLeaseSeconds);
    return leaseUntil;
}

}  // namespace tolv
