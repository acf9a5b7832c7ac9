#pragma once
// One fiscal call waiting on the till until the fiscal service takes it. Plain record,
// no I/O; stored as a JSON object inside the business unit's queue.
#include <QDateTime>
#include <QString>
#include <optional>

#include "platform/store/value.h"

namespace tolv {

// The argument member that carries the queue operation's id to the function, so that a
// call that timed out here but finished on the server is not fiscalised twice.
inline const QString kFiscalOpIdArgument = QStringLiteral("opId");

struct PendingFiscalOp {
    QString id;
    QString functionName;
    store::Map data;  // the function's arguments, as the sale operation built them
    QString label;    // English, shown in the pending list and the processor's bars
    QDateTime createdAt;  // local time
    int attemptCount = 0;
    std::optional<QString> lastError;
    std::optional<QDateTime> nextAttemptAt;  // local time

    // Members in stored order: "id", "functionName", "data", "label", "createdAt",
    // "attemptCount", "lastError", "nextAttemptAt" (the optional two as null when absent).
    store::Map toJson() const;
    // Throws RecordFormatError on a missing or wrong-kind member; "attemptCount" takes
    // any number's integer part (0 when missing or null).
    static PendingFiscalOp fromJson(const store::Map& json);

    PendingFiscalOp copyWith(int attemptCount, std::optional<QString> lastError,
                             std::optional<QDateTime> nextAttemptAt) const;

    // The table, ticket or cancelled sale concerned: the text argument "tableId", else
    // "ticketId", else "sourceId"; none when it holds none of them.
    std::optional<QString> entityId() const;

    // What to send to the function: the arguments with "opId" set to this operation's id
    // (operations queued before the id travelled with them get it here).
    store::Map callArguments() const;

    bool operator==(const PendingFiscalOp&) const = default;
};

// The ISO-8601 text of a local time without a zone designator, milliseconds included.
QString localIsoText(const QDateTime& t);
// Reads such a text (a zone designator, when present, is honoured and the time converted
// to local); none when it is not a date-time.
std::optional<QDateTime> parseLocalIso(const QString& text);

}  // namespace tolv
