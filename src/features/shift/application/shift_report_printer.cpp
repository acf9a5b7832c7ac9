#include "features/shift/application/shift_report_printer.h"

namespace tolv {

namespace {

// Until the receipt printer list is wired in, no printer has the receipt role.
class NoReceiptPrinter : public ShiftReportPrinter {
public:
    async::Future<bool> printShift(const ShiftReport&) override { return async::makeReady(false); }
    async::Future<bool> printZ(const ZReport&, int, std::optional<QDateTime>) override { return async::makeReady(false); }
};

}  // namespace

const state::Provider<std::shared_ptr<ShiftReportPrinter>> shiftReportPrinterProvider(
    "shiftReportPrinter", [](state::Ref&) -> std::shared_ptr<ShiftReportPrinter> { return std::make_shared<NoReceiptPrinter>(); });

}  // namespace tolv
