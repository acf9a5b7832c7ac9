#pragma once
// The business unit's printers, live for every till of the unit, and the services that
// reach them: the spooler start-up chose, the transport, and PrintService for direct
// sends and the test page.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "features/printing/data/printer_transport.h"
#include "features/printing/domain/esc_pos_builder.h"
#include "features/printing/domain/printer_config.h"
#include "platform/state/state.h"
#include "platform/store/database.h"

namespace tolv {

inline constexpr async::Duration kPrinterWriteWait = std::chrono::seconds(5);
// Preferences key of the printer list older installations kept on the till.
inline const QString kFormerPrintersKey = QStringLiteral("printers_v1");

class PrintersController : public state::AsyncNotifier<std::vector<PrinterConfig>> {
public:
    async::Future<std::vector<PrinterConfig>> build() override;
    // Writes the printer's document; waits for the database at most 5 s. Throws
    // PrinterStateError "This device is not paired to a business unit." without a scope.
    async::Future<void> upsert(PrinterConfig printer);
    async::Future<void> remove(QString printerId);

private:
    async::Future<std::vector<PrinterConfig>> firstList(store::QuerySnapshot snap);
    std::optional<store::CollectionReference> collection_;
    QString uid_;
};

extern const state::AsyncNotifierProvider<PrintersController> printersProvider;

// The snapshot's printers sorted by lower-case name. A document of the wrong shape is
// skipped and logged, so one bad printer never stops the others.
std::vector<PrinterConfig> printersFromSnapshot(const store::QuerySnapshot& snap);

// The print spooler start-up chose for this till; none: no system printers.
extern const state::Provider<std::shared_ptr<spooler::Spooler>> spoolerProvider;
extern const state::Provider<std::shared_ptr<PrinterTransport>> printerTransportProvider;

class PrintService {
public:
    explicit PrintService(std::shared_ptr<PrinterTransport> transport) : transport_(std::move(transport)) {}
    async::Future<void> send(const PrinterConfig& printer, const EscPosBuilder& document) const;
    async::Future<void> testPrint(const PrinterConfig& printer) const;

private:
    std::shared_ptr<PrinterTransport> transport_;
};

extern const state::Provider<std::shared_ptr<PrintService>> printServiceProvider;

// The test page: the printer's settings, the Albanian letters and a sample receipt.
EscPosBuilder buildTestPage(const PrinterConfig& printer, const QDateTime& now);

// Shows a printing failure to the operator (a transient bar); start-up binds the
// application's bar. Without it the text only reaches the debug log.
using PrintNotice = std::function<void(const QString& text)>;
extern const state::Provider<PrintNotice> printNoticeProvider;
// The same for a document that was lost before it reached a printer: the bar offers to
// print it again (retry). Without start-up's bar it goes to printNoticeProvider's.
using PrintRetryNotice = std::function<void(const QString& text, std::function<void()> retry)>;
extern const state::Provider<PrintRetryNotice> printRetryNoticeProvider;
inline const QString kPrintAgainLabel = QStringLiteral("Print again");

// The first printer with the receipt role, in the list's order; none without one.
std::optional<PrinterConfig> receiptPrinterOf(const std::vector<PrinterConfig>& printers);

}  // namespace tolv
