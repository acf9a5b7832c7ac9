#pragma once
// One job of the business unit's shared print queue, read from its document under
// businessUnits/{bu}/printJobs. Plain record, no I/O.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/store/value.h"

namespace tolv {

enum class PrintJobStatus { pending, printing, done, discarded };

QString memberName(PrintJobStatus s);

struct PrintJob {
    QString id;
    QString printerId;
    QString printerName;
    std::optional<QString> kind;  // "receipt", "order" or "report"
    QString title;
    PrintJobStatus status = PrintJobStatus::pending;
    QByteArray payload;  // empty unless the field holds bytes
    QDateTime createdAt;
    std::optional<QString> createdByDevice;
    QStringList triedBy;
    int attempts = 0;
    int rounds = 0;
    std::optional<QString> lastError;
    std::optional<QDateTime> lastTriedAt;
    std::optional<QString> claimedBy;
    std::optional<QDateTime> claimedAt;   // the database's commit time of the claim
    std::optional<QDateTime> leaseUntil;
    std::optional<QString> printedBy;
    std::optional<QString> printedByUser;
    std::optional<QDateTime> printedAt;
    // A till claimed it and never reported: it may or may not be on paper, so it waits
    // for an operator to retry or discard it instead of printing again on its own.
    bool outcomeUnknown = false;

    // now: the time to give createdAt when the document has none yet.
    static PrintJob fromDoc(const QString& id, const store::Map& data, const QDateTime& now);
    // When the lease of a claim ends: claimedAt + 45 s, else the stored leaseUntil.
    std::optional<QDateTime> leaseEnd() const;

    bool operator==(const PrintJob&) const = default;
};

inline constexpr int kPrintLeaseSeconds = 45;
inline constexpr qint64 kPrintJobKeepSeconds = 1'209'600;  // 14 days

}  // namespace tolv
