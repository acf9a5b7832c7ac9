/*
 * Works out the fiscal switch in one pass: its position first, then at most one blocking reason,
 * then whether it reacts. The first reason that applies wins, so the business unit's setting hides
 * the others.
 */
#include "features/sales_screens/domain/fiscal_toggle_state.h"

namespace tolv {

FiscalToggleState fiscalToggleState(const FiscalToggleInputs& in) {
    FiscalToggleState s;
    const bool buFiscal = in.businessUnitFiscal.value_or(true);
    const bool nonFiscal = in.hasLiveSale ? in.liveNonFiscal : in.pendingNonFiscal;
    s.fiscalOn = buFiscal && !nonFiscal;
    if (!buFiscal)
        s.blockingReason = QStringLiteral("This business unit is not set up for fiscalization");
    else if (in.queued || (in.hasLiveSale && in.liveCurrentRound > 0))
        s.blockingReason = QStringLiteral("Orders were already sent — fiscalization can no longer change for this table");
    else if (s.fiscalOn && !in.canSkipFiscalization)
        s.blockingReason = QStringLiteral("You don't have the right to sell without fiscalization");
    s.enabled = !in.locked && !s.blockingReason && (in.hasLiveSale || in.hasPendingChoice);
    return s;
}

}  // namespace tolv
