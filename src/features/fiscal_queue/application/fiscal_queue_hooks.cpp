#include "features/fiscal_queue/application/fiscal_queue_hooks.h"

#include <QDebug>

namespace tolv {

namespace {

QString describe(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

}  // namespace

void FiscalQueueHooks::afterFiscal(const QString& functionName, const store::Map& arguments,
                                   const QJsonObject& result) const {
    if (!afterFiscal_) return;
    try {
        afterFiscal_(functionName, arguments, result);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Fiscal queue: the receipt hook failed: ") + describe(std::current_exception());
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

const state::Provider<std::shared_ptr<FiscalQueueHooks>> fiscalQueueHooksProvider(
    "fiscalQueueHooks", [](state::Ref&) { return std::make_shared<FiscalQueueHooks>(); });

}  // namespace tolv
