#pragma once
// The kitchen and bar slips of one order round: each printer gets the round's lines
// whose item category it is set up for. Slips go through the shared print queue, so a
// slip its printer did not take prints later on a till that reaches it. Labels are
// English; a failure shows a bar for that printer and the others still get theirs.
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "features/printing/domain/esc_pos_builder.h"
#include "features/printing/domain/printer_config.h"
#include "features/sales/domain/pos_item.h"
#include "features/sales/domain/ticket_line.h"
#include "platform/async/future.h"

namespace tolv {

class PrintQueue;

inline const QString kOrderSlipFailurePrefix = QStringLiteral("Order slip to ");
// The bar of a slip its printer did not take at once.
inline const QString kOrderSlipQueuedText =
    QStringLiteral("Printer \"{0}\" did not take the order slip — it waits in the print queue.");

struct OrderRound {
    std::vector<TicketLine> lines;  // the round's lines, in order
    QString operatorName;
    QString orderNote;
    int roundNumber = 1;
    QString tableName;
};

// Submits one slip per printer with matching lines, one after the other; a failure, or a
// slip left waiting in the queue, is logged and shown through notice
// (printNoticeProvider's) before the next printer.
async::Future<void> printOrderSlips(std::vector<PosItem> items, OrderRound round, std::vector<PrinterConfig> printers,
                                    std::shared_ptr<PrintQueue> queue,
                                    std::function<void(const QString& text)> notice);

EscPosBuilder buildOrderSlip(const std::vector<TicketLine>& lines, const QString& operatorName,
                             const QString& orderNote, const PrinterConfig& printer, int roundNumber,
                             const QString& tableName, const QDateTime& now);

}  // namespace tolv
