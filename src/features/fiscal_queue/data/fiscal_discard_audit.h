#pragma once
// The audit record of a fiscal operation that an operator removed from the queue without
// sending it, in the company's audit log beside the cancellations.
#include <QString>

#include "features/fiscal_queue/domain/pending_fiscal_op.h"
#include "platform/async/future.h"
#include "platform/store/database.h"
#include "platform/store/value.h"

namespace tolv {

struct FiscalDiscardActor {
    QString uid;
    QString name;
};

// Keys in stored order, "createdAt" a server timestamp.
store::Map fiscalDiscardAuditRecord(const PendingFiscalOp& op, const QString& businessUnitId,
                                    const FiscalDiscardActor& actor);

// Adds the record under companies/{companyId}/auditLog; completes when the database
// confirms it.
async::Future<void> writeFiscalDiscardAudit(const store::Database& db, const QString& companyId,
                                            const store::Map& record);

}  // namespace tolv
