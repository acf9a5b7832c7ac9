/*
 * Splits one order round into slips by item category and hands them to the print queue, one
 * printer at a time. printOrderSlips maps item codes to categories, picks the lines of each
 * printer, has buildOrderSlip lay them out and waits for the queue's outcome before it turns to
 * the next printer. A failed submit is caught, logged and passed to notice, so it does not end the
 * loop for the printers after it.
 */
#include "features/printing/application/order_slips.h"

#include <QDebug>
#include <QHash>

#include "features/printing/application/printers_provider.h"
#include "core/i18n/tr.h"
#include "features/printing/application/print_queue.h"
#include "features/printing/data/print_failure.h"
#include "features/printing/domain/customer_receipt_layout.h"

namespace tolv {

// Sends nothing and takes the time as a parameter, so the same input gives the same slip. Empty
// lines would still give a heading and a cut; printOrderSlips skips such a printer before it gets
// here.
EscPosBuilder buildOrderSlip(const std::vector<TicketLine>& lines, const QString& operatorName,
                             const QString& orderNote, const PrinterConfig& printer, int roundNumber,
                             const QString& tableName, const QDateTime& now) {
    EscPosBuilder b = EscPosBuilder::forPrinter(printer);
    b.align(EscAlign::center).bold(true).size(2, 2).line(tableName);
    b.size().line(QStringLiteral("Order #") + QString::number(roundNumber) + QStringLiteral(" · ") + printer.name);
    b.bold(false);
    b.line(now.toString(QStringLiteral("dd.MM.yyyy HH:mm")) + QStringLiteral(" · ") + operatorName);
    b.align(EscAlign::left).separator();
    for (const TicketLine& l : lines) {
        b.bold(true).size(1, 2).line(receiptQty(l.qty) + QStringLiteral(" x ") + l.description).size().bold(false);
        // A note of blanks counts as no note, here and for the order note below.
        if (!l.note.trimmed().isEmpty()) b.line(QStringLiteral("   -> ") + l.note.trimmed());
    }
    if (!orderNote.trimmed().isEmpty()) b.separator().line(QStringLiteral("Note: ") + orderNote.trimmed());
    b.separator().cut();
    return b;
}

async::Future<void> printOrderSlips(std::vector<PosItem> items, OrderRound round, std::vector<PrinterConfig> printers,
                                    std::shared_ptr<PrintQueue> queue, PrintNotice notice) {
    if (round.lines.empty()) co_return;
    QHash<QString, QString> categoryOf;
    // For a code that occurs twice the later item's category stays, since insert replaces the
    // earlier value.
    for (const PosItem& item : items) categoryOf.insert(item.code, item.categoryCode);
    const QString kind = QStringLiteral("order");
    for (const PrinterConfig& printer : printers) {
        if (printer.categoryCodes.isEmpty()) continue;
        std::vector<TicketLine> mine;
        for (const TicketLine& l : round.lines) {
            const auto it = categoryOf.constFind(l.itemCode);
            // A line goes to every printer that lists its category: with one printer set to A and
            // another to A and B, a line of category A is on both slips. A code that is not in the
            // map matches no printer.
            if (it != categoryOf.cend() && printer.categoryCodes.contains(*it)) mine.push_back(l);
        }
        if (mine.empty()) continue;
        const QString title = round.tableName + QStringLiteral(" · Order #") + QString::number(round.roundNumber);
        std::exception_ptr failed;
        PrintOutcome outcome;
        try {
            const QByteArray bytes = buildOrderSlip(mine, round.operatorName, round.orderNote, printer,
                                                    round.roundNumber, round.tableName,
                                                    async::Scheduler::instance().nowDateTime())
                                         .build();
            outcome = co_await queue->submit(bytes, kind, printer, title);
        } catch (...) {
            failed = std::current_exception();
        }
        // A slip left in the queue comes back as a normal return with printed false. After an
        // exception outcome still has its default, also printed false, so failed is tested first
        // to keep the two notices apart.
        if (!failed && !outcome.printed) {
            // The waiter learns at once that the kitchen or bar has not got it yet.
            qWarning().noquote() << kOrderSlipFailurePrefix + printer.name +
                                        QStringLiteral(" waits in the print queue: ") + outcome.failure;
            notice(tolv::tr(kOrderSlipQueuedText, printer.name));
        }
        if (failed) {
            const QString text = printFailureText(failed);
            qWarning().noquote() << kOrderSlipFailurePrefix + printer.name + QStringLiteral(" failed: ") + text;
            notice(tolv::tr(QStringLiteral("Printer \"{0}\": {1}"), printer.name, text));
        }
    }
}

}  // namespace tolv
