#pragma once
// What the fiscal queue processor hands to the rest of the till, connected at start-up:
// the customer receipt after each success, and the red bars that report a failure. Until
// something is connected a success prints nothing and a bar goes to the debug log.
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "features/fiscal_queue/domain/pending_fiscal_op.h"
#include "platform/state/state.h"
#include "platform/store/value.h"

namespace tolv {

class FiscalQueueHooks {
public:
    // The function name, a copy of the arguments as sent and the result.
    using AfterFiscal =
        std::function<void(const QString& functionName, const store::Map& arguments, const QJsonObject& result)>;
    // A failure bar: the text, in the error colour, for 8 s.
    using ShowError = std::function<void(const QString& text)>;
    // The people's name of a table or ticket id ("Salla 6", "Ticket 3"), when known.
    using NameOf = std::function<std::optional<QString>(const QString& entityId)>;

    void setAfterFiscal(AfterFiscal hook) { afterFiscal_ = std::move(hook); }
    void setShowError(ShowError hook) { showError_ = std::move(hook); }
    void setNameOf(NameOf hook) { nameOf_ = std::move(hook); }

    // The operation's label with its table or ticket named as the staff know it, in
    // place of the id it was queued with; the stored label when the name is not known.
    QString labelOf(const PendingFiscalOp& op) const;

    // Never throws: a failing hook is written to the debug log.
    void afterFiscal(const QString& functionName, const store::Map& arguments, const QJsonObject& result) const;
    void showError(const QString& text) const;

private:
    AfterFiscal afterFiscal_;
    ShowError showError_;
    NameOf nameOf_;
};

extern const state::Provider<std::shared_ptr<FiscalQueueHooks>> fiscalQueueHooksProvider;

}  // namespace tolv
