#pragma once
// Prints the shift-close report and the Z report on the business unit's receipt
// printer, the first printer of the list with the receipt role. Each gives false when
// there is none, and true once the print-out is handed to the shared print queue (a
// printer that is off leaves the job pending there). Failures reach the caller.
#include <QDateTime>
#include <memory>
#include <optional>

#include "features/printing/domain/printer_config.h"
#include "features/shift/domain/shift_report.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

namespace tolv {

class ShiftReportPrinter {
public:
    explicit ShiftReportPrinter(state::ProviderContainer& container) : container_(&container) {}
    virtual ~ShiftReportPrinter() = default;

    virtual async::Future<bool> printShift(const ShiftReport& report);
    // createdAt: the stored Z report's creation time; none prints the current time.
    virtual async::Future<bool> printZ(const ZReport& report, int number, std::optional<QDateTime> createdAt);

    // The current printer list, or the first one to arrive.
    async::Future<std::optional<PrinterConfig>> receiptPrinter();
    // The company and business unit names of the pairing as it is now, those not empty,
    // joined by " · "; empty without a pairing.
    QString unitName() const;

protected:
    ShiftReportPrinter() = default;  // for test doubles

private:
    state::ProviderContainer* container_ = nullptr;
};

extern const state::Provider<std::shared_ptr<ShiftReportPrinter>> shiftReportPrinterProvider;

}  // namespace tolv
