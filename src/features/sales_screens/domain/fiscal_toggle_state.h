#pragma once
// Whether a sale is fiscalised, and whether the operator may switch it now.
#include <QString>
#include <optional>

namespace tolv {

struct FiscalToggleInputs {
    std::optional<bool> businessUnitFiscal;  // none while loading: counts as fiscal
    bool canSkipFiscalization = true;
    bool hasLiveSale = false;
    bool liveNonFiscal = false;
    int liveCurrentRound = 0;
    bool queued = false;             // a fiscal operation for the sale waits in the queue
    bool hasPendingChoice = false;   // a table without an order: the screen's choice
    bool pendingNonFiscal = false;
    bool locked = false;
};

struct FiscalToggleState {
    bool fiscalOn = true;
    std::optional<QString> blockingReason;  // English; shown through tr
    bool enabled = false;
};

FiscalToggleState fiscalToggleState(const FiscalToggleInputs& in);

}  // namespace tolv
