/*
 * Calls the callbacks given to the fiscal queue so that one that is unset or throws does not stop
 * the caller: a failed receipt hook is logged, an error text that cannot be shown goes to the log,
 * and a name that cannot be found leaves the label as it was.
 */
#include "features/fiscal_queue/application/fiscal_queue_hooks.h"

#include <QDebug>

#include "core/errors/failure_text.h"

namespace tolv {

void FiscalQueueHooks::afterFiscal(const QString& functionName, const store::Map& arguments,
                                   const QJsonObject& result) const {
    if (!afterFiscal_) return;
    try {
        afterFiscal_(functionName, arguments, result);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Fiscal queue: the receipt hook failed: ") + failureText(std::current_exception());
    }
}

void FiscalQueueHooks::showError(const QString& text) const {
    if (!showError_) {
        qWarning().noquote() << QStringLiteral("Fiscal queue: ") + text;
        return;
    }
    try {
        showError_(text);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Fiscal queue: ") + text;
    }
}

// Replaces the id only where it ends the label: "Receipt 42" with id "42" and the name "Table 5"
// becomes "Receipt Table 5". A blank name counts as none.
QString FiscalQueueHooks::labelOf(const PendingFiscalOp& op) const {
    const std::optional<QString> id = op.entityId();
    if (!nameOf_ || !id || id->isEmpty() || !op.label.endsWith(*id)) return op.label;
    std::optional<QString> name;
    try {
        name = nameOf_(*id);
    } catch (...) {
        return op.label;
    }
    if (!name || name->trimmed().isEmpty()) return op.label;
    return op.label.left(op.label.size() - id->size()) + *name;
}

const state::Provider<std::shared_ptr<FiscalQueueHooks>> fiscalQueueHooksProvider(
    "fiscalQueueHooks", [](state::Ref&) { return std::make_shared<FiscalQueueHooks>(); });

}  // namespace tolv
