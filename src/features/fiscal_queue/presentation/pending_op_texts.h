#pragma once
// The texts of one waiting fiscal operation, as its row in the pending sheet shows them,
// worked out for a given moment.
#include <QDateTime>
#include <QString>

#include "features/fiscal_queue/domain/pending_fiscal_op.h"

namespace tolv {

// "just now" under a minute, "{0}m ago" under an hour, else "{0}h ago"; translated.
QString pendingAgeText(const QDateTime& createdAt, const QDateTime& now);

// The retry part of the row's second line, empty when there is none to show.
QString pendingRetryStatus(const PendingFiscalOp& op, const QDateTime& now);

// The row's second line: "Queued {0}", the failed attempts when there were some, the
// retry status.
QString pendingOpDetail(const PendingFiscalOp& op, const QDateTime& now);

}  // namespace tolv
