/*
 * Builds the second line of a row from the operation and one given moment, joining age, failed
 * attempts and retry status; the last two carry their own leading separator, so either can be left
 * out.
 */
#include "features/fiscal_queue/presentation/pending_op_texts.h"

#include "core/i18n/tr.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"

namespace tolv {

QString pendingAgeText(const QDateTime& createdAt, const QDateTime& now) {
    // Whole minutes: 59 s is "just now", 119 s is 1m and 150 minutes are 2h. A createdAt after now
    // also reads "just now".
    const qint64 minutes = createdAt.secsTo(now) / 60;
    if (minutes < 1) return tolv::tr("just now");
    if (minutes < 60) return tolv::tr("{0}m ago", minutes);
    return tolv::tr("{0}h ago", minutes / 60);
}

QString pendingRetryStatus(const PendingFiscalOp& op, const QDateTime& now) {
    if (op.attemptCount <= 0) return {};
    // Tested before the time, so a stored next attempt is not announced once the limit is reached.
    if (op.attemptCount >= kFiscalAttemptLimit) return tolv::tr(" · auto-retry stopped, use Retry now");
    if (!op.nextAttemptAt) return {};
    const qint64 left = now.msecsTo(*op.nextAttemptAt) / 1000;
    if (*op.nextAttemptAt <= now) return tolv::tr(" · retrying soon");
    // 45 s reads 45s, 90 s reads 1m.
    const QString wait = left < 60 ? QString::number(left) + QLatin1Char('s') : QString::number(left / 60) + QLatin1Char('m');
    return tolv::tr(" · next retry in {0}", wait);
}

QString pendingOpDetail(const PendingFiscalOp& op, const QDateTime& now) {
    QString text = tolv::tr("Queued {0}", pendingAgeText(op.createdAt, now));
    if (op.attemptCount >= 1) text += tolv::tr(" · {0} failed attempt(s)", op.attemptCount);
    return text + pendingRetryStatus(op, now);
}

}  // namespace tolv
