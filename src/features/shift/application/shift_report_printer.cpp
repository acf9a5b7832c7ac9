/*
 * Lays out shift and Z reports as receipts and submits them to the shared print queue. Both print
 * methods fix the unit name and the time first, wrap them with the report in a layout callback,
 * and start the printer lookup. The callback runs once a printer is found, because the layout
 * depends on that printer's configuration.
 */
#include "features/shift/application/shift_report_printer.h"

#include "features/pairing/application/paired_device_provider.h"
#include "features/printing/application/print_queue.h"
#include "features/printing/application/printers_provider.h"
#include "features/shift/domain/report_receipts.h"
#include "platform/async/scheduler.h"

namespace tolv {

namespace {

const QString kReportKind = QStringLiteral("report");

async::Future<std::optional<PrinterConfig>> firstReceiptPrinter(state::ProviderContainer* c) {
    const auto& current = c->read(printersProvider);
    std::vector<PrinterConfig> printers;
    // A list that is already loaded is used at once; otherwise this waits for the provider's
    // future, whose failure becomes the failure of the print call.
    if (current.isData() && current.value())
        printers = *current.value();
    else
        printers = co_await c->future(printersProvider);
    co_return receiptPrinterOf(printers);
}

// The callback and the future are taken by value because the coroutine uses them after the calling
// print method has returned.
async::Future<bool> submitWhenPrinter(state::ProviderContainer* c, std::function<std::pair<QByteArray, QString>(const PrinterConfig&)> layout,
                                      async::Future<std::optional<PrinterConfig>> printerRead) {
    const std::optional<PrinterConfig> printer = co_await printerRead;
    if (!printer) co_return false;
    const std::pair<QByteArray, QString> document = layout(*printer);
    const std::shared_ptr<PrintQueue> queue = c->read(printQueueProvider);
    const async::Future<PrintOutcome> submitted = queue->submit(document.first, kReportKind, *printer, document.second);
    // The outcome value is dropped: waiting here serves to pass on a failed submission, and any
    // outcome that does arrive counts as handed over.
    co_await submitted;
    co_return true;
}

}  // namespace

// An exception thrown while the lookup is being started becomes a failed future, so callers have
// one place to handle errors.
async::Future<std::optional<PrinterConfig>> ShiftReportPrinter::receiptPrinter() {
    try {
        return firstReceiptPrinter(container_);
    } catch (...) {
        return async::makeFailed<std::optional<PrinterConfig>>(std::current_exception());
    }
}

QString ShiftReportPrinter::unitName() const {
    const auto& pairing = container_->read(pairedDeviceProvider);
    if (!pairing.value() || !pairing.value()->has_value()) return {};
    const PairedDevice& d = **pairing.value();
    QStringList parts;
    for (const QString& part : {d.companyName, d.businessUnitName})
        if (!part.isEmpty()) parts << part;
    return parts.join(QStringLiteral(" · "));
}

async::Future<bool> ShiftReportPrinter::printShift(const ShiftReport& report) {
    const QString unit = unitName();
    // Taken before the wait for the printer list, so the receipt shows when printing was asked
    // for, even if the list arrives later.
    const QDateTime now = async::Scheduler::instance().nowDateTime();
    auto layout = [unit, report, now](const PrinterConfig& printer) {
        return std::pair{buildShiftReportReceipt(unit, printer, report, now).build(),
                         QStringLiteral("Mbyllje turni · ") + report.operatorName};
    };
    return submitWhenPrinter(container_, layout, receiptPrinter());
}

async::Future<bool> ShiftReportPrinter::printZ(const ZReport& report, int number, std::optional<QDateTime> createdAt) {
    const QString unit = unitName();
    const QDateTime now = async::Scheduler::instance().nowDateTime();
    auto layout = [unit, report, number, createdAt, now](const PrinterConfig& printer) {
        return std::pair{buildZReportReceipt(unit, number, printer, report, createdAt, now).build(),
                         QStringLiteral("Raporti Z #") + QString::number(number)};
    };
    return submitWhenPrinter(container_, layout, receiptPrinter());
}

const state::Provider<std::shared_ptr<ShiftReportPrinter>> shiftReportPrinterProvider(
    "shiftReportPrinter", [](state::Ref& ref) { return std::make_shared<ShiftReportPrinter>(ref.container()); });

}  // namespace tolv
