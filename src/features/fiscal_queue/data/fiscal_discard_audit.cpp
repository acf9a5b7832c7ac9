/*
 * Builds the audit entry for a discarded fiscal operation and writes it to the company's log; the
 * two steps are separate, so the record can be made without a database.
 */
#include "features/fiscal_queue/data/fiscal_discard_audit.h"

namespace tolv {

// Label and function name are copied in, so the entry can still be read once the operation has
// left the queue.
store::Map fiscalDiscardAuditRecord(const PendingFiscalOp& op, const QString& businessUnitId,
                                    const FiscalDiscardActor& actor) {
    return {
        {QStringLiteral("action"), QStringLiteral("fiscalOp.discarded")},
        {QStringLiteral("actorUid"), actor.uid},
        {QStringLiteral("actorName"), actor.name},
        {QStringLiteral("actorRole"), QStringLiteral("operator")},
        {QStringLiteral("businessUnitId"), businessUnitId},
        {QStringLiteral("targetType"), QStringLiteral("fiscalOperation")},
        {QStringLiteral("targetId"), op.id},
        {QStringLiteral("targetLabel"), op.label},
        {QStringLiteral("functionName"), op.functionName},
        {QStringLiteral("summary"),
         actor.name + QStringLiteral(" discarded fiscalization ") + QLatin1Char('"') + op.label + QLatin1Char('"')},
        {QStringLiteral("createdAt"), store::Value::serverTimestamp()},
    };
}

async::Future<void> writeFiscalDiscardAudit(const store::Database& db, const QString& companyId,
                                            const store::Map& record) {
    // An exception thrown before a future exists is turned into a failed future, so callers meet
    // both kinds of failure in one place.
    try {
        return db.collection(QStringLiteral("companies")).doc(companyId).collection(QStringLiteral("auditLog")).doc().set(record);
    } catch (...) {
        return async::makeFailed<void>(std::current_exception());
    }
}

}  // namespace tolv
