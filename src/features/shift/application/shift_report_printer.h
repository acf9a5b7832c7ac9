#pragma once
// Prints the shift-close report and the Z report on the business unit's receipt
// printer. Each gives false when no printer has the receipt role, and true once the
// print-out is handed to the shared print queue (a printer that is off leaves the job
// pending there). Failures reach the caller.
#include <QDateTime>
#include <memory>
#include <optional>

#include "features/shift/domain/shift_report.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

namespace tolv {

class ShiftReportPrinter {
public:
    virtual ~ShiftReportPrinter() = default;
    virtual async::Future<bool> printShift(const ShiftReport& report) = 0;
    virtual async::Future<bool> printZ(const ZReport& report, int number, std::optional<QDateTime> createdAt) = 0;
};

extern const state::Provider<std::shared_ptr<ShiftReportPrinter>> shiftReportPrinterProvider;

}  // namespace tolv
