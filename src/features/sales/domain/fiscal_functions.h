#pragma once
// The cloud functions the sales subsystem calls, and the English labels under which a
// queued call is shown (pending list, processor bars). Labels are not translated.
//
// | function                   | path                            | arguments after the two ids                 | dedupe |
// |----------------------------|---------------------------------|---------------------------------------------|--------|
// | "fiscalizeOrderRound"      | always queued                   | "tableId", "roundNumber"                    | no     |
// | "fiscalizeTableInvoice"    | always queued                   | "tableId", "shiftId", "buyer"               | yes    |
// | "fiscalizeSimpleTicket"    | always queued                   | "ticketId", "shiftId", "buyer"              | yes    |
// | "fiscalizeSplitOrder"      | direct, queued when unreachable | "tableId", "shiftId", "groups", "buyer"     | no     |
// | "fiscalizeSplitTicket"     | direct, queued when unreachable | "ticketId", "shiftId", "groups", "buyer"    | no     |
// | "fiscalizeCancelInvoice"   | direct, queued when unreachable | "sourceCollection", "sourceId", "shiftId",  | no     |
// |                            |                                 | "returnId", "reasonCode", "note",           |        |
// |                            |                                 | "operatorName"                              |        |
// | "fiscalizeBalanceInitiate" | direct, queued when unreachable | "amount"                                    | no     |
// | "upsertB2bCustomer"        | direct only, default limit      | "nipt", "name", "address", "town", "country"| -      |
// | "vantriGetTaxpayers"       | direct only, default limit      | "searchTerm"                                | -      |
//
// Every argument map starts with "companyId" and "businessUnitId"; "buyer" is left out
// without a B2B buyer. Each fiscal call also carries "opId", its queue operation id.
#include <QString>

namespace tolv::fiscal_functions {

inline const QString kOrderRound = QStringLiteral("fiscalizeOrderRound");
inline const QString kTableInvoice = QStringLiteral("fiscalizeTableInvoice");
inline const QString kSimpleTicket = QStringLiteral("fiscalizeSimpleTicket");
inline const QString kSplitOrder = QStringLiteral("fiscalizeSplitOrder");
inline const QString kSplitTicket = QStringLiteral("fiscalizeSplitTicket");
inline const QString kCancelInvoice = QStringLiteral("fiscalizeCancelInvoice");
inline const QString kBalanceInitiate = QStringLiteral("fiscalizeBalanceInitiate");
inline const QString kUpsertB2bCustomer = QStringLiteral("upsertB2bCustomer");
inline const QString kGetTaxpayers = QStringLiteral("vantriGetTaxpayers");

inline QString orderRoundLabel(const QString& tableId) { return QStringLiteral("Send order — ") + tableId; }
inline QString tableInvoiceLabel(const QString& tableId) { return QStringLiteral("Create invoice — ") + tableId; }
inline QString simpleTicketLabel(const QString& ticketId) { return QStringLiteral("Complete ticket — ") + ticketId; }
inline QString splitOrderLabel(const QString& tableId) { return QStringLiteral("Split invoice — ") + tableId; }
inline QString splitTicketLabel(const QString& ticketId) { return QStringLiteral("Split ticket — ") + ticketId; }
inline QString cancelInvoiceLabel(const QString& sourceId) { return QStringLiteral("Cancel invoice — ") + sourceId; }
inline QString balanceInitiateLabel(const QString& businessUnitId) {
    return QStringLiteral("Opening balance — ") + businessUnitId;
}

}  // namespace tolv::fiscal_functions
